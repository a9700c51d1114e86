/*
 * Lists a folder's direct entry names, throwing if it cannot be read, and words the German
 * cannot-open message.
 */
#include "tests/unit/capture/CaptureFileFolder.h"

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::string CannotOpenMessage(const std::string& name) { return "Datei " + name + " kann nicht geöffnet werden"; }

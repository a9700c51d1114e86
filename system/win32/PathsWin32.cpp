#include <windows.h>

#include "system/Paths.h"

namespace {

// Calls `get` with a growing buffer until the answer fits; `fallback` when it fails.
template <class Get>
std::string SystemText(const Get& get, const std::string& fallback) {
  std::string text(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = get(text.data(), static_cast<DWORD>(text.size()));
    if (length == 0) return fallback;
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length + 1);
  }
}

}  // namespace

// The system's full form of the name (absolute, "." and ".." taken out), with
// its folder in the long form where that folder exists.
ResolvedPath ResolvePath(const std::string& fileName) {
  const std::string full = SystemText(
      [&](char* buffer, DWORD size) { return ::GetFullPathNameA(fileName.c_str(), size, buffer, nullptr); }, fileName);
  const auto cut = full.find_last_of(file_system::kWindowsPathSeparators);
  if (cut == std::string::npos) return {std::string(), full, full};
  std::string folder = full.substr(0, cut);
  // A drive's root keeps its separator: "C:\".
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  folder =
      SystemText([&](char* buffer, DWORD size) { return ::GetLongPathNameA(folder.c_str(), buffer, size); }, folder);
  const std::string name = full.substr(cut + 1);
  return {folder, name, folder.back() == '\\' ? folder + name : folder + "\\" + name};
}

namespace file_system {

std::string_view PathSeparators() { return kWindowsPathSeparators; }

}  // namespace file_system

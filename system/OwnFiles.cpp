/*
 * Words the message for a name that is left alone; it only builds text and touches no file.
 */
#include "system/OwnFiles.h"

namespace file_system {

std::string LeftAlone(const std::string& name, Found found) {
  const char* what = "something";
  switch (found) {
    case Found::Link: what = "a symbolic link"; break;
    case Found::Pipe: what = "a FIFO"; break;
    case Found::Socket: what = "a socket"; break;
    case Found::Device: what = "a device"; break;
    case Found::Folder: what = "a folder"; break;
    case Found::OthersFile: what = "another user's file"; break;
    // Neither is a foreign thing to name, so the message keeps the neutral "something".
    case Found::Nothing:
    case Found::OwnFile: break;
  }
  return std::string("Found ") + what + " at " + name + "; it is left alone";
}

}  // namespace file_system

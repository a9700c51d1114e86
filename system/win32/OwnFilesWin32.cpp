#include <cstdlib>

#include "system/FileRead.h"
#include "system/OwnFiles.h"
#include "system/win32/FileHandle.h"
#include "system/win32/TemporaryFile.h"

namespace file_system {

// A new file inherits its folder's access rules: there is nothing to copy.
FilePermissions PermissionsOf(const std::string&) { return {}; }

Found WhatIsAt(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  // Any failure to read the attributes ends here, not just a missing file.
  if (attributes == INVALID_FILE_ATTRIBUTES) return Found::Nothing;
  // Tested before the folder flag, because a link to a folder carries both.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Found::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Found::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return Found::Device;
  return Found::OwnFile;
}

// Returns what was found before the delete, not whether the delete worked.
Found RemoveOwnFile(const std::string& name) {
  const Found found = WhatIsAt(name);
  if (found == Found::OwnFile) ::DeleteFileA(name.c_str());
  return found;
}

std::optional<std::string> ReadOwnFile(const std::string& name) {
  if (WhatIsAt(name) != Found::OwnFile) return std::nullopt;
  return ReadWholeFile(name);
}

bool MakePrivateFolder(const std::string& folder) {
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const std::string prefix = FolderPrefix(folder);
    // Parents come first: for "C:\a\b" the prefix "C:\a\" loses its separator and "C:\a" is made
    // before "b". A name ending in a separator is its own prefix and does not recurse.
    if (prefix.size() > 1 && prefix.size() < folder.size() && !MakePrivateFolder(prefix.substr(0, prefix.size() - 1)))
      return false;
    // The folder under %LOCALAPPDATA% inherits the user's private access rules.
    return ::CreateDirectoryA(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
  }
  // An existing link is refused even when it leads to a folder.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The folder for every user's programs' data, in which any user may make a
// file and every user may read it; the temporary folder, which is the
// user's own, only where the system names none.
std::string SharedLockFolder() {
  for (const char* variable : {"ProgramData", "ALLUSERSPROFILE"})
    if (const char* folder = std::getenv(variable); folder != nullptr && folder[0] != '\0') return folder;
  char path[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof path, path);
  if (length == 0 || length > MAX_PATH) return {};
  std::string folder(path, length);
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

// Another user's access rules are not judged here: a lock file this user
// cannot open counts as a run's, so that no text is lost for it.
bool OwnerMayWrite(const std::string&, const std::string&) { return true; }

std::string OwnerOf(const std::string&) { return "another user"; }

// Creating links needs a privilege that plain users lack.
std::string ForeignLink(const std::string&) { return ""; }

}  // namespace file_system

/*
 * Splits paths at the last separator and creates new files under temporary names. FolderPrefix
 * keeps the separator, so its result and NameIn's joined give the path back.
 */
#include "system/win32/TemporaryFile.h"
#include "system/Paths.h"
#include "system/TemporaryName.h"

namespace file_system {

std::string FolderPrefix(const std::string& path) {
  const auto cut = path.find_last_of(kWindowsPathSeparators);
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string NameIn(const std::string& path) {
  const auto cut = path.find_last_of(kWindowsPathSeparators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

FileHandle CreateTemporary(const std::string& folderPrefix, const std::string& fileName, DWORD attributes,
                           std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folderPrefix + TemporaryName(fileName, TemporarySuffix());
    // CREATE_NEW fails on an existing name, so no other file is ever opened or cut off.
    FileHandle file(::CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
    if (file) {
      name = candidate;
      return file;
    }
    // Only a taken name is worth another try; `name` stays untouched on failure.
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return FileHandle(INVALID_HANDLE_VALUE);
}

}  // namespace file_system

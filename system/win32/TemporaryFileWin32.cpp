/*
 * Creates temporary files beside the file they stand for and removes those that ended runs left
 * behind. Both sides rely on the same name pattern and on the open handle: a file opened without
 * sharing cannot be deleted by another run until it is closed.
 */
#include "system/FileSystem.h"
#include "system/TemporaryName.h"
#include "system/win32/TemporaryFile.h"

namespace file_system {

// Keeps the separator, so that FolderPrefix and NameIn joined give the path back: "C:\a\b.txt"
// splits into "C:\a\" and "b.txt".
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
    // CREATE_NEW never opens an existing file, so two runs cannot end up with the same one.
    FileHandle file(::CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
    if (file) {
      name = candidate;
      return file;
    }
    // Only a taken name is worth another suffix; other errors, such as a missing folder, end the
    // attempts.
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return FileHandle(INVALID_HANDLE_VALUE);
}

void RemoveLeftoverTemporaries(const std::string& path) {
  const std::string folder = FolderPrefix(path);
  const std::string fileName = NameIn(path);
  WIN32_FIND_DATAA found;
  // Lists the whole folder and leaves the choice to IsTemporaryNameOf. The names found come
  // without their folder, which is put back for the delete.
  const HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // A live run holds its temporary file open and shared with nobody, so
    // the delete fails for it.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsTemporaryNameOf(found.cFileName, fileName))
      ::DeleteFileA((folder + found.cFileName).c_str());
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
}

}  // namespace file_system

#include "system/FileReplace.h"
#include "system/SystemError.h"
#include "system/TemporaryName.h"
#include "system/win32/FileHandle.h"
#include "system/win32/TemporaryFile.h"

namespace file_system {
namespace {

// The rename can replace a file that another program has open, so the file
// itself is asked whether this program alone may write it, as a plain write would.
bool OpensForWriting(const std::string& name) {
  return static_cast<bool>(FileHandle(
      ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

bool WritePieces(HANDLE file, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces)
    if (!WriteAll(file, piece)) return false;
  return true;
}

// The folder takes no new file, so the text goes over the file itself. Room
// for all of it is reserved first, so that a full disk stops the write before
// a byte of the earlier text is lost.
std::optional<Failure> WriteInPlace(const std::string& name, std::span<const std::string_view> pieces) {
  FileHandle file(
      ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return FileFailure(FailureKind::Create, name);
  FILE_ALLOCATION_INFO room{};
  for (const std::string_view piece : pieces) room.AllocationSize.QuadPart += static_cast<LONGLONG>(piece.size());
  if (!::SetFileInformationByHandle(file.get(), FileAllocationInfo, &room, sizeof room) &&
      ::GetLastError() == ERROR_DISK_FULL)
    return FileFailure(FailureKind::Write, name);
  if (!WritePieces(file.get(), pieces) || !::SetEndOfFile(file.get()) || !::FlushFileBuffers(file.get()))
    return FileFailure(FailureKind::Write, name);
  if (!file.Close()) return FileFailure(FailureKind::Write, name);
  return std::nullopt;
}

// Writes the temporary file, closes it and gives it the file's name.
std::optional<Failure> WriteAndRename(FileHandle& file, const std::string& temporary, const std::string& name,
                                      std::span<const std::string_view> pieces) {
  if (!WritePieces(file.get(), pieces) || !::FlushFileBuffers(file.get())) return FileFailure(FailureKind::Write, name);
  if (!file.Close()) return FileFailure(FailureKind::Write, name);
  if (!::MoveFileExA(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return FileFailure(FailureKind::Create, name);
  return std::nullopt;
}

}  // namespace

// A new file inherits its folder's access rules; the permissions are POSIX's.
std::optional<Failure> WriteFileSafely(const std::string& name, std::span<const std::string_view> pieces,
                                       const FilePermissions&) {
  const DWORD existing = ::GetFileAttributesA(name.c_str());
  const bool exists = existing != INVALID_FILE_ATTRIBUTES;
  if (exists && (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return FileFailure(FailureKind::Create, name, "it is no plain file");
  if (exists && (existing & FILE_ATTRIBUTE_READONLY) != 0)
    return FileFailure(FailureKind::Create, name, "it is read-only");
  if (exists && !OpensForWriting(name)) return FileFailure(FailureKind::Create, name);

  // The new contents keep the marks a person may have set on the file.
  const DWORD kept =
      exists ? existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) : 0;
  std::string temporary;
  FileHandle file =
      CreateTemporary(FolderPrefix(name), NameIn(name), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, temporary);
  if (!file) return exists ? WriteInPlace(name, pieces) : FileFailure(FailureKind::Create, name);
  std::optional<Failure> failure = WriteAndRename(file, temporary, name, pieces);
  if (failure) {
    if (file) file.Close();
    ::DeleteFileA(temporary.c_str());
  }
  return failure;
}

void RemoveLeftoverTemporaries(const std::string& path) {
  const std::string folder = FolderPrefix(path);
  const std::string fileName = NameIn(path);
  WIN32_FIND_DATAA found;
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

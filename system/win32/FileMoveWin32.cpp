#include "system/FileMove.h"
#include "system/SystemError.h"
#include "system/win32/FileHandle.h"
#include "system/win32/TemporaryFile.h"

namespace file_system {
namespace {

Failure MoveFailure(const std::string& from, const std::string& to) {
  return FileFailure(FailureKind::Move, from + " to " + to);
}

// `to` gets a copy of the file `from` with its times. The copy is made under
// a temporary name beside `to` and flushed before it takes its name, so that
// a run killed meanwhile never leaves a cut-off `to`.
std::optional<Failure> CopyNoReplace(const std::string& from, const std::string& to) {
  if (::GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES)
    return FileFailure(FailureKind::Move, from + " to " + to, ERROR_FILE_EXISTS);
  const FileHandle source(::CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  FILETIME created, accessed, written;
  if (!source || !::GetFileTime(source.get(), &created, &accessed, &written)) return MoveFailure(from, to);
  std::string temporary;
  FileHandle copy = CreateTemporary(FolderPrefix(to), NameIn(to), FILE_ATTRIBUTE_NORMAL, temporary);
  if (!copy) return MoveFailure(from, to);
  bool copied = true;
  for (;;) {
    char chunk[65536];
    DWORD got = 0;
    copied = ::ReadFile(source.get(), chunk, sizeof chunk, &got, nullptr) != 0;
    if (!copied || got == 0) break;
    copied = WriteAll(copy.get(), std::string_view(chunk, got));
    if (!copied) break;
  }
  copied = copied && ::SetFileTime(copy.get(), &created, &accessed, &written) && ::FlushFileBuffers(copy.get());
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` appeared meanwhile.
  if (!copy.Close() || !copied || !::MoveFileExA(temporary.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const Failure failure = MoveFailure(from, to);
    ::DeleteFileA(temporary.c_str());
    return failure;
  }
  return std::nullopt;
}

}  // namespace

// Within a volume a rename, which never replaces an existing file; across
// volumes a copy first, and the original removed only once the copy is whole.
std::optional<Failure> MoveNoReplace(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), 0)) return std::nullopt;
  if (::GetLastError() != ERROR_NOT_SAME_DEVICE) return MoveFailure(from, to);
  if (std::optional<Failure> failure = CopyNoReplace(from, to)) return failure;
  ::DeleteFileA(from.c_str());
  return std::nullopt;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The rename above has written its folder through already.
void SyncFolderOf(const std::string&) {}

void RemoveFile(const std::string& name) { ::DeleteFileA(name.c_str()); }

}  // namespace file_system

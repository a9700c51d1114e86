#include <atomic>
#include <cstdio>

#include "capture/FileSystem.h"
#include "capture/win32/FileHandle.h"

namespace file_system {
namespace {

// What a name's folder is, separator included: empty for the current directory,
// "C:" for the current directory of drive C.
std::string FolderPrefix(const std::string& name) {
  const auto cut = name.find_last_of(kWindowsPathSeparators);
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// The rename can replace a file that another program has open, so the file
// itself is asked whether this program alone may write it, as a plain write would.
bool OpensForWriting(const std::string& name) {
  return static_cast<bool>(
      FileHandle(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// A new file in the folder, named so that it clashes with no other file.
// `temporary` names it once it exists.
FileHandle CreateTemporary(const std::string& folder, DWORD attributes, std::string& temporary) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "~omvi_32-%lx-%x.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                  serial++);
    const std::string candidate = folder + suffix;
    const HANDLE file = ::CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temporary = candidate;
      return FileHandle(file);
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return FileHandle(INVALID_HANDLE_VALUE);
}

WriteFault WriteTemporary(const std::string& folder, std::span<const std::string_view> pieces, DWORD attributes,
                          std::string& temporary) {
  FileHandle file = CreateTemporary(folder, attributes, temporary);
  if (!file) return WriteFault::CannotCreate;
  bool written = true;
  for (const std::string_view piece : pieces) written = written && WriteAll(file.get(), piece);
  written = written && ::FlushFileBuffers(file.get());
  if (!file.Close() || !written) return WriteFault::ShortWrite;
  return WriteFault::None;
}

}  // namespace

bool CreateNewFile(const std::string& name) {
  return static_cast<bool>(
      FileHandle(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

void RemoveFile(const std::string& name) { ::DeleteFileA(name.c_str()); }

WriteFault ReplaceFileSafely(const std::string& name, std::span<const std::string_view> pieces) {
  const DWORD existing = ::GetFileAttributesA(name.c_str());
  if (existing == INVALID_FILE_ATTRIBUTES ||
      (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) != 0 ||
      !OpensForWriting(name))
    return WriteFault::CannotCreate;

  // The new contents keep the marks a person may have set on the file.
  const DWORD kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  std::string temporary;
  WriteFault fault = WriteTemporary(FolderPrefix(name), pieces, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, temporary);
  if (fault == WriteFault::None) {
    if (::MoveFileExA(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return WriteFault::None;
    fault = WriteFault::CannotCreate;
  }
  if (!temporary.empty()) ::DeleteFileA(temporary.c_str());
  return fault;
}

}  // namespace file_system

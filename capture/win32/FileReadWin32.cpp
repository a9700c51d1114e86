#include "capture/FileSystem.h"
#include "capture/win32/FileHandle.h"

namespace file_system {

// Wildcards make the name invalid here, so "*.txt" never counts as a file.
// Device names such as NUL pass for files by their attributes; a handle that
// asks for no access tells them apart without getting in anyone's way.
bool IsPlainFile(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return false;
  const FileHandle probe(::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  return !probe || ::GetFileType(probe.get()) == FILE_TYPE_DISK;
}

long long FileSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return -1;
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::optional<std::string> ReadWholeFile(const std::string& name) {
  // Others may go on reading the file meanwhile, but not change it.
  FileHandle file(::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size;
  if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.get(), &size) ||
      static_cast<unsigned long long>(size.QuadPart) >= std::string().max_size())
    return std::nullopt;

  // One byte to spare, so that the end of the file is seen without growing the buffer.
  std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t length = 0;
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (;;) {
    if (length == bytes.size()) bytes.resize(2 * length);
    const std::size_t room = bytes.size() - length;
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data() + length, static_cast<DWORD>(room < kPiece ? room : kPiece), &got,
                    nullptr))
      return std::nullopt;
    if (got == 0) break;
    length += got;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace file_system

#include "system/FileRead.h"
#include "system/SystemError.h"
#include "system/win32/FileHandle.h"

namespace file_system {

// Wildcards make the name invalid here, so "*.txt" never counts as a file.
// Device names such as NUL pass for files by their attributes; a handle that
// asks for no access tells them apart without getting in anyone's way.
bool IsPlainFile(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return false;
  const FileHandle probe(::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  return !probe || ::GetFileType(probe.get()) == FILE_TYPE_DISK;
}

long long FileSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return -1;
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

namespace {

class Win32FileReader final : public FileReader {
 public:
  Win32FileReader(const std::string& name, HANDLE file) : name_(name), file_(file) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(char* into, std::size_t room) override {
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    DWORD got = 0;
    if (!::ReadFile(file_.get(), into, static_cast<DWORD>(room < kPiece ? room : kPiece), &got, nullptr))
      throw FailureError(FileFailure(FailureKind::Load, name_));
    return got;
  }

  std::string name_;
  FileHandle file_;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<FileReader> FileReader::Open(const std::string& name) {
  // Others may go on reading the file meanwhile, but not change it.
  auto reader = std::make_unique<Win32FileReader>(
      name, ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size;
  if (!reader->file_) throw FailureError(FileFailure(FailureKind::Load, name));
  if (::GetFileType(reader->file_.get()) != FILE_TYPE_DISK)
    throw FailureError(FileFailure(FailureKind::Load, name, "it is no plain file"));
  if (!::GetFileSizeEx(reader->file_.get(), &size)) throw FailureError(FileFailure(FailureKind::Load, name));
  reader->size_ = static_cast<std::uint64_t>(size.QuadPart);
  return reader;
}

}  // namespace file_system

#include "system/DurableFile.h"
#include "system/FileRead.h"
#include "system/WholeLengthRecord.h"
#include "system/win32/FileHandle.h"

namespace {

// The offset travels in the OVERLAPPED, split in two: 0x100000200 becomes OffsetHigh 1 and Offset
// 0x200. A short write counts as a failure.
bool WriteAt(HANDLE file, std::string_view bytes, unsigned long long offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at) && written == bytes.size();
}

// The record beside `finalName`: a new one made empty, or the
// one from before; never through a reparse point.
file_system::FileHandle OpenRecord(const std::string& finalName) {
  const std::string name = whole_length::RecordName(finalName);
  const auto found = file_system::WhatIsAt(name);
  if (found != file_system::Found::Nothing && found != file_system::Found::OwnFile)
    return file_system::FileHandle(INVALID_HANDLE_VALUE);
  file_system::FileHandle record(::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Its bytes reach the disk with its first slot, as on POSIX.
  if (record && ::GetLastError() != ERROR_ALREADY_EXISTS && !WriteAt(record.get(), whole_length::EmptyRecord(), 0))
    return file_system::FileHandle(INVALID_HANDLE_VALUE);
  return record;
}

}  // namespace

class DurableFile::Handle {
 public:
  Handle(HANDLE handle, file_system::FileHandle record) : file(handle), record(std::move(record)) {}
  file_system::FileHandle file;
  file_system::FileHandle record;
  whole_length::DataCheck check;
  unsigned long long size = 0;
  unsigned long long sequence = 0;
};

DurableFile::DurableFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DurableFile::~DurableFile() = default;

std::unique_ptr<DurableFile> DurableFile::Create(const std::string& name, const std::string& finalName,
                                                 const file_system::FilePermissions&) {
  // Shared for deleting, so that the file can be renamed while it is open.
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto handle = std::make_unique<Handle>(file, OpenRecord(finalName));
  if (!handle->record) {
    handle.reset();
    ::DeleteFileA(name.c_str());
    return nullptr;
  }
  std::string record(whole_length::kSlots * whole_length::kSlotSize, '\0');
  OVERLAPPED start{};
  DWORD got = 0;
  if (::ReadFile(handle->record.get(), record.data(), static_cast<DWORD>(record.size()), &got, &start)) {
    record.resize(got);
    if (const auto newest = whole_length::Newest(record)) handle->sequence = newest->sequence;
  }
  return std::unique_ptr<DurableFile>(new DurableFile(std::move(handle)));
}

std::unique_ptr<DurableFile> DurableFile::OpenOrMake(const std::string& name, const file_system::FilePermissions&,
                                                     file_system::Found& found) {
  found = file_system::WhatIsAt(name);
  if (found != file_system::Found::Nothing && found != file_system::Found::OwnFile) return nullptr;
  const HANDLE file =
      ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    found == file_system::Found::Nothing ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto handle = std::make_unique<Handle>(file, OpenRecord(name));
  if (!handle->record) {
    handle.reset();
    if (found == file_system::Found::Nothing) ::DeleteFileA(name.c_str());
    return nullptr;
  }
  std::string record(whole_length::kSlots * whole_length::kSlotSize, '\0');
  OVERLAPPED start{};
  DWORD got = 0;
  if (::ReadFile(handle->record.get(), record.data(), static_cast<DWORD>(record.size()), &got, &start)) {
    record.resize(got);
    if (const auto newest = whole_length::Newest(record)) handle->sequence = newest->sequence;
  }
  return std::unique_ptr<DurableFile>(new DurableFile(std::move(handle)));
}

std::optional<std::size_t> DurableFile::ReadFrom(unsigned long long offset, char* into, std::size_t room) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (::ReadFile(handle_->file.get(), into, static_cast<DWORD>(room), &got, &at)) return got;
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  return std::nullopt;
}

bool DurableFile::GoOnAfter(unsigned long long length, const whole_length::DataCheck& check) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(length);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle_->file.get(), &size)) return false;
  if (!::SetFilePointerEx(handle_->file.get(), at, nullptr, FILE_BEGIN)) return false;
  if (size.QuadPart > at.QuadPart && !(::SetEndOfFile(handle_->file.get()) && ::FlushFileBuffers(handle_->file.get())))
    return false;
  handle_->size = length;
  handle_->check = check;
  return true;
}

bool DurableFile::Write(std::string_view bytes) {
  if (!file_system::WriteAll(handle_->file.get(), bytes)) return false;
  handle_->check.Add(bytes);
  handle_->size += bytes.size();
  return true;
}

DurableFile::Written DurableFile::WrittenSoFar() const { return {handle_->size, handle_->check.Value()}; }

bool DurableFile::Sync() { return Sync(WrittenSoFar()); }

bool DurableFile::Sync(const Written& upTo) {
  if (!::FlushFileBuffers(handle_->file.get())) return false;
  const unsigned long long sequence = handle_->sequence + 1;
  if (!WriteAt(handle_->record.get(), whole_length::Slot({sequence, upTo.check, upTo.size}),
               whole_length::SlotOffset(sequence)) ||
      !::FlushFileBuffers(handle_->record.get()))
    return false;
  handle_->sequence = sequence;
  return true;
}

bool DurableFile::Claim(const Written& written) {
  return WriteAt(handle_->record.get(), whole_length::Slot({0, written.check, written.size}),
                 whole_length::kClaimOffset);
}

bool DurableFile::CutToWritten() {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(handle_->size);
  return ::SetFilePointerEx(handle_->file.get(), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle_->file.get());
}

std::optional<std::size_t> DurableFile::ReadAt(unsigned long long offset, char* into, std::size_t room) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const bool read = ::ReadFile(handle_->file.get(), into, static_cast<DWORD>(room), &got, &at) ||
                    ::GetLastError() == ERROR_HANDLE_EOF;
  // A read at an offset moves the file pointer; writes go on at the end.
  LARGE_INTEGER none{};
  if (!::SetFilePointerEx(handle_->file.get(), none, nullptr, FILE_END) || !read) return std::nullopt;
  return static_cast<std::size_t>(got);
}

// By the file index alone: a handle renamed since it was opened may report
// no volume serial number.
bool DurableFile::IsAt(const std::string& name) const {
  const file_system::FileHandle named(::CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION open;
  BY_HANDLE_FILE_INFORMATION there;
  return named && ::GetFileInformationByHandle(handle_->file.get(), &open) &&
         ::GetFileInformationByHandle(named.get(), &there) && open.nFileIndexHigh == there.nFileIndexHigh &&
         open.nFileIndexLow == there.nFileIndexLow;
}

bool DurableFile::CutTo(const std::string& name, unsigned long long length) {
  if (file_system::FileSize(name) <= static_cast<long long>(length)) return true;
  file_system::FileHandle file(::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(length);
  return file && ::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get()) &&
         ::FlushFileBuffers(file.get());
}

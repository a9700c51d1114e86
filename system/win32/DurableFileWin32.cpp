#include "system/DurableFile.h"
#include "system/win32/FileHandle.h"

class DurableFile::Handle {
 public:
  explicit Handle(HANDLE handle) : file(handle) {}
  file_system::FileHandle file;
};

DurableFile::DurableFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DurableFile::~DurableFile() = default;

std::unique_ptr<DurableFile> DurableFile::Create(const std::string& name) {
  // Shared for deleting, so that the file can be renamed while it is open.
  auto handle = std::make_unique<Handle>(::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle->file) return nullptr;
  return std::unique_ptr<DurableFile>(new DurableFile(std::move(handle)));
}

bool DurableFile::Write(std::string_view bytes) { return file_system::WriteAll(handle_->file.get(), bytes); }

bool DurableFile::Sync() { return ::FlushFileBuffers(handle_->file.get()) != 0; }

bool DurableFile::Truncate(unsigned long long size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFilePointerEx(handle_->file.get(), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle_->file.get());
}

namespace file_system {

bool RenameReplacing(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The rename above has written its folder through already.
void SyncFolderOf(const std::string&) {}

}  // namespace file_system

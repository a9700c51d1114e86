#include "system/RunLock.h"
#include "system/win32/FileHandle.h"

class RunLock::Handle {
 public:
  explicit Handle(HANDLE handle) : file(handle) {}
  file_system::FileHandle file;
};

RunLock::RunLock(std::string name, std::unique_ptr<Handle> handle)
    : name_(std::move(name)), handle_(std::move(handle)) {}

// The lock file goes with the handle, also when the process dies.
RunLock::~RunLock() = default;

RunLock::Outcome RunLock::Acquire(const std::string& lockFile, std::unique_ptr<RunLock>& lock, const std::string&) {
  const auto found = file_system::WhatIsAt(lockFile);
  if (found != file_system::Found::Nothing && found != file_system::Found::OwnFile) return Outcome::Planted;
  // Held open without sharing: every other open fails while the run lives.
  // A new lock file takes its folder's access rules, as the file it guards did.
  auto handle =
      std::make_unique<Handle>(::CreateFileA(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!handle->file) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return Outcome::InUse;
    if (error == ERROR_ACCESS_DENIED && found != file_system::Found::Nothing)
      return Test(lockFile) == Seen::Held ? Outcome::InUse : Outcome::Untestable;
    return Outcome::CannotCreate;
  }
  lock.reset(new RunLock(lockFile, std::move(handle)));
  return Outcome::Held;
}

RunLock::Seen RunLock::Test(const std::string& lockFile) {
  const file_system::FileHandle probe(::CreateFileA(lockFile.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (probe) return Seen::Free;
  const DWORD error = ::GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return Seen::Held;
  return error == ERROR_ACCESS_DENIED ? Seen::Untestable : Seen::Free;
}

// A lock file that a live run holds open refuses to go.
void RunLock::RemoveIfStale(const std::string& lockFile) { file_system::RemoveOwnFile(lockFile); }

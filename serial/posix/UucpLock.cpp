#include "serial/posix/UucpLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::string UserName(uid_t user) {
  if (const passwd* entry = getpwuid(user)) return entry->pw_name;
  return std::to_string(user);
}

std::string CommandOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string command;
  std::getline(comm, command);
  return command;
}

// EPERM: it lives, under another user.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The pid in the file as ASCII digits, with leading blanks; 0 where it holds
// none.
pid_t PidIn(int fd) {
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

// Empty `file` where there is none.
LockHolder ReadHolder(const std::string& file) {
  LockHolder holder;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return holder;
  holder.file = file;
  if (fd < 0) {  // there, but it does not tell whose it is
    struct stat status {};
    if (::lstat(file.c_str(), &status) == 0) holder.owner = UserName(status.st_uid);
    return holder;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0) holder.owner = UserName(status.st_uid);
  holder.pid = PidIn(fd);
  ::close(fd);
  if (holder.pid != 0) holder.command = CommandOf(holder.pid);
  return holder;
}

// Written whole under a name of its own and linked into place, so no other
// program ever reads a lock that names nobody yet. False where the folder
// takes no file.
bool WriteOwn(const std::string& temporary) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), flags, 0644);
  // Left behind by an earlier process of the same pid.
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = ::open(temporary.c_str(), flags, 0644);
  if (fd < 0) return false;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace

std::string LockFolder() {
  if (const char* folder = std::getenv("OMVI_LOCK_DIR"); folder && *folder) return folder;
  std::error_code ignored;
  return std::filesystem::is_directory("/run/lock", ignored) ? "/run/lock" : "/var/lock";
}

std::string LockName(const std::string& devicePath) {
  std::error_code missing;
  const std::filesystem::path device = std::filesystem::canonical(devicePath, missing);
  if (missing) return {};
  return "LCK.." + device.filename().string();
}

UucpLock::UucpLock(UucpLock&& other) noexcept : file_(std::exchange(other.file_, std::string())) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::exchange(other.file_, std::string());
  }
  return *this;
}

UucpLock::~UucpLock() { Release(); }

std::variant<UucpLock, LockHolder> UucpLock::Take(const std::string& devicePath, const std::string& folder,
                                                  std::string& passedOver) {
  const std::string name = LockName(devicePath);
  if (name.empty()) return UucpLock();
  const std::string file = folder + "/" + name;
  const std::string temporary = folder + "/.LTMP." + std::to_string(::getpid()) + "." + name;
  // Again where another program's lock came between the look and the link.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const LockHolder holder = ReadHolder(file);
    if (!holder.file.empty()) {
      // Held for another port of this process: the device's own lock
      // refuses it, with the reason.
      if (holder.pid == ::getpid()) return UucpLock();
      if (holder.pid == 0 || Alive(holder.pid)) return holder;
      if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        passedOver = "The lock " + file + " of process " + std::to_string(holder.pid) + " (owner " + holder.owner +
                     "), which has ended, cannot be removed: " + std::strerror(errno) + "; " + devicePath +
                     " is used without a lock";
        return UucpLock();
      }
    }
    if (!WriteOwn(temporary)) return UucpLock();
    const bool linked = ::link(temporary.c_str(), file.c_str()) == 0;
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked) return UucpLock(file);
    if (error != EEXIST) return UucpLock();
  }
  LockHolder holder = ReadHolder(file);
  if (holder.file.empty()) return UucpLock();
  return holder;
}

void UucpLock::Release() {
  if (file_.empty()) return;
  const LockHolder holder = ReadHolder(file_);
  if (holder.pid == ::getpid()) ::unlink(file_.c_str());
  file_.clear();
}

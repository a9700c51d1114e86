// libomvi_faultshim.so, preloaded into the program by the fault-injection
// tests: makes chosen calls on chosen files fail.
//
//   OMVI_FAULT="CALL ERROR MATCH"
//
// CALL is open, write, fsync (fsync and fdatasync), ftruncate, rename (rename,
// renameat2 and link) or any; MATCH is a part of the file's path (for rename:
// of either path). ERROR is ENOSPC or EIO (every matching call fails from then
// on), EINTR (every other matching call fails, the retry goes through), short
// (every other matching write writes half of what it was given) or, for
// fsync, slow (every matching call waits 2 s before it starts, as behind a
// device that flushes whole, and then goes through).
// Only regular files count, so the serial line and the toolkit's pipes never
// see a fault.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct Fault {
  std::string call;
  int error = 0;  // 0: short writes
  std::string match;
  bool slow = false;
  bool valid = false;
};

const Fault& fault() {
  static const Fault chosen = [] {
    Fault parsed;
    const char* text = std::getenv("OMVI_FAULT");
    if (text == nullptr) return parsed;
    const std::string rule = text;
    const auto first = rule.find(' ');
    const auto second = rule.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return parsed;
    parsed.call = rule.substr(0, first);
    const std::string error = rule.substr(first + 1, second - first - 1);
    parsed.match = rule.substr(second + 1);
    parsed.error = error == "ENOSPC" ? ENOSPC : error == "EIO" ? EIO : error == "EINTR" ? EINTR : 0;
    parsed.slow = error == "slow";
    parsed.valid = parsed.error != 0 || error == "short" || parsed.slow;
    return parsed;
  }();
  return chosen;
}

std::atomic<unsigned> matches{0};

bool chosenCall(const char* call) {
  const Fault& f = fault();
  return f.valid && (f.call == call || f.call == "any");
}

bool pathMatches(const char* path) { return path != nullptr && std::strstr(path, fault().match.c_str()) != nullptr; }

bool fdMatches(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return pathMatches(path);
}

// Whether this matching call fails now: ENOSPC and EIO always, EINTR and
// short writes every other time.
bool failsNow() {
  const unsigned count = matches.fetch_add(1) + 1;
  return fault().error == ENOSPC || fault().error == EIO || count % 2 == 1;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// In the process, before the call reaches the kernel: the file's own calls
// go on meanwhile, as they do while a device flushes.
void WaitForTheDevice() {
  const timespec wait{2, 0};
  nanosleep(&wait, nullptr);
}

int failWith() {
  errno = fault().error;
  return -1;
}

// open(path) is openat(AT_FDCWD, path).
int openCommon(int dirfd, const char* path, int flags, mode_t mode) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  if (chosenCall("open") && fault().error != 0 && pathMatches(path) && failsNow()) return failWith();
  return real(dirfd, path, flags, mode);
}

mode_t modeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openCommon(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openCommon(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openCommon(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openCommon(dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (chosenCall("write") && !fault().slow && fdMatches(fd) && failsNow()) {
    if (fault().error != 0) return failWith();
    if (size > 1) size /= 2;
  }
  return real(fd, buffer, size);
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  if (chosenCall("fsync") && fault().slow && fdMatches(fd)) WaitForTheDevice();
  if (chosenCall("fsync") && fault().error != 0 && fdMatches(fd) && failsNow()) return failWith();
  return real(fd);
}

int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  if (chosenCall("fsync") && fault().slow && fdMatches(fd)) WaitForTheDevice();
  if (chosenCall("fsync") && fault().error != 0 && fdMatches(fd) && failsNow()) return failWith();
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  static const auto real = next<int (*)(int, off_t)>("ftruncate");
  if (chosenCall("ftruncate") && fault().error != 0 && fdMatches(fd) && failsNow()) return failWith();
  return real(fd, length);
}

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (chosenCall("rename") && fault().error != 0 && (pathMatches(from) || pathMatches(to)) && failsNow())
    return failWith();
  return real(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (chosenCall("rename") && fault().error != 0 && (pathMatches(from) || pathMatches(to)) && failsNow())
    return failWith();
  return real(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("link");
  if (chosenCall("rename") && fault().error != 0 && (pathMatches(from) || pathMatches(to)) && failsNow())
    return failWith();
  return real(from, to);
}
}

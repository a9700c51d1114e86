// The lock file the serial programs of a Unix system keep for a device, so
// that two of them never share a line: LCK..<device> in the system's lock
// folder, holding the pid of the process that has the device.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <variant>

// What another process's lock tells of it.
struct LockHolder {
  std::string file;     // "/run/lock/LCK..ttyUSB0"
  pid_t pid = 0;        // 0 where the file names no process
  std::string command;  // the process's name, where the system tells it
  std::string owner;    // the user the file belongs to
};

// The lock folder: OMVI_LOCK_DIR where that is set, else /run/lock, else
// /var/lock.
std::string LockFolder();

// "LCK..ttyUSB0" for /dev/ttyUSB0 and for any link that resolves to it;
// empty where the path resolves to nothing.
std::string LockName(const std::string& devicePath);

class UucpLock {
 public:
  UucpLock() = default;  // holds none
  UucpLock(UucpLock&& other) noexcept;
  UucpLock& operator=(UucpLock&& other) noexcept;
  ~UucpLock();  // Release()

  // This process's lock on the device in `folder`. A live process's lock,
  // or one that names no process (it may be being written), refuses it.
  // A stale one is removed; where the folder does not let it go, it is
  // told in `passedOver` and the device goes without a lock, as it does
  // where the folder takes none.
  static std::variant<UucpLock, LockHolder> Take(const std::string& devicePath, const std::string& folder,
                                                 std::string& passedOver);

  // The file held; empty where none is.
  const std::string& File() const { return file_; }
  // Removes the file, unless another process's lock has taken its place.
  void Release();

 private:
  explicit UucpLock(std::string file) : file_(std::move(file)) {}
  std::string file_;
};

/*
 * Words a failed open for the user: the step that failed, the system's reason and what would help.
 * ExamineDevice gathers the facts first, and PortFailure then builds the text from them. Both sort
 * the errno through ErrorFromErrno, so the device list is filled in just the case whose advice
 * prints it. LockedPortFailure stands apart: it serves a port refused for its lock file, before
 * the device was touched.
 */
#include "serial/posix/ErrnoFailure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "system/SystemError.h"

namespace {

std::string Octal(unsigned mode) {
  char text[8];
  // st_mode also carries the file type, which the mask drops: 020660, a character device, gives
  // "0660". At most four digits remain, so the buffer has room.
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// Where the device was not there: another one is to be named.
std::string ChooseAnotherDevice(const DeviceTrouble& trouble) {
  const std::string example = trouble.devices.empty() ? "/dev/ttyUSB0" : trouble.devices.front();
  std::string advice =
      "set " + trouble.variable + " to the instrument's device, e.g. " + trouble.variable + "=" + example + "; ";
  if (trouble.devices.empty()) return advice + "no serial devices under /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*";
  advice += "serial devices here:";
  for (const std::string& device : trouble.devices) advice += " " + device;
  return advice;
}

std::string AccessAdvice(const DeviceTrouble& trouble) {
  // The group needs both read and write: 0660 passes, 0640 does not. Joining the group is advised
  // only where it would give access and the group is not root; otherwise the mode, owner and group
  // are shown as they are.
  const bool groupMayUse = (trouble.mode & 060) == 060;
  if (groupMayUse && !trouble.inGroup && trouble.group != "root")
    return "join the group " + trouble.group + " that owns it: sudo adduser \"$USER\" " + trouble.group +
           ", then log in again";
  return "its mode " + Octal(trouble.mode) + " (owner " + trouble.owner + ", group " + trouble.group +
         ") does not let you read and write it";
}

std::vector<std::string> SerialDevices() {
  namespace fs = std::filesystem;
  std::vector<std::string> stable;
  std::vector<std::string> plain;
  // With an error code the iterator does not throw for a folder that cannot be opened but equals
  // the end, so a missing /dev/serial/by-id just adds no names.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ignored))
    stable.push_back(entry.path().string());
  for (const auto& entry : fs::directory_iterator("/dev", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ttyUSB") || name.starts_with("ttyACM")) plain.push_back(entry.path().string());
  }
  std::sort(stable.begin(), stable.end());
  std::sort(plain.begin(), plain.end());
  // Sorted apart and then joined, so the stable names stay in front and ChooseAnotherDevice takes
  // one as its example whenever there is one.
  stable.insert(stable.end(), plain.begin(), plain.end());
  return stable;
}

bool InGroup(gid_t group) {
  // Checked by itself, because getgroups need not list the effective group. What counts is the
  // groups this process runs with, not the group database: a user added since logging in is still
  // outside.
  if (getegid() == group) return true;
  // A size of 0 asks only for the number of groups, which sizes the list for the second call.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

std::string UserName(uid_t user) {
  // The entry lies in memory the library reuses, so the name is copied out at once. An id without
  // an entry shows as its number.
  if (const passwd* entry = getpwuid(user)) return entry->pw_name;
  return std::to_string(user);
}

std::string GroupName(gid_t group) {
  if (const struct group* entry = getgrgid(group)) return entry->gr_name;
  return std::to_string(group);
}

// `stage` is what the failing step reports unless errno says there is no such
// device.
PortError ErrorFromErrno(int error, PortError stage) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case ENOTTY:  // a file that is no terminal is no serial port
      return PortError::NoSuchPort;
    case EIO:  // how a serial driver answers for a port without hardware
      // CannotOpen covers the first tcgetattr as well as open itself. A later step keeps its own
      // stage: EIO from tcsetattr stays Parameters.
      return stage == PortError::CannotOpen ? PortError::NoSuchPort : stage;
    default: return stage;
  }
}

}  // namespace

Failure PortFailure(const DeviceTrouble& trouble) {
  const PortError error = ErrorFromErrno(trouble.systemError, trouble.stage);
  Failure failure = PortFailed(error, trouble.comNumber);
  const std::string device = trouble.named ? trouble.path + " (" + trouble.variable + ")" : trouble.path;
  const int code = trouble.systemError;
  // 0 means the step failed without an errno, as when the driver did not keep the settings; the
  // reason then stays empty instead of describing a success.
  const std::string reason = code ? SystemReason(static_cast<unsigned long>(code)) : std::string();
  failure.step = "cannot open " + device;
  failure.reason = reason;
  switch (error) {
    case PortError::NoSuchPort:
      if (code == ENOTTY) {
        failure.step = device + " is not a serial device";
        failure.reason.clear();
      } else if (code == EIO) {
        failure.reason += ", no port hardware behind it";
      }
      failure.fix = ChooseAnotherDevice(trouble);
      break;
    case PortError::CannotOpen:
      if (code == EACCES || code == EPERM) failure.fix = AccessAdvice(trouble);
      // The flock reports a holder as EWOULDBLOCK and exclusive mode as EBUSY. The system's words
      // for these do not say that a program has the port, so they are replaced.
      if (code == EBUSY || code == EWOULDBLOCK) {
        failure.reason = "another program holds it";
        failure.fix = "fuser -v " + trouble.path + " names it";
      }
      break;
    case PortError::Parameters: failure.step = device + " refused the line settings"; break;
    case PortError::Timeouts:
    case PortError::Buffers:
    case PortError::EventMask:
    case PortError::Threads: failure.step = "cannot set up " + device; break;
  }
  return failure;
}

DeviceTrouble ExamineDevice(PortError stage, int systemError, std::uint16_t comNumber, const std::string& path,
                            const std::string& variable, bool named) {
  DeviceTrouble trouble;
  trouble.stage = stage;
  trouble.systemError = systemError;
  trouble.comNumber = comNumber;
  trouble.path = path;
  trouble.variable = variable;
  trouble.named = named;
  // stat follows links, so a name under /dev/serial/by-id gives the owner and mode of the device
  // behind it.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    trouble.owner = UserName(status.st_uid);
    trouble.group = GroupName(status.st_gid);
    trouble.mode = status.st_mode;
    trouble.inGroup = InGroup(status.st_gid);
  }
  if (ErrorFromErrno(systemError, stage) == PortError::NoSuchPort) trouble.devices = SerialDevices();
  return trouble;
}

Failure LockedPortFailure(const LockHolder& holder, std::uint16_t comNumber, const std::string& device) {
  // No errno exists here, as the lock is tried before the device is opened; the reason comes from
  // the lock's holder alone.
  Failure failure = PortFailed(PortError::CannotOpen, comNumber);
  failure.step = "cannot open " + device;
  // Pid 0 stands for a lock that names no process, so there is no program to point to and the user
  // must make sure that none uses the port before removing the file.
  if (holder.pid == 0) {
    failure.reason = "its lock " + holder.file + " (owner " + holder.owner + ") does not say which process holds it";
    failure.fix = "if no program uses it, remove the lock: rm " + holder.file;
    return failure;
  }
  const std::string process = holder.command.empty() ? "process " + std::to_string(holder.pid)
                                                     : holder.command + " (process " + std::to_string(holder.pid) + ")";
  failure.reason =
      "another program holds it: " + process + ", by its lock " + holder.file + " (owner " + holder.owner + ")";
  failure.fix = "end that program, or, where the lock is not its own, remove it: rm " + holder.file;
  return failure;
}

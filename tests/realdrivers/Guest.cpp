/*
 * Boots a QEMU virtual machine on a prepared kernel and steers it over QEMU's monitor socket. The
 * constructor writes the script, starts QEMU, connects the monitor and negotiates, so Command()
 * can be used as soon as it returns. Monitor bytes gather in unread_, from which ReadReply() cuts
 * one line at a time for Command(). Unavailable() tells beforehand whether the prepared files and
 * QEMU are there, and WaitForPowerOff() bounds the run.
 */
#include "tests/realdrivers/Guest.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "testbed/FileBytes.h"

namespace {

using namespace std::chrono_literals;

const std::filesystem::path kCache = std::filesystem::path(OMVI_BINARY_DIR) / "realdrivers";

int ConnectMonitor(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  // The path needs one byte more for its NUL, so a path exactly as long as sun_path is refused
  // too.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // QEMU makes the socket while it starts.
  for (int attempt = 0; attempt < 200; ++attempt) {
    // A fresh socket for each attempt; 200 attempts 50 ms apart give QEMU about 10 seconds.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(50ms);
  }
  throw std::runtime_error("QEMU's monitor did not come up at " + path);
}

}  // namespace

std::optional<std::string> Guest::Unavailable() {
  if (!std::filesystem::exists(kCache / "vmlinux") || !std::filesystem::exists(kCache / "initramfs.cpio")) {
    // The reason file counts just when a prepared file is missing; one left beside both files is
    // ignored.
    const std::filesystem::path reason = kCache / "unavailable";
    if (std::filesystem::exists(reason)) return FileBytes(reason);
    return "no guest prepared: run tests/realdrivers/prepare " + std::string(OMVI_BINARY_DIR);
  }
  if (std::system("qemu-system-x86_64 --version >/dev/null 2>&1") != 0) return "qemu-system-x86_64 does not run";
  return std::nullopt;
}

Guest::Guest(const std::filesystem::path& folder, const std::string& script, const std::vector<std::string>& devices)
    : folder_(folder) {
  PutFileBytes(folder / "guest.sh", script);
  // panic=-1 makes a panicking kernel reboot at once and -no-reboot turns that into QEMU's exit,
  // so a crash ends WaitForPowerOff() early instead of using up its limit.
  ChildProcess::Launch launch;
  // No KVM on the machines this runs on: QEMU's own emulation, one core.
  launch.argv = {"qemu-system-x86_64",
                 "-accel",
                 "tcg",
                 "-m",
                 "512",
                 "-display",
                 "none",
                 "-no-reboot",
                 "-nodefaults",
                 "-kernel",
                 (kCache / "vmlinux").string(),
                 "-initrd",
                 (kCache / "initramfs.cpio").string(),
                 "-append",
                 "console=ttyS0 quiet panic=-1 omvi.out=" + folder.string(),
                 "-chardev",
                 "file,id=console,path=" + (folder / "console.log").string(),
                 "-serial",
                 "chardev:console",
                 "-virtfs",
                 "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap",
                 "-virtfs",
                 "local,path=" + folder.string() + ",mount_tag=out,security_model=none",
                 "-qmp",
                 "unix:" + (folder / "qmp").string() + ",server=on,wait=off"};
  launch.argv.insert(launch.argv.end(), devices.begin(), devices.end());
  launch.outFile = folder / "qemu.out";
  launch.errFile = folder / "qemu.err";
  qemu_.emplace(launch);
  monitor_ = ConnectMonitor(folder / "qmp");
  ReadReply();  // the greeting
  // QMP refuses other commands until this one has been accepted.
  Command(R"({"execute": "qmp_capabilities"})");
}

Guest::~Guest() {
  if (monitor_ >= 0) ::close(monitor_);
}

// Returns the next line that is no event, without its newline; bytes after it stay in unread_ for
// the next call. Events may come between a command and its reply, so they are dropped.
std::string Guest::ReadReply() {
  for (;;) {
    const std::size_t end = unread_.find('\n');
    if (end != std::string::npos) {
      std::string line = unread_.substr(0, end);
      unread_.erase(0, end + 1);
      if (line.find("\"event\"") == std::string::npos) return line;
      continue;
    }
    pollfd in{monitor_, POLLIN, 0};
    char buffer[4096];
    // 30 seconds of silence and a closed monitor both end up as 0 here and throw.
    const ssize_t n = ::poll(&in, 1, 30000) > 0 ? ::read(monitor_, buffer, sizeof buffer) : 0;
    if (n <= 0) throw std::runtime_error("QEMU's monitor fell silent");
    unread_.append(buffer, static_cast<std::size_t>(n));
  }
}

void Guest::Command(const std::string& json) {
  const std::string line = json + "\n";
  if (::write(monitor_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("cannot write to QEMU's monitor");
  // One command is outstanding at a time, so the next line that is no event answers it.
  const std::string reply = ReadReply();
  if (reply.find("\"return\"") == std::string::npos) throw std::runtime_error(json + ": " + reply);
}

bool Guest::WaitForPowerOff(std::chrono::seconds limit) {
  if (qemu_->WaitFor(limit)) return true;
  qemu_->Kill();
  return false;
}

std::string Guest::Log() const {
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".log") || name.ends_with(".err") || name.ends_with(".status"))
      log += "--- " + name + "\n" + FileBytes(entry.path());
  }
  return log;
}

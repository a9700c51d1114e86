/*
 * Plays the instrument's end of a telnet stream: connects to a listening unix socket, escapes what
 * goes out and strips telnet commands from what comes in. Connect must succeed before anything is
 * sent or read, since the other methods use its descriptor unchecked. ReadUntil keeps an
 * unfinished command between reads and calls, so commands may be split anywhere.
 */
#include "tests/realdrivers/TelnetLine.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

constexpr char kIac = '\xff';
constexpr char kBreak = '\xf3';

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// WILL, WONT, DO and DONT carry an option byte.
bool TakesOption(char command) { return command >= '\xfb' && command <= '\xfe'; }

}  // namespace

TelnetLine::~TelnetLine() {
  if (peer_ >= 0) ::close(peer_);
}

bool TelnetLine::Connect(const std::filesystem::path& socketPath, std::chrono::seconds limit) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  // The path needs room for its terminating null too, so one that exactly fills sun_path is
  // refused.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    peer_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer_ < 0) Fail("socket");
    if (::connect(peer_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    ::close(peer_);
    // The destructor closes whatever is not -1, so a descriptor closed here must not stay behind.
    peer_ = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void TelnetLine::WriteAll(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(peer_, bytes.data() + done, bytes.size() - done);
    // A short write goes on from where it stopped; an error throws.
    if (n <= 0) Fail("write to QEMU");
    done += static_cast<std::size_t>(n);
  }
}

void TelnetLine::Send(const std::string& bytes) {
  std::string escaped;
  for (const char byte : bytes) {
    escaped += byte;
    // A lone 0xFF would start a command, so "a\xff" goes out as three bytes.
    if (byte == kIac) escaped += kIac;
  }
  WriteAll(escaped);
}

// Bypasses Send, which would double the IAC and turn the command into data.
void TelnetLine::SendBreak() { WriteAll(std::string{kIac, kBreak}); }

bool TelnetLine::ReadUntil(std::string& wire, const std::string& sequence, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const std::size_t from = wire.size();
  // Starts one sequence length before the old end, so a match begun in an earlier call is found:
  // with 10 bytes held and 3 sought, from offset 7.
  while (wire.find(sequence, from > sequence.size() ? from - sequence.size() : 0) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd in{peer_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&in, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(peer_, buffer, sizeof buffer);
    if (n <= 0) return false;
    // QEMU's option negotiation is left unanswered; a doubled IAC is a 0xFF byte.
    for (ssize_t i = 0; i < n; ++i) {
      const char byte = buffer[i];
      if (command_.empty()) {
        if (byte == kIac) command_ += byte;
        else wire += byte;
        continue;
      }
      command_ += byte;
      if (command_.size() == 2 && byte == kIac) wire += kIac;
      // FF FB 01 adds nothing to the wire: FB keeps the command open for its option, and 01 ends
      // it.
      if (command_.size() == 2 && TakesOption(byte)) continue;
      command_.clear();
    }
  }
  return true;
}

// The serial-port component on Windows against a pseudo-terminal that wine
// maps to a COM port. One check per run, named by the first argument; prints
// "ok" or what went wrong, and exits non-zero on failure.
//
//   serial_smoke transfer N FILE  bytes both ways with a simulated instrument
//                                 on COMN: sends the start sequence, every
//                                 byte value and the stop sequence; expects
//                                 FILE's bytes back through data-received
//   serial_smoke refused N MESSAGE...
//                                 opening COMN fails with MESSAGE, for each pair
//   serial_smoke discard N        COMN's other end reads nothing: a close
//                                 with megabytes queued returns, and drops them
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "serial/TAfComPort.h"
#include "tests/wine/Check.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 20s;
const std::string kStart = "\x1b\x02\r";
const std::string kStop = "\x1b\x03\r";

// The user-interface thread as this program plays it: the component posts,
// main() runs what was posted.
class UiQueue {
 public:
  UiHooks Hooks() {
    return {[this](std::function<void()> run) {
              {
                const std::lock_guard lock(mutex_);
                posted_.push_back(std::move(run));
              }
              wake_.notify_one();
            },
            nullptr};
  }

  // Runs posted functions until `done` holds or the deadline passes.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kDeadline;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_until(lock, deadline, [this] { return !posted_.empty(); })) return done();
      const std::function<void()> run = std::move(posted_.front());
      posted_.pop_front();
      lock.unlock();
      run();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
};

std::string OpenError(TAfComPort& port, std::uint16_t com) {
  port.ComNumber = com;
  try {
    port.SetOpened(true);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (const unsigned char c : bytes.substr(0, 64)) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", c);
    text += hex;
  }
  return text + (bytes.size() > 64 ? "..." : "");
}

void Transfer(std::uint16_t com, const char* expectedPath) {
  std::ifstream file(expectedPath, std::ios::binary);
  const std::string expected{std::istreambuf_iterator<char>(file), {}};
  Check(file.good() || file.eof(), std::string("read ") + expectedPath);

  UiQueue ui;
  TAfComPort port(ui.Hooks());
  std::string received;
  int events = 0;
  port.OnDataRecived = [&](TAfComPort* sender, std::uint32_t) {
    ++events;
    received += sender->ReadReceived();
  };
  const std::string error = OpenError(port, com);
  Check(error.empty() && port.Opened(), "COM" + std::to_string(com) + " opens " + error);
  if (!port.Opened()) return;

  std::string everyByte;
  for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
  port.SendText(kStart);
  port.SendText(everyByte);

  const bool complete = ui.RunUntil([&] { return received.size() >= expected.size(); });
  Check(complete && received == expected,
        "received " + std::to_string(received.size()) + " of " + std::to_string(expected.size()) +
            " bytes unchanged in " + std::to_string(events) + " events: " + Printable(received));
  Check(port.ReadReceived().empty(), "nothing left to read after the last event");

  port.SendText(kStop);
  // Gives the sending thread time to put the stop sequence on the line: a
  // close discards what it has not sent.
  std::this_thread::sleep_for(1s);
  port.SetOpened(false);
  Check(!port.Opened() && port.ReadReceived().empty(), "closed, nothing to read");
}

// Each port fails with its message, and again on a second try: a failed
// open leaves nothing held.
void Refused(char** pairs, int count) {
  UiQueue ui;
  TAfComPort port(ui.Hooks());
  for (int i = 0; i + 1 < count; i += 2) {
    const auto com = static_cast<std::uint16_t>(std::atoi(pairs[i]));
    const std::string expected = pairs[i + 1];
    const std::string first = OpenError(port, com);
    const std::string second = OpenError(port, com);
    Check(first == expected && second == expected && !port.Opened(),
          "COM" + std::to_string(com) + ": \"" + first + "\", then \"" + second + "\"");
  }
}

void Discard(std::uint16_t com) {
  UiQueue ui;
  TAfComPort port(ui.Hooks());
  const std::string error = OpenError(port, com);
  Check(error.empty(), "COM" + std::to_string(com) + " opens " + error);
  if (!port.Opened()) return;

  // Far more than the line holds while the other end reads nothing.
  port.SendText(std::string(8 * 1024 * 1024, 'x'));
  std::this_thread::sleep_for(300ms);
  // The runner's time limit catches a close that waits for the line to drain.
  port.SetOpened(false);
  Check(!port.Opened(), "closed with output queued");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string check = argc > 1 ? argv[1] : "";
  if (check == "transfer" && argc == 4) {
    Transfer(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3]);
  } else if (check == "refused" && argc >= 4 && argc % 2 == 0) {
    Refused(argv + 2, argc - 2);
  } else if (check == "discard" && argc == 3) {
    Discard(static_cast<std::uint16_t>(std::atoi(argv[2])));
  } else {
    std::fputs("usage: serial_smoke transfer N FILE | refused N MESSAGE... | discard N\n", stderr);
    return 2;
  }
  return ExitCode();
}

// The capture run without a toolkit or a device: a scripted port, a plain
// text, real files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SharedText.h"
#include "TempFolder.h"
#include "capture/CaptureRun.h"
#include "capture/ExitStatus.h"
#include "text/CapacityFailure.h"

namespace {

// A test puts bytes into `incoming`, and the run takes them all as one block through ReadReceived.
// What the run sends piles up in `sent` and is not cleared between steps, so a comparison covers
// everything sent so far.
class ScriptedPort : public RunPort {
 public:
  bool Opened() const override { return opened; }
  void Send(std::string_view bytes) override {
    sent += bytes;
    // The answer becomes waiting input the moment the stop sequence is sent. The run has to read
    // once more between sending it and closing the port, or the answer is missing from the file.
    if (bytes == kStopSequence) incoming += answer;
  }
  std::vector<SharedBytes> ReadReceived() override {
    // A closed port gives nothing even when bytes are left in `incoming`, so a run that closes
    // before it has read loses them visibly.
    if (!opened || incoming.empty()) return {};
    return {SharedCopy(std::exchange(incoming, {}))};
  }
  const std::vector<ReadTime>& ReadTimes() const override { return readTimes; }
  bool InputWaiting() override { return !incoming.empty(); }
  void Close() override { opened = false; }
  std::string Describe() const override { return "COM1 (/dev/ttyS0)"; }
  bool DeviceGone() const override { return false; }
  bool Reopen() override {
    if (present) opened = true;
    return present;
  }
  std::string Summary() const override { return "COM1 9600, None, 8, 1, None"; }
  UnsentAtClose Unsent() const override { return unsent; }

  bool opened = true;
  bool present = true;  // the device is there to be opened
  UnsentAtClose unsent;
  std::string incoming;
  std::vector<ReadTime> readTimes;
  std::string answer;  // what the instrument sends back to the stop sequence
  std::string sent;
};

// No time passes here: the switch and the interval are only recorded, and a test plays a tick by
// calling IdleTimeout itself.
class PlainCountdown : public RunCountdown {
 public:
  void SetEnabled(bool on) override { enabled = on; }
  void SetInterval(unsigned ms) override { interval = ms; }
  bool enabled = true;
  unsigned interval = kIdleTimeoutMs;
};

class PlainText : public RunText {
 public:
  std::size_t Capacity() const override { return capacity; }
  void Load(std::size_t, const TextBuffer::Source& read) override {
    char chunk[4096];
    while (const std::size_t got = read(chunk, sizeof chunk)) text.append(chunk, got);
  }
  std::optional<Failure> Append(const SharedBytes& bytes) override {
    // A block is taken whole or not at all. With a capacity of 10 and 8 characters held, 3 more
    // make 11 and are refused, and the text stays at 8.
    if (text.size() + bytes.bytes.size() > capacity) return CapacityFailure();
    text += bytes.bytes;
    return std::nullopt;
  }
  // The view points into `text` and holds only until the text next changes.
  std::vector<std::string_view> Pieces() const override { return {text}; }
  TextSnapshot Snapshot() const override { return TextSnapshot(text); }
  void ShowEnd() override {}
  void SetReadOnly() override { readOnly = true; }
  void OnEdited(std::function<void()> edited) override { this->edited = std::move(edited); }

  std::size_t capacity = 1 << 20;
  std::string text;
  bool readOnly = false;
  std::function<void()> edited;
};

// Records what the run tells its surroundings. EndProgram only notes the code and returns, so a
// test can look at the state afterwards; an empty exitCode means the run has not ended.
class RecordingHost : public RunHost {
 public:
  void Queue(std::function<void()>) override {}
  bool Headless() const override { return headless; }
  void ShowError(const Failure& failure) override {
    errors.push_back(failure.message);
    // Runs while ShowError has not yet returned, as events do while a message box is open, so a
    // test can let bytes arrive in the middle of an error.
    if (whileErrorShown) whileErrorShown();
  }
  void Notice(const std::string& text) override { notices.push_back(text); }
  void ShowStatus(const std::string& text) override { status = text; }
  bool WriteToStandardOutput(std::span<const std::string_view> pieces) override {
    for (const std::string_view piece : pieces) standardOutput += piece;
    return true;
  }
  void DiscardEndRequests() override {}
  void EndProgram(int code) override { exitCode = code; }

  bool headless = false;
  std::function<void()> whileErrorShown;
  std::vector<std::string> errors;
  std::vector<std::string> notices;
  std::string status;
  std::string standardOutput;
  std::optional<int> exitCode;
};

class CaptureRunTest : public TempFolderTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the state folder is placed inside its folder_.
    TempFolderTest::SetUp();
    ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_STATE_HOME");
    TempFolderTest::TearDown();
  }

  // Start-up as the window runs it, the port already open.
  void Start(const std::string& captureFile) {
    // A failed ASSERT leaves only this helper, not the test that called it. The order counts: the
    // name is taken first, then the old text loaded, then the recovery file begun.
    ASSERT_EQ(run.TakeCaptureFile(captureFile), "");
    run.LoadCaptureFile();
    run.StartRecoveryFile();
  }

  void Arrive(const std::string& bytes) {
    // Both steps belong together: DataArrival is only the event, and the bytes have to be waiting
    // in the port when it comes.
    port.incoming += bytes;
    run.DataArrival();
  }

  ScriptedPort port;
  PlainCountdown countdown;
  PlainText text;
  RecordingHost host;
  // The run works on the four objects above, so they are declared before it: they exist when it is
  // built and outlive it. The zero pause keeps the repeated tries from slowing the tests.
  CaptureRun run{port, countdown, text, host, KeepRetries{3, std::chrono::milliseconds(0)}, kReconnectWait};
  static constexpr std::chrono::milliseconds kReconnectWait{300};
};

TEST_F(CaptureRunTest, ArrivalsAndTheAnswerToTheStopSequenceFollowTheOldText) {
  PutFileBytes("cap.txt", "old\r\n");
  port.answer = "stopped\r\n";
  Start("cap.txt");
  Arrive("1.5 V\r\n");
  Arrive("2.5");
  EXPECT_TRUE(countdown.enabled);
  Arrive(" V\r\n");
  // The end sends the stop sequence, reads the answer, closes the port and writes the file, which
  // is why "stopped" stands last in it.
  run.EndOfCapture();

  EXPECT_EQ(FileBytes("cap.txt"), "old\r\n1.5 V\r\n2.5 V\r\nstopped\r\n");
  EXPECT_EQ(FileBytes("cap.BAK"), "old\r\n");
  EXPECT_EQ(port.sent, kStopSequence);
  EXPECT_FALSE(port.opened);
  EXPECT_FALSE(countdown.enabled);
  EXPECT_EQ(host.exitCode, 0);
  EXPECT_TRUE(host.notices.empty()) << host.notices.front();
}

TEST_F(CaptureRunTest, ArrivalsPastTheCapacityAreToldOnceAndWrittenAfterTheText) {
  text.capacity = 10;
  Start("cap.txt");
  Arrive("12345678");
  // Arrivals while the message is open go after the first one past the
  // capacity, and no countdown runs behind the message.
  host.whileErrorShown = [this] {
    host.whileErrorShown = nullptr;
    Arrive("CDE");
    EXPECT_FALSE(countdown.enabled);
  };
  // 8 characters and 3 more pass the capacity of 10, so "9AB" is held outside the text, and "CDE"
  // joins it while the message is open. The refusal itself ends the run, with no EndOfCapture
  // called here, and the file gets all 14 characters in order of arrival.
  Arrive("9AB");
  EXPECT_EQ(host.errors, std::vector<std::string>{"Text überschreitet Memo-Kapazität"});
  EXPECT_TRUE(text.readOnly);
  EXPECT_EQ(text.text, "12345678");
  EXPECT_EQ(FileBytes("cap.txt"), "123456789ABCDE");
  EXPECT_EQ(host.exitCode, 0);
}

// The capture folder takes no new file: the recovery file lives in the state
// folder, and the text stays there until a write succeeds.
TEST_F(CaptureRunTest, AFailedWriteLeavesThePortOpenAndTheTextOnDiskUntilStopSucceeds) {
  // The mount is made writable and then turned read-only, so that data exists as a folder but
  // takes neither the capture file nor a recovery file.
  ASSERT_TRUE(MountTmpfs("data", "size=1m"));
  ASSERT_TRUE(RemountReadOnly("data"));
  Start("data/cap.txt");
  Arrive("1.5 V\r\n");

  // With a person at the window the failure is thrown to the caller, and the run stays as it was:
  // port open, no exit code, ready for another Stop.
  EXPECT_THROW(run.EndOfCapture(), std::runtime_error);
  EXPECT_TRUE(port.opened);
  EXPECT_FALSE(host.exitCode);
  // On the disk within a second: waited for with a generous deadline.
  std::vector<std::string> kept;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       kept != std::vector<std::string>{"1.5 V\r\n"} && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The list is built anew on each pass, so it ends up with the one recovery file and its latest
    // content, not with earlier states of it.
    kept.clear();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ / "state"))
      if (entry.path().extension() == ".recovery") kept.push_back(FileBytes(entry.path()));
  }
  EXPECT_EQ(kept, std::vector<std::string>{"1.5 V\r\n"});

  ASSERT_EQ(::system(("mount -o remount,rw " + (folder_ / "data").string()).c_str()), 0);
  // The port stayed open after the failed write, so bytes that come before the second Stop still
  // belong to the capture.
  Arrive("2.5 V\r\n");
  run.EndOfCapture();
  EXPECT_EQ(FileBytes("data/cap.txt"), "1.5 V\r\n2.5 V\r\n");
  EXPECT_FALSE(port.opened);
  EXPECT_EQ(host.exitCode, 0);
}

// Headless, with no place on any disk: the places are tried again, then the
// text goes to standard output, byte for byte, and the run fails.
TEST_F(CaptureRunTest, HeadlessWithNoPlaceLeftTheTextGoesToStandardOutput) {
  // The state folder is put inside the same mount, so once that is read-only neither the capture
  // folder nor the state folder can take the text.
  ASSERT_TRUE(MountTmpfs("data", "size=1m"));
  ::setenv("XDG_STATE_HOME", (folder_ / "data" / "state").c_str(), 1);
  host.headless = true;
  ASSERT_TRUE(RemountReadOnly("data"));
  Start("data/cap.txt");
  // The length is given because the text holds a zero byte, at which a plain C string would end: 7
  // characters, the zero and \xff make 9.
  Arrive(std::string("1.5 V\r\n\0\xff", 9));
  // Headless, a failed write does not throw but leaves the countdown running for the next try. The
  // loop plays those ticks, at most ten, so a run that never ended would fail the checks instead
  // of hanging.
  run.EndOfCapture();
  // The tries wait on the countdown, which the event loop runs.
  for (int fired = 0; countdown.enabled && !host.exitCode && fired < 10; ++fired) run.IdleTimeout();

  EXPECT_EQ(host.standardOutput, std::string("1.5 V\r\n\0\xff", 9));
  EXPECT_EQ(host.exitCode, 1);
  EXPECT_EQ(host.notices.back(), "The capture text could not be kept anywhere; it is written to standard output");
}

// Between the tries the event loop runs: what arrives is taken into the text
// they keep, and a request to end makes the next try the last.
TEST_F(CaptureRunTest, HeadlessTriesTakeArrivalsAndEndOnARequest) {
  ASSERT_TRUE(MountTmpfs("data", "size=1m"));
  ::setenv("XDG_STATE_HOME", (folder_ / "data" / "state").c_str(), 1);
  host.headless = true;
  ASSERT_TRUE(RemountReadOnly("data"));
  Start("data/cap.txt");
  Arrive("1.5 V\r\n");
  run.EndOfCapture();
  // The first try has failed by now, yet the run is not over: no exit code, and the countdown is
  // on for the next try.
  ASSERT_FALSE(host.exitCode.has_value());
  ASSERT_TRUE(countdown.enabled);

  Arrive("2.5 V\r\n");
  EXPECT_TRUE(countdown.enabled);
  EXPECT_EQ(host.standardOutput, "");
  // Put into the port without a DataArrival, so these bytes reach the output only if EndRequested
  // reads what is waiting before the last try.
  port.incoming = "3.5 V\r\n";
  run.EndRequested();

  EXPECT_EQ(host.standardOutput, "1.5 V\r\n2.5 V\r\n3.5 V\r\n");
  EXPECT_EQ(host.exitCode, 1);
  EXPECT_FALSE(port.opened);
}

TEST_F(CaptureRunTest, ARunThatReceivedNothingSaysSo) {
  Start("cap.txt");
  // With nothing waiting in the port, the end of the countdown ends the run just as Stop would.
  // The empty capture file is still written, and only the exit status and the notice tell that
  // nothing came.
  run.IdleTimeout();
  EXPECT_EQ(host.notices, std::vector<std::string>{"Nothing arrived on COM1 (/dev/ttyS0) during the run"});
  EXPECT_EQ(FileBytes("cap.txt"), "");
  EXPECT_EQ(host.exitCode, exit_status::kNothingArrived);
}

// What went wrong decides the exit status; of several, the lowest wins.
TEST_F(CaptureRunTest, TheExitStatusTellsWhatWentWrongTheLowestFirst) {
  ASSERT_TRUE(MountTmpfs("data", "size=1m"));
  // 41 bytes against the capacity of 16 set below, so this file is refused at the load, while the
  // 5 bytes of fits.txt go in. Both have to be made before the mount turns read-only.
  PutFileBytes("data/large.txt", "a capture file past the text's capacity\r\n");
  PutFileBytes("data/fits.txt", "old\r\n");
  ASSERT_TRUE(RemountReadOnly("data"));
  const struct {
    const char* what;
    std::string captureFile;
    bool portOpens;
    int status;
  } cases[] = {
      {"the port did not open", "cap.txt", false, exit_status::kPortNotOpened},
      {"the capture file was not loaded, nor the port opened", "data/large.txt", false, exit_status::kNotWritten},
      {"the write failed, and nothing arrived", "data/fits.txt", true, exit_status::kNotWritten},
  };
  host.headless = true;
  text.capacity = 16;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Hides the fixture's run, so that no trouble noted in one case counts in the next. The port,
    // text and host are shared, which is why their state is set back by hand.
    CaptureRun run{port, countdown, text, host, KeepRetries{1, std::chrono::milliseconds(0)}, kReconnectWait};
    host.exitCode.reset();
    text.text.clear();
    port.opened = c.portOpens;
    ASSERT_EQ(run.TakeCaptureFile(c.captureFile), "");
    // The refused load throws and skips the recovery file. The exception is dropped here because
    // the case is about the status with which the run ends later.
    try {
      run.LoadCaptureFile();
      run.StartRecoveryFile();
    } catch (const FailureError&) {
    }
    if (!c.portOpens) run.PortNotOpened();
    run.IdleTimeout();
    EXPECT_EQ(host.exitCode, c.status);
  }
}

TEST_F(CaptureRunTest, InputWaitingWhenTheCountdownEndsIsTakenInstead) {
  Start("cap.txt");
  port.incoming = "late\r\n";
  // Bytes that wait without an event count as a sign of life: they are taken into the text and the
  // countdown starts again, so the port stays open.
  run.IdleTimeout();
  EXPECT_TRUE(port.opened);
  EXPECT_TRUE(countdown.enabled);
  EXPECT_EQ(text.text, "late\r\n");
}

}  // namespace

// The device goes away with bytes still unread, is looked for on each tick of
// the countdown, and comes back: the capture goes on in the same text.
TEST_F(CaptureRunTest, ADeviceThatComesBackIsOpenedAgainAndTheCaptureGoesOn) {
  PutFileBytes("cap.txt", "old\r\n");
  Start("cap.txt");
  Arrive("1.5 V\r\n");
  port.incoming = "2.5 V\r\n";
  port.present = false;
  // The port gives nothing once closed, so the unread "2.5 V" reaches the text only because it is
  // read before the close. The 14 bytes in the notice are the two arrivals of 7; the old text does
  // not count.
  run.DeviceWentAway();
  EXPECT_FALSE(port.opened);
  EXPECT_EQ(text.text, "old\r\n1.5 V\r\n2.5 V\r\n");
  EXPECT_TRUE(countdown.enabled);
  EXPECT_EQ(countdown.interval, kReopenIntervalMs);
  EXPECT_EQ(host.status, "COM1 (/dev/ttyS0): the device went away; waiting for it to come back");
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0],
            "The device of COM1 (/dev/ttyS0) went away after 14 bytes; waiting 0.3 s for it to come back");

  run.IdleTimeout();  // not there yet
  EXPECT_FALSE(port.opened);
  EXPECT_FALSE(host.exitCode);
  port.present = true;
  // The device is found on this tick: the start sequence goes out again, since the instrument may
  // have lost its state, and the countdown returns from the reopen interval to the idle one.
  run.IdleTimeout();
  EXPECT_TRUE(port.opened);
  EXPECT_EQ(port.sent, kStartSequence);
  EXPECT_EQ(countdown.interval, kIdleTimeoutMs);
  EXPECT_TRUE(countdown.enabled);
  EXPECT_EQ(host.status, port.Summary());
  ASSERT_EQ(host.notices.size(), 2u);
  // Only the beginning is compared, because the time away is measured on the real clock.
  EXPECT_TRUE(host.notices[1].starts_with("The device of COM1 (/dev/ttyS0) is back after 0.")) << host.notices[1];

  Arrive("3.5 V\r\n");
  run.EndOfCapture();
  EXPECT_EQ(FileBytes("cap.txt"), "old\r\n1.5 V\r\n2.5 V\r\n3.5 V\r\n");
  EXPECT_EQ(port.sent, std::string(kStartSequence) + std::string(kStopSequence));
  EXPECT_EQ(host.exitCode, 0);
  ASSERT_EQ(host.notices.size(), 3u);
  EXPECT_TRUE(host.notices[2].ends_with(" s during the run: 14 bytes arrived before, 7 after")) << host.notices[2];
}

// A device that stays away: the run ends once the wait is over, or at Stop
// before, keeping the text, with no stop sequence sent to nothing.
TEST_F(CaptureRunTest, ADeviceThatStaysAwayEndsTheRunWithTheTextKept) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "Stop while waiting" : "the wait ran out");
    // Each case has a run of its own over the shared port, text and host, which are set back
    // below. `sent` is not, so the check for an empty one covers both cases.
    CaptureRun waiting{port, countdown, text, host, KeepRetries{}, kReconnectWait};
    const std::string name = stopped ? "stopped.txt" : "waited.txt";
    text.text.clear();
    host.notices.clear();
    host.exitCode.reset();
    port.opened = true;
    port.present = true;
    ASSERT_EQ(waiting.TakeCaptureFile(name), "");
    waiting.LoadCaptureFile();
    waiting.StartRecoveryFile();
    port.incoming = "1.5 V\r\n";
    waiting.DataArrival();
    port.present = false;
    waiting.DeviceWentAway();
    if (stopped) {
      waiting.EndOfCapture();
    } else {
      waiting.IdleTimeout();
      EXPECT_FALSE(host.exitCode);
      // The wait is measured in real time from the moment the device went away, so sleeping its
      // full 300 ms makes the next tick the one that gives up.
      std::this_thread::sleep_for(kReconnectWait);
      waiting.IdleTimeout();
    }
    EXPECT_EQ(host.exitCode, exit_status::kDeviceGone);
    EXPECT_EQ(FileBytes(name), "1.5 V\r\n");
    EXPECT_EQ(port.sent, "");
    EXPECT_EQ(host.notices.back(),
              "The device of COM1 (/dev/ttyS0) went away during the run; what arrived before is kept");
  }
}

// What the line held back at the close is told, and why.
TEST_F(CaptureRunTest, SequencesThatNeverLeftAreToldWithTheCause) {
  struct Case {
    const char* arrives;
    std::size_t unsent;
    const char* cause;
    const char* told;
  };
  // Each sequence is 3 bytes long. With 6 unsent neither the start nor the stop sequence left, and
  // that is joined to the notice that nothing arrived; with 3 only the stop sequence is missing.
  const Case cases[] = {
      {"", 6, "DSR stayed low",
       "Nothing arrived on COM1 (/dev/ttyS0) during the run; the start sequence was never sent: DSR stayed low"},
      {"1.5 V\r\n", 3, "the device sent XOFF and no XON after it",
       "The stop sequence did not reach COM1 (/dev/ttyS0): the device sent XOFF and no XON after it"},
  };
  for (const Case& sequence : cases) {
    SCOPED_TRACE(sequence.told);
    CaptureRun held{port, countdown, text, host, KeepRetries{}, kReconnectWait};
    const std::string name = std::to_string(sequence.unsent) + ".txt";
    host.notices.clear();
    port.opened = true;
    port.unsent = {sequence.unsent, sequence.cause};
    ASSERT_EQ(held.TakeCaptureFile(name), "");
    held.LoadCaptureFile();
    held.StartRecoveryFile();
    port.incoming = sequence.arrives;
    held.DataArrival();
    held.EndOfCapture();
    // The whole list is compared, so each case gives exactly one notice and the cause is not told
    // twice.
    EXPECT_EQ(host.notices, std::vector<std::string>{sequence.told});
  }
}

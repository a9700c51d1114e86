// A capture run on one capture file, from the run lock to the end of capture:
// the recovery of earlier runs, the load, the recovery file, what arrives past
// the text area's capacity, and the write of the capture file or, when that
// fails headless, the text kept elsewhere. The window calls it from its
// handlers, on the user-interface thread; the run reaches the port, the idle
// countdown, the text area and the program through the interfaces below.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/CaptureClaim.h"
#include "system/Failure.h"
#include "system/SharedBytes.h"
#include "text/TextBuffer.h"
#include "text/TextSnapshot.h"

class RecoveryFile;
class TimesLog;

// Tells the instrument to start sending: ESC STX CR.
inline constexpr std::string_view kStartSequence{"\x1b\x02\r", 3};
// Tells the instrument to stop: ESC ETX CR.
inline constexpr std::string_view kStopSequence{"\x1b\x03\r", 3};
// Silence on the line that ends the capture.
inline constexpr unsigned kIdleTimeoutMs = 3000;
// Time the stop sequence has to leave the port before it is closed.
inline constexpr std::chrono::milliseconds kPauseBeforeClose{200};
// After the pause the port closes once the line has been quiet this long:
// longer than the component's spaced reads, so that nothing the instrument
// answered still waits in the system.
inline constexpr std::chrono::milliseconds kQuietBeforeClose{100};
// At most this long after the pause: an instrument that never stops sending
// must not hold the run.
inline constexpr std::chrono::milliseconds kLongestAnswer{2000};
// How often a device that went away is looked for again under its name.
inline constexpr unsigned kReopenIntervalMs = 200;
// How long a device that went away is waited for: the idle timeout, or
// OMVI_RECONNECT_SECONDS where that is set.
std::chrono::milliseconds ReconnectWait();

// What closing the port left unsent, and what held it back, in words that
// follow a colon: "DSR stayed low".
struct UnsentAtClose {
  std::size_t bytes = 0;
  std::string cause;
};

class RunPort {
 public:
  virtual ~RunPort() = default;
  virtual bool Opened() const = 0;
  virtual void Send(std::string_view bytes) = 0;
  // What arrived since the last read, in order; empty when the port is closed.
  virtual std::vector<SharedBytes> ReadReceived() = 0;
  // When the reads that brought what the last ReadReceived returned came.
  virtual const std::vector<ReadTime>& ReadTimes() const = 0;
  virtual bool InputWaiting() = 0;
  virtual void Close() = 0;
  // The port and the device behind it, for notices: "COM1 (/dev/ttyS0)".
  virtual std::string Describe() const = 0;
  // True once the device went away while the port was open.
  virtual bool DeviceGone() const = 0;
  // Opens the closed port again with the same settings; false while the
  // device is not there.
  virtual bool Reopen() = 0;
  // The port's settings, as the status line shows them.
  virtual std::string Summary() const = 0;
  // Of the last close.
  virtual UnsentAtClose Unsent() const = 0;
};

class RunCountdown {
 public:
  virtual ~RunCountdown() = default;
  // Enabling a running countdown does not restart it.
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetInterval(unsigned ms) = 0;
};

class RunText {
 public:
  virtual ~RunText() = default;
  virtual std::size_t Capacity() const = 0;
  // Replaces the text with what `read` delivers (line breaks made CR LF);
  // throws when it does not fit or the read fails, leaving the text empty.
  virtual void Load(std::size_t expected, const TextBuffer::Source& read) = 0;
  // Adds the bytes at the end; the failure, changing nothing, when they do
  // not fit.
  virtual std::optional<Failure> Append(const SharedBytes& bytes) = 0;
  virtual std::vector<std::string_view> Pieces() const = 0;
  virtual TextSnapshot Snapshot() const = 0;
  // The caret after the last byte, scrolled into view.
  virtual void ShowEnd() = 0;
  // No more edits: the text area is full.
  virtual void SetReadOnly() = 0;
  // Called after every edit a person makes.
  virtual void OnEdited(std::function<void()> edited) = 0;
};

class RunHost {
 public:
  virtual ~RunHost() = default;
  // Runs `work` on the user-interface thread, from any thread.
  virtual void Queue(std::function<void()> work) = 0;
  virtual bool Headless() const = 0;
  // The error box (and standard error); returns when it is closed.
  virtual void ShowError(const Failure& failure) = 0;
  // A line on standard error only.
  virtual void Notice(const std::string& text) = 0;
  // The status line's text.
  virtual void ShowStatus(const std::string& text) = 0;
  // Bytes on standard output, the last place a text can go.
  virtual bool WriteToStandardOutput(std::span<const std::string_view> pieces) = 0;
  // Signals that came meanwhile are forgotten.
  virtual void DiscardEndRequests() = 0;
  // The exit status as capture/ExitStatus.h has them; only a run without a
  // display ends with another than 0.
  virtual void EndProgram(int exitStatus) = 0;
};

// Headless, when no place takes the text: how often the places are tried,
// and how far apart, before the text goes to standard output.
struct KeepRetries {
  int attempts = 6;
  std::chrono::milliseconds pause{10000};
};

class CaptureRun {
 public:
  CaptureRun(RunPort& port, RunCountdown& countdown, RunText& text, RunHost& host, KeepRetries retries = {},
             std::chrono::milliseconds reconnectWait = ReconnectWait());
  ~CaptureRun();
  CaptureRun(const CaptureRun&) = delete;
  CaptureRun& operator=(const CaptureRun&) = delete;

  // Start-up, in this order. Takes the capture file for this run, and
  // recovers what a run that died on it left; returns "" then. Otherwise the
  // message that refuses the run (another run holds it, it is a link another
  // user planted, no lock can be made anywhere), with nothing touched.
  std::string TakeCaptureFile(const std::string& captureFileName);
  // Loads the capture file's text into the text area when it exists. Throws
  // FailureError when it cannot be loaded; it is then never written.
  void LoadCaptureFile();
  // Keeps the text on disk from now on; the capture file goes to its backup
  // copy once the recovery file holds it. Runs before the port is opened, so
  // that a run whose port fails keeps its text like any other.
  void StartRecoveryFile();
  // The port has opened: where OMVI_TIMESTAMPS asks for it, the times file
  // begins with the run's line.
  void StartTimesLog(const std::string& settingsArgument, const std::string& device);

  // The data-received event.
  void DataArrival();
  // The idle countdown ran out; while the device is gone, it is the next try
  // to open it again, and while a failed write's text is being kept, the next
  // try to keep it.
  void IdleTimeout();
  // The device went away: the port is closed at once, so that the device can
  // come back under its name, and opened again once it is there, for as long
  // as the wait allows; the idle countdown waits meanwhile.
  void DeviceWentAway();
  // Stop, the idle timeout, a signal, closing the window: the stop sequence,
  // the capture file written with everything received until the port closes,
  // and the program's end. A failed write with a display is thrown for the
  // error box, the port left open, and a later call tries again. Headless,
  // the text is kept elsewhere, tried again on the countdown while events go
  // on, before the program ends.
  void EndOfCapture();
  // The port's first open failed; the run goes on to its end as any other.
  void PortNotOpened();
  // A request to end from outside: what the port holds is taken first. Before
  // start-up reached the capture file there is nothing to keep; while a
  // failed write's text is being kept, the next try is the last, at once.
  void EndRequested();

 private:
  enum class State {
    Starting,     // the capture file not yet reached: nothing to keep
    LoadFailed,   // the capture file exists but could not be loaded: never written over
    Capturing,    // arrivals go to the text area
    AtCapacity,   // the text area is full, its one message on the screen
    Overflowing,  // arrivals past the capacity go to the overflow
  };

  // The text area's failure when it is full and this arrival began the
  // overflow.
  std::optional<Failure> KeepArrivals(const std::vector<SharedBytes>& arrived);
  // The instrument's answer to the stop sequence, until the line is quiet;
  // true when anything came.
  bool TakeTheAnswer();
  void MoveCaptureFileAside();
  bool HasTextToWrite() const;
  std::vector<std::string_view> Pieces() const;
  // The end of capture after the first write: the rest of the pause, the
  // answer, and the write again when it brought anything.
  void AfterTheWrite(bool written);
  void EndTheRun(bool written);
  // Writes the capture file; false when that failed headless, the failure
  // told. Throws with a display.
  bool WriteOrTell();
  // Headless, after a failed write: the text is kept elsewhere, else the
  // places are tried again on the countdown, else it goes to standard output.
  void StartKeeping(bool answerTaken);
  void TryAgain(bool last);
  void NextTry();
  // True when a place took the text; the end of capture has then gone on.
  bool KeptElsewhere();
  void LastResort();
  void FinishKeeping(bool written);
  std::string KeepElsewhere(std::span<const std::string_view> pieces);
  void TryReopen();
  int TellWhatWentWrong();

  RunPort& port_;
  RunCountdown& countdown_;
  RunText& text_;
  RunHost& host_;
  const KeepRetries retries_;
  const std::chrono::milliseconds reconnectWait_;

  State state_ = State::Starting;
  std::string captureFile_;
  // The loaded capture file, until it is moved to its backup copy.
  std::string awaitingBackup_;
  CaptureClaim claim_;
  std::unique_ptr<RecoveryFile> recovery_;
  std::unique_ptr<TimesLog> times_;
  // What arrived past the text area's capacity, kept for the write.
  std::vector<SharedBytes> overflow_;
  unsigned long long received_ = 0;
  bool portNotOpened_ = false;

  // The end of capture, from the stop sequence on.
  std::chrono::steady_clock::time_point stopSent_;
  bool openedAtStop_ = false;
  // While the tries after a failed write headless go on: the event loop runs
  // meanwhile, so that arrivals are taken and a request to end is heard.
  struct Keeping {
    int attempt = 1;
    bool answerTaken = false;  // the failed write was the one after the answer
  };
  std::optional<Keeping> keeping_;

  // The port and device that went away, while it is waited for.
  std::string goneDevice_;
  std::chrono::steady_clock::time_point goneAt_;
  // Of the last time the device came back: how long it was gone, and what had
  // arrived until it went.
  std::chrono::milliseconds lastGap_{0};
  unsigned long long receivedBeforeGap_ = 0;
  bool cameBack_ = false;
};

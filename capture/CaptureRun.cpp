#include "capture/CaptureRun.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "capture/CaptureClaim.h"
#include "capture/CaptureFile.h"
#include "capture/ExitStatus.h"
#include "capture/KeptCopy.h"
#include "capture/RecoveryFile.h"
#include "capture/TimesLog.h"
#include "system/FileRead.h"
#include "text/CapacityFailure.h"

namespace {

// How often the line is looked at while the run waits for it to be quiet.
constexpr std::chrono::milliseconds kListenStep{5};

// Signals that come while the end of capture runs must not run it again, nor
// cut it short: they are forgotten when it ends, whether it succeeds or fails.
class EndRequestsIgnored {
 public:
  explicit EndRequestsIgnored(RunHost& host) : host_(host) {}
  ~EndRequestsIgnored() { host_.DiscardEndRequests(); }
  EndRequestsIgnored(const EndRequestsIgnored&) = delete;
  EndRequestsIgnored& operator=(const EndRequestsIgnored&) = delete;

 private:
  RunHost& host_;
};

// Tenths of a second, for the notices of a device that went away.
std::string Seconds(std::chrono::milliseconds time) {
  const long long tenths = (time.count() + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::chrono::milliseconds ReconnectWait() {
  const char* seconds = std::getenv("OMVI_RECONNECT_SECONDS");
  if (seconds == nullptr || *seconds == '\0') return std::chrono::milliseconds(kIdleTimeoutMs);
  char* end = nullptr;
  const long value = std::strtol(seconds, &end, 10);
  if (*end != '\0' || value < 0) return std::chrono::milliseconds(kIdleTimeoutMs);
  return std::chrono::seconds(std::min(value, 86400L));
}

CaptureRun::CaptureRun(RunPort& port, RunCountdown& countdown, RunText& text, RunHost& host, KeepRetries retries,
                       std::chrono::milliseconds reconnectWait)
    : port_(port), countdown_(countdown), text_(text), host_(host), retries_(retries), reconnectWait_(reconnectWait) {}

CaptureRun::~CaptureRun() = default;

std::string CaptureRun::TakeCaptureFile(const std::string& captureFileName) {
  captureFile_ = captureFileName;
  claim_ = ClaimCaptureFile(captureFile_, [this](const std::string& text) { host_.Notice(text); });
  // Known now, not only when the write at the end fails.
  if (claim_.refusal.empty() && !claim_.recoveryElsewhere.empty())
    host_.Notice("The folder of " + captureFile_ + " takes no new file; the recovery file of the capture on " +
                 port_.Describe() + " goes to " + claim_.recoveryElsewhere);
  return claim_.refusal;
}

void CaptureRun::LoadCaptureFile() {
  state_ = State::Capturing;
  RemoveLeftoverTemporaryFiles(captureFile_);
  if (!CaptureFileExists(captureFile_)) return;
  state_ = State::LoadFailed;
  if (file_system::FileSize(captureFile_) > static_cast<long long>(text_.Capacity()))
    throw FailureError(CapacityFailure());
  {
    // Read straight into the text area, and closed before the move.
    CaptureFileReader file(captureFile_);
    text_.Load(file.Size(), [&file](char* into, std::size_t room) { return file.Read(into, room); });
  }
  state_ = State::Capturing;
  text_.ShowEnd();
  awaitingBackup_ = captureFile_;
}

void CaptureRun::StartRecoveryFile() {
  if (!RecoveryFileWanted()) return MoveCaptureFileAside();
  recovery_ = std::make_unique<RecoveryFile>(
      captureFile_, claim_.recoveryNames, claim_.permissions, text_.Snapshot(),
      RecoveryFile::Hooks{[this](std::function<void()> work) { host_.Queue(std::move(work)); },
                          [this] { MoveCaptureFileAside(); }, [this](const std::string& text) { host_.Notice(text); }});
  text_.OnEdited([this] { recovery_->Edited(text_.Snapshot()); });
}

void CaptureRun::StartTimesLog(const std::string& settingsArgument, const std::string& device) {
  if (!TimesLogWanted()) return;
  times_ = std::make_unique<TimesLog>(captureFile_, claim_.permissions, settingsArgument, device,
                                      [this](const std::string& text) { host_.Notice(text); });
}

void CaptureRun::MoveCaptureFileAside() {
  if (awaitingBackup_.empty()) return;
  MoveToBackup(std::exchange(awaitingBackup_, std::string()));
}

void CaptureRun::DataArrival() {
  // Taken into the text that the next try keeps; the countdown is the tries'.
  if (keeping_) {
    KeepArrivals(port_.ReadReceived());
    return;
  }
  countdown_.SetEnabled(false);
  const std::optional<Failure> full = KeepArrivals(port_.ReadReceived());
  if (!full) {
    if (state_ == State::Capturing) text_.ShowEnd();
    if (state_ != State::AtCapacity) countdown_.SetEnabled(true);
    return;
  }
  // The text area takes no more: one message says why, then the end of
  // capture writes the text and everything that arrived past it.
  state_ = State::AtCapacity;
  host_.ShowError(*full);
  state_ = State::Overflowing;
  EndOfCapture();
}

void CaptureRun::IdleTimeout() {
  if (keeping_) return TryAgain(false);
  if (!goneDevice_.empty()) return TryReopen();
  // Input that waits unread is no silence (the process was stopped, or busy):
  // it is taken and the countdown starts again.
  if (port_.InputWaiting()) return DataArrival();
  EndOfCapture();
}

// With no wait the port stays as the device left it, and the run ends after
// the idle timeout, as it always did.
void CaptureRun::DeviceWentAway() {
  if (reconnectWait_.count() == 0 || keeping_) return;
  if (state_ != State::Capturing || !port_.Opened() || !goneDevice_.empty()) return;
  // What came before the device went is taken first: closing discards it.
  DataArrival();
  if (state_ != State::Capturing || !port_.Opened()) return;
  goneDevice_ = port_.Describe();
  goneAt_ = std::chrono::steady_clock::now();
  receivedBeforeGap_ = received_;
  port_.Close();
  if (times_) times_->Note("the device went away");
  host_.Notice("The device of " + goneDevice_ + " went away after " + std::to_string(received_) + " bytes; waiting " +
               Seconds(reconnectWait_) + " s for it to come back");
  host_.ShowStatus(goneDevice_ + ": the device went away; waiting for it to come back");
  countdown_.SetEnabled(false);
  countdown_.SetInterval(kReopenIntervalMs);
  countdown_.SetEnabled(true);
}

void CaptureRun::TryReopen() {
  const auto now = std::chrono::steady_clock::now();
  if (!port_.Reopen()) {
    // The run ends as it would have without the wait, keeping everything.
    if (now - goneAt_ >= reconnectWait_) EndOfCapture();
    return;
  }
  lastGap_ = std::chrono::duration_cast<std::chrono::milliseconds>(now - goneAt_);
  cameBack_ = true;
  if (times_) times_->Note("the device came back");
  host_.Notice("The device of " + std::exchange(goneDevice_, std::string()) + " is back after " + Seconds(lastGap_) +
               " s; the capture goes on, without what was sent while it was gone");
  host_.ShowStatus(port_.Summary());
  countdown_.SetEnabled(false);
  countdown_.SetInterval(kIdleTimeoutMs);
  // As after any open; the idle timeout counts from here.
  port_.Send(kStartSequence);
  countdown_.SetEnabled(true);
}

void CaptureRun::PortNotOpened() { portNotOpened_ = true; }

void CaptureRun::EndRequested() {
  if (state_ == State::Starting) return host_.EndProgram(0);
  if (keeping_) {
    KeepArrivals(port_.ReadReceived());
    return TryAgain(true);
  }
  KeepArrivals(port_.ReadReceived());
  EndOfCapture();
}

std::optional<Failure> CaptureRun::KeepArrivals(const std::vector<SharedBytes>& arrived) {
  if (times_) times_->Received(arrived, port_.ReadTimes());
  std::optional<Failure> full;
  for (const SharedBytes& piece : arrived) {
    received_ += piece.bytes.size();
    if (state_ == State::Capturing) {
      full = text_.Append(piece);
      if (full) {
        text_.SetReadOnly();
        state_ = State::Overflowing;
      }
    }
    if (state_ != State::Capturing) overflow_.push_back(piece);
    if (recovery_) recovery_->Appended(piece);
  }
  return full;
}

bool CaptureRun::TakeTheAnswer() {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + kLongestAnswer;
  auto quietSince = Clock::now();
  bool came = false;
  while (port_.Opened()) {
    const auto now = Clock::now();
    if (const std::vector<SharedBytes> late = port_.ReadReceived(); !late.empty()) {
      KeepArrivals(late);
      came = true;
      quietSince = now;
    } else if (port_.InputWaiting()) {
      quietSince = now;
    }
    if (now >= end || now - quietSince >= kQuietBeforeClose) break;
    std::this_thread::sleep_for(kListenStep);
  }
  return came;
}

bool CaptureRun::HasTextToWrite() const { return state_ != State::Starting && state_ != State::LoadFailed; }

std::vector<std::string_view> CaptureRun::Pieces() const {
  std::vector<std::string_view> pieces = text_.Pieces();
  for (const SharedBytes& piece : overflow_) pieces.push_back(piece.bytes);
  return pieces;
}

void CaptureRun::EndOfCapture() {
  // Stop, the countdown or a closing window while the tries go on.
  if (keeping_) return;
  const EndRequestsIgnored duringTheEnd(host_);
  countdown_.SetEnabled(false);
  stopSent_ = std::chrono::steady_clock::now();
  openedAtStop_ = port_.Opened();
  if (openedAtStop_) port_.Send(kStopSequence);
  if (!HasTextToWrite()) return AfterTheWrite(true);
  if (recovery_) recovery_->WaitInPlace();
  MoveCaptureFileAside();
  if (WriteOrTell()) return AfterTheWrite(true);
  StartKeeping(false);
}

void CaptureRun::AfterTheWrite(bool written) {
  std::this_thread::sleep_until(stopSent_ + kPauseBeforeClose);
  // The instrument's answer to the stop sequence, and the rest of a line that
  // was in flight, reach the file too. After a failed write headless the
  // recovery file, where there is one, takes them; the write is not tried
  // again.
  if (TakeTheAnswer() && HasTextToWrite()) {
    if (!written && recovery_) recovery_->EnsureOnDisk();
    if (written && !WriteOrTell()) return StartKeeping(true);
  }
  EndTheRun(written);
}

void CaptureRun::EndTheRun(bool written) {
  if (written && recovery_) recovery_->Discard();
  port_.Close();
  int status = written ? exit_status::kWritten : exit_status::kNotWritten;
  if (state_ == State::LoadFailed) status = exit_status::kNotWritten;
  if (portNotOpened_) status = exit_status::Worst(status, exit_status::kPortNotOpened);
  if (openedAtStop_ || !goneDevice_.empty()) status = exit_status::Worst(status, TellWhatWentWrong());
  times_.reset();
  host_.EndProgram(status);
}

// A run that went well says nothing; one that may look as if it did says why
// not, and gives its exit status.
int CaptureRun::TellWhatWentWrong() {
  if (!goneDevice_.empty() || port_.DeviceGone()) {
    const std::string device = goneDevice_.empty() ? port_.Describe() : goneDevice_;
    host_.Notice("The device of " + device + " went away during the run; what arrived before is kept");
    return exit_status::kDeviceGone;
  }
  const bool nothingArrived = !cameBack_ && received_ == 0 && state_ != State::Starting && state_ != State::LoadFailed;
  // The stop sequence went last: more left unsent is the start sequence too.
  const UnsentAtClose unsent = port_.Unsent();
  if (cameBack_) {
    host_.Notice("The device of " + port_.Describe() + " was gone for " + Seconds(lastGap_) +
                 " s during the run: " + std::to_string(receivedBeforeGap_) + " bytes arrived before, " +
                 std::to_string(received_ - receivedBeforeGap_) + " after");
  }
  if (nothingArrived && unsent.bytes > kStopSequence.size()) {
    host_.Notice("Nothing arrived on " + port_.Describe() +
                 " during the run; the start sequence was never sent: " + unsent.cause);
    return exit_status::kNothingArrived;
  }
  if (nothingArrived) host_.Notice("Nothing arrived on " + port_.Describe() + " during the run");
  if (unsent.bytes != 0) host_.Notice("The stop sequence did not reach " + port_.Describe() + ": " + unsent.cause);
  return nothingArrived ? exit_status::kNothingArrived : exit_status::kWritten;
}

bool CaptureRun::WriteOrTell() {
  try {
    WriteCaptureFile(captureFile_, Pieces(), claim_.permissions);
    return true;
  } catch (const FailureError& failure) {
    if (!host_.Headless()) throw;
    host_.ShowError(failure.failure());
    return false;
  }
}

// Headless, no Stop will come to try again: the text is made sure on disk
// (the recovery file, else a copy in the state folder, else standard output),
// and the run ends with the exit status that says so, for cron or the
// service manager.
void CaptureRun::StartKeeping(bool answerTaken) {
  keeping_ = Keeping{1, answerTaken};
  if (KeptElsewhere()) return;
  host_.Notice("The capture text could not be kept anywhere; trying again for a while");
  NextTry();
}

void CaptureRun::NextTry() {
  if (keeping_->attempt >= retries_.attempts) return LastResort();
  countdown_.SetEnabled(false);
  countdown_.SetInterval(static_cast<unsigned>(retries_.pause.count()));
  countdown_.SetEnabled(true);
}

// On the countdown; `last` on a request to end, which ends the tries with this one.
void CaptureRun::TryAgain(bool last) {
  countdown_.SetEnabled(false);
  ++keeping_->attempt;
  try {
    WriteCaptureFile(captureFile_, Pieces(), claim_.permissions);
    host_.Notice("The capture file " + captureFile_ + " is written after all");
    return FinishKeeping(true);
  } catch (const std::exception&) {
    // Kept elsewhere, as the first time.
  }
  if (KeptElsewhere()) return;
  if (last) return LastResort();
  NextTry();
}

bool CaptureRun::KeptElsewhere() {
  const std::string kept = KeepElsewhere(Pieces());
  if (kept.empty()) return false;
  host_.Notice("The capture text is kept in " + kept);
  FinishKeeping(false);
  return true;
}

void CaptureRun::LastResort() {
  const bool out = host_.WriteToStandardOutput(Pieces());
  host_.Notice(out ? "The capture text could not be kept anywhere; it is written to standard output"
                   : "The capture text could not be kept anywhere");
  FinishKeeping(false);
}

void CaptureRun::FinishKeeping(bool written) {
  const bool answerTaken = keeping_->answerTaken;
  keeping_.reset();
  if (answerTaken) return EndTheRun(written);
  AfterTheWrite(written);
}

std::string CaptureRun::KeepElsewhere(std::span<const std::string_view> pieces) {
  if (recovery_ && recovery_->EnsureOnDisk()) return recovery_->Name();
  return KeepCopyInStateFolder(captureFile_, pieces, claim_.permissions,
                               [this](const std::string& text) { host_.Notice(text); });
}

/*
 * Adapts the serial port, the timer, the memo and the application to the interfaces a CaptureRun
 * is built on. Many methods pass one call straight on; the others translate, turning a thrown
 * FailureError into a return value or a cause of unsent output into words. The links keep no state
 * of their own beyond a reference to the part they serve, and ApplicationLink also works through
 * the global Application.
 */
#include "app/RunLinks.h"

#include "capture/ExitStatus.h"
#include "commandline/PortSummary.h"
#include "serial/TAfComPort.h"
#include "system/StandardOutput.h"
#include "ui/Boxes.h"
#include "ui/TApplication.h"
#include "ui/TMemo.h"
#include "ui/TStatusBar.h"
#include "ui/TTimer.h"

bool PortLink::Opened() const { return port_.Opened(); }
void PortLink::Send(std::string_view bytes) { port_.SendText(bytes); }
std::vector<SharedBytes> PortLink::ReadReceived() { return port_.ReadReceived(); }
const std::vector<ReadTime>& PortLink::ReadTimes() const { return port_.ReadTimes(); }
bool PortLink::InputWaiting() { return port_.InputWaiting(); }
void PortLink::Close() { port_.SetOpened(false); }
// On port 1 with the device path /dev/ttyS0 this gives "COM1 (/dev/ttyS0)"; with an empty path,
// just "COM1".
std::string PortLink::Describe() const {
  const std::string port = "COM" + std::to_string(port_.ComNumber);
  const std::string device = port_.DevicePath();
  return device.empty() ? port : port + " (" + device + ")";
}

bool PortLink::DeviceGone() const { return port_.DeviceGone(); }

// A FailureError becomes false here; an exception of another type still reaches the caller.
bool PortLink::Reopen() {
  try {
    port_.SetOpened(true);
  } catch (const FailureError&) {
    return false;  // not there yet: the run tries again
  }
  // A return without an exception is not taken as success: the port itself is asked, as FormCreate
  // does after its own SetOpened.
  return port_.Opened();
}

std::string PortLink::Summary() const { return PortSummaryText(port_); }

UnsentAtClose PortLink::Unsent() const {
  const UnsentOutput unsent = port_.Unsent();
  switch (unsent.cause) {
    // Leaves the switch for the empty result at the end. A HeldBy value without a case would end
    // there too and lose its byte count, so a new cause needs its own line.
    case HeldBy::Nothing: break;
    case HeldBy::DeviceGone: return {unsent.bytes, "the device went away"};
    case HeldBy::DsrLow: return {unsent.bytes, "DSR stayed low"};
    case HeldBy::Xoff: return {unsent.bytes, "the device sent XOFF and no XON after it"};
    case HeldBy::CtsLow: return {unsent.bytes, "CTS stayed low"};
    case HeldBy::SlowLine: return {unsent.bytes, "the line was still sending when the port closed"};
  }
  return {};
}

void CountdownLink::SetEnabled(bool enabled) { timer_.SetEnabled(enabled); }

void CountdownLink::SetInterval(unsigned ms) { timer_.SetInterval(ms); }

std::size_t TextLink::Capacity() const { return memo_.Capacity(); }
void TextLink::Load(std::size_t expected, const TextBuffer::Source& read) { memo_.Load(expected, read); }

// An empty result means the bytes were added; a full memo's FailureError comes back as a value the
// run can act on.
std::optional<Failure> TextLink::Append(const SharedBytes& bytes) {
  try {
    memo_.Append(bytes);
    return std::nullopt;
  } catch (const FailureError& full) {
    return full.failure();
  }
}

// The views own no bytes, so they must not be used after the text they point to changes or goes.
std::vector<std::string_view> TextLink::Pieces() const { return memo_.Buffer().Pieces(); }
TextSnapshot TextLink::Snapshot() const { return memo_.Buffer().Snapshot(); }

void TextLink::ShowEnd() {
  // The caret moves first because ScrollCaret brings the caret's position into view.
  memo_.CaretToEnd();
  memo_.ScrollCaret();
}

void TextLink::SetReadOnly() { memo_.SetReadOnly(true); }
void TextLink::OnEdited(std::function<void()> edited) { memo_.OnEdited = std::move(edited); }

void ApplicationLink::Queue(std::function<void()> work) { Application->Queue(std::move(work)); }
bool ApplicationLink::Headless() const { return Application->Headless(); }
void ApplicationLink::ShowError(const Failure& failure) { Application->ShowFailure(failure); }
void ApplicationLink::Notice(const std::string& text) { WriteBoxTextToStandardError(text); }

void ApplicationLink::ShowStatus(const std::string& text) { statusBar_.SetSimpleText(text); }

bool ApplicationLink::WriteToStandardOutput(std::span<const std::string_view> pieces) {
  // The qualification is needed: the bare name would find this member first and call itself
  // without end.
  return file_system::WriteToStandardOutput(pieces);
}

void ApplicationLink::DiscardEndRequests() { Application->DiscardTerminateSignals(); }

void ApplicationLink::EndProgram(int exitStatus) {
  // Headless, the status is weighed against the one already set, so a later end does not simply
  // overwrite an earlier failure. With a window, ExitCode stays as it is.
  if (Application->Headless()) Application->ExitCode = exit_status::Worst(Application->ExitCode, exitStatus);
  Application->Terminate();
}

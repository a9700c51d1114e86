/*
 * Keeps at most one PortSession, whose presence is what open means, and turns its failures into
 * FailureError and its callbacks into the public events. Opening works on a local session and
 * stores it only once it has opened; closing copies what the session knows of its end into the
 * component before destroying it, so those answers outlast it. Sending and reading go straight to
 * the session and come to nothing while there is none.
 */
#include "serial/TAfComPort.h"

#include <optional>
#include <utility>

#include "serial/AfComPortCore.h"
#include "serial/PortSession.h"

namespace {

// The busy pointer for as long as the port is being opened, failure included.
class BusyWhileOpening {
 public:
  explicit BusyWhileOpening(const UiHooks& hooks) : hooks_(hooks) {
    if (hooks_.ShowBusy) hooks_.ShowBusy(true);
  }
  ~BusyWhileOpening() {
    if (hooks_.ShowBusy) hooks_.ShowBusy(false);
  }
  BusyWhileOpening(const BusyWhileOpening&) = delete;
  BusyWhileOpening& operator=(const BusyWhileOpening&) = delete;

 private:
  const UiHooks& hooks_;
};

}  // namespace

TAfComPort::TAfComPort(UiHooks hooks) : hooks_(std::move(hooks)) {}

TAfComPort::~TAfComPort() { SetOpened(false); }

bool TAfComPort::Opened() const { return session_ != nullptr; }

void TAfComPort::SetOpened(bool open) {
  if (!open) {
    if (session_) {
      session_->Close();
      // Asked after Close, which sets the unsent output, and before reset destroys the session
      // holding both answers.
      deviceGone_ = session_->DeviceGone();
      unsent_ = session_->Unsent();
      session_.reset();
    }
    return;
  }
  if (session_) return;

  const BusyWhileOpening busy(hooks_);
  devicePath_.clear();
  deviceGone_ = false;
  unsent_ = {};
  // Port numbers start at 1: with no variable naming the device, 0 would ask the POSIX port for
  // /dev/ttyS-1.
  if (ComNumber == 0) throw FailureError(PortFailed(PortError::NoSuchPort, 0));
  // Copies of the handlers: a handler may destroy this component.
  auto session = std::make_unique<PortSession>(
      CreateAfComPortCore(), hooks_.RunOnUiThread,
      [this](std::uint32_t count) {
        const DataReceivedEvent handler = OnDataRecived;
        if (handler) handler(this, count);
      },
      [this] {
        const DeviceGoneEvent handler = OnDeviceGone;
        if (handler) handler(this);
      });
  if (std::optional<Failure> failure = session->Open(*this, InBufSize, OutBufSize))
    throw FailureError(std::move(*failure));
  devicePath_ = session->DevicePath();
  const std::string notice = session->OpenNotice();
  // Stored before the notice is shown, so Opened() is already true while that hook runs.
  session_ = std::move(session);
  if (!notice.empty() && hooks_.Notice) hooks_.Notice(notice);
}

std::string TAfComPort::DevicePath() const { return devicePath_; }

bool TAfComPort::DeviceGone() const { return session_ ? session_->DeviceGone() : deviceGone_; }

void TAfComPort::SendText(std::string_view text) {
  if (session_) session_->Send(text);
}

bool TAfComPort::InputWaiting() { return session_ && session_->InputWaiting(); }

std::vector<SharedBytes> TAfComPort::ReadReceived() {
  // Cleared even when closed, so the times never describe the bytes of an earlier read.
  readTimes_.clear();
  return session_ ? session_->TakeReceived(&readTimes_) : std::vector<SharedBytes>();
}

const std::vector<ReadTime>& TAfComPort::ReadTimes() const { return readTimes_; }

#include "serial/TAfComPort.h"

#include <stdexcept>
#include <utility>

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
      session_.reset();
    }
    return;
  }
  if (session_) return;

  const BusyWhileOpening busy(hooks_);
  if (ComNumber == 0) throw std::runtime_error(PortErrorText(PortError::NoSuchPort, 0));
  auto session = std::make_unique<PortSession>(hooks_.RunOnUiThread, [this](std::uint32_t count) {
    // A copy: the handler may destroy this component.
    const DataReceivedEvent handler = OnDataRecived;
    if (handler) handler(this, count);
  });
  const PortError error = session->Open(*this, InBufSize, OutBufSize);
  if (error != PortError::None) throw std::runtime_error(PortErrorText(error, ComNumber));
  session_ = std::move(session);
}

void TAfComPort::SendText(std::string_view text) {
  if (session_) session_->Send(text);
}

bool TAfComPort::InputWaiting() { return session_ && session_->InputWaiting(); }

std::string TAfComPort::ReadReceived() { return session_ ? session_->TakeReceived() : std::string(); }

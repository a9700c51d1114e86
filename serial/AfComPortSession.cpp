#include "serial/AfComPortSession.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "serial/TAfComPort.h"

AfComPortSession::AfComPortSession(TAfComPort& owner, RunOnUiThread runOnUiThread)
    : owner_(owner), runOnUiThread_(std::move(runOnUiThread)) {}

AfComPortSession::~AfComPortSession() { Close(); }

AfComError AfComPortSession::Open(const PortSettings& settings, std::uint32_t inBufSize,
                                  std::uint32_t outBufSize) {
  flowControl_ = settings.FlowControl;
  // Sizes the queues can work with: an empty receive queue never counts as
  // full and its quarter is a byte at least; a send chunk is never empty.
  inBufSize_ = std::max<std::size_t>(inBufSize, 4);
  outBufSize_ = std::max<std::size_t>(outBufSize, 1);
  device_ = CreateAfComPortCore();
  const AfComError error = device_->Open(settings, inBufSize, outBufSize);
  if (error != AfComError::None) return error;

  open_ = true;
  try {
    receiver_ = std::thread(&AfComPortSession::Receive, this);
    sender_ = std::thread(&AfComPortSession::Transmit, this);
  } catch (const std::system_error&) {
    Close();
    return AfComError::Threads;
  }
  return AfComError::None;
}

void AfComPortSession::Close() {
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return;
    open_ = false;
    std::string().swap(received_);
    std::string().swap(toSend_);
  }
  StopThreads();
  device_->Close();
}

void AfComPortSession::StopThreads() {
  device_->Interrupt();
  receiveResume_.notify_all();
  sendWork_.notify_all();
  if (receiver_.joinable()) receiver_.join();
  if (sender_.joinable()) sender_.join();
}

void AfComPortSession::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    if (!open_ || sendingGone_) return;
    toSend_.append(bytes);
  }
  sendWork_.notify_one();
}

std::string AfComPortSession::TakeReceived() {
  std::string taken;
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return taken;
    taken.swap(received_);
    if (dtrDropped_) {
      device_->SetDtr(true);
      dtrDropped_ = false;
    }
  }
  receiveResume_.notify_one();
  return taken;
}

// With a handshake the kernel does (XON/XOFF, RTS/CTS), input is left in the
// kernel once the receive queue is full, so the kernel holds the device off
// instead of the queue growing.
bool AfComPortSession::HoldingOffInput() const {
  return (flowControl_ == fwXOnXOff || flowControl_ == fwRtsCts) && received_.size() >= inBufSize_;
}

void AfComPortSession::Receive() {
  char buffer[4096];
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      receiveResume_.wait(lock, [this] { return !open_ || !HoldingOffInput(); });
      if (!open_) return;
    }
    const AfIo io = device_->Read(buffer);
    // Closed, or the device went away: either way the thread ends quietly and
    // what was received stays readable.
    if (io.result != AfIoResult::Done) return;

    bool post = false;
    {
      const std::lock_guard lock(mutex_);
      if (!open_) return;
      received_.append(buffer, io.bytes);
      // DTR handshake: hold the device off while more than a quarter of the
      // receive queue waits; TakeReceived lets it go again.
      if (flowControl_ == fwDtrDsr && !dtrDropped_ && received_.size() > inBufSize_ / 4) {
        device_->SetDtr(false);
        dtrDropped_ = true;
      }
      post = !eventWaiting_ && runOnUiThread_;
      eventWaiting_ = true;
    }
    // The posted function holds only a weak reference: a session closed or
    // destroyed by the time it runs makes it do nothing.
    if (post) {
      runOnUiThread_([session = weak_from_this()] {
        if (const auto self = session.lock()) self->DeliverDataReceived();
      });
    }
  }
}

void AfComPortSession::Transmit() {
  std::string pending;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      sendWork_.wait(lock, [this] { return !open_ || !toSend_.empty(); });
      if (!open_) return;
      pending.clear();
      pending.swap(toSend_);
    }
    for (std::size_t done = 0; done < pending.size();) {
      if (flowControl_ == fwDtrDsr && device_->WaitForDsr() != AfIoResult::Done) return;
      const std::size_t size = std::min(pending.size() - done, outBufSize_);
      const AfIo io = device_->Write({pending.data() + done, size});
      if (io.result == AfIoResult::Interrupted) return;
      if (io.result == AfIoResult::Gone) {
        const std::lock_guard lock(mutex_);
        sendingGone_ = true;
        std::string().swap(toSend_);
        return;
      }
      done += io.bytes;
    }
  }
}

// On the user-interface thread. Once started, a later arrival posts a new
// event, so nothing received goes unannounced.
void AfComPortSession::DeliverDataReceived() {
  std::size_t count = 0;
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return;
    eventWaiting_ = false;
    count = received_.size();
  }
  if (count == 0) return;
  // A copy: the handler may close the port or destroy it.
  const TAfDataRecivedEvent handler = owner_.OnDataRecived;
  if (handler) {
    handler(&owner_, static_cast<std::uint32_t>(
                         std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max())));
  }
}

#include "serial/PortSession.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

PortSession::PortSession(std::unique_ptr<AfComPortCore> device, UiThreadPost runOnUiThread, DataReceived dataReceived,
                         DeviceLost deviceLost)
    : device_(std::move(device)),
      runOnUiThread_(std::move(runOnUiThread)),
      dataReceived_(std::move(dataReceived)),
      deviceLost_(std::move(deviceLost)) {}

PortSession::~PortSession() { Close(); }

std::optional<Failure> PortSession::Open(const PortSettings& settings, std::uint32_t inBufSize,
                                         std::uint32_t outBufSize) {
  flowControl_ = settings.FlowControl;
  // Sizes the queues can work with: an empty receive queue never counts as
  // full and its quarter is a byte at least; a send chunk is never empty.
  inBufSize_ = std::max<std::size_t>(inBufSize, 4);
  outBufSize_ = std::max<std::size_t>(outBufSize, 1);
  if (std::optional<Failure> failure = device_->Open(settings, inBufSize, outBufSize)) return failure;

  sync_ = std::make_shared<AfSafeSync>(runOnUiThread_, [this] { DeliverDataReceived(); });
  open_ = true;
  receiving_ = true;
  try {
    receiver_ = std::thread(&PortSession::Receive, this);
    sender_ = std::thread(&PortSession::Transmit, this);
  } catch (const std::system_error& error) {
    Close();
    Failure failure = PortFailed(PortError::Threads, settings.ComNumber);
    failure.step = "cannot start the threads for " + device_->DevicePath();
    failure.reason = error.what();
    return failure;
  }
  return std::nullopt;
}

void PortSession::Close() {
  std::size_t unsent = 0;
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return;
    open_ = false;
    std::vector<SharedBytes>().swap(received_);
    std::vector<ReadTime>().swap(readTimes_);
    receivedBytes_ = 0;
    unsent = toSend_.size() + sendingLeft_;
    std::string().swap(toSend_);
  }
  sync_->Close();
  StopThreads();
  unsent += device_->OutputQueued();
  if (unsent != 0) unsent_ = {unsent, WhatHeldOutput()};
  device_->Close();
}

// Once the threads have stopped: why output was still waiting at the close.
HeldBy PortSession::WhatHeldOutput() {
  if (deviceGone_) return HeldBy::DeviceGone;
  switch (flowControl_) {
    case fwDtrDsr: return device_->DsrRaised() ? HeldBy::SlowLine : HeldBy::DsrLow;
    case fwXOnXOff: return HeldBy::Xoff;
    case fwRtsCts: return HeldBy::CtsLow;
    case fwNone: break;
  }
  return HeldBy::SlowLine;
}

void PortSession::StopThreads() {
  device_->Interrupt();
  receiveResume_.notify_all();
  sendWork_.notify_all();
  if (receiver_.joinable()) receiver_.join();
  if (sender_.joinable()) sender_.join();
}

void PortSession::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    if (!open_ || sendingGone_) return;
    toSend_.append(bytes);
  }
  sendWork_.notify_one();
}

std::vector<SharedBytes> PortSession::TakeReceived(std::vector<ReadTime>* readTimes) {
  std::vector<SharedBytes> taken;
  std::vector<ReadTime> times;
  bool wasHoldingOff = false;
  bool raiseDtr = false;
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return taken;
    wasHoldingOff = HoldingOffInput();
    taken.swap(received_);
    times.swap(readTimes_);
    receivedBytes_ = 0;
    raiseDtr = std::exchange(dtrDropped_, false);
  }
  if (readTimes) *readTimes = std::move(times);
  if (raiseDtr) DriveDtr();
  // The receiving thread waits here only while it holds input off; woken
  // between its spaced reads, it would only go back to sleep.
  if (wasHoldingOff) receiveResume_.notify_one();
  return taken;
}

std::string PortSession::DevicePath() const { return device_->DevicePath(); }
std::string PortSession::OpenNotice() const { return device_->OpenNotice(); }

bool PortSession::InputWaiting() {
  const std::lock_guard lock(mutex_);
  // What the system holds counts only while the receiving thread will take it.
  return open_ && (receivedBytes_ != 0 || (receiving_ && device_->InputQueued()));
}

// With a handshake the kernel does (XON/XOFF, RTS/CTS), input is left in the
// kernel once the receive queue is full, so the kernel holds the device off
// instead of the queue growing.
bool PortSession::HoldingOffInput() const {
  return (flowControl_ == fwXOnXOff || flowControl_ == fwRtsCts) && receivedBytes_ >= inBufSize_;
}

void PortSession::Receive() {
  auto chunk = std::make_unique<ByteChunk>(kReceiveChunk);
  std::chrono::steady_clock::time_point lastRead;
  // Set while input comes sooner than the spacing: each read then waits it
  // out, and takes what came meanwhile.
  bool paced = false;
  // Set once a read brought kFullSpeedRead bytes: read as fast as the device
  // sends until it pauses.
  bool fast = false;
  for (;;) {
    if (paced && device_->Pause(lastRead + kReadSpacing) != IoStatus::Done) return;
    {
      std::unique_lock lock(mutex_);
      receiveResume_.wait(lock, [this] { return !open_ || !HoldingOffInput(); });
      if (!open_) return;
    }
    if (chunk->Room() == 0) chunk = std::make_unique<ByteChunk>(kReceiveChunk);
    IoResult io = device_->Read({chunk->Free(), chunk->Room()});
    if (io.status == IoStatus::Done && io.bytes == 0) {
      // A quiet line: the reads are paced again only if it brings more soon.
      paced = false;
      const IoStatus waited = device_->WaitForInput();
      if (waited == IoStatus::Interrupted) return;
      if (waited == IoStatus::Done) {
        const bool soon = device_->Now() < lastRead + kReadSpacing;
        fast = fast && soon;
        paced = soon && !fast;
        continue;
      }
      io.status = waited;
    }
    // Closed, or the device went away: either way the thread ends quietly,
    // and what was received stays readable; every read was announced.
    if (io.status != IoStatus::Done) {
      {
        const std::lock_guard lock(mutex_);
        receiving_ = false;
      }
      if (io.status == IoStatus::Gone) LoseDevice();
      return;
    }

    // The earliest moment the program knows of these bytes; one clock read
    // per read, which the pacing keeps rare.
    const auto readAt = std::chrono::system_clock::now();
    SharedBytes got = chunk->Publish(io.bytes);
    bool dropDtr = false;
    {
      const std::lock_guard lock(mutex_);
      if (!open_) return;
      // Bytes that follow the last ones untaken in the same memory extend
      // their share, so a burst is handed on in few pieces.
      if (received_.empty() || !received_.back().Extend(got)) received_.push_back(std::move(got));
      readTimes_.push_back({receivedBytes_, readAt});
      receivedBytes_ += io.bytes;
      // DTR handshake: hold the device off while more than a quarter of the
      // receive queue waits; TakeReceived lets it go again.
      if (flowControl_ == fwDtrDsr && !dtrDropped_ && receivedBytes_ > inBufSize_ / 4) {
        dtrDropped_ = true;
        dropDtr = true;
      }
    }
    if (dropDtr) DriveDtr();
    sync_->Arrived();
    lastRead = device_->Now();
    if (io.bytes >= kFullSpeedRead) {
      fast = true;
      paced = false;
    }
  }
}

void PortSession::Transmit() {
  std::string pending;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      sendWork_.wait(lock, [this] { return !open_ || !toSend_.empty(); });
      if (!open_) return;
      pending.clear();
      pending.swap(toSend_);
      sendingLeft_ = pending.size();
    }
    for (std::size_t done = 0; done < pending.size();) {
      if (flowControl_ == fwDtrDsr && !WaitForDsr()) return;
      const std::size_t size = std::min(pending.size() - done, outBufSize_);
      const IoResult io = device_->Write({pending.data() + done, size});
      if (io.status == IoStatus::Interrupted) return;
      if (io.status != IoStatus::Done) {
        {
          const std::lock_guard lock(mutex_);
          sendingGone_ = true;
          std::string().swap(toSend_);
        }
        LoseDevice();
        return;
      }
      done += io.bytes;
      const std::lock_guard lock(mutex_);
      sendingLeft_ -= io.bytes;
    }
  }
}

// Brings DTR to what dtrDropped_ now asks, or leaves that to the thread that
// is at it, without waiting for it.
void PortSession::DriveDtr() {
  if (dtrRequests_.fetch_add(1) != 0) return;
  do {
    bool lower = false;
    {
      const std::lock_guard lock(mutex_);
      lower = dtrDropped_;
    }
    if (lower != dtrLowered_) {
      device_->SetDtr(!lower);
      dtrLowered_ = lower;
    }
  } while (dtrRequests_.fetch_sub(1) != 1);
}

// Either thread, once: the device is told gone to the user-interface thread.
void PortSession::LoseDevice() {
  if (deviceGone_.exchange(true) || !deviceLost_) return;
  // A copy: the handler may destroy this session.
  sync_->Post([deviceLost = deviceLost_] { deviceLost(); });
}

// The DSR handshake, which the Linux kernel does not do: sending waits while
// the device holds DSR low. A change of DSR raises no event that a wait here
// could share with Interrupt(), so DSR is looked at again now and then.
// False when the session closes meanwhile.
bool PortSession::WaitForDsr() {
  while (!device_->DsrRaised()) {
    if (device_->Pause(device_->Now() + kDsrRecheck) != IoStatus::Done) return false;
  }
  return true;
}

// On the user-interface thread.
void PortSession::DeliverDataReceived() {
  std::size_t count = 0;
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return;
    count = receivedBytes_;
  }
  if (count == 0) return;
  // A copy: the callback may destroy this session.
  const DataReceived dataReceived = dataReceived_;
  if (dataReceived) {
    dataReceived(static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max())));
  }
}

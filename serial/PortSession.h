// One open port: the device, a receiving and a sending thread, the two byte
// queues between them and the program, the DTR/DSR handshake, and the
// data-received hand-off to the user-interface thread. A new session per
// open, so nothing posted for an earlier one can reach a later one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/AfComPortCore.h"
#include "serial/AfSafeSync.h"
#include "serial/PortError.h"
#include "serial/PortSettings.h"
#include "serial/UiHooks.h"
#include "serial/UnsentOutput.h"
#include "system/Failure.h"
#include "system/SharedBytes.h"

class PortSession {
 public:
  // The receiving thread reads at most this often while input comes sooner:
  // whatever arrives in between waits in the system and comes with the next
  // read. Short beside the text area's repaint pace, so an arrival shows no
  // later for it, while a line that brings a byte at a time costs a twentieth
  // of the wake-ups and hand-offs; the system holds far more than a line
  // brings meanwhile.
  static constexpr std::chrono::milliseconds kReadSpacing{20};
  // A read that brings this much comes from a device faster than a serial
  // line: from then on it is read as fast as it sends, until it pauses.
  static constexpr std::size_t kFullSpeedRead = 1024;
  // The memory the receiving thread reads into comes in chunks of this size;
  // what it receives is handed on as shares of them, never copied.
  static constexpr std::size_t kReceiveChunk = std::size_t{64} << 10;
  // How often sending looks at DSR again while the device holds it low.
  static constexpr std::chrono::milliseconds kDsrRecheck{10};

  // Runs on the user-interface thread with the number of bytes waiting; it
  // may close or destroy the session.
  using DataReceived = std::function<void(std::uint32_t count)>;
  // Runs once on the user-interface thread when the device went away; it may
  // close or destroy the session.
  using DeviceLost = std::function<void()>;

  // `device` is the system's port, or a stand-in; the session owns it.
  PortSession(std::unique_ptr<AfComPortCore> device, UiThreadPost runOnUiThread, DataReceived dataReceived,
              DeviceLost deviceLost = {});
  ~PortSession();
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  // Opens the device and starts the threads; on failure nothing stays open.
  // A session opens once.
  std::optional<Failure> Open(const PortSettings& settings, std::uint32_t inBufSize, std::uint32_t outBufSize);
  // Stops both threads at once, discards both queues and releases the device.
  // No data-received event is delivered afterwards.
  void Close();

  void Send(std::string_view bytes);
  // Everything received and not yet taken, in order; `readTimes`, when given,
  // gets when each read that brought it came, its offset counted over all the
  // bytes taken.
  std::vector<SharedBytes> TakeReceived(std::vector<ReadTime>* readTimes = nullptr);
  // Whether received bytes wait, here or still in the system.
  bool InputWaiting();
  // The device opened, as the system names it.
  std::string DevicePath() const;
  // What the open passed over, for the user; empty where nothing.
  std::string OpenNotice() const;
  // Whether the device went away or failed while open: a read or a write
  // failed, the line hung up. Any thread.
  bool DeviceGone() const { return deviceGone_; }
  // What Close left unsent, and why; nothing before it.
  UnsentOutput Unsent() const { return unsent_; }

 private:
  void Receive();
  void Transmit();
  void DeliverDataReceived();
  bool HoldingOffInput() const;
  bool WaitForDsr();
  void DriveDtr();
  void LoseDevice();
  HeldBy WhatHeldOutput();
  void StopThreads();

  const std::unique_ptr<AfComPortCore> device_;
  const UiThreadPost runOnUiThread_;
  const DataReceived dataReceived_;
  const DeviceLost deviceLost_;
  std::shared_ptr<AfSafeSync> sync_;
  TAfFlowControl flowControl_ = fwNone;
  std::size_t inBufSize_ = 0;
  std::size_t outBufSize_ = 0;

  std::mutex mutex_;  // guards everything below
  std::condition_variable receiveResume_;
  std::condition_variable sendWork_;
  bool open_ = false;
  // Without a kernel handshake the receive queue grows as long as the program
  // does not read: its memory is what the program has not taken yet.
  std::vector<SharedBytes> received_;
  std::size_t receivedBytes_ = 0;
  std::vector<ReadTime> readTimes_;  // one per read in received_
  std::string toSend_;
  std::size_t sendingLeft_ = 0;  // taken by the sending thread, not yet written
  bool sendingGone_ = false;
  bool dtrDropped_ = false;
  bool receiving_ = false;  // the receiving thread runs

  std::atomic<bool> deviceGone_ = false;
  UnsentOutput unsent_;  // set by Close

  // DTR is brought to what dtrDropped_ asks outside mutex_, by one thread at
  // a time: on a USB adapter each change is a transfer to the device, which
  // the user-interface thread must not wait for. A thread that finds another
  // driving it leaves its wish to that one, which looks again before it stops.
  std::atomic<unsigned> dtrRequests_ = 0;
  bool dtrLowered_ = false;  // as the line is; only the thread driving it

  std::thread receiver_;
  std::thread sender_;
};

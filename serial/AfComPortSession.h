// One open port: the device, a receiving and a sending thread, the two byte
// queues between them and the program, and the data-received hand-off to the
// user-interface thread. A new session per open, so nothing posted for an
// earlier one can reach a later one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "serial/AfComError.h"
#include "serial/AfComPortCore.h"
#include "serial/AfPortSettings.h"

class TAfComPort;

class AfComPortSession : public std::enable_shared_from_this<AfComPortSession> {
 public:
  using RunOnUiThread = std::function<void(std::function<void()>)>;

  // owner must outlive the session's open time: it closes the session before
  // it goes away.
  AfComPortSession(TAfComPort& owner, RunOnUiThread runOnUiThread);
  ~AfComPortSession();
  AfComPortSession(const AfComPortSession&) = delete;
  AfComPortSession& operator=(const AfComPortSession&) = delete;

  // Opens the device and starts the threads; on failure nothing stays open.
  AfComError Open(const PortSettings& settings, std::uint32_t inBufSize,
                  std::uint32_t outBufSize);
  // Stops both threads at once, discards both queues and releases the device.
  // No data-received event is delivered afterwards.
  void Close();

  void Send(std::string_view bytes);
  std::string TakeReceived();

 private:
  void Receive();
  void Transmit();
  void DeliverDataReceived();
  bool HoldingOffInput() const;
  void StopThreads();

  TAfComPort& owner_;
  RunOnUiThread runOnUiThread_;
  std::unique_ptr<AfComPortCore> device_;
  TAfFlowControl flowControl_ = fwNone;
  std::size_t inBufSize_ = 0;
  std::size_t outBufSize_ = 0;

  std::mutex mutex_;  // guards everything below
  std::condition_variable receiveResume_;
  std::condition_variable sendWork_;
  bool open_ = false;
  // Without a kernel handshake the receive queue grows as long as the program
  // does not read: its memory is what the program has not taken yet.
  std::string received_;
  std::string toSend_;
  bool sendingGone_ = false;
  bool dtrDropped_ = false;
  bool eventWaiting_ = false;  // a data-received event is posted and not yet run

  std::thread receiver_;
  std::thread sender_;
};

// The serial-port component: six published settings, open/close through
// Opened, a non-blocking send and read, and a data-received event delivered on
// the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "serial/AfPortSettings.h"
#include "serial/AfSafeSync.h"

class TAfComPort;
using TAfDataRecivedEvent = std::function<void(TAfComPort* Sender, std::uint32_t Count)>;

class TAfComPort : public PortSettings {
 public:
  explicit TAfComPort(TAfUiHooks hooks);
  ~TAfComPort();  // closes the port without sending what is queued
  TAfComPort(const TAfComPort&) = delete;
  TAfComPort& operator=(const TAfComPort&) = delete;

  // Opening raises std::runtime_error with the component's message and leaves
  // the port closed; opening an open port and closing a closed one do nothing.
  bool Opened() const;
  void SetOpened(bool open);

  // Queues the bytes and returns at once; an empty text sends nothing.
  void SendText(std::string_view text);
  // Everything received and not yet taken; empty when closed. Never waits.
  std::string ReadReceived();

  TAfDataRecivedEvent OnDataRecived;
  std::uint32_t InBufSize = 4096;
  std::uint32_t OutBufSize = 2048;

 private:
  class Core;
  TAfUiHooks hooks_;
  std::shared_ptr<Core> core_;
};

// The serial-port component: six published settings, open/close through
// Opened, a non-blocking send and read, and a data-received event delivered on
// the user-interface thread, whose component it is: call it from that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/PortSettings.h"
#include "serial/UiHooks.h"
#include "serial/UnsentOutput.h"
#include "system/Failure.h"
#include "system/SharedBytes.h"

class PortSession;
class TAfComPort;
using DataReceivedEvent = std::function<void(TAfComPort* Sender, std::uint32_t Count)>;
using DeviceGoneEvent = std::function<void(TAfComPort* Sender)>;

class TAfComPort : public PortSettings {
 public:
  explicit TAfComPort(UiHooks hooks);
  ~TAfComPort();  // closes the port without sending what is queued
  TAfComPort(const TAfComPort&) = delete;
  TAfComPort& operator=(const TAfComPort&) = delete;

  // Opening raises FailureError with the component's message and, where the
  // system told more, the device, its reason and what would help; it leaves
  // the port closed. Opening an open port and closing a closed one do
  // nothing. Closing discards output not yet sent and input not yet read, at
  // once. A device that goes away while open leaves the port open until
  // closed.
  bool Opened() const;
  void SetOpened(bool open);

  // Queues the bytes and returns at once; an empty text sends nothing.
  void SendText(std::string_view text);
  // Everything received and not yet taken, in order, in shares of the memory
  // it was received into; empty when closed. Never waits.
  std::vector<SharedBytes> ReadReceived();
  // When each read from the device that brought what the last ReadReceived
  // returned came: its first byte's offset among those bytes, and the time.
  const std::vector<ReadTime>& ReadTimes() const;
  // Whether received bytes wait to be read, in the component or still in the
  // system; false when closed. Never waits.
  bool InputWaiting();

  // The device the port opened, as the system names it ("/dev/ttyS0",
  // "\\.\COM1"); empty before the first open that succeeded.
  std::string DevicePath() const;
  // Whether the device went away or failed while the port was open: a read
  // error, a hang-up, a read that found the line closed, a failed write.
  // Both stay as they are after closing, until the next open.
  bool DeviceGone() const;
  // What the last close left unsent, and what held it back; kept until the
  // next open.
  UnsentOutput Unsent() const { return unsent_; }

  // Raised on the user-interface thread while bytes wait, with their number;
  // at most one event waits to run, and the handler should take everything.
  DataReceivedEvent OnDataRecived;
  // Raised once on the user-interface thread when the device of the open
  // port went away; the port stays open until closed.
  DeviceGoneEvent OnDeviceGone;
  std::uint32_t InBufSize = 4096;
  std::uint32_t OutBufSize = 2048;

 private:
  UiHooks hooks_;
  std::unique_ptr<PortSession> session_;  // set while open
  std::vector<ReadTime> readTimes_;       // of the last ReadReceived
  std::string devicePath_;
  bool deviceGone_ = false;  // as the last session left it
  UnsentOutput unsent_;
};

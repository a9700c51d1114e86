// A serial device that the test plays, in the system's place. The port's
// threads call it as they would the system's; the test scripts what arrives,
// the DSR line and the device going away, and reads back what was sent, how
// DTR was driven and how the input was read. Its clock stands still until the
// test moves it on, so whether input comes "soon" is the test's to say.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "serial/AfComPortCore.h"

class ScriptedCore final : public AfComPortCore {
 public:
  // The device's side, for the test.
  void Arrive(std::string_view bytes);
  void SetDsr(bool raised);
  // From now on reads, waits and writes find the device gone.
  void GoAway();
  // Only writes fail from now on, as when the device takes no more output.
  void FailWrites();
  void Advance(std::chrono::milliseconds time);
  // While held, each change of DTR waits, as a transfer to a USB adapter
  // that does not answer at once.
  void HoldDtr(bool held);

  // What the port did.
  std::string Written() const;
  std::vector<bool> DtrChanges() const;
  // The size of each read that brought bytes, in order.
  std::vector<std::size_t> Reads() const;
  // The calls of Pause that had to wait for the clock.
  std::size_t Pauses() const;
  // The bytes that arrived and no read has taken yet.
  std::size_t Unread() const;
  // Whether a thread waits in WaitForInput, or in Pause for the clock.
  bool WaitingForInput() const;
  bool Pausing() const;

  // Checks the condition every millisecond until it holds (true) or 10 s
  // have passed (false).
  static bool Eventually(const std::function<bool()>& condition);

  // The port's side.
  std::optional<Failure> Open(const PortSettings& settings, std::uint32_t inBufSize, std::uint32_t outBufSize) override;
  std::string DevicePath() const override;
  IoResult Read(std::span<char> buffer) override;
  IoStatus WaitForInput() override;
  IoStatus Pause(std::chrono::steady_clock::time_point until) override;
  std::chrono::steady_clock::time_point Now() const override;
  IoResult Write(std::span<const char> data) override;
  void SetDtr(bool raised) override;
  bool DsrRaised() override;
  bool InputQueued() override;
  std::size_t OutputQueued() override { return 0; }  // written is sent
  void Interrupt() override;
  void Close() override;

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  // Far from the clock's zero, as a steady clock is once a machine has run a while.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  std::string unread_;
  std::string written_;
  std::vector<bool> dtr_;
  std::vector<std::size_t> reads_;
  std::size_t pauses_ = 0;
  int waitingForInput_ = 0;
  int pausing_ = 0;
  bool dsr_ = true;
  bool dtrHeld_ = false;
  bool gone_ = false;
  bool writesFail_ = false;
  bool interrupted_ = false;
};

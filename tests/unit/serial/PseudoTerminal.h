// A pseudo-terminal standing in for a serial device: the port under test opens
// the slave side by its path, mapped through OMVI_COM<n>; the test plays the
// device on the master side.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

class PseudoTerminal {
 public:
  explicit PseudoTerminal(int comNumber);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int Master() const { return master_; }
  // The test's own descriptor of the slave side, for reading its settings.
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }

  // Writes all bytes as the device, waiting while the line is full.
  void Write(std::string_view bytes);
  // Writes without waiting longer than `stall` for room; returns the bytes
  // written before the line stayed full that long.
  std::size_t WriteUntilStalled(std::string_view bytes, std::chrono::milliseconds stall);
  // Reads what the port sent until `count` bytes are there or the deadline.
  std::string Read(std::size_t count, std::chrono::milliseconds deadline);
  // Whatever the port sent that is there now.
  std::string ReadWaiting();
  // Waits until the port has taken everything the device wrote.
  bool WaitUntilTaken(std::chrono::milliseconds deadline);
  // The device goes away: the slave side hangs up.
  void CloseMaster();

 private:
  int comNumber_;
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

// Sets OMVI_COM<n> to a path while it lives.
class PortMapping {
 public:
  PortMapping(int comNumber, const std::string& path);
  ~PortMapping();
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

 private:
  std::string variable_;
};

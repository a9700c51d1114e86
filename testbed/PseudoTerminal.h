// A pseudo-terminal standing in for a serial device. The port under test opens
// the slave side by its path; the test, or the simulated instrument, plays the
// device on the master side.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

class PseudoTerminal {
 public:
  // Throws std::system_error when the system gives no pair.
  PseudoTerminal();
  // Also maps COM<n> to the slave through OMVI_COM<n> while it lives.
  explicit PseudoTerminal(int comNumber);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int Master() const { return master_; }
  // Our own descriptor of the slave side, for reading its settings. While we
  // hold it, the line never hangs up: Linux reports a hangup on the master
  // while no one holds the slave, which would read as the port having closed.
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }

  // Raw mode, as a serial device gives its bytes, for a reader that sets no
  // line settings of its own (cat).
  void MakeRaw();
  // Makes `path` a symbolic link to the slave, removed with us.
  void LinkAs(const std::string& path);
  // From now on a hangup means the port has closed the slave.
  void ReleaseSlave();
  bool HoldsSlave() const { return slave_ >= 0; }
  // The device goes away: the slave side hangs up.
  void CloseMaster();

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

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string link_;
  std::string portVariable_;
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

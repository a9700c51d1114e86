// The host side of an emulated UART whose QEMU character device speaks the
// telnet protocol on a unix socket, which is how QEMU takes a break for the
// line: QEMU listens (it speaks telnet only as the server), the test connects.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

class TelnetLine {
 public:
  TelnetLine() = default;
  ~TelnetLine();
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  // Connects to QEMU's socket once it is there; false after `limit`.
  bool Connect(const std::filesystem::path& socketPath, std::chrono::seconds limit);
  // Bytes to the guest, as the instrument sends them.
  void Send(const std::string& bytes);
  void SendBreak();
  // What the guest sent until `sequence` is there; false after `limit`.
  bool ReadUntil(std::string& wire, const std::string& sequence, std::chrono::seconds limit);

 private:
  void WriteAll(const std::string& bytes);

  int peer_ = -1;
  std::string command_;  // a telnet command cut apart by a read
};

// A small virtual machine on Debian's own kernel, for tests on the kernel's
// real serial drivers: the host's root is its root (read-only, under a tmpfs),
// so it runs the very build; a folder of the test is shared writable at the
// same path. It runs that folder's guest.sh and powers off.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testbed/ChildProcess.h"

class Guest {
 public:
  // `devices`: QEMU options for the serial devices under test.
  Guest(const std::filesystem::path& folder, const std::string& script, const std::vector<std::string>& devices);
  ~Guest();
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;

  // Sends a QMP command, {"execute": ...}; throws when QEMU answers with an error.
  void Command(const std::string& json);
  // False when it still runs after `limit`; it is killed then.
  bool WaitForPowerOff(std::chrono::seconds limit);
  // What the script and the kernel wrote, for a failing test's message.
  std::string Log() const;

  // Why no guest can boot here, or nothing.
  static std::optional<std::string> Unavailable();

 private:
  std::string ReadReply();

  std::filesystem::path folder_;
  std::optional<ChildProcess> qemu_;
  int monitor_ = -1;
  std::string unread_;
};

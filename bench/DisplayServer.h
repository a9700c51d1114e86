// A private X display server (Xvfb) for the runs, so that its CPU time is the
// program's paints alone.
#pragma once

#include <optional>
#include <string>

#include "testbed/ChildProcess.h"

class DisplayServer {
 public:
  DisplayServer();
  ~DisplayServer();
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

  // For DISPLAY=.
  const std::string& Name() const { return name_; }
  int Pid() const { return server_->Pid(); }

 private:
  std::optional<ChildProcess> server_;
  std::string name_;
};

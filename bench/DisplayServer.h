// A private X display server (Xvfb) for the runs, so that its CPU time is the
// program's paints alone.
#pragma once

#include <sys/types.h>

#include <string>

class DisplayServer {
 public:
  DisplayServer();
  ~DisplayServer();
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

  // For DISPLAY=.
  const std::string& Name() const { return name_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The simulated instrument, a Linux program, started from a Windows test under
// wine: it plays the device on the pseudo-terminal that a COM port of the test
// prefix leads to. OMVI_DEVSIM names the program, OMVI_WINE_PORTS the folder
// of the links the ports lead to (both Unix paths; wine-run sets them).
#pragma once

#include <windows.h>

#include <string>

class WineInstrument {
 public:
  // Starts omvi_devsim with `options` behind COM<comNumber> and waits until
  // it is there. Files it is to read or write are named with UnixPath.
  WineInstrument(int comNumber, const std::string& options);
  // Ends it, should it still run.
  ~WineInstrument();
  WineInstrument(const WineInstrument&) = delete;
  WineInstrument& operator=(const WineInstrument&) = delete;

  bool Started() const { return started_; }
  // Why it did not start.
  const std::string& Failure() const { return failure_; }
  // Waits until it has ended by itself; true when it did so with exit code 0.
  bool WaitForEnd(DWORD milliseconds);

  // A file beside the port links, as the instrument and as the test name it.
  // Not com1.txt and the like: on Windows those name the device COM1.
  static std::string UnixPath(const std::string& name);
  static std::string WindowsPath(const std::string& name);
  // The file's bytes, "" when it is missing.
  static std::string Read(const std::string& name);
  static void Write(const std::string& name, const std::string& bytes);

 private:
  bool Ended() const;

  std::string files_;  // the start of the names of the files the shell keeps
  bool started_ = false;
  std::string failure_;
};

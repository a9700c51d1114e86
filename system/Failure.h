// A failure as the program tells it, made once where the system call fails
// and carried unchanged to the one place that shows it: the message first,
// exactly as the program words it, then one line of help.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

enum class FailureKind {
  PortMissing,  // no device of that port number
  PortRefused,  // the device is there but cannot be had
  PortSetUp,    // the device was had but refused a step of its set-up
  Settings,     // the settings argument was refused
  Capacity,     // the text area takes no more
  Load,         // a file could not be read
  Create,       // a file could not be made, or written over
  Write,        // a file's text could not be written in full
  Move,         // a file could not be moved
};

struct Failure {
  FailureKind kind;
  std::string message;  // the box's text
  // The help: what was being done to which device or file, the system's
  // reason and what would help; each part empty where nothing is known.
  std::string step;  // "cannot open /dev/ttyUSB0"
  std::string reason;
  std::string fix;

  // "<step>: <reason>; <fix>", each part only where it is known; empty when
  // none is.
  std::string Help() const;
};

// Carries a failure through code that reports by throwing; what() is the
// message.
class FailureError : public std::runtime_error {
 public:
  explicit FailureError(Failure failure) : std::runtime_error(failure.message), failure_(std::move(failure)) {}
  const Failure& failure() const { return failure_; }

 private:
  Failure failure_;
};

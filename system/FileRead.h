// Reading plain files, one backend per system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "system/Failure.h"

namespace file_system {

// A file (not a folder, device or pipe) of this name exists.
bool IsPlainFile(const std::string& name);

// The size of a plain file; -1 when there is none.
long long FileSize(const std::string& name);

// The whole file, or nothing when it cannot be opened or read to its end.
std::optional<std::string> ReadWholeFile(const std::string& name);

// A plain file open for reading; others may go on reading it meanwhile, but
// not change it. Closed when it goes. Both throw FailureError, of the kind
// Load and with no message, when `name` is no plain file, cannot be opened or
// a read fails.
class FileReader {
 public:
  static std::unique_ptr<FileReader> Open(const std::string& name);
  virtual ~FileReader() = default;
  // The size when it was opened.
  virtual std::uint64_t Size() const = 0;
  // Up to `room` bytes into `into`; 0 at the end.
  virtual std::size_t Read(char* into, std::size_t room) = 0;
};

}  // namespace file_system

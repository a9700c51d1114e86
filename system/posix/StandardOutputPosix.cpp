/*
 * Writes the pieces to standard output in order and stops at the first failure.
 */
#include <unistd.h>

#include "system/StandardOutput.h"
#include "system/posix/FileDescriptor.h"

namespace file_system {

bool WriteToStandardOutput(std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces)
    if (!WriteAll(STDOUT_FILENO, piece)) return false;
  return true;
}

}  // namespace file_system

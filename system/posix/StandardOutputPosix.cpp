#include <cerrno>

#include <unistd.h>

#include "system/StandardOutput.h"

namespace file_system {

bool WriteToStandardOutput(std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const ssize_t written = ::write(STDOUT_FILENO, piece.data(), piece.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      piece.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return true;
}

}  // namespace file_system

/*
 * Writes the pieces in order to standard output, repeating after partial writes, and stops at the
 * first failure; earlier bytes are then already out.
 */
#include <windows.h>

#include "system/StandardOutput.h"

namespace file_system {

bool WriteToStandardOutput(std::span<const std::string_view> pieces) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const DWORD chunk = piece.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(piece.size());
      DWORD written = 0;
      // A write that succeeds with 0 bytes would otherwise loop forever.
      if (!WriteFile(out, piece.data(), chunk, &written, nullptr) || written == 0) return false;
      piece.remove_prefix(written);
    }
  }
  return true;
}

}  // namespace file_system

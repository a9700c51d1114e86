#include "serial/posix/MarkedInput.h"

namespace {

constexpr char kMark = '\xff';

}  // namespace

std::size_t MarkedInput::Unmark(char* bytes, std::size_t size) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char byte = bytes[i];
    if (markSeen_ == 0) {
      if (byte == kMark) markSeen_ = 1;
      else bytes[kept++] = byte;
    } else if (markSeen_ == 1 && byte == '\0') {
      markSeen_ = 2;
    } else {
      // 0xFF doubled, or the byte after 0xFF 0x00: received as it came.
      bytes[kept++] = byte;
      markSeen_ = 0;
    }
  }
  return kept;
}

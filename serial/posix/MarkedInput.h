// Input as the line discipline marks it with PARMRK: a 0xFF byte comes
// doubled, and a byte received with an error as 0xFF 0x00 and the byte. The
// line sets PARMRK because only then does the kernel weigh every byte's error
// flag on every driver (cdc_acm's bytes otherwise bypass it, and a break
// arrives as a NUL, IGNBRK or not); the marks are taken out again here.
#pragma once

#include <cstddef>

class MarkedInput {
 public:
  // Takes the marks out of what a read brought, in place; returns the bytes
  // left. A mark cut apart by the end of a read is finished by the next.
  std::size_t Unmark(char* bytes, std::size_t size);

 private:
  int markSeen_ = 0;  // of a mark cut apart: 1 after 0xFF, 2 after 0xFF 0x00
};

// Kernel headers only: <asm/termbits.h> and glibc's <termios.h> cannot meet.
#include "serial/posix/CustomSpeedLinux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetCustomSpeed(int fd, unsigned bitsPerSecond) {
  termios2 line{};
  if (ioctl(fd, TCGETS2, &line) != 0) return false;
  // The input speed has its own copy of the CBAUD field, IBSHIFT bits higher. Both are cleared
  // first, since leftover bits mixed with BOTHER would form another speed code.
  line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  line.c_ispeed = bitsPerSecond;
  line.c_ospeed = bitsPerSecond;
  return ioctl(fd, TCSETS2, &line) == 0;
}

unsigned CustomSpeedOf(int fd) {
  termios2 line{};
  // 0 stands for a failed query as well as for a standard speed.
  if (ioctl(fd, TCGETS2, &line) != 0 || (line.c_cflag & CBAUD) != BOTHER) return 0;
  return line.c_ospeed;
}

// Kernel headers only: <asm/termbits.h> and glibc's <termios.h> cannot meet.
#include "KernelLineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned KernelOutputSpeed(int fd) {
  termios2 line{};
  if (ioctl(fd, TCGETS2, &line) != 0) return 0;
  return line.c_ospeed;
}

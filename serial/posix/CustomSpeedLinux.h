// Speeds that termios has no constant for, through the Linux kernel's termios2.
#pragma once

// Sets both directions of the line on fd to bitsPerSecond; false on failure.
bool SetCustomSpeed(int fd, unsigned bitsPerSecond);
// The output speed of the line on fd when it has no termios constant, else 0.
unsigned CustomSpeedOf(int fd);

// The far end of a serial line that reads nothing: makes a pseudo-terminal,
// prints the device path on its first line of output, and holds the line
// without reading until its standard input ends. Then it takes what arrived
// and prints the number of bytes on a second line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main() {
  int master = -1;
  int device = -1;  // held, so the line never hangs up between users
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &device, nullptr, &raw, nullptr) != 0) {
    std::perror("pty_hold: openpty");
    return 1;
  }
  std::printf("%s\n", ttyname(device));
  std::fflush(stdout);

  char buffer[65536];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }

  fcntl(master, F_SETFL, O_NONBLOCK);
  long long arrived = 0;
  pollfd watch{master, POLLIN, 0};
  while (poll(&watch, 1, 200) > 0) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    arrived += got;
  }
  std::printf("%lld\n", arrived);
  return 0;
}

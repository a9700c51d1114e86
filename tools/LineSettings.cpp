#include "tools/LineSettings.h"

#include <termios.h>

#include <utility>

namespace {

long speedInBits(speed_t code) {
  static const std::pair<speed_t, long> speeds[] = {
      {B50, 50},     {B75, 75},       {B110, 110},     {B134, 134},     {B150, 150},       {B200, 200},
      {B300, 300},   {B600, 600},     {B1200, 1200},   {B1800, 1800},   {B2400, 2400},     {B4800, 4800},
      {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  for (const auto& [known, bits] : speeds)
    if (known == code) return bits;
  return -1;
}

const char* flow(const termios& settings) {
  if (settings.c_cflag & CRTSCTS) return "rtscts";
  if (settings.c_iflag & (IXON | IXOFF)) return "xonxoff";
  return "none";
}

// Nothing between the wire and the program that would change or hold back a byte.
bool raw(const termios& settings) {
  return !(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) &&
         !(settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK)) && !(settings.c_oflag & OPOST);
}

}  // namespace

// TCGETS on a pseudo-terminal's master reports its device end's settings.
// Data bits and parity are left out: Linux keeps a pseudo-terminal at eight
// bits without parity whatever the program asks for.
std::string describeLineSettings(int master) {
  termios settings{};
  if (tcgetattr(master, &settings) != 0) return "unknown";
  return "speed=" + std::to_string(speedInBits(cfgetospeed(&settings))) +
         " stop=" + ((settings.c_cflag & CSTOPB) ? "2" : "1") + " flow=" + flow(settings) +
         " raw=" + (raw(settings) ? "yes" : "no");
}

#include "serial/posix/RawLine.h"

namespace {

speed_t StandardSpeed(TAfBaudrate rate) {
  switch (rate) {
    case br110: return B110;
    case br300: return B300;
    case br600: return B600;
    case br1200: return B1200;
    case br2400: return B2400;
    case br4800: return B4800;
    case br9600: return B9600;
    case br19200: return B19200;
    case br38400: return B38400;
    case br57600: return B57600;
    case br115200: return B115200;
    default: return B0;
  }
}

}  // namespace

unsigned CustomSpeed(TAfBaudrate rate) {
  switch (rate) {
    case br14400: return 14400;
    case br56000: return 56000;
    case br128000: return 128000;
    case br256000: return 256000;
    default: return 0;
  }
}

bool MakeRawLine(const PortSettings& settings, termios& line) {
  tcflag_t size = 0;
  switch (settings.Databits) {
    case db4: return false;
    case db5: size = CS5; break;
    case db6: size = CS6; break;
    case db7: size = CS7; break;
    case db8: size = CS8; break;
  }

  const speed_t speed = StandardSpeed(settings.BaudRate);
  if (speed != B0) {
    if (cfsetispeed(&line, speed) != 0 || cfsetospeed(&line, speed) != 0) return false;
  } else if (CustomSpeed(settings.BaudRate) == 0) {
    return false;
  }

  // Every byte passes unchanged: no translation, no stripping, no parity
  // check, a byte with a framing error comes as received, and a break adds
  // none. PARMRK makes the kernel weigh each byte's error flag on every
  // driver; the port takes its marks out again (MarkedInput).
  line.c_iflag &= ~(BRKINT | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL | IUCLC);
  line.c_iflag |= IGNBRK | PARMRK;
  line.c_oflag &= ~OPOST;
  line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  line.c_cflag |= size | CLOCAL | CREAD;
  switch (settings.Parity) {
    case paNone: break;
    case paOdd: line.c_cflag |= PARENB | PARODD; break;
    case paEven: line.c_cflag |= PARENB; break;
    case paMark: line.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case paSpace: line.c_cflag |= PARENB | CMSPAR; break;
  }
  // CSTOPB is the nearest to 1.5 stop bits; with 5 data bits a UART sends 1.5.
  if (settings.Stopbits != sbOne) line.c_cflag |= CSTOPB;

  switch (settings.FlowControl) {
    case fwNone: break;
    case fwXOnXOff:
      line.c_iflag |= IXON | IXOFF;
      line.c_cc[VSTART] = 0x11;
      line.c_cc[VSTOP] = 0x13;
      break;
    case fwRtsCts: line.c_cflag |= CRTSCTS; break;
    case fwDtrDsr: break;  // the component drives DTR and watches DSR itself
  }

  // VMIN 1: a non-blocking read with nothing there fails with EAGAIN instead
  // of returning 0, which would read as a device that went away.
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  return true;
}

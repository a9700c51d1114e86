#include "serial/win32/LineDcbWin32.h"

#include <algorithm>

namespace {

DWORD Speed(TAfBaudrate rate) {
  switch (rate) {
    case br110: return CBR_110;
    case br300: return CBR_300;
    case br600: return CBR_600;
    case br1200: return CBR_1200;
    case br2400: return CBR_2400;
    case br4800: return CBR_4800;
    case br9600: return CBR_9600;
    case br14400: return CBR_14400;
    case br19200: return CBR_19200;
    case br38400: return CBR_38400;
    case br56000: return CBR_56000;
    case br57600: return CBR_57600;
    case br115200: return CBR_115200;
    case br128000: return CBR_128000;
    case br256000: return CBR_256000;
    case brUser: return 0;  // the component has no user speed to give
  }
  return 0;
}

}  // namespace

bool MakeLineDcb(const PortSettings& settings, std::uint32_t inBufSize, DCB& dcb) {
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = Speed(settings.BaudRate);
  if (dcb.BaudRate == 0) return false;

  switch (settings.Databits) {
    case db4: dcb.ByteSize = 4; break;
    case db5: dcb.ByteSize = 5; break;
    case db6: dcb.ByteSize = 6; break;
    case db7: dcb.ByteSize = 7; break;
    case db8: dcb.ByteSize = 8; break;
  }
  switch (settings.Parity) {
    case paNone: dcb.Parity = NOPARITY; break;
    case paOdd: dcb.Parity = ODDPARITY; break;
    case paEven: dcb.Parity = EVENPARITY; break;
    case paMark: dcb.Parity = MARKPARITY; break;
    case paSpace: dcb.Parity = SPACEPARITY; break;
  }
  switch (settings.Stopbits) {
    case sbOne: dcb.StopBits = ONESTOPBIT; break;
    case sbOneAndHalf: dcb.StopBits = ONE5STOPBITS; break;
    case sbTwo: dcb.StopBits = TWOSTOPBITS; break;
  }

  // Every byte passes unchanged: parity is generated but not checked, NULs
  // are kept, no end-of-file or error character, and a line error neither
  // stops the port nor drops input.
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fNull = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.ErrorChar = 0;
  dcb.EofChar = 0;
  dcb.EvtChar = 0;

  // The driver refuses equal XON and XOFF characters even without XON/XOFF.
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  // Sending goes on while the driver holds the device off, so the stop
  // sequence still leaves when nobody reads.
  dcb.fTXContinueOnXoff = TRUE;

  // DTR stays under the component's control even with the DTR/DSR handshake:
  // it drops DTR by what the program has not read, which the driver never
  // sees, since the receiving thread keeps the driver's queue empty. A driver
  // handshake on DTR would also refuse EscapeCommFunction. Waiting for DSR
  // before sending is the driver's.
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = settings.FlowControl == fwRtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutxCtsFlow = settings.FlowControl == fwRtsCts;
  dcb.fOutxDsrFlow = settings.FlowControl == fwDtrDsr;
  dcb.fOutX = settings.FlowControl == fwXOnXOff;
  dcb.fInX = settings.FlowControl == fwXOnXOff;

  // With a handshake the device is held off while fewer than three quarters
  // of the receive queue are free, and let go below a quarter waiting.
  const bool handshake = settings.FlowControl != fwNone;
  const std::uint32_t queue = std::min<std::uint32_t>(inBufSize, 0xFFFF);
  dcb.XonLim = static_cast<WORD>(handshake ? queue / 4 : 0);
  dcb.XoffLim = static_cast<WORD>(handshake ? queue - queue / 4 : 0);
  return true;
}

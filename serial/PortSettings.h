// The six line settings of a serial port and their enumerations. Kept free of
// the component itself so that code checking a command line needs nothing else.
#pragma once

#include <cstdint>

enum TAfBaudrate {
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br256000,
  brUser
};
enum TAfParity { paNone, paOdd, paEven, paMark, paSpace };
enum TAfDatabits { db4, db5, db6, db7, db8 };
enum TAfStopbits { sbOne, sbOneAndHalf, sbTwo };
enum TAfFlowControl { fwNone, fwXOnXOff, fwRtsCts, fwDtrDsr };

// The published settings of TAfComPort, with the component's defaults.
struct PortSettings {
  std::uint16_t ComNumber = 1;
  TAfBaudrate BaudRate = br115200;
  TAfParity Parity = paNone;
  TAfDatabits Databits = db8;
  TAfStopbits Stopbits = sbOne;
  TAfFlowControl FlowControl = fwNone;
};

/*
 * Builds the one-line summary of the port settings by joining a text for each setting. The helpers
 * before the last bring their own ", ", so a value without a text drops out together with its
 * separator and leaves no gap.
 */
#include "commandline/PortSummary.h"

namespace {

const char* BaudText(TAfBaudrate rate) {
  switch (rate) {
    case br110: return "110, ";
    case br300: return "300, ";
    case br600: return "600, ";
    case br1200: return "1200, ";
    case br2400: return "2400, ";
    case br4800: return "4800, ";
    case br9600: return "9600, ";
    case br14400: return "14400, ";
    case br19200: return "19200, ";
    case br38400: return "38400, ";
    case br57600: return "57600, ";
    case br115200: return "115200, ";
    case br128000: return "128000, ";
    case br256000: return "256000, ";
    // These two rates give an empty text, so the summary runs from the port straight to the
    // parity: "COM1 None, 8, 1, None".
    case br56000:
    case brUser: break;
  }
  return "";
}

const char* ParityText(TAfParity parity) {
  switch (parity) {
    case paNone: return "None, ";
    case paOdd: return "Odd, ";
    case paEven: return "Even, ";
    case paMark: return "Mark, ";
    case paSpace: return "Space, ";
  }
  return "";
}

const char* DatabitsText(TAfDatabits bits) {
  switch (bits) {
    case db4: return "4, ";
    case db5: return "5, ";
    case db6: return "6, ";
    case db7: return "7, ";
    case db8: return "8, ";
  }
  return "";
}

const char* StopbitsText(TAfStopbits bits) {
  switch (bits) {
    case sbOne: return "1, ";
    // The first comma is the decimal sign, the second the separator.
    case sbOneAndHalf: return "1,5, ";
    case sbTwo: return "2, ";
  }
  return "";
}

// Comes last in the line, so its texts carry no separator.
const char* FlowControlText(TAfFlowControl flow) {
  switch (flow) {
    case fwNone: return "None";
    case fwXOnXOff: return "Soft";
    case fwRtsCts: return "RtsCts";
    case fwDtrDsr: return "DtrDsr";
  }
  return "";
}

}  // namespace

std::string PortSummaryText(const PortSettings& port) {
  return "COM" + std::to_string(port.ComNumber) + " " + BaudText(port.BaudRate) + ParityText(port.Parity) +
         DatabitsText(port.Databits) + StopbitsText(port.Stopbits) + FlowControlText(port.FlowControl);
}

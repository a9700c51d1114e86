/*
 * Holds the usage text, whose CR LF breaks StandardOptionAnswer reduces to LF when it answers
 * --help.
 */
#include "commandline/UsageText.h"

std::string UsageText() {
  return "please start like this: omvi_32.exe <COMx,baud,parity,databits,stopbits,handshake> <file name>\r\n"
         "\r\n"
         "baud: 110 - 115200,\r\n"
         "parity: n=None, o=Odd, e=Even,\r\n"
         "databits: 7 - 8,\r\n"
         "stopbits: 1 - 2,\r\n"
         "handshake: n=none, h=hardware, s=Xon/Xoff,";
}

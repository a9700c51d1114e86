#include "serial/win32/LastErrorFailure.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "system/SystemError.h"

namespace {

// `stage` is what the failing step reports unless the system says there is
// no such device.
PortError ErrorFromLastError(DWORD error, PortError stage) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return PortError::NoSuchPort;
    default: return stage;
  }
}

// The numbers of the COM ports the system has, in order: the device names
// that are COM and a number.
std::vector<unsigned> ComPorts() {
  std::vector<char> names(1 << 16);
  const DWORD length = ::QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
  std::vector<unsigned> ports;
  for (DWORD at = 0; at < length && names[at] != '\0';) {
    const std::string name(&names[at]);
    at += static_cast<DWORD>(name.size()) + 1;
    if (name.size() < 4 || name.size() > 6 || _strnicmp(name.c_str(), "COM", 3) != 0) continue;
    if (!std::all_of(name.begin() + 3, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    ports.push_back(static_cast<unsigned>(std::stoul(name.substr(3))));
  }
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

std::string ChooseAnotherPort() {
  const std::vector<unsigned> ports = ComPorts();
  std::string fix = ports.empty() ? "this system has no COM port" : "COM ports here:";
  for (const unsigned port : ports) fix += " COM" + std::to_string(port);
  return fix + "; Device Manager lists them under \"Ports (COM & LPT)\", with the number each adapter got";
}

// Windows lets one program at a time have a port; a second one is refused
// with "access denied" as often as with a sharing violation.
std::string HeldAdvice(DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_BUSY)
    return "another program holds it: close that program (a terminal, the instrument's own software) and start again";
  return "another program may hold it: close that program (a terminal, the instrument's own software) and start "
         "again; else this account may not use the port, which an administrator can change";
}

}  // namespace

Failure PortFailure(PortError stage, DWORD error, std::uint16_t comNumber, const std::string& path) {
  const PortError kind = ErrorFromLastError(error, stage);
  Failure failure = PortFailed(kind, comNumber);
  if (error == ERROR_SUCCESS) return failure;
  failure.step = (stage == PortError::CannotOpen ? "cannot open " : "cannot set up ") + path;
  failure.reason = SystemReason(error);
  if (kind == PortError::NoSuchPort) failure.fix = ChooseAnotherPort();
  if (kind == PortError::CannotOpen &&
      (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_BUSY))
    failure.fix = HeldAdvice(error);
  return failure;
}

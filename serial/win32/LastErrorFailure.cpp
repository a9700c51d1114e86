#include "serial/win32/LastErrorFailure.h"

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

// The system's text for an error code, on one line.
std::string SystemText(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length ? std::string(text, length) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) result.pop_back();
  return result;
}

}  // namespace

Failure PortFailure(PortError stage, DWORD error, std::uint16_t comNumber, const std::string& path) {
  const PortError kind = ErrorFromLastError(error, stage);
  Failure failure = PortFailed(kind, comNumber);
  if (error == ERROR_SUCCESS) return failure;
  failure.step = (stage == PortError::CannotOpen ? "cannot open " : "cannot set up ") + path;
  failure.reason = SystemText(error);
  return failure;
}

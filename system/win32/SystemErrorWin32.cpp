/*
 * Turns Windows error codes into wording for messages: SystemReason says what went wrong,
 * SystemFix what may be done about it. The code comes from LastSystemError, which must be called
 * before another system call on the same thread overwrites it.
 */
#include <windows.h>

#include "system/SystemError.h"

unsigned long LastSystemError() { return ::GetLastError(); }

std::string SystemReason(unsigned long code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a buffer of its own in `text`, hence the cast and the
  // LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed for
  // them.
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length ? std::string(text, length) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}

std::string SystemFix(FailureKind kind, unsigned long code) {
  const bool writing = kind == FailureKind::Create || kind == FailureKind::Write || kind == FailureKind::Move;
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "free some room on that disk, or capture to a file on another one";
    case ERROR_WRITE_PROTECT: return "that disk is write-protected";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return writing ? "another program may have the file open, or you may not write there: close the program, or "
                       "see the file's and its folder's Properties"
                     : "another program may have the file open, or you may not read it";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      // A move does not say whether the file or the new name's folder is missing.
      if (kind == FailureKind::Move) return {};
      if (code == ERROR_PATH_NOT_FOUND) return "its folder does not exist";
      // Creating a file does not need it to exist, so when writing only the folder can be missing.
      return writing ? "its folder does not exist" : "it is gone";
    default: return {};
  }
}

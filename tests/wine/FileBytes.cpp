/*
 * Reads a whole file piece by piece or replaces one with a single write, each function opening and
 * closing its own handle.
 */
#include "tests/wine/FileBytes.h"

#include <windows.h>

std::string Contents(const char* name) {
  const HANDLE file = ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char piece[4096];
  // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop; a failed read ends
  // it too and keeps what was read so far.
  DWORD got = 0;
  while (::ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
  ::CloseHandle(file);
  return bytes;
}

void Put(const char* name, const std::string& bytes) {
  const HANDLE file = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

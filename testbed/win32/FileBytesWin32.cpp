/*
 * Reads and writes whole files through Win32 handles, with names taken in the Windows code page.
 */
#include <windows.h>

#include <stdexcept>

#include "testbed/FileBytes.h"

std::optional<std::string> FileBytesIfAny(const std::string& name) {
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  // CreateFileA reports failure with this value, not with null.
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char piece[4096];
  DWORD got = 0;
  // A successful read of zero bytes marks the end of the file; a failed read leaves ok false, and
  // the part already read is dropped.
  bool ok = true;
  while ((ok = ::ReadFile(file, piece, sizeof piece, &got, nullptr)) && got > 0) bytes.append(piece, got);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

void PutFileBytes(const std::string& name, std::string_view bytes) {
  // Sharing nothing, this fails while another handle has the file open. CREATE_ALWAYS empties an
  // existing file.
  const HANDLE file =
      ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + name);
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  ::CloseHandle(file);
  if (!ok) throw std::runtime_error("cannot write " + name);
}

/*
 * Win32 variant: lists a folder's entries without the dot entries, or an empty set when the search
 * fails.
 */
#include <windows.h>

#include "tests/unit/capture/CaptureFileFolder.h"

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (::FindNextFileA(search, &data));
  ::FindClose(search);
  return names;
}

// The messages are in the Windows code page, where ö is 0xF6.
std::string CannotOpenMessage(const std::string& name) {
  // Split after \xF6, because a hex escape would also swallow the two f's that follow.
  return "Datei " + name +
         " kann nicht ge\xF6"
         "ffnet werden";
}

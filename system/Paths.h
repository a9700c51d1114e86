// What a file's name stands for on this system: where its folder ends, and
// the folder and name it resolves to.
#pragma once

#include <string>
#include <string_view>

namespace file_system {

// Where a file name's folder ends: after the last of these characters.
inline constexpr std::string_view kPosixPathSeparators = "/";
inline constexpr std::string_view kWindowsPathSeparators = "\\/:";

// This system's separators, one of the sets above.
std::string_view PathSeparators();

}  // namespace file_system

// What makes two names one file: the folder they resolve to and the file's
// name there. A symbolic link stands for the file it leads to, followed even
// when that file does not exist (yet). So "a", "./a", "/abs/a" and a link to
// /abs/a are one file.
struct ResolvedPath {
  std::string folder;  // absolute, without a separator at its end unless it is a root
  std::string name;    // the file's name in that folder
  std::string path;    // folder and name joined

  bool operator==(const ResolvedPath&) const = default;
};

// Never fails: a folder that does not exist is resolved as far as it exists.
// On Windows, names that differ only in case are one file to the system but
// keep their case here.
ResolvedPath ResolvePath(const std::string& fileName);

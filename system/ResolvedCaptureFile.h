#pragma once

#include <string>

// What makes two names one capture file: the folder they resolve to and the
// file's name there. A symbolic link stands for the file it leads to, followed
// even when that file does not exist (yet). So "a", "./a", "/abs/a" and a link
// to /abs/a are one capture file.
struct ResolvedCaptureFile {
  std::string folder;  // absolute, without a separator at its end unless it is a root
  std::string name;    // the file's name in that folder
  std::string path;    // folder and name joined

  bool operator==(const ResolvedCaptureFile&) const = default;
};

// Never fails: a folder that does not exist is resolved as far as it exists.
// On Windows, names that differ only in case are one file to the system but
// keep their case here.
ResolvedCaptureFile ResolveCaptureFile(const std::string& captureFileName);

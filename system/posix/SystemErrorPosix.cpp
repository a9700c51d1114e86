#include <cerrno>
#include <cstring>

#include "system/SystemError.h"

unsigned long LastSystemError() { return static_cast<unsigned long>(errno); }

std::string SystemReason(unsigned long code) { return std::strerror(static_cast<int>(code)); }

std::string SystemFix(FailureKind kind, unsigned long code) {
  const bool writing = kind == FailureKind::Create || kind == FailureKind::Write || kind == FailureKind::Move;
  switch (static_cast<int>(code)) {
    case ENOSPC:
    case EDQUOT: return "free some room on that disk, or capture to a file on another one";
    case EROFS: return "that disk is mounted read-only";
    case EACCES:
    case EPERM:
      return writing ? "you may not write there: see the permissions of the file and its folder (ls -ld)"
                     : "you may not read it: see its permissions (ls -l)";
    case ENOENT:
    case ENOTDIR:
      // A move does not say whether the file or the new name's folder is missing.
      if (kind == FailureKind::Move) return {};
      return writing ? "its folder does not exist" : "it is gone";
    case EIO: return "the disk reported an error: check it, or capture to a file on another one";
    default: return {};
  }
}

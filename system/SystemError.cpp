/*
 * Words a failed file step as a Failure whose reason is either the system's text or the caller's
 * own.
 */
#include "system/SystemError.h"

namespace {

std::string Step(FailureKind kind, const std::string& file) {
  switch (kind) {
    case FailureKind::Load: return "cannot read " + file;
    case FailureKind::Create: return "cannot create " + file;
    case FailureKind::Write: return "cannot write " + file;
    case FailureKind::Move: return "cannot move " + file;
    default: return "cannot use " + file;
  }
}

}  // namespace

Failure FileFailure(FailureKind kind, const std::string& file, unsigned long code) {
  // Code 0 stands for no system error: the reason stays empty, though the kind is still asked for
  // a fix.
  return {kind, {}, Step(kind, file), code != 0 ? SystemReason(code) : std::string(), SystemFix(kind, code)};
}

Failure FileFailure(FailureKind kind, const std::string& file, const std::string& reason) {
  return {kind, {}, Step(kind, file), reason, {}};
}

#include "system/Failure.h"

std::string Failure::Help() const {
  if (step.empty()) return {};
  std::string help = step;
  if (!reason.empty()) help += ": " + reason;
  if (!fix.empty()) help += "; " + fix;
  return help;
}

/*
 * Joins the known parts, placing a separator only after earlier text.
 */
#include "system/Failure.h"

std::string Failure::Help() const {
  std::string help = step;
  if (!reason.empty()) help += (help.empty() ? "" : ": ") + reason;
  if (!fix.empty()) help += (help.empty() ? "" : "; ") + fix;
  return help;
}

// Shared bytes in tests: made from a string, and joined back into one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "system/SharedBytes.h"

// A share of its own copy of `text`, as received bytes come.
inline SharedBytes SharedCopy(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  return {*owned, owned};
}

// What a port handed over, as one string, for comparing.
inline std::string ReceivedText(const std::vector<SharedBytes>& pieces) {
  std::string text;
  for (const SharedBytes& piece : pieces) text += piece.bytes;
  return text;
}

/*
 * Wraps one string as a snapshot whose single piece views the string in its final shared place,
 * staying valid.
 */
#include "text/TextSnapshot.h"

TextSnapshot::TextSnapshot(std::string text) {
  if (text.empty()) return;
  auto owned = std::make_shared<const std::string>(std::move(text));
  pieces.emplace_back(*owned);
  owner = std::move(owned);
}

std::size_t TextSnapshot::Size() const {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  return size;
}

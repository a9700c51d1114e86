// A text as it was at one moment, readable from any thread for as long as the
// snapshot lives, whatever becomes of the text it was taken from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TextSnapshot {
  TextSnapshot() = default;
  // Owns `text`.
  TextSnapshot(std::string text);

  std::size_t Size() const;

  std::vector<std::string_view> pieces;
  std::shared_ptr<const void> owner;  // keeps the pieces' bytes
};

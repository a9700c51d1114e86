// Line breaks in text: finding them fast (the scan runs over every byte of a
// loaded text, so it looks at eight bytes at a time), and making them CR LF,
// as Enter types them, in a loaded file and in pasted text alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Appends, for every line break whose last byte lies at `from` or later, the
// offset just past that break. A break is CR LF, a lone LF or a lone CR; a CR
// at the very end of `bytes` counts as a lone CR.
void FindBreakEnds(std::string_view bytes, std::size_t from, std::vector<std::uint32_t>& ends);

// How many breaks have their last byte in [from, to); a CR at `to - 1` counts
// unless an LF follows it in `bytes`.
std::size_t CountBreakEnds(std::string_view bytes, std::size_t from, std::size_t to);

// The offset just past the n-th break (n >= 1) whose last byte lies at `from`
// or later; `bytes` must hold that many.
std::size_t NthBreakEnd(std::string_view bytes, std::size_t from, std::size_t n);

// CR LF stays; every lone LF and every lone CR becomes CR LF (so LF CR is two
// breaks). Every other byte, NUL included, is kept. One linear pass.
std::string NormaliseLineBreaks(std::string_view bytes);

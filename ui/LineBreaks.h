// Finding line breaks fast: the scan runs over every byte of a loaded text, so
// it looks at eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Appends, for every line break whose last byte lies at `from` or later, the
// offset just past that break. A break is CR LF, a lone LF or a lone CR; a CR
// at the very end of `bytes` counts as a lone CR.
void FindBreakEnds(std::string_view bytes, std::size_t from, std::vector<std::uint32_t>& ends);

// Standard output as a place for bytes, written unchanged (no line-break
// translation on any system).
#pragma once

#include <span>
#include <string_view>

namespace file_system {

// Writes the pieces one after the other; false when any byte could not be
// written (no standard output, a closed pipe, a full disk behind it).
bool WriteToStandardOutput(std::span<const std::string_view> pieces);

}  // namespace file_system

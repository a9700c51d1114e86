#pragma once

#include <string>
#include <string_view>

// The name a file has while it is being written, beside the file it will
// become: a dot, that file's name, ".omvi_32-" and six letters or digits, so
// that a person finding it knows what it is and a later run knows whose it is.
namespace file_system {

// `suffix` is six letters or digits. A name too long for the system is cut.
std::string TemporaryName(std::string_view fileName, std::string_view suffix);
// Six letters or digits, different at every call.
std::string TemporarySuffix();
// Whether `entry` is a temporary name for `fileName`.
bool IsTemporaryNameOf(std::string_view entry, std::string_view fileName);

}  // namespace file_system

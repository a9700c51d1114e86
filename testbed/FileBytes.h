// Whole files in one call, through the system's own calls: the C++ streams of
// the Windows runtime fail to read files on wine's drive for the Unix tree.
// Names go to the system as they are, so a name in the Windows code page
// reaches the file that the program under test makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file's bytes; throws std::runtime_error when it cannot be read.
std::string FileBytes(const std::string& name);
// The file's bytes, or nothing when it cannot be opened. On Windows it shares
// every access, so a file another handle is writing can be read meanwhile.
std::optional<std::string> FileBytesIfAny(const std::string& name);
// Makes `bytes` the whole file, creating it when it is missing; throws
// std::runtime_error when it cannot.
void PutFileBytes(const std::string& name, std::string_view bytes);

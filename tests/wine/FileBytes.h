// Whole files as the Windows tests read and write them.
#pragma once

#include <string>

// The file's bytes, or "<missing>" when it cannot be opened. Shares every
// access, so a file another handle is writing can be read meanwhile.
std::string Contents(const char* name);

// Makes `bytes` the whole file, creating it when it is missing.
void Put(const char* name, const std::string& bytes);

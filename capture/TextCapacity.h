// How many bytes the text area may hold in this run.
#pragma once

#include <cstddef>

// OMVI_TEXT_CAPACITY (a number of bytes) when it is set; on a 64-bit build
// the smaller of half the machine's memory and the process's memory limit
// (its cgroup's on Linux); otherwise, and when neither can be found out,
// `fixed`.
std::size_t TextCapacity(std::size_t fixed);

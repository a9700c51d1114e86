// The one place GetLastError() becomes a port's failure: the kind and the
// message from the error, and the help from the system's text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "serial/PortError.h"
#include "system/Failure.h"

// `stage` is the step that failed, `error` its GetLastError(), ERROR_SUCCESS
// where the system reported nothing; `path` the device tried.
Failure PortFailure(PortError stage, DWORD error, std::uint16_t comNumber, const std::string& path);

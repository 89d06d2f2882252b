// What each platform's file-system seam supplies for the problem line on
// standard error; problem_line.cpp builds the line itself, the same on
// every platform.
#pragma once

#include <cstddef>

#include "driver/file_system.hpp"

namespace trovik {

// The system's own words for `error`, without a trailing line end; may use
// `scratch` (of `size` bytes) to hold them.
const char* describeSystemError(SystemError error, char* scratch, std::size_t size);

// Writes the bytes to standard error as they are, past any C runtime.
void writeToStandardError(const char* bytes, std::size_t count);

}  // namespace trovik

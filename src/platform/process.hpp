// The process around the run: set up once, and the one channel for
// problems, standard error. Part of the platform seam, beside the file
// system; posix.cpp and windows.cpp supply both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_system.hpp"

namespace trovik {

// Sets up the process once, before any file is touched: writes that would
// raise a signal (SIGPIPE, SIGXFSZ) fail with an error code instead, and no
// failing medium opens a dialog that waits for a click.
void prepareProcess();

// The system's own words for `error`, without a trailing line end or full
// stop; may use `scratch` (of `size` bytes) to hold them.
const char* describeSystemError(SystemError error, char* scratch, std::size_t size);

// 64 bits that cannot be known before the run: the operating system's
// random bytes, or, where it gives none, a mix of the clock, the process
// and where the system placed the stack. Never fails.
std::uint64_t unpredictableSeed();

// Writes the bytes to standard error as they are, past any C runtime. Gives
// up silently when standard error cannot take them: there is nowhere else
// to say it.
void writeToStandardError(const char* bytes, std::size_t count);

}  // namespace trovik

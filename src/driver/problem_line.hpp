// The one shape of a problem on standard error, for the problems that the
// report cannot hold: a report that could not be written, a file that
// could not be read to its end.
#pragma once

#include "platform/file_system.hpp"

namespace trovik {

// Writes one line on standard error: the tool's name, `action`, the file
// name (control bytes shown as \xHH so that a hostile name cannot drive the
// terminal) and the system's reason for `error`, as in
// "trovik-log-parser: cannot read a.log: Input/output error". A line that
// would pass 1023 bytes is cut there; one that standard error cannot take
// is lost without a word.
void writeProblemLine(const char* action, const char* name, SystemError error);

}  // namespace trovik

// One run of the tool: read "loglist.txt", every log it names, and write
// "output.txt".
#pragma once

namespace trovik {

inline constexpr const char* kListFileName = "loglist.txt";
inline constexpr const char* kReportFileName = "output.txt";

// Runs the whole job in the working directory. Returns the exit status: 0
// when the report is complete, 1 when it could not be created or written or
// when the list or a log could not be read to its end after it opened (each
// such problem also gets one line on standard error).
int runInWorkingDirectory();

}  // namespace trovik

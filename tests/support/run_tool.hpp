// Runs the real trovik-log-parser binary in a directory, the way a user
// does: no arguments, no standard input, and its standard error captured.
#pragma once

#include <string>
#include <vector>

namespace trovik::testing {

struct ToolResult {
  int exitStatus = -1;  // -1 when the process did not exit normally
  int signal = 0;       // the signal that ended it, if one did
  bool timedOut = false;
  std::string standardError;
};

struct ToolOptions {
  std::vector<std::string> arguments;  // passed on the command line
  bool asUnprivilegedUser = false;     // through setpriv, as uid/gid 65534
  long fileSizeLimitBytes = -1;        // RLIMIT_FSIZE for the tool; -1 leaves it
  long addressSpaceLimitBytes = -1;    // RLIMIT_AS for the tool; -1 leaves it
  long dataLimitBytes = -1;            // RLIMIT_DATA for the tool; -1 leaves it
  long openFilesLimit = -1;            // RLIMIT_NOFILE for the tool; -1 leaves it
  bool closeStandard[3] = {};          // descriptors 0, 1, 2 closed for the tool
  int timeoutSeconds = 60;             // then the tool is killed and timedOut set
};

ToolOptions withArguments(std::vector<std::string> arguments);
ToolOptions asUnprivilegedUser();
ToolOptions withFileSizeLimit(long bytes);
ToolOptions withAddressSpaceLimit(long bytes);
ToolOptions withDataLimit(long bytes);
ToolOptions withOpenFilesLimit(long files);

// Whether the tool runs through a wrapper (valgrind, wine), which then
// meets a test's closed descriptors or limits before the tool does.
bool toolRunsWrapped();

// Whether the tool runs wrapped or was built with a sanitizer, for the
// tests whose limits such a run cannot meet.
bool toolRunsWrappedOrSanitized();

ToolResult runTool(const std::string& directory, const ToolOptions& options = {});

// Whether this process can switch to an unprivileged user for a test.
bool canRunUnprivileged();

}  // namespace trovik::testing

// Runs the real trovik-log-parser binary in a directory, the way a user
// does: no arguments, no standard input, and its standard error captured.
#pragma once

#include <string>
#include <vector>

namespace trovik::testing {

struct ToolResult {
  int exitStatus = -1;  // -1 when the process did not exit normally
  std::string standardError;
};

struct ToolOptions {
  std::vector<std::string> arguments;  // passed on the command line
  bool asUnprivilegedUser = false;     // through setpriv, as uid/gid 65534
  long fileSizeLimitBytes = -1;        // RLIMIT_FSIZE for the tool; -1 leaves it
};

ToolOptions withArguments(std::vector<std::string> arguments);
ToolOptions asUnprivilegedUser();
ToolOptions withFileSizeLimit(long bytes);

ToolResult runTool(const std::string& directory, const ToolOptions& options = {});

// Whether this process can switch to an unprivileged user for a test.
bool canRunUnprivileged();

}  // namespace trovik::testing

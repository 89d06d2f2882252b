#include "support/run_tool.hpp"

#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace trovik::testing {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

void setLimit(int resource, long amount) {
  if (amount >= 0) {
    const auto limit = static_cast<rlim_t>(amount);
    const rlimit value{limit, limit};
    if (setrlimit(resource, &value) != 0) {
      _exit(127);
    }
  }
}

void closeStandardDescriptors(const ToolOptions& options) {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (options.closeStandard[descriptor]) {
      close(descriptor);
    }
  }
}

[[noreturn]] void execTool(const std::string& directory, const ToolOptions& options,
                           int errorFile) {
  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull == -1 || dup2(devNull, STDIN_FILENO) == -1 || dup2(errorFile, STDERR_FILENO) == -1 ||
      chdir(directory.c_str()) != 0) {
    _exit(127);
  }
  close(devNull);
  close(errorFile);
  setLimit(RLIMIT_FSIZE, options.fileSizeLimitBytes);
  std::vector<std::string> words;
  if (options.asUnprivilegedUser) {
    words = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // TROVIK_TOOL_WRAPPER runs the tool under another program, such as
  // valgrind, for every end-to-end test; words are split at spaces.
  if (const char* wrapper = std::getenv("TROVIK_TOOL_WRAPPER"); wrapper != nullptr) {
    std::istringstream wrapperWords(wrapper);
    for (std::string word; wrapperWords >> word;) {
      words.push_back(word);
    }
  }
  // TROVIK_TOOL_BINARY runs another build of the tool, such as the Windows
  // .exe under wine, through the same tests.
  const char* binary = std::getenv("TROVIK_TOOL_BINARY");
  words.emplace_back(binary != nullptr ? binary : TROVIK_BINARY_PATH);
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  // Last, so that nothing above runs under the limit or without its
  // descriptors.
  setLimit(RLIMIT_AS, options.addressSpaceLimitBytes);
  setLimit(RLIMIT_DATA, options.dataLimitBytes);
  setLimit(RLIMIT_NOFILE, options.openFilesLimit);
  closeStandardDescriptors(options);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits for the child for at most `seconds`, then kills it, so that a tool
// that hangs fails its test instead of stalling the suite.
int waitWithDeadline(pid_t child, int seconds, bool& timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

}  // namespace

// Standard error goes to a scratch file, not a pipe: a wrapper such as wine
// may leave helper processes behind that inherit it, and the end of a pipe
// would then never come.
ToolResult runTool(const std::string& directory, const ToolOptions& options) {
  char errorPath[] = "/tmp/trovik-stderr-XXXXXX";
  const int errorFile = mkstemp(errorPath);
  if (errorFile == -1) {
    throw std::runtime_error("mkstemp failed");
  }
  const pid_t child = fork();
  if (child == -1) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    execTool(directory, options, errorFile);
  }
  close(errorFile);
  ToolResult result;
  const int status = waitWithDeadline(child, options.timeoutSeconds, result.timedOut);
  result.standardError = readFile(errorPath);
  unlink(errorPath);
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ToolOptions withArguments(std::vector<std::string> arguments) {
  ToolOptions options;
  options.arguments = std::move(arguments);
  return options;
}

ToolOptions asUnprivilegedUser() {
  ToolOptions options;
  options.asUnprivilegedUser = true;
  return options;
}

ToolOptions withFileSizeLimit(long bytes) {
  ToolOptions options;
  options.fileSizeLimitBytes = bytes;
  return options;
}

ToolOptions withAddressSpaceLimit(long bytes) {
  ToolOptions options;
  options.addressSpaceLimitBytes = bytes;
  return options;
}

ToolOptions withDataLimit(long bytes) {
  ToolOptions options;
  options.dataLimitBytes = bytes;
  return options;
}

ToolOptions withOpenFilesLimit(long files) {
  ToolOptions options;
  options.openFilesLimit = files;
  return options;
}

bool toolRunsWrapped() {
  return std::getenv("TROVIK_TOOL_WRAPPER") != nullptr;
}

bool toolRunsWrappedOrSanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return toolRunsWrapped();
}

bool canRunUnprivileged() {
  return geteuid() == 0 && access(kSetpriv, X_OK) == 0;
}

}  // namespace trovik::testing

#include "support/run_tool.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trovik::testing {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

[[noreturn]] void execTool(const std::string& directory, const ToolOptions& options,
                           int errorPipe) {
  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull == -1 || dup2(devNull, STDIN_FILENO) == -1 || dup2(errorPipe, STDERR_FILENO) == -1 ||
      chdir(directory.c_str()) != 0) {
    _exit(127);
  }
  if (options.fileSizeLimitBytes >= 0) {
    const auto limit = static_cast<rlim_t>(options.fileSizeLimitBytes);
    const rlimit fileSize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
      _exit(127);
    }
  }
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
  words.emplace_back(TROVIK_BINARY_PATH);
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

ToolResult runTool(const std::string& directory, const ToolOptions& options) {
  std::array<int, 2> pipeEnds{};
  if (pipe(pipeEnds.data()) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child == -1) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    close(pipeEnds[0]);
    execTool(directory, options, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  ToolResult result;
  std::array<char, 4096> chunk{};
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], chunk.data(), chunk.size())) > 0) {
    result.standardError.append(chunk.data(), static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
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

bool canRunUnprivileged() {
  return geteuid() == 0 && access(kSetpriv, X_OK) == 0;
}

}  // namespace trovik::testing

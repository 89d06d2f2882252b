// The whole run done in this process, in a scratch directory, for the
// tests that change the system calls under it: what it returns, the
// report it leaves and, where asked, what it writes to standard error.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>

#include "driver/run.hpp"
#include "platform/posix_system_calls.hpp"
#include "support/temp_dir.hpp"

namespace trovik::testing {

struct InProcessRun {
  int exitStatus = -1;
  std::string report;  // empty when the run left no output.txt
};

// Runs the driver with `dir` as the working directory, from which any
// output.txt of an earlier run is removed first, and returns to the
// working directory it had.
inline InProcessRun runInProcess(const TempDir& dir) {
  std::filesystem::remove(dir.pathOf("output.txt"));
  const auto home = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  InProcessRun run;
  run.exitStatus = runInWorkingDirectory();
  std::filesystem::current_path(home);
  if (std::filesystem::exists(dir.pathOf("output.txt"))) {
    run.report = dir.read("output.txt");
  }
  return run;
}

// What a run in this process leaves, with its standard error as a test's
// wrapper of write() caught it, for comparing two runs whole.
struct InProcessOutcome {
  int exitStatus = -1;
  std::string report;
  std::string standardError;
  bool operator==(const InProcessOutcome&) const = default;
};

inline void PrintTo(const InProcessOutcome& outcome, std::ostream* out) {
  *out << "status " << outcome.exitStatus << ", standard error "
       << ::testing::PrintToString(outcome.standardError) << ", report "
       << ::testing::PrintToString(outcome.report);
}

namespace detail {

inline std::string& caughtStandardError() {
  static std::string caught;
  return caught;
}

// The seam's write() while a run's standard error is caught: the run's
// own thread writes it, and every other write goes to the system.
inline ssize_t writeCatchingStandardError(int descriptor, const void* bytes, std::size_t count) {
  if (descriptor == STDERR_FILENO) {
    caughtStandardError().append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
  }
  return realPosixSystemCalls().write(descriptor, bytes, count);
}

}  // namespace detail

// Runs as runInProcess() does, with the seam's write() catching what the
// run writes to standard error for the outcome; the test's other calls
// stay in the seam, and its write() is put back after.
inline InProcessOutcome runInProcessCatchingStandardError(const TempDir& dir) {
  PosixSystemCalls& calls = posixSystemCalls();
  const auto testsWrite = calls.write;
  calls.write = detail::writeCatchingStandardError;
  detail::caughtStandardError().clear();
  const InProcessRun run = runInProcess(dir);
  calls.write = testsWrite;
  return InProcessOutcome{run.exitStatus, run.report, detail::caughtStandardError()};
}

// `count` lines for a log of many chunks: every third a sale that names
// one of seven buyers after "] ", the others sales that carry the buyer
// from before them, with LF and CR LF ends.
inline std::string linesCarryingBuyers(int count) {
  std::string lines;
  for (int line = 0; line < count; ++line) {
    lines += line % 3 == 0 ? "[1] Ann" + std::to_string(line % 7) + " purchased 2 Rope for ( 3)\r\n"
                           : "purchased 1 Lamp for ( " + std::to_string(line) + ")\n";
  }
  return lines;
}

}  // namespace trovik::testing

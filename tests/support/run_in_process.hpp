// The whole run done in this process, in a scratch directory, for the
// tests that change the system calls under it: what it returns and the
// report it leaves.
#pragma once

#include <filesystem>
#include <string>

#include "driver/run.hpp"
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

}  // namespace trovik::testing

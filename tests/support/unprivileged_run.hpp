// A fixture for the tests that need the tool to run without root's
// rights (a file it may not read, a directory it may not write): skipped,
// with the reason printed, where this process cannot switch users.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace trovik::testing {

class UnprivilegedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!canRunUnprivileged()) {
      GTEST_SKIP() << "needs root and setpriv to run the tool as an unprivileged user";
    }
    // The unprivileged user must be able to work in the scratch directory.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  }

  ToolResult runUnprivileged() const { return runTool(dir.path(), asUnprivilegedUser()); }

  TempDir dir;
};

}  // namespace trovik::testing

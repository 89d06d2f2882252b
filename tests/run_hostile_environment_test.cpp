// The process around the run made hostile, through the real binary:
// standard descriptors closed, too little memory, a file that
// says it is regular and then blocks. Each run ends, with the report and
// exit status a normal run gives, and problem lines only on a real
// standard error.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "support/case_label.hpp"
#include "support/report_text.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::kBanner;
using testing::readFile;
using testing::runTool;
using testing::TempDir;
using testing::ToolOptions;
using testing::ToolResult;
using testing::withCrLf;

const std::string kReadProblem = "trovik-log-parser: cannot read mem.log: Input/output error\n";

// A good log, one that opens and fails on its first read, and another
// good one: the run has a problem line to write between two reports of
// sales.
void writeRunWithAReadError(const TempDir& dir) {
  dir.write("loglist.txt", "a.log mem.log b.log");
  dir.write("a.log", "] Ann purchased 2 Cup for ( 5)\n");
  std::filesystem::create_symlink("/proc/self/mem", dir.pathOf("mem.log"));
  dir.write("b.log", "] Bob purchased 1 Hat for ( 7)\n");
}

struct ClosedCase {
  const char* label;
  bool closed[3];
};

TROVIK_PRINT_CASE_AS_LABEL(ClosedCase)

class ClosedStandardDescriptorsTest : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardDescriptorsTest, ReportAndStatusAreThoseOfANormalRun) {
  if (GetParam().closed[2] && testing::toolRunsWrapped()) {
    GTEST_SKIP() << "the wrapper, not the tool, would meet the closed standard error";
  }
  TempDir normal;
  writeRunWithAReadError(normal);
  const ToolResult expected = runTool(normal.path());
  ASSERT_EQ(expected.exitStatus, 1);
  ASSERT_EQ(expected.standardError, kReadProblem);

  TempDir dir;
  writeRunWithAReadError(dir);
  ToolOptions options;
  std::copy(std::begin(GetParam().closed), std::end(GetParam().closed), options.closeStandard);
  const ToolResult result = runTool(dir.path(), options);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.standardError, GetParam().closed[2] ? "" : kReadProblem);
  EXPECT_EQ(dir.read("output.txt"), normal.read("output.txt"));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStandardDescriptorsTest,
                         ::testing::Values(ClosedCase{"In", {true, false, false}},
                                           ClosedCase{"Out", {false, true, false}},
                                           ClosedCase{"Err", {false, false, true}},
                                           ClosedCase{"InAndOut", {true, true, false}},
                                           ClosedCase{"InAndErr", {true, false, true}},
                                           ClosedCase{"OutAndErr", {false, true, true}},
                                           ClosedCase{"All", {true, true, true}}),
                         testing::labelOf<ClosedCase>);

// A limit on memory: on the whole address space, or on the data a process
// may map (its static storage and private mappings among them).
struct MemoryLimitCase {
  const char* label;
  ToolOptions (*limitedTo)(long bytes);
};
TROVIK_PRINT_CASE_AS_LABEL(MemoryLimitCase)

class MemoryLimitTest : public ::testing::TestWithParam<MemoryLimitCase> {};

// From limits too small for the process to start up to ample ones. Below
// some limit the process never reaches its first instruction of its own:
// a dynamic build's loader then exits with 127, a static build's start-up
// code dies on SIGSEGV without a word, and no report is made. From there on, every run
// writes the whole report with status 0 (or, were memory ever to fail,
// status 1 and one line); none dies on a signal. A limit of 4 MiB is past
// that start, as the README says: the pages of the threads' pool are
// mapped when the run asks for them, and where they are refused the run
// reads on its own thread.
TEST_P(MemoryLimitTest, EveryLimitGivesTheReportOrOneLineNeverASignal) {
  if (testing::toolRunsWrappedOrSanitized()) {
    GTEST_SKIP() << "a sanitizer's or wrapper's own memory does not fit these limits";
  }
  const std::string examples = TROVIK_EXAMPLES_DIR;
  const std::string expected = readFile(examples + "/expected-output.txt");
  long firstComplete = 0;  // the smallest limit a run completed under; 0: none yet
  for (long kibibytes = 256; kibibytes <= 12 * 1024; kibibytes += 64) {
    TempDir dir;
    for (const char* name : {"loglist.txt", "monday.log", "tuesday.log", "wednesday.log"}) {
      dir.write(name, readFile(examples + "/" + name));
    }
    const ToolResult result = runTool(dir.path(), GetParam().limitedTo(kibibytes * 1024));
    SCOPED_TRACE(::testing::Message()
                 << kibibytes << " KiB: status " << result.exitStatus << ", signal "
                 << result.signal << ", " << result.standardError);
    ASSERT_FALSE(result.timedOut);
    const bool silent =
        !std::filesystem::exists(dir.pathOf("output.txt")) && result.standardError.empty();
    const bool neverStarted = result.exitStatus == 127 || (result.signal == SIGSEGV && silent);
    if (firstComplete == 0 && neverStarted) {
      continue;  // too little to start at all
    }
    ASSERT_EQ(result.signal, 0);
    if (result.exitStatus == 1) {
      ASSERT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
      continue;
    }
    ASSERT_EQ(result.exitStatus, 0);
    ASSERT_EQ(dir.read("output.txt"), expected);
    ASSERT_EQ(result.standardError, "");
    if (firstComplete == 0) {
      firstComplete = kibibytes;
    }
  }
  EXPECT_GT(firstComplete, 0) << "no limit let the run complete";
  EXPECT_LE(firstComplete, 4 * 1024) << "KiB of memory before a run first completed";
}

INSTANTIATE_TEST_SUITE_P(HostileEnvironment, MemoryLimitTest,
                         ::testing::Values(MemoryLimitCase{"AddressSpace",
                                                           testing::withAddressSpaceLimit},
                                           MemoryLimitCase{"Data", testing::withDataLimit}),
                         testing::labelOf<MemoryLimitCase>);

std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// However few files the system lets the process hold open, the run needs
// one descriptor for its logs, as one log read at a time does: where the
// threads open the next log while one is still open and find no free
// descriptor, they open it again at its turn. So from the smallest limit
// at which every log opens, one descriptor fewer opens none of them.
TEST(HostileEnvironment, TheLogsNeedOneDescriptorWhateverTheLimitOnOpenFiles) {
  if (testing::toolRunsWrappedOrSanitized()) {
    GTEST_SKIP() << "a sanitizer or wrapper holds descriptors of its own";
  }
  TempDir dir;
  dir.write("loglist.txt", "a.log b.log c.log d.log");
  // Big enough to be read in chunks on the threads (256 KiB and more).
  std::string log;
  for (int line = 0; log.size() < 270000; ++line) {
    log += "[1] Ann" + std::to_string(line % 9) + " purchased 2 Rope for ( 3)\n";
  }
  for (const char* name : {"a.log", "b.log", "c.log", "d.log"}) {
    dir.write(name, log);
  }
  ASSERT_EQ(runTool(dir.path()).exitStatus, 0);
  const std::string complete = dir.read("output.txt");
  long fewest = -1;
  for (long limit = 3; limit <= 64 && fewest < 0; ++limit) {
    if (runTool(dir.path(), testing::withOpenFilesLimit(limit)).exitStatus == 0 &&
        dir.read("output.txt") == complete) {
      fewest = limit;
    }
  }
  ASSERT_GT(fewest, 3) << "no limit let every log open";
  for (long limit = fewest + 1; limit <= fewest + 2; ++limit) {
    EXPECT_EQ(runTool(dir.path(), testing::withOpenFilesLimit(limit)).exitStatus, 0);
    EXPECT_EQ(dir.read("output.txt"), complete) << "limit " << limit;
  }
  EXPECT_EQ(runTool(dir.path(), testing::withOpenFilesLimit(fewest - 1)).exitStatus, 0);
  const std::string report = dir.read("output.txt");
  EXPECT_EQ(countOf(report, "openning log file: "), 0U) << report;
  EXPECT_EQ(countOf(report, "failed to open log file: "), 4U) << report;
}

// A regular file that blocks in read(), of the test's own: trace_pipe of
// a trace instance made for the test in a tracefs mount, which waits for
// trace data that never comes. A trace_pipe takes one reader at a time,
// so each test makes an instance of its own. Mounting tracefs needs root
// and a kernel that allows it.
class BlockingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.pathOf("trace").c_str(), 0700), 0);
    if (mount("nodev", dir.pathOf("trace").c_str(), "tracefs", 0, nullptr) != 0) {
      GTEST_SKIP() << "cannot mount tracefs here (needs root): " << std::strerror(errno);
    }
    mounted = true;
    instance = dir.pathOf("trace/instances/trovik-test-" + std::to_string(getpid()));
    if (mkdir(instance.c_str(), 0700) != 0) {
      GTEST_SKIP() << "cannot make a trace instance here: " << std::strerror(errno);
    }
    blockingFile = instance + "/trace_pipe";
  }
  void TearDown() override {
    if (!blockingFile.empty()) {
      rmdir(instance.c_str());
    }
    if (mounted) {
      umount2(dir.pathOf("trace").c_str(), MNT_DETACH);
    }
  }

  // Runs the tool, killed after 20 s should it block after all.
  ToolResult runBounded() const {
    ToolOptions options;
    options.timeoutSeconds = 20;
    return runTool(dir.path(), options);
  }

  TempDir dir;
  bool mounted = false;
  std::string instance;
  std::string blockingFile;
};

TEST_F(BlockingFileTest, ALogThatWouldBlockIsAReadErrorAndTheRunGoesOn) {
  ASSERT_TRUE(std::filesystem::is_regular_file(blockingFile));
  std::filesystem::create_symlink(blockingFile, dir.pathOf("pipe.log"));
  dir.write("loglist.txt", "pipe.log b.log");
  dir.write("b.log", "] Bob purchased 1 Hat for ( 7)\n");
  const ToolResult result = runBounded();
  ASSERT_FALSE(result.timedOut) << "the run blocked on the log";
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot read pipe.log: Resource temporarily unavailable\n");
  EXPECT_EQ(
      dir.read("output.txt"),
      withCrLf(kBanner +
               "pipe.log b.log \nopenning log file: pipe.log\nTotal so far: 0\n"
               "openning log file: b.log\nTotal so far: 7\n" +
               testing::summarySection(testing::totalLines(7, 1, 1, 1), "Bob 7p\n", " Hat 1\n")));
}

TEST_F(BlockingFileTest, AListThatWouldBlockIsAReadErrorAndGivesAnEmptyList) {
  std::filesystem::create_symlink(blockingFile, dir.pathOf("loglist.txt"));
  const ToolResult result = runBounded();
  ASSERT_FALSE(result.timedOut) << "the run blocked on the list";
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot read loglist.txt: Resource temporarily unavailable\n");
  EXPECT_EQ(dir.read("output.txt"), withCrLf(kBanner + "\n" + testing::emptySummary()));
}

}  // namespace
}  // namespace trovik

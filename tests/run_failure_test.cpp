// Every failure a run can meet, through the real binary: the report lines
// that stand, the exit status and the standard-error line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/case_label.hpp"
#include "support/report_text.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged_run.hpp"

namespace trovik {
namespace {

using testing::kBanner;
using testing::runTool;
using testing::TempDir;
using testing::ToolResult;
using testing::withCrLf;

using RunFailureUnprivileged = testing::UnprivilegedRunTest;

// The target need not exist: it is stored as given and resolved only when the link is opened.
void makeSymlink(const std::string& target, const std::string& link) {
  std::filesystem::create_symlink(target, link);
}

TEST(RunFailure, ReportThatIsADirectoryIsLostAndSaidSo) {
  TempDir dir;
  dir.write("loglist.txt", "a.log\n");
  dir.write("a.log", "x\n");
  // A directory cannot be opened for writing whatever the user's rights, so this case needs no
  // unprivileged run.
  ASSERT_EQ(mkdir(dir.pathOf("output.txt").c_str(), 0700), 0);
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, "trovik-log-parser: cannot create output.txt: Is a directory\n");
}

TEST(RunFailure, ReportOnAFullDeviceKeepsNothingAndSaysSo) {
  TempDir dir;
  dir.write("loglist.txt", "a.log\n");
  // Opening through the link succeeds and the first write fails, which is why the message says
  // "cannot write" and not "cannot create".
  makeSymlink("/dev/full", dir.pathOf("output.txt"));
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot write output.txt: No space left on device\n");
}

// Root passes over permission bits, so the cases that rest on chmod run the tool through
// runUnprivileged.
TEST_F(RunFailureUnprivileged, ReadOnlyReportKeepsItsOldContent) {
  dir.write("loglist.txt", "a.log\n");
  dir.write("output.txt", "old report\n");
  // The refusal comes at the open, before anything could be truncated, so the old content stands.
  ASSERT_EQ(chmod(dir.pathOf("output.txt").c_str(), 0444), 0);
  const ToolResult result = runUnprivileged();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot create output.txt: Permission denied\n");
  EXPECT_EQ(dir.read("output.txt"), "old report\n");
}

TEST_F(RunFailureUnprivileged, UnreadableLogFailsToOpenAndTheRunGoesOn) {
  dir.write("loglist.txt", "secret.log b.log\n");
  dir.write("secret.log", "x\n");
  dir.write("b.log", "y\n");
  ASSERT_EQ(chmod(dir.pathOf("secret.log").c_str(), 0000), 0);
  const ToolResult result = runUnprivileged();
  // A log that cannot be opened is an expected outcome: the report names it, standard error stays
  // empty and the status is 0. Only a log that opens and then fails to read makes the status 1.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(
      dir.read("output.txt")
          .starts_with(withCrLf(kBanner + "secret.log b.log \nfailed to open log file: secret.log\n"
                                          "openning log file: b.log\nTotal so far: 0\n")));
}

// The list follows the same rule as a log: a refused open is told in the report alone, and the
// summary is still written, with a gross of 0.
TEST_F(RunFailureUnprivileged, UnreadableListFailsToOpenAndTheSummaryFollows) {
  dir.write("loglist.txt", "a.log\n");
  ASSERT_EQ(chmod(dir.pathOf("loglist.txt").c_str(), 0000), 0);
  const ToolResult result = runUnprivileged();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(
      dir.read("output.txt")
          .starts_with(withCrLf(kBanner + "failed to open list file\n\n\nTotal PP gross: 0pp\n")));
}

TEST_F(RunFailureUnprivileged, ReportInADirectoryWithoutWriteAccessIsLostAndSaidSo) {
  dir.write("loglist.txt", "a.log\n");
  dir.write("a.log", "] A purchased 1 X for ( 1)\n");
  // Both inputs are made readable to other users, so that the directory's missing write access is
  // the one thing left to stop the run.
  ASSERT_EQ(chmod(dir.pathOf("loglist.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.pathOf("a.log").c_str(), 0644), 0);
  // Mode 0555 still lets the tool enter the directory and open its files, but no new entry can be
  // created there.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const ToolResult result = runUnprivileged();
  // Write access comes back right after the run, before the results are checked, because entries
  // cannot be removed from a directory without it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot create output.txt: Permission denied\n");
  EXPECT_FALSE(std::filesystem::exists(dir.pathOf("output.txt")));
}

TEST(RunFailure, LogThatFailsOnItsFirstReadEndsEarlyAndSaysSo) {
  TempDir dir;
  dir.write("loglist.txt", "mem.log b.log\n");
  // The link resolves to the memory of whichever process opens it, here the tool's own. It opens
  // like a regular file, but nothing is mapped at address 0, so the first read fails with EIO.
  makeSymlink("/proc/self/mem", dir.pathOf("mem.log"));
  dir.write("b.log", "y\n");
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, "trovik-log-parser: cannot read mem.log: Input/output error\n");
  // The log did open, so its opening line and its total are written as for an empty log, and b.log
  // follows.
  EXPECT_TRUE(dir.read("output.txt")
                  .starts_with(withCrLf(kBanner + "mem.log b.log \nopenning log file: mem.log\n"
                                                  "Total so far: 0\nopenning log file: b.log\n"
                                                  "Total so far: 0\n")));
}

// A hostile name cannot drive the terminal: control bytes and DEL are
// shown as \xHH in the problem line, bytes above 0x7F as they are. The
// report keeps every name byte for byte.
TEST(RunFailure, ControlBytesInANameAreEscapedOnStandardError) {
  TempDir dir;
  const std::string escape = "e\x1B[31m";
  const std::string deleteByte = "d\x7F\x01";
  const std::string accented = "\xC3\xA9";
  dir.write("loglist.txt", escape + " " + deleteByte + " " + accented);
  for (const std::string& name : {escape, deleteByte, accented}) {
    // A problem line appears only for a log that fails to read, so each name has to lead to a file
    // that does.
    makeSymlink("/proc/self/mem", dir.pathOf(name));
  }
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  // The doubled backslashes stand for visible text: the single byte 0x1B must come out as the four
  // characters \x1B. The "[31m" after it is printable and passes unchanged, as do both bytes of
  // the accented letter.
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot read e\\x1B[31m: Input/output error\n"
            "trovik-log-parser: cannot read d\\x7F\\x01: Input/output error\n"
            "trovik-log-parser: cannot read \xC3\xA9: Input/output error\n");
  EXPECT_TRUE(dir.read("output.txt")
                  .starts_with(withCrLf(kBanner + escape + " " + deleteByte + " " + accented +
                                        " \nopenning log file: " + escape + "\n")));
}

// However the report fails, the run still reads every log, and a log that
// fails to read is still named on standard error, before the report.
TEST(RunFailure, LogsAfterAReportThatCannotBeCreatedAreStillRead) {
  TempDir dir;
  dir.write("loglist.txt", "a.log mem.log");
  dir.write("a.log", "] A purchased 1 X for ( 1)\n");
  makeSymlink("/proc/self/mem", dir.pathOf("mem.log"));
  ASSERT_EQ(mkdir(dir.pathOf("output.txt").c_str(), 0700), 0);
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  // The order is fixed: the read failure is told first, although the report had already failed to
  // open before any log was read.
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot read mem.log: Input/output error\n"
            "trovik-log-parser: cannot create output.txt: Is a directory\n");
}

TEST(RunFailure, LogsAfterAReportWriteFailsAreStillRead) {
  TempDir dir;
  // The log m stands last so that its read failure can only be seen if the run goes on after the
  // report has failed.
  dir.write("loglist.txt", "a.log b.log m");
  dir.write("a.log", "] A purchased 1 X for ( 1)\n");
  dir.write("b.log", "] B purchased 1 X for ( 1)\n");
  makeSymlink("/proc/self/mem", dir.pathOf("m"));
  // 140 bytes take the lines up to part of b.log's "Total so far", so the
  // report has failed before the log m is opened. The limit holds for the
  // captured standard error too, whose two lines take 112 bytes.
  const ToolResult result = runTool(dir.path(), testing::withFileSizeLimit(140));
  // Writing past the limit raises SIGXFSZ, which by default ends the process; an exit status of 1
  // shows that the run reached its own end.
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot read m: Input/output error\n"
            "trovik-log-parser: cannot write output.txt: File too large\n");
  // The cut is taken after the line ends are converted, since the limit counts the bytes in the
  // file, carriage returns included.
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner + "a.log b.log m \nopenning log file: a.log\nTotal so far: 1\n"
                               "openning log file: b.log\nTotal so far: 2\n")
                .substr(0, 140));
}

// Here the list opens, so the report has no "failed to open list file" line. It shows the blank
// echo line of an empty list, and only standard error and the status tell the two apart.
TEST(RunFailure, ListThatFailsOnItsFirstReadGivesAnEmptyList) {
  TempDir dir;
  makeSymlink("/proc/self/mem", dir.pathOf("loglist.txt"));
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot read loglist.txt: Input/output error\n");
  EXPECT_TRUE(dir.read("output.txt").starts_with(withCrLf(kBanner + "\n")));
}

struct NotAFileCase {
  const char* label;
  const char* what;  // "dir", "fifo" or a path to link to
};

TROVIK_PRINT_CASE_AS_LABEL(NotAFileCase)

class ListThatIsNotAFileTest : public ::testing::TestWithParam<NotAFileCase> {};

// The ASSERT macros return from the function they stand in, so it must return void, and a failure
// here does not stop the calling test by itself.
void makeNotAFile(const std::string& what, const std::string& path) {
  if (what == "dir") {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  } else if (what == "fifo") {
    // A plain open of a fifo for reading waits until a writer comes, and none ever does here, so a
    // blocking open would hang the test.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  } else {
    makeSymlink(what, path);
  }
}

// Anything but a regular file counts as a list that failed to open, with status 0 and no attempt
// to read it.
TEST_P(ListThatIsNotAFileTest, FailsToOpenAtOnce) {
  TempDir dir;
  makeNotAFile(GetParam().what, dir.pathOf("loglist.txt"));
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(dir.read("output.txt").starts_with(withCrLf(kBanner + "failed to open list file\n")));
}

class LogThatIsNotAFileTest : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(LogThatIsNotAFileTest, FailsToOpenAtOnceAndTheRunGoesOn) {
  TempDir dir;
  dir.write("loglist.txt", "odd.log b.log");
  // An empty log is enough to show that the run goes on: it opens and adds a total of 0.
  dir.write("b.log", "");
  makeNotAFile(GetParam().what, dir.pathOf("odd.log"));
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(
      dir.read("output.txt")
          .starts_with(withCrLf(kBanner + "odd.log b.log \nfailed to open log file: odd.log\n"
                                          "openning log file: b.log\nTotal so far: 0\n")));
}

// Each kind is tried both as the list and as a log. Reading /dev/zero would never reach an end,
// and /dev/stdin could wait for input. The dangling link exists as a name, but opening it finds no
// file.
const auto kNotAFileCases =
    ::testing::Values(NotAFileCase{"Directory", "dir"}, NotAFileCase{"Fifo", "fifo"},
                      NotAFileCase{"DevZero", "/dev/zero"}, NotAFileCase{"DevStdin", "/dev/stdin"},
                      NotAFileCase{"DanglingLink", "/nonexistent/file"});
const auto kCaseName = testing::labelOf<NotAFileCase>;
INSTANTIATE_TEST_SUITE_P(Kinds, ListThatIsNotAFileTest, kNotAFileCases, kCaseName);
INSTANTIATE_TEST_SUITE_P(Kinds, LogThatIsNotAFileTest, kNotAFileCases, kCaseName);

TEST(RunFailure, ReportThatIsAFifoWithNoReaderDoesNotBlock) {
  TempDir dir;
  dir.write("loglist.txt", "");
  ASSERT_EQ(mkfifo(dir.pathOf("output.txt").c_str(), 0600), 0);
  const ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  // This is the text of ENXIO, which a non-blocking open for writing gives when a fifo has no
  // reader. A blocking open would wait instead.
  EXPECT_EQ(result.standardError,
            "trovik-log-parser: cannot create output.txt: No such device or address\n");
}

TEST(RunFailure, FileSizeLimitCutsTheReportWithoutKillingTheRun) {
  TempDir dir;
  dir.write("loglist.txt", "a.log");
  dir.write("a.log", "");
  // Only the start of the report is spelled out, as the comparison needs no more than its first 60
  // bytes.
  const std::string full =
      withCrLf(kBanner + "a.log \nopenning log file: a.log\nTotal so far: 0\n");
  // 60 bytes take the banner and the echo line, and part of the next line.
  const ToolResult result = runTool(dir.path(), testing::withFileSizeLimit(60));
  EXPECT_EQ(result.exitStatus, 1);
  // This line takes 59 bytes, so it just fits when the 60-byte limit is applied to the captured
  // standard error as well. A longer message would need a higher limit.
  EXPECT_EQ(result.standardError, "trovik-log-parser: cannot write output.txt: File too large\n");
  EXPECT_EQ(dir.read("output.txt"), full.substr(0, 60));
}

}  // namespace
}  // namespace trovik

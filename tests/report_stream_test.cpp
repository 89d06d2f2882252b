/*
 * Drives ReportStream against real files and compares the bytes that arrive and the state it is
 * left in. Text gathers in a pending buffer until endLine or close hands it over, so these tests
 * read the file back only after one of the two. A failed open or hand-over leaves the stream in
 * the failed state, in which later writes are dropped and close changes nothing.
 */
#include "report/report_stream.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "support/case_label.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::TempDir;

struct IntCase {
  std::int32_t value;
  const char* text;
};

// googletest finds this by argument-dependent lookup and prints a failing case as its text instead
// of raw bytes.
[[maybe_unused]] void PrintTo(const IntCase& testCase, std::ostream* out) {
  *out << testCase.text;
}

class WriteIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(WriteIntTest, WritesPlainDecimal) {
  TempDir dir;
  ReportStream report;
  report.open(dir.pathOf("output.txt").c_str());
  report.writeInt(GetParam().value);
  report.endLine();
  report.close();
  EXPECT_EQ(dir.read("output.txt"), std::string(GetParam().text) + "\r\n");
}

// The minimum has no positive counterpart in 32 bits, so code that negates the value before taking
// its digits would overflow on it.
INSTANTIATE_TEST_SUITE_P(
    Values, WriteIntTest,
    ::testing::Values(IntCase{0, "0"}, IntCase{7, "7"}, IntCase{-5, "-5"}, IntCase{10, "10"},
                      IntCase{-100, "-100"},
                      IntCase{std::numeric_limits<std::int32_t>::max(), "2147483647"},
                      IntCase{std::numeric_limits<std::int32_t>::min(), "-2147483648"}));

TEST(ReportStream, EveryLineEndsWithCrLfAndLineFeedsInTextToo) {
  TempDir dir;
  ReportStream report;
  report.open(dir.pathOf("output.txt").c_str());
  report.writeText("one");
  report.endLine();
  report.writeText("");
  report.endLine();
  // Only the line feed gains a carriage return; the lone carriage return stays as it is.
  report.writeText("a\nb\rc");
  report.endLine();
  report.close();
  EXPECT_EQ(dir.read("output.txt"), "one\r\n\r\na\r\nb\rc\r\n");
  EXPECT_EQ(report.state, ReportState::closed);
}

TEST(ReportStream, EmptiesAnOlderLongerReport) {
  TempDir dir;
  // Without truncation on open, 9995 of these bytes would remain after the five new ones.
  dir.write("output.txt", std::string(10000, 'x'));
  ReportStream report;
  report.open(dir.pathOf("output.txt").c_str());
  report.writeText("new");
  report.endLine();
  report.close();
  EXPECT_EQ(dir.read("output.txt"), "new\r\n");
}

TEST(ReportStream, EachLineReachesTheFileAtItsLineEnd) {
  TempDir dir;
  ReportStream report;
  report.open(dir.pathOf("output.txt").c_str());
  report.writeText("first");
  report.endLine();
  report.writeText("pending");
  EXPECT_EQ(dir.read("output.txt"), "first\r\n");
  // Closing hands over the unfinished line without adding a line end to it.
  report.close();
  EXPECT_EQ(dir.read("output.txt"), "first\r\npending");
}

TEST(ReportStream, LineLongerThanThePendingBufferArrivesWhole) {
  TempDir dir;
  ReportStream report;
  report.open(dir.pathOf("output.txt").c_str());
  const std::string longText(ReportStream::kPendingCapacity * 3 + 17, 'q');
  report.writeText(longText.c_str());
  report.endLine();
  report.close();
  EXPECT_EQ(dir.read("output.txt"), longText + "\r\n");
}

TEST(ReportStream, OpenFailureMakesEveryWriteANoOp) {
  TempDir dir;
  ReportStream report;
  report.open(dir.pathOf("missing-dir/output.txt").c_str());
  EXPECT_EQ(report.state, ReportState::failed);
  EXPECT_TRUE(report.failedOnOpen);
  EXPECT_NE(report.failure, 0);
  report.writeText("dropped");
  report.writeInt(5);
  report.endLine();
  report.close();
  EXPECT_EQ(report.pendingCount, 0U);
}

TEST(ReportStream, FailedHandOverIsFinal) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "/dev/full is not available";
  }
  ReportStream report;
  // The device opens normally and refuses each write with ENOSPC, so the failure first shows at
  // endLine.
  report.open("/dev/full");
  ASSERT_EQ(report.state, ReportState::good);
  report.writeText("line");
  report.endLine();
  EXPECT_EQ(report.state, ReportState::failed);
  EXPECT_FALSE(report.failedOnOpen);
  report.writeText("more");
  EXPECT_EQ(report.pendingCount, 0U);
  report.close();
  EXPECT_EQ(report.state, ReportState::failed);
}

}  // namespace
}  // namespace trovik

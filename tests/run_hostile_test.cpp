// Inputs users' logs and lists really hold, through the real binary: the
// run ends, the report is exact, and nothing odd stops it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/case_label.hpp"
#include "support/numbered_name.hpp"
#include "support/report_text.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::kBanner;
using testing::runTool;
using testing::TempDir;
using testing::withCrLf;

const std::string kNoSales = testing::emptySummary();

std::string summary(const std::string& totals, const std::string& buyers,
                    const std::string& items) {
  return testing::summarySection(totals, buyers, items);
}

std::string totals(int gross, int buyers, int lines, int items) {
  return testing::totalLines(gross, buyers, lines, items);
}

struct HostileLog {
  const char* label;
  std::string content;
  int grossAfter;
  std::string summaryPart;
};

TROVIK_PRINT_CASE_AS_LABEL(HostileLog)

class HostileLogTest : public ::testing::TestWithParam<HostileLog> {};

TEST_P(HostileLogTest, RunEndsWithTheExactReport) {
  TempDir dir;
  dir.write("loglist.txt", "odd.log");
  dir.write("odd.log", GetParam().content);
  const testing::ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner + "odd.log \nopenning log file: odd.log\nTotal so far: " +
                     std::to_string(GetParam().grossAfter) + "\n" + GetParam().summaryPart));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, HostileLogTest,
    ::testing::Values(HostileLog{"OnlyNulBytes", std::string(100000, '\0'), 0, kNoSales},
                      HostileLog{"OnlyCrBytes", std::string(100000, '\r'), 0, kNoSales},
                      HostileLog{"OnlyCtrlZ", std::string(1000, '\x1A'), 0, kNoSales},
                      HostileLog{"HighBytesInNamesAndItems",
                                 "] Ab\xF6"
                                 "cd purchased 1 \xE9t\xE9 for ( 3)\n"
                                 "] \xC3\xA9mile purchased 2 \xE9t\xE9 for ( 4)\r\n",
                                 7, summary(totals(7, 2, 2, 1), " 4p\nAb 3p\n", " \xE9t\xE9 3\n")},
                      HostileLog{"SaleCutByPieceBoundary",
                                 std::string(190, 'y') + "] Ann purchased 1 Cup for ( 9)\n", 0,
                                 kNoSales}),
    testing::labelOf<HostileLog>);

// 50 MiB with no line end: 263,461 pieces of 199 bytes and a last one of
// 61, which holds a whole sale. Built here rather than among the cases
// above, whose values every test process builds when it starts.
TEST(RunHostile, FiftyMebibytesWithoutLineEndEndWithTheirLastSale) {
  const std::string tail = "] Ann purchased 2 Cup for ( 5)";
  std::string content(std::size_t{50} << 20U, 'x');
  content.replace(content.size() - tail.size(), tail.size(), tail);
  TempDir dir;
  dir.write("loglist.txt", "odd.log");
  dir.write("odd.log", content);
  const testing::ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner + "odd.log \nopenning log file: odd.log\nTotal so far: 5\n" +
                     summary(totals(5, 1, 1, 1), "Ann 5p\n", " Cup 2\n")));
}

// 6 MiB of one line whose every 199-byte piece is a sale of its own: 31,612
// sales in the first chunk, far more records than one slot of the reading
// threads holds, so its worker hands them on in parts and waits for the
// tallies between them. Then a short second log whose sales name no buyer:
// they are the last buyer's, across the log's edge.
TEST(RunHostile, ALineOfThirtyThousandSalePiecesIsTalliedWhole) {
  std::string piece = "[1] Ann purchased 2 Cup for ( 5)";
  piece.resize(199, 'x');
  std::string content;
  constexpr int kPieces = 31612;
  for (int count = 0; count < kPieces; ++count) {
    content += piece;
  }
  TempDir dir;
  dir.write("loglist.txt", "long.log next.log");
  dir.write("long.log", content);
  dir.write("next.log", "Cy purchased 1 Cup for ( 3)\n");
  const testing::ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  constexpr int kGross = 5 * kPieces;
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner + "long.log next.log \nopenning log file: long.log\nTotal so far: " +
                     std::to_string(kGross) + "\nopenning log file: next.log\nTotal so far: " +
                     std::to_string(kGross + 3) + "\n" +
                     summary(totals(kGross + 3, 1, kPieces + 1, 1),
                             "Ann " + std::to_string(kGross + 3) + "p\n",
                             " Cup " + std::to_string(2 * kPieces + 1) + "\n")));
}

TEST(RunHostile, TenThousandWordListTakesTheFirstTwenty) {
  TempDir dir;
  std::string list;
  std::string echo;
  for (int word = 0; word < 10000; ++word) {
    const std::string name = testing::numberedName("w", word);
    list += name;
    list += word % 3 == 0 ? "\r\n" : "\t";
    if (word < 20) {
      echo += name;
      echo += ' ';
    }
  }
  dir.write("loglist.txt", list);
  dir.write("w3", "] Al purchased 1 Hat for ( 2)\n");
  dir.write("w25", "] Bo purchased 1 Hat for ( 50)\n");  // past the twentieth word: never read
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  const std::string report = dir.read("output.txt");
  EXPECT_TRUE(report.starts_with(withCrLf(kBanner + echo + "\nfailed to open log file: w0\n")));
  EXPECT_NE(report.find(withCrLf("openning log file: w3\nTotal so far: 2\n")), std::string::npos);
  EXPECT_TRUE(report.ends_with(withCrLf(summary(totals(2, 1, 1, 1), "Al 2p\n", " Hat 1\n"))));
}

TEST(RunHostile, ListNamingTheReportAndItselfReadsThemAsTheyStand) {
  TempDir dir;
  dir.write("loglist.txt", "loglist.txt output.txt");
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  // output.txt is read while it is being written: it holds the lines up to
  // its own "openning" line, none of them a sale.
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner +
                     "loglist.txt output.txt \nopenning log file: loglist.txt\n"
                     "Total so far: 0\nopenning log file: output.txt\nTotal so far: 0\n" +
                     kNoSales));
}

// A name that reaches the report by a link of its own is the report all
// the same: it is read as it stands at its turn, its own "openning" line
// in it, which the name makes a sale line. Read any earlier, while the
// log before it is read, it would lack that line.
struct LinkToTheReport {
  const char* label;
  bool symbolic;
};

TROVIK_PRINT_CASE_AS_LABEL(LinkToTheReport)

class LinkToTheReportTest : public ::testing::TestWithParam<LinkToTheReport> {};

TEST_P(LinkToTheReportTest, IsReadAsItStandsAtItsTurn) {
  TempDir dir;
  dir.write("loglist.txt", "a.log purchased)");
  dir.write("a.log", "[1] Ann purchased 3 Red Box for ( 12)\n");
  // The run empties output.txt in place, so a hard link made before it
  // still names the report.
  dir.write("output.txt", "");
  std::error_code failure;
  if (GetParam().symbolic) {
    std::filesystem::create_symlink("output.txt", dir.pathOf("purchased)"), failure);
  } else {
    std::filesystem::create_hard_link(dir.pathOf("output.txt"), dir.pathOf("purchased)"), failure);
  }
  if (failure) {
    GTEST_SKIP() << "this file system makes no such link: " << failure.message();
  }
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  // Both report lines that hold "purchased" and ")" are sales of Ann's,
  // carried from a.log, of 0 units of an item that is a space or nothing.
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner +
                     "a.log purchased) \nopenning log file: a.log\nTotal so far: 12\n"
                     "openning log file: purchased)\nTotal so far: 12\n" +
                     summary(totals(12, 1, 3, 3), "Ann 12p\n", " Red Box 3\n  0\n 0\n")));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkToTheReportTest,
                         ::testing::Values(LinkToTheReport{"Symbolic", true},
                                           LinkToTheReport{"Hard", false}),
                         testing::labelOf<LinkToTheReport>);

TEST(RunHostile, ReportReadBackCountsItsEchoLineAsASale) {
  TempDir dir;
  // The echo line these words give is itself a sale line, and by the time
  // output.txt is read as a log it stands in the report.
  dir.write("loglist.txt", "output.txt ] Bob purchased 3 Hat for ( 7)");
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  std::string failures;
  for (const char* word : {"]", "Bob", "purchased", "3", "Hat", "for", "(", "7)"}) {
    failures += "failed to open log file: ";
    failures += word;
    failures += '\n';
  }
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner +
                     "output.txt ] Bob purchased 3 Hat for ( 7) \nopenning log file: output.txt\n"
                     "Total so far: 7\n" +
                     failures + summary(totals(7, 1, 1, 1), "Bob 7p\n", " Hat 3\n")));
}

TEST(RunHostile, NamesWithPathsOpenRelativeToTheWorkingDirectory) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.pathOf("work").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.pathOf("work/sub").c_str(), 0700), 0);
  dir.write("work/loglist.txt", "sub/a.log ../b.log ./sub/../sub/a.log");
  dir.write("work/sub/a.log", "] Ann purchased 1 Cup for ( 3)\n");
  dir.write("b.log", "] Bob purchased 1 Cup for ( 4)\n");
  EXPECT_EQ(runTool(dir.pathOf("work")).exitStatus, 0);
  EXPECT_EQ(dir.read("work/output.txt"),
            withCrLf(kBanner +
                     "sub/a.log ../b.log ./sub/../sub/a.log \nopenning log file: sub/a.log\n"
                     "Total so far: 3\nopenning log file: ../b.log\nTotal so far: 7\n"
                     "openning log file: ./sub/../sub/a.log\nTotal so far: 10\n" +
                     summary(totals(10, 2, 3, 1), "Ann 6p\nBob 4p\n", " Cup 3\n")));
}

TEST(RunHostile, DevicesFifosAndDirectoriesInTheListFailAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.pathOf("pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.pathOf("folder").c_str(), 0700), 0);
  dir.write("loglist.txt", "/dev/zero pipe a.log folder /dev/null");
  dir.write("a.log", "] Ann purchased 1 Cup for ( 3)\n");
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner +
                     "/dev/zero pipe a.log folder /dev/null \nfailed to open log file: /dev/zero\n"
                     "failed to open log file: pipe\nopenning log file: a.log\nTotal so far: 3\n"
                     "failed to open log file: folder\nfailed to open log file: /dev/null\n" +
                     summary(totals(3, 1, 1, 1), "Ann 3p\n", " Cup 1\n")));
}

}  // namespace
}  // namespace trovik

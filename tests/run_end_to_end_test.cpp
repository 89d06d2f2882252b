// Runs the real binary in a scratch directory and compares "output.txt"
// byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/case_label.hpp"
#include "support/numbered_name.hpp"
#include "support/report_text.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::emptySummary;
using testing::kBanner;
using testing::readFile;
using testing::runTool;
using testing::TempDir;
using testing::withCrLf;

struct RunCase {
  const char* label;
  std::string list;                                       // loglist.txt; "<none>" for no file
  std::vector<std::pair<std::string, std::string>> logs;  // name, content
  std::string reportBeforeSummary;                        // with "\n" line ends, banner excluded
};

TROVIK_PRINT_CASE_AS_LABEL(RunCase)

class RunEndToEndTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunEndToEndTest, WritesTheReport) {
  const RunCase& testCase = GetParam();
  TempDir dir;
  if (testCase.list != "<none>") {
    dir.write("loglist.txt", testCase.list);
  }
  for (const auto& [name, content] : testCase.logs) {
    dir.write(name, content);
  }
  const testing::ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner + testCase.reportBeforeSummary + emptySummary()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunEndToEndTest,
    ::testing::Values(RunCase{"PresentAndMissingLog",
                              "a.log\nb.log\n",
                              {{"a.log", "hello\n"}},
                              "a.log b.log \nopenning log file: a.log\nTotal so far: 0\n"
                              "failed to open log file: b.log\n"},
                      RunCase{"MissingList", "<none>", {}, "failed to open list file\n"},
                      RunCase{"EmptyList", "", {}, "\n"},
                      RunCase{"WhitespaceList", " \r\n\t", {}, "\n"},
                      RunCase{"EmptyLog",
                              "e.log",
                              {{"e.log", ""}},
                              "e.log \nopenning log file: e.log\nTotal so far: 0\n"},
                      RunCase{"DuplicateName",
                              "a.log a.log",
                              {{"a.log", "x\n"}},
                              "a.log a.log \nopenning log file: a.log\nTotal so far: 0\n"
                              "openning log file: a.log\nTotal so far: 0\n"},
                      RunCase{
                          "CutNameNeverOpensItsPrefix",
                          "abcdefghijklmnopqrsXYZ",
                          {{"abcdefghijklmnopqrs", "x\n"}},
                          "abcdefghijklmnopqrs \nfailed to open log file: abcdefghijklmnopqrs\n"},
                      RunCase{"CtrlZEndsTheList",
                              "a.log\x1A"
                              "b.log",
                              {{"a.log", ""}, {"b.log", ""}},
                              "a.log \nopenning log file: a.log\nTotal so far: 0\n"},
                      RunCase{"PathIntoSubdirectory",
                              "sub/c.log",
                              {},
                              "sub/c.log \nfailed to open log file: sub/c.log\n"}),
    testing::labelOf<RunCase>);

TEST(RunEndToEnd, TwentyOneWordsKeepTheFirstTwenty) {
  TempDir dir;
  std::string list;
  std::string echo;
  std::string progress;
  for (int index = 0; index < 21; ++index) {
    const std::string name = testing::numberedName("l", index);
    list += name;
    list += '\n';
    if (index < 20) {
      echo += name;
      echo += ' ';
      progress += "failed to open log file: ";
      progress += name;
      progress += '\n';
    }
  }
  dir.write("loglist.txt", list);
  dir.write("l20", "never read\n");
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.read("output.txt"), withCrLf(kBanner + echo + "\n" + progress + emptySummary()));
}

TEST(RunEndToEnd, ArgumentsAreIgnoredAndOlderReportReplaced) {
  TempDir dir;
  dir.write("loglist.txt", "a.log");
  dir.write("output.txt", std::string(5000, 'o'));
  EXPECT_EQ(runTool(dir.path(), testing::withArguments({"--help", "x.log"})).exitStatus, 0);
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner + "a.log \nfailed to open log file: a.log\n" + emptySummary()));
}

TEST(RunEndToEnd, ProgressLinesShowTheRunningGross) {
  TempDir dir;
  dir.write("loglist.txt", "a.log\nb.log\n");
  dir.write("a.log", "[1] Ann purchased 1 Cup for ( 60)\n[2] Bob purchased 2 Cup for ( 40)\n");
  const testing::ToolResult result = runTool(dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      dir.read("output.txt"),
      withCrLf(kBanner + "a.log b.log \nopenning log file: a.log\nTotal so far: 100\n"
                         "failed to open log file: b.log\n\n\nTotal PP gross: 100pp\n"
                         "Total number of buyers: 2\nTotal number items/stacks sold: 2\n"
                         "Total different items sold: 1\n\nTop 50 Buyers\nAnn 60p\nBob 40p\n\n"
                         "Items\n Cup 3\n"));
}

TEST(RunEndToEnd, FourSalesGiveTheSixteenSummaryLines) {
  TempDir dir;
  dir.write("loglist.txt", "s.log");
  dir.write("s.log",
            "[1] Ann purchased 3 Alpha for ( 30)\r\n[2] Bob purchased 1 Beta for ( 70)\r\n"
            "[3] Ann purchased 2 Alpha for ( 20)\r\n[4] Cy purchased 4 Gamma for ( 50)\r\n");
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  EXPECT_EQ(
      dir.read("output.txt"),
      withCrLf(kBanner + "s.log \nopenning log file: s.log\nTotal so far: 170\n"
                         "\n\nTotal PP gross: 170pp\nTotal number of buyers: 3\n"
                         "Total number items/stacks sold: 4\nTotal different items sold: 3\n"
                         "\nTop 50 Buyers\nBob 70p\nAnn 50p\nCy 50p\n\nItems\n Alpha 5\n Gamma 4\n"
                         " Beta 1\n"));
}

TEST(RunEndToEnd, BuyerAndTotalsCarryAcrossLogs) {
  TempDir dir;
  dir.write("loglist.txt", "a.log b.log a.log");
  dir.write("a.log", "[1] Ann purchased 1 Cup for ( 5)");  // no final line feed
  dir.write("b.log", "purchased 2 Cup for ( 7)\n");        // names no buyer: still Ann
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner + "a.log b.log a.log \nopenning log file: a.log\nTotal so far: 5\n"
                               "openning log file: b.log\nTotal so far: 12\n"
                               "openning log file: a.log\nTotal so far: 17\n"
                               "\n\nTotal PP gross: 17pp\nTotal number of buyers: 1\n"
                               "Total number items/stacks sold: 3\nTotal different items sold: 1\n"
                               "\nTop 50 Buyers\nAnn 17p\n\nItems\n Cup 4\n"));
}

// A log whose text a Ctrl-Z ends early, with pages of sales after it: read
// in chunks, those pages are chunks of their own, which workers may read
// before anyone knows of the Ctrl-Z; none of their sales counts.
TEST(RunEndToEnd, ACtrlZEndsTheLogForEveryLaterChunkToo) {
  TempDir dir;
  std::string log;
  for (int line = 0; line < 12; ++line) {
    log += "[1] Ann purchased 1 Cup for ( 1)\n";
  }
  log += '\x1A';
  for (int line = 0; line < 400; ++line) {
    log += "[2] Bob purchased 1 Cup for ( 100)\n";
  }
  dir.write("loglist.txt", "a.log b.log");
  dir.write("a.log", log);
  dir.write("b.log", "[3] Cy purchased 1 Cup for ( 2)\n");
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.read("output.txt"),
            withCrLf(kBanner +
                     "a.log b.log \nopenning log file: a.log\nTotal so far: 12\n"
                     "openning log file: b.log\nTotal so far: 14\n" +
                     testing::summarySection(testing::totalLines(14, 2, 13, 1), "Ann 12p\nCy 2p\n",
                                             " Cup 13\n")));
}

// The report of a run whose list names a.log alone, holding `log`; the
// run must succeed.
std::string reportOfOneLog(const std::string& log) {
  TempDir dir;
  dir.write("loglist.txt", "a.log");
  dir.write("a.log", log);
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  return dir.read("output.txt");
}

// The report of such a run from its totals and its buyer and item lines.
std::string oneLogReport(int gross, int buyers, int saleLines, int items,
                         const std::string& buyerLines, const std::string& itemLines) {
  return withCrLf(
      kBanner + "a.log \nopenning log file: a.log\nTotal so far: " + std::to_string(gross) + "\n" +
      testing::summarySection(testing::totalLines(gross, buyers, saleLines, items), buyerLines,
                              itemLines));
}

// Lines longer than many chunks, each followed by sales: the owner of
// such a line reads on over the chunks it covers, so the next chunk may
// begin right at the sale after it, which must count once.
TEST(RunEndToEnd, ASaleRightAfterALineLongerThanManyChunksCountsOnce) {
  std::string log;
  for (std::size_t round = 1; round <= 3; ++round) {
    log += std::string(100000 + 37 * round, round == 2 ? '\0' : 'x') + (round == 3 ? "\r\n" : "\n");
    log += "[1] Ann purchased 1 Cup for ( 5)\n[2] Bob purchased 2 Cup for ( 7)\n";
  }
  EXPECT_EQ(reportOfOneLog(log), oneLogReport(36, 2, 6, 1, "Bob 21p\nAnn 15p\n", " Cup 9\n"));
}

// Pages of sales that name no buyer after one that does: read in chunks,
// most chunks start with such a line, whose buyer only the chunk before
// can tell.
TEST(RunEndToEnd, ASaleNamingNoBuyerAtAChunkStartGoesToTheBuyerBefore) {
  std::string log = "[1] Zed purchased 1 Cup for ( 1)\n";
  for (int line = 0; line < 300; ++line) {
    log += "purchased 1 Cup for ( 1)\n";
  }
  log += "[2] Amy purchased 1 Cup for ( 1)\r\n";
  for (int line = 0; line < 200; ++line) {
    log += "purchased 1 Cup for ( 1)\r\n";
  }
  EXPECT_EQ(reportOfOneLog(log),
            oneLogReport(502, 2, 502, 1, "Zed 301p\nAmy 201p\n", " Cup 502\n"));
}

TEST(RunEndToEnd, BundledExamplesGiveTheirDocumentedReport) {
  TempDir dir;
  for (const char* name : {"loglist.txt", "monday.log", "tuesday.log", "wednesday.log"}) {
    dir.write(name, readFile(std::string(TROVIK_EXAMPLES_DIR) + "/" + name));
  }
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  EXPECT_EQ(dir.read("output.txt"),
            readFile(std::string(TROVIK_EXAMPLES_DIR) + "/expected-output.txt"));
}

// The man page's EXAMPLE shows a list, a log and the report numbered by
// `cat -n`: numbered, the report's two empty lines cannot be squeezed into
// one by `man`. Running the tool on that list and log must give that
// report, line for line; the page cannot show a line's trailing space or
// carriage return, so both are dropped before comparing.
std::string withoutLineEndSpace(const std::string& text) {
  std::istringstream lines(text);
  std::string result;
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(" \r") + 1);
    result += line + "\n";
  }
  return result;
}

TEST(RunEndToEnd, TheManPageExampleIsTheReportOfItsLog) {
  std::istringstream page(readFile(TROVIK_MAN_PAGE));
  std::string line;
  while (std::getline(page, line) && line != ".SH EXAMPLE") {
  }
  while (std::getline(page, line) && line != "$ cat loglist.txt") {
  }
  std::string list;
  while (std::getline(page, line) && line != "$ cat monday.log") {
    list += line + "\n";
  }
  std::string log;
  while (std::getline(page, line) && line != "$ trovik-log-parser && cat -n output.txt") {
    log += line + "\n";
  }
  std::string shownReport;
  for (int number = 1; std::getline(page, line) && line != ".fi"; ++number) {
    const std::string numbered = std::to_string(number);
    ASSERT_EQ(line.substr(0, 6), std::string(6 - numbered.size(), ' ') + numbered) << line;
    shownReport += line.size() > 8 ? line.substr(8) + "\n" : "\n";
  }
  ASSERT_EQ(list, "monday.log\n");
  ASSERT_EQ(shownReport.find('\\'), std::string::npos) << "a roff escape in the example";

  TempDir dir;
  dir.write("loglist.txt", list);
  dir.write("monday.log", log);
  EXPECT_EQ(runTool(dir.path()).exitStatus, 0);
  EXPECT_EQ(withoutLineEndSpace(dir.read("output.txt")), shownReport);
}

}  // namespace
}  // namespace trovik

// Runs the real binary in a scratch directory and compares "output.txt"
// byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/case_label.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::runTool;
using testing::TempDir;
using testing::withCrLf;

const std::string kBanner = "Hiya - Vorlane's Trovik log parser, version 0.0\n";

// The summary section is not written yet.
std::string emptySummary() {
  return "";
}

struct RunCase {
  const char* label;
  std::string list;                                       // loglist.txt; "<none>" for no file
  std::vector<std::pair<std::string, std::string>> logs;  // name, content
  std::string reportBeforeSummary;                        // with "\n" line ends, banner excluded
};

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
    std::string name = "l";
    name += std::to_string(index);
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

}  // namespace
}  // namespace trovik

/*
 * Checks the summary's text byte for byte, by writing hand-filled tallies to a scratch file and
 * reading it back. A test fills a Tables, or leaves it empty, and hands it to summaryOf(), which
 * sorts both tallies before the report is written. Row order, ties and wrapped sums then show in
 * the printed lines.
 */
#include "report/summary_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/numbered_name.hpp"
#include "support/table_rows.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::addNamed;
using testing::numberedName;
using testing::TempDir;
using testing::withCrLf;

// Adding a name to a tally leaves `totals` alone, so a test that expects totals other than zero
// sets them itself.
struct Tables {
  RunTotals totals;
  std::unique_ptr<ItemTally> items = std::make_unique<ItemTally>();
  std::unique_ptr<BuyerTally> buyers = std::make_unique<BuyerTally>();
};

// Sorts the caller's tallies in place, and reads the file only after close().
std::string summaryOf(Tables& tables) {
  TempDir dir;
  ReportStream report;
  report.open(dir.pathOf("output.txt").c_str());
  tables.buyers->sortDescending();
  tables.items->sortDescending();
  writeSummaryReport(report, tables.totals, *tables.buyers, *tables.items);
  report.close();
  return dir.read("output.txt");
}

// Ann's 30 and 20 add up to 50, a tie with Cy that Ann wins by her earlier row. The 4 stacks sold
// come from `totals`, not from the quantities, which sum to 10.
TEST(SummaryReport, FourSalesGiveTheSixteenLines) {
  Tables tables;
  addNamed(*tables.buyers, "Ann", 30);
  addNamed(*tables.items, " Alpha", 3);
  addNamed(*tables.buyers, "Bob", 70);
  addNamed(*tables.items, " Beta", 1);
  addNamed(*tables.buyers, "Ann", 20);
  addNamed(*tables.items, " Alpha", 2);
  addNamed(*tables.buyers, "Cy", 50);
  addNamed(*tables.items, " Gamma", 4);
  tables.totals = RunTotals{170, 4};
  EXPECT_EQ(summaryOf(tables), withCrLf("\n\nTotal PP gross: 170pp\nTotal number of buyers: 3\n"
                                        "Total number items/stacks sold: 4\n"
                                        "Total different items sold: 3\n\nTop 50 Buyers\n"
                                        "Bob 70p\nAnn 50p\nCy 50p\n\nItems\n Alpha 5\n Gamma 4\n"
                                        " Beta 1\n"));
}

TEST(SummaryReport, EmptyRunGivesTenLines) {
  Tables tables;
  EXPECT_EQ(summaryOf(tables),
            withCrLf("\n\nTotal PP gross: 0pp\nTotal number of buyers: 0\n"
                     "Total number items/stacks sold: 0\nTotal different items sold: 0\n"
                     "\nTop 50 Buyers\n\nItems\n"));
}

TEST(SummaryReport, ListsFiftyTopBuyersAndEveryItem) {
  Tables tables;
  for (int number = 0; number < 120; ++number) {
    addNamed(*tables.buyers, numberedName("B", number), number / 2);  // pairs of ties
  }
  for (int number = 0; number < 500; ++number) {
    addNamed(*tables.items, numberedName(" I", number), 1);
  }
  const std::string report = summaryOf(tables);
  const std::size_t buyersStart = report.find("Top 50 Buyers\r\n") + 15;
  // The match begins at the last buyer's own line end, so the substring below adds 2 to keep it.
  const std::size_t buyersEnd = report.find("\r\n\r\nItems\r\n");
  const std::string buyerLines = report.substr(buyersStart, buyersEnd + 2 - buyersStart);
  // Of each tied pair the earlier row, the even number, comes first.
  std::string expected;
  // Pairs 59 down to 35 are 25 ties of two names, exactly the fifty buyers listed.
  for (int pair = 59; pair > 34; --pair) {
    for (const int number : {2 * pair, 2 * pair + 1}) {
      expected += 'B';
      expected += std::to_string(number);
      expected += ' ';
      expected += std::to_string(pair);
      expected += "p\r\n";
    }
  }
  EXPECT_EQ(buyerLines, expected);
  const std::string items = report.substr(report.find("Items\r\n") + 7);
  EXPECT_EQ(static_cast<int>(std::count(items.begin(), items.end(), '\n')), 500);
  EXPECT_TRUE(items.starts_with(" I0 1\r\n I1 1\r\n"));
  EXPECT_TRUE(items.ends_with(" I499 1\r\n"));
}

// 2147483647 + 2 wraps to -2147483647, which sorts below 0. The empty name still gets a row,
// printed as a bare space and its amount.
TEST(SummaryReport, WrappedBuyerComesLastWithItsSign) {
  Tables tables;
  addNamed(*tables.buyers, "Rich", 2147483647);
  addNamed(*tables.buyers, "Rich", 2);
  addNamed(*tables.buyers, "Plain", 0);
  addNamed(*tables.buyers, "", 4);
  const std::string report = summaryOf(tables);
  EXPECT_NE(report.find("Top 50 Buyers\r\n 4p\r\nPlain 0p\r\nRich -2147483647p\r\n\r\nItems"),
            std::string::npos);
}

}  // namespace
}  // namespace trovik

/*
 * Checks that sortDescending puts a BuyerTally in order of falling amount and leaves rows of equal
 * amount in the order they were added. Small tables are compared whole with the rows written out
 * by hand, while a table filled to capacity is checked by comparing neighbouring rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/case_label.hpp"
#include "support/numbered_name.hpp"
#include "support/table_rows.hpp"
#include "tally/tally_table.hpp"

namespace trovik {
namespace {

using testing::addNamed;
using testing::Rows;

// Rows are listed in the order they are added, which is what decides between equal amounts.
struct RankingCase {
  const char* label;
  Rows before;
  Rows after;
};

TROVIK_PRINT_CASE_AS_LABEL(RankingCase)

class SortDescendingTest : public ::testing::TestWithParam<RankingCase> {};

TEST_P(SortDescendingTest, OrdersByAmountKeepingTableOrderOnTies) {
  auto table = std::make_unique<BuyerTally>();
  for (const auto& [name, amount] : GetParam().before) {
    addNamed(*table, name, amount);
  }
  table->sortDescending();
  EXPECT_EQ(testing::rowsOf(*table), GetParam().after);
  EXPECT_TRUE(table->isRanked());
}

// The longest name a row can hold, so a swap that moved only part of the name field would show.
const std::string kLongName(51, 'N');

// In StableOnTies, X and Z share 9 and W and Y share 5, so each pair must keep its order: X, Z, W,
// Y. The lowest amount is written as a subtraction because 2147483648 does not fit an int; a sort
// that negated amounts would overflow on it.
INSTANTIATE_TEST_SUITE_P(
    Tables, SortDescendingTest,
    ::testing::Values(
        RankingCase{"Empty", {}, {}}, RankingCase{"OneRow", {{"A", 3}}, {{"A", 3}}},
        RankingCase{
            "AlreadyOrdered", {{"A", 9}, {"B", 5}, {"C", 1}}, {{"A", 9}, {"B", 5}, {"C", 1}}},
        RankingCase{"AscendingIsReversed",
                    {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}},
                    {{"D", 4}, {"C", 3}, {"B", 2}, {"A", 1}}},
        RankingCase{"StableOnTies",
                    {{"W", 5}, {"X", 9}, {"Y", 5}, {"Z", 9}},
                    {{"X", 9}, {"Z", 9}, {"W", 5}, {"Y", 5}}},
        RankingCase{"AllEqual", {{"C", 2}, {"A", 2}, {"B", 2}}, {{"C", 2}, {"A", 2}, {"B", 2}}},
        RankingCase{"NegativeBelowZero",
                    {{"neg", -2147483647 - 1}, {"zero", 0}, {"one", 1}, {"minus", -1}},
                    {{"one", 1}, {"zero", 0}, {"minus", -1}, {"neg", -2147483647 - 1}}},
        RankingCase{"LongNamesMoveWhole",
                    {{"a", 1}, {kLongName, 2}, {"", 3}},
                    {{"", 3}, {kLongName, 2}, {"a", 1}}}),
    testing::labelOf<RankingCase>);

TEST(SortDescending, FullTableInReverseOrderEndsOrderedAndStable) {
  auto table = std::make_unique<BuyerTally>();
  for (int row = 0; row < BuyerTally::capacity(); ++row) {
    // Rows 0 to 2 get amount 0, rows 3 to 5 get 1, and so on, so the runs must be reversed while
    // the rows inside each run must not.
    addNamed(*table, testing::numberedName("b", row), row / 3);  // ascending, in runs of three ties
  }
  table->sortDescending();
  for (int row = 1; row < table->count; ++row) {
    const std::int32_t earlier = table->amounts[row - 1];
    const std::int32_t later = table->amounts[row];
    ASSERT_GE(earlier, later);
    // Among equal amounts, the number after the one-letter prefix is the row's old place and must
    // rise: b3, b4, b5 for amount 1. Comparing neighbours is enough, since both orders carry over
    // from row to row.
    if (earlier == later) {
      ASSERT_LT(std::stoi(table->rowNames[row - 1].name + 1),
                std::stoi(table->rowNames[row].name + 1))
          << "row " << row;
    }
  }
}

}  // namespace
}  // namespace trovik

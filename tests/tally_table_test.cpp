#include "tally/tally_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/case_label.hpp"
#include "support/numbered_name.hpp"
#include "support/table_model.hpp"
#include "support/table_rows.hpp"

namespace trovik {
namespace {

using testing::addNamed;
using testing::ModelTable;
using testing::Rows;
using testing::rowsOf;

std::string nameNumber(int number) {
  return testing::numberedName("n", number);
}

// Fills an item table with names n0..n499 and amounts from `amountOf`.
template <typename AmountOf>
std::unique_ptr<ItemTally> fullItemTable(AmountOf amountOf) {
  auto table = std::make_unique<ItemTally>();
  for (int row = 0; row < ItemTally::capacity(); ++row) {
    addNamed(*table, nameNumber(row), amountOf(row));
  }
  return table;
}

TEST(TallyTable, FirstSaleAppendsLaterSalesAdd) {
  ItemTally table;
  addNamed(table, " Lamp", 3);
  addNamed(table, " Box", 1);
  addNamed(table, " Lamp", 4);
  EXPECT_EQ(rowsOf(table), (Rows{{" Lamp", 7}, {" Box", 1}}));
}

TEST(TallyTable, NamesCompareByteForByte) {
  BuyerTally table;
  for (const char* name : {"ann", "Ann", " Ann", "Ann ", "", "Ann", ""}) {
    addNamed(table, name, 1);
  }
  EXPECT_EQ(rowsOf(table), (Rows{{"ann", 1}, {"Ann", 2}, {" Ann", 1}, {"Ann ", 1}, {"", 2}}));
}

TEST(TallyTable, AppendsUpToCapacityThenStops) {
  const auto table = fullItemTable([](int) { return 5; });
  EXPECT_EQ(table->count, 500);
  addNamed(*table, "newcomer", 5);  // ties the smallest: left out
  EXPECT_EQ(table->count, 500);
  EXPECT_EQ(std::string(table->rowNames[0].name), "n0");
}

TEST(TallyTable, FullTableReplacesTheFirstSmallestRow) {
  const auto table = fullItemTable([](int row) { return row == 7 || row == 300 ? 2 : 10; });
  addNamed(*table, "newcomer", 3);
  EXPECT_EQ(table->count, 500);
  EXPECT_EQ(std::string(table->rowNames[7].name), "newcomer");
  EXPECT_EQ(table->amounts[7], 3);  // the old amount is discarded, not added to
  EXPECT_EQ(std::string(table->rowNames[300].name), "n300");
  addNamed(*table, "second", 3);  // now row 300 is the smallest
  EXPECT_EQ(std::string(table->rowNames[300].name), "second");
  EXPECT_EQ(std::string(table->rowNames[7].name), "newcomer");
}

TEST(TallyTable, FullTableIgnoresASaleThatDoesNotBeatTheSmallest) {
  const auto table = fullItemTable([](int row) { return row + 1; });
  const Rows before = rowsOf(*table);
  addNamed(*table, "equal", 1);
  addNamed(*table, "below", -4);
  EXPECT_EQ(rowsOf(*table), before);
}

TEST(TallyTable, OverwrittenNameComesBackOnlyByBeatingTheSmallest) {
  const auto table = fullItemTable([](int row) { return row == 0 ? 1 : 100; });
  addNamed(*table, "usurper", 2);  // replaces n0
  addNamed(*table, "n0", 2);       // n0 has no row any more; 2 does not beat usurper's 2
  EXPECT_EQ(std::string(table->rowNames[0].name), "usurper");
  addNamed(*table, "n0", 3);  // now it beats 2 and starts over from 3
  EXPECT_EQ(std::string(table->rowNames[0].name), "n0");
  EXPECT_EQ(table->amounts[0], 3);
}

// A new name that ties or stays below every row leaves a full table as it
// is, while one just above the smallest replaces it, wherever that row's
// amount was last kept: rows raised since they were last looked at, rows
// that newcomers with rising amounts have lined up one behind another,
// and rows lowered out of that line.
TEST(TallyTable, FullTableTakesANewNameJustAboveTheSmallestWhereverItWasKept) {
  const auto table = fullItemTable([](int) { return 100; });
  for (int row = 0; row < ItemTally::capacity(); ++row) {
    addNamed(*table, "rising" + std::to_string(row), 101 + row);  // replaces row `row`
  }
  ModelTable model(static_cast<std::size_t>(ItemTally::capacity()));
  for (const auto& [name, amount] : rowsOf(*table)) {
    model.add(name, amount);
  }
  auto both = [&](const std::string& name, std::int32_t amount) {
    addNamed(*table, name, amount);
    model.add(name, amount);
    EXPECT_EQ(rowsOf(*table), model.rows()) << "after " << name << " " << amount;
  };
  both("tie", 101);       // ties rising0's 101: left out
  both("rising1", 1000);  // raises rising1 to 1102
  both("rising3", -600);  // lowers rising3 to -496, below every row
  both("below", -496);    // ties it: left out
  both("above", -495);    // replaces rising3, at row 3
  both("next", 102);      // beats above's -495, at row 3
  both("again", 101);     // ties rising0's 101, now the smallest: left out
  both("last", 102);      // replaces rising0; rows 0 and 3 now tie at 102
  both("final", 103);     // beats both and replaces row 0, the first of them
  EXPECT_EQ(std::string(table->rowNames[3].name), "next");
  EXPECT_EQ(std::string(table->rowNames[0].name), "final");
}

// A part's sales as its sums take them: under the rows the snapshot found,
// or under names it did not find.
struct PartSale {
  int row;  // the row the snapshot found the name at, or -1: a new name
  std::int32_t amount;
};

struct PartSumsCase {
  std::string label;
  int rows;                 // n0.. with amounts 100 + row; 500 fills the table
  int nearTheTop;           // a row of 2147483640 instead, or -1
  int raisedBeforeCopy;     // a row raised by 1 before the snapshot, or -1
  bool namesMoveAfterCopy;  // a new name of 1000 after the snapshot
  std::vector<PartSale> sales;
  bool taken;
};
TROVIK_PRINT_CASE_AS_LABEL(PartSumsCase)

class PartSumsTest : public ::testing::TestWithParam<PartSumsCase> {};

// Where a table takes a part's sums, its rows are those of the part's sales
// one by one; where it does not, it is left as it was, for the records.
// Either way a new name of 99 afterwards, below every row that was never
// lowered, lands where it lands after the sales one by one: a row lowered
// below it that the table did not take as lowered would stay.
TEST_P(PartSumsTest, TakenOnlyWhereTheyGiveWhatTheSalesOneByOneGive) {
  const PartSumsCase& part = GetParam();
  auto table = std::make_unique<ItemTally>();
  for (int row = 0; row < part.rows; ++row) {
    addNamed(*table, nameNumber(row), row == part.nearTheTop ? 2147483640 : 100 + row);
  }
  if (part.raisedBeforeCopy >= 0) {
    addNamed(*table, nameNumber(part.raisedBeforeCopy), 1);
  }
  const auto snapshot = std::make_unique<ItemNames>();
  snapshot->copyFrom(*table);
  if (part.namesMoveAfterCopy) {
    addNamed(*table, "after the copy", 1000);
  }
  auto sums = std::make_unique<PartSums<ItemTally::capacity()>>();
  sums->begin();
  auto oneByOne = std::make_unique<ItemTally>(*table);
  int newName = 0;
  for (const PartSale& sale : part.sales) {
    if (sale.row >= 0) {
      sums->addFound(sale.row, sale.amount);
      addNamed(*oneByOne, nameNumber(sale.row), sale.amount);
    } else {
      sums->addMissed(sale.amount);
      addNamed(*oneByOne, "new" + std::to_string(newName++), sale.amount);
    }
  }
  const Rows before = rowsOf(*table);
  const bool taken = table->addPartSums(*sums, snapshot->copiedAt());
  EXPECT_EQ(taken, part.taken);
  if (!taken) {
    EXPECT_EQ(rowsOf(*table), before);
    newName = 0;
    for (const PartSale& sale : part.sales) {
      addNamed(*table, sale.row >= 0 ? nameNumber(sale.row) : "new" + std::to_string(newName++),
               sale.amount);
    }
  }
  EXPECT_EQ(rowsOf(*table), rowsOf(*oneByOne));
  addNamed(*table, "probe", 99);
  addNamed(*oneByOne, "probe", 99);
  EXPECT_EQ(rowsOf(*table), rowsOf(*oneByOne));
}

INSTANTIATE_TEST_SUITE_P(
    TallyTable, PartSumsTest,
    ::testing::Values(
        PartSumsCase{"found_rows_of_a_table_not_full",
                     10,
                     -1,
                     -1,
                     false,
                     {{2, 5}, {7, 1}, {2, 0}, {9, 40}},
                     true},
        PartSumsCase{"no_sale_at_all", 10, -1, -1, false, {}, true},
        PartSumsCase{"an_amount_below_0", 500, -1, -1, false, {{2, 5}, {7, -200}}, false},
        PartSumsCase{"a_name_appended_since_the_copy", 10, -1, -1, true, {{2, 5}}, false},
        // Row 0, the smallest, now holds the new name: the sale the
        // snapshot found at row 0 is no longer that row's.
        PartSumsCase{"a_row_renamed_since_the_copy", 500, -1, -1, true, {{0, 5}}, false},
        PartSumsCase{
            "a_new_name_on_a_table_not_full", 10, -1, -1, false, {{2, 5}, {-1, -50}}, false},
        PartSumsCase{"new_names_at_or_below_the_smallest_of_a_full_table",
                     500,
                     -1,
                     -1,
                     false,
                     {{0, 3}, {-1, 100}, {-1, -7}, {4, 1}},
                     true},
        // The smallest row was raised after the tree last kept it: the
        // floor is below the real smallest, which the new names only tie.
        PartSumsCase{"new_names_tying_the_smallest_kept_below_it",
                     500,
                     -1,
                     0,
                     false,
                     {{-1, 101}, {-1, 101}, {5, 2}},
                     true},
        PartSumsCase{
            "a_new_name_above_the_smallest", 500, -1, 0, false, {{5, 2}, {-1, 102}}, false},
        PartSumsCase{"a_row_that_would_wrap", 500, 3, -1, false, {{3, 4}, {3, 4}}, false},
        PartSumsCase{"a_sum_that_wraps_within_the_part",
                     500,
                     -1,
                     -1,
                     false,
                     {{2, 2147483647}, {2, 1}},
                     false}),
    testing::labelOf<PartSumsCase>);

TEST(TallyTable, AmountsWrapAndCompareSigned) {
  const auto table = fullItemTable([](int row) { return row == 5 ? 2147483647 : 10; });
  addNamed(*table, "n5", 1);  // wraps to the most negative amount
  EXPECT_EQ(table->amounts[5], -2147483647 - 1);
  addNamed(*table, "poor", -7);  // beats only the wrapped row
  EXPECT_EQ(std::string(table->rowNames[5].name), "poor");
  EXPECT_EQ(table->amounts[5], -7);
}

TEST(TallyTable, CountsEndAtCapacityWithMoreDistinctNames) {
  auto buyers = std::make_unique<BuyerTally>();
  auto items = std::make_unique<ItemTally>();
  for (int number = 0; number < 4000; ++number) {
    addNamed(*buyers, nameNumber(number), number);
    addNamed(*items, nameNumber(number), number);
  }
  EXPECT_EQ(buyers->count, 2500);
  EXPECT_EQ(items->count, 500);
}

// A name of `length` letters, each position its own, from `first` on.
std::string lettersOfLength(std::size_t length, char first) {
  std::string name;
  for (std::size_t at = 0; at < length; ++at) {
    name += static_cast<char>(first + static_cast<int>((at * 7 + length) % 26));
  }
  return name;
}

// Each name is handed over in a heap block of exactly its length, so that
// AddressSanitizer sees a read past it. Names of every length a row holds
// are appended, then replace the rows in turn, each row taking a length
// it did not hold.
TEST(TallyTable, NamesOfEveryLengthAreStoredWholeAndNothingPastThemIsRead) {
  auto table = std::make_unique<BuyerTally>();
  const auto addExactly = [&table](const std::string& name, std::int32_t amount) {
    const auto bytes = std::make_unique<char[]>(name.size());
    std::memcpy(bytes.get(), name.data(), name.size());
    table->addHashed(bytes.get(), name.size(), table->hashOf(bytes.get(), name.size()), amount);
  };
  constexpr std::size_t kLongest = kNameCapacity - 1;
  for (std::size_t length = 0; length <= kLongest; ++length) {
    addExactly(lettersOfLength(length, 'a'), 1);
  }
  for (std::int32_t row = table->count; row < BuyerTally::capacity(); ++row) {
    addNamed(*table, nameNumber(row), 100);
  }
  for (std::size_t length = 0; length <= kLongest; ++length) {
    addExactly(lettersOfLength(kLongest - length, 'A'), 2);  // replaces row `length`
  }
  for (std::size_t row = 0; row <= kLongest; ++row) {
    EXPECT_EQ(std::string(table->rowNames[row].name), lettersOfLength(kLongest - row, 'A'))
        << "row " << row;
    EXPECT_EQ(table->amounts[row], 2) << "row " << row;
  }
}

struct SequenceShape {
  const char* label;
  int distinctNames;  // 0: every sale names a new name, with a rising amount
  int sales;
  std::int32_t minAmount;
  std::int32_t maxAmount;
  int hugeEvery;  // every so many sales, an amount near 2^31 that wraps sums; 0 for none
};

TROVIK_PRINT_CASE_AS_LABEL(SequenceShape)

// Plays the same random sales into a table and into the model, checking
// that they agree row for row along the way and at the end.
template <typename Table>
void checkAgainstModel(const SequenceShape& shape, std::uint64_t nameHashKey) {
  std::mt19937 random(7919U + static_cast<unsigned>(shape.distinctNames + shape.sales));
  std::uniform_int_distribution<int> pickName(0, std::max(shape.distinctNames - 1, 0));
  std::uniform_int_distribution<std::int32_t> pickAmount(shape.minAmount, shape.maxAmount);
  auto table = std::make_unique<Table>();
  table->keyNameHash(nameHashKey);
  ModelTable model(static_cast<std::size_t>(Table::capacity()));
  for (int sale = 0; sale < shape.sales; ++sale) {
    const bool fresh = shape.distinctNames == 0;
    const std::string name = nameNumber(fresh ? sale : pickName(random));
    std::int32_t amount = fresh ? sale : pickAmount(random);
    if (shape.hugeEvery != 0 && sale % shape.hugeEvery == 0) {
      amount = 2147483000 + pickAmount(random);
    }
    addNamed(*table, name, amount);
    model.add(name, amount);
    if (sale % 997 == 0) {
      ASSERT_EQ(rowsOf(*table), model.rows()) << "after sale " << sale;
    }
  }
  ASSERT_EQ(rowsOf(*table), model.rows());
  // The ranking, and a table that goes on from it: sorting moves every
  // row, so the index and the candidate tree must follow.
  table->sortDescending();
  model.sortDescending();
  ASSERT_EQ(rowsOf(*table), model.rows()) << "after sorting";
  for (int sale = 0; sale < shape.sales / 4; ++sale) {
    const std::string name = nameNumber(pickName(random));
    const std::int32_t amount = pickAmount(random);
    addNamed(*table, name, amount);
    model.add(name, amount);
  }
  EXPECT_EQ(rowsOf(*table), model.rows()) << "after sorting and more sales";
}

// New names whose amounts rise past every amount so far, so that the rows
// they replace line up one behind another, mixed with sales to names that
// may have rows, raising some and lowering others, so that rows lined up
// go stale, are lowered out of the line, and come back through the rest.
template <typename Table>
void checkRisingNewcomersAmongOtherSales() {
  std::mt19937 random(2027U);
  auto table = std::make_unique<Table>();
  ModelTable model(static_cast<std::size_t>(Table::capacity()));
  int newcomers = 0;
  std::int32_t rising = 0;
  for (int sale = 0; sale < 40000; ++sale) {
    std::string name;
    std::int32_t amount = 0;
    if (random() % 10 < 6) {
      name = nameNumber(newcomers++);
      rising += 1 + static_cast<std::int32_t>(random() % 3);
      amount = rising;
    } else {
      const int recent = std::max(newcomers - 2 * Table::capacity(), 0);
      name = nameNumber(recent +
                        static_cast<int>(random() % static_cast<unsigned>(newcomers - recent + 1)));
      amount = static_cast<std::int32_t>(random() % 4001) - 2000;
    }
    addNamed(*table, name, amount);
    model.add(name, amount);
    if (sale % 499 == 0) {
      ASSERT_EQ(rowsOf(*table), model.rows()) << "after sale " << sale;
    }
  }
  EXPECT_EQ(rowsOf(*table), model.rows());
}

TEST(TallyTable, BuyerTableKeepsThePlainRulesForRisingNewcomersAmongOtherSales) {
  checkRisingNewcomersAmongOtherSales<BuyerTally>();
}

TEST(TallyTable, ItemTableKeepsThePlainRulesForRisingNewcomersAmongOtherSales) {
  checkRisingNewcomersAmongOtherSales<ItemTally>();
}

class TallyAgainstModelTest : public ::testing::TestWithParam<SequenceShape> {};

// The rows must not depend on the name hash's key: each run draws its own.
constexpr std::uint64_t kKeys[] = {kDefaultNameHashKey, 0, 0xD1B54A32D192ED03U};

TEST_P(TallyAgainstModelTest, BuyerTableMatchesThePlainRulesUnderEveryKey) {
  for (const std::uint64_t key : kKeys) {
    SCOPED_TRACE(::testing::Message() << "key " << key);
    checkAgainstModel<BuyerTally>(GetParam(), key);
  }
}

TEST_P(TallyAgainstModelTest, ItemTableMatchesThePlainRulesUnderEveryKey) {
  for (const std::uint64_t key : kKeys) {
    SCOPED_TRACE(::testing::Message() << "key " << key);
    checkAgainstModel<ItemTally>(GetParam(), key);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TallyAgainstModelTest,
    ::testing::Values(SequenceShape{"FewNames", 40, 20000, 0, 100, 0},
                      SequenceShape{"ManyMoreNamesThanRows", 12000, 25000, 0, 50, 0},
                      SequenceShape{"ManyTies", 6000, 25000, 1, 3, 0},
                      SequenceShape{"NegativeAmounts", 5000, 20000, -20, 20, 0},
                      SequenceShape{"WrapAround", 3000, 20000, 1 << 29, 1 << 30, 0},
                      SequenceShape{"HugeAmountsWrapRowsNegative", 4000, 25000, 0, 400, 37},
                      SequenceShape{"EveryNameNewAndRising", 0, 12000, 0, 0, 0},
                      SequenceShape{"JustFull", 2500, 20000, 0, 9, 0},
                      SequenceShape{"OneMoreThanFull", 2501, 20000, 0, 9, 0}),
    testing::labelOf<SequenceShape>);

}  // namespace
}  // namespace trovik

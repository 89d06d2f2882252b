// Recording a sale: both tables, and the run totals, which only the
// tallies grow.
#include "tally/record_sale.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/numbered_name.hpp"
#include "support/table_rows.hpp"

namespace trovik {
namespace {

using testing::Rows;
using testing::rowsOf;

SaleLine saleOf(const char* buyer, const char* item, std::int32_t quantity, std::int32_t price) {
  SaleLine sale;
  std::strcpy(sale.buyer, buyer);
  sale.buyerLength = std::strlen(buyer);
  std::strcpy(sale.item, item);
  sale.itemLength = std::strlen(item);
  sale.quantity = quantity;
  sale.price = price;
  return sale;
}

struct Tallies {
  std::unique_ptr<ItemTally> items = std::make_unique<ItemTally>();
  std::unique_ptr<BuyerTally> buyers = std::make_unique<BuyerTally>();
  RunTotals totals;

  void record(const SaleLine& sale) { recordSale(sale, *items, *buyers, totals); }
};

TEST(RecordSale, TenLinesOfOneBuyerAndItemGiveOneRowEach) {
  Tallies tallies;
  for (int line = 0; line < 10; ++line) {
    tallies.record(saleOf("Ann", " Lamp", 2, 5));
  }
  EXPECT_EQ(rowsOf(*tallies.items), (Rows{{" Lamp", 20}}));
  EXPECT_EQ(rowsOf(*tallies.buyers), (Rows{{"Ann", 50}}));
  EXPECT_EQ(tallies.totals.acceptedLines, 10);
  EXPECT_EQ(tallies.totals.gross, 50);
}

TEST(RecordSale, CountsTheLineAndItsPriceWhenNeitherTableTakesIt) {
  Tallies tallies;
  for (int row = 0; row < BuyerTally::capacity(); ++row) {
    testing::addNamed(*tallies.buyers, testing::numberedName("b", row), 100);
  }
  for (int row = 0; row < ItemTally::capacity(); ++row) {
    testing::addNamed(*tallies.items, testing::numberedName("i", row), 100);
  }
  const Rows buyersBefore = rowsOf(*tallies.buyers);
  const Rows itemsBefore = rowsOf(*tallies.items);
  tallies.record(saleOf("New", " New", 100, 100));  // ties the smallest rows: left out
  EXPECT_EQ(rowsOf(*tallies.buyers), buyersBefore);
  EXPECT_EQ(rowsOf(*tallies.items), itemsBefore);
  EXPECT_EQ(tallies.totals.acceptedLines, 1);
  EXPECT_EQ(tallies.totals.gross, 100);
}

TEST(RecordSale, GrossAndLineCountWrapAround) {
  Tallies tallies;
  tallies.totals = RunTotals{2147483647, 2147483647};
  tallies.record(saleOf("A", " X", 1, 3));
  EXPECT_EQ(tallies.totals.gross, -2147483647 + 1);
  EXPECT_EQ(tallies.totals.acceptedLines, -2147483647 - 1);
}

TEST(RecordSale, ALineWithoutAPriceCountsButAddsNothing) {
  Tallies tallies;
  tallies.totals.gross = 40;
  tallies.record(saleOf("A", " X", 1, 0));
  EXPECT_EQ(tallies.totals.gross, 40);
  EXPECT_EQ(tallies.totals.acceptedLines, 1);
  EXPECT_EQ(rowsOf(*tallies.buyers), (Rows{{"A", 0}}));
}

}  // namespace
}  // namespace trovik

// Recording a sale: both tables, and the run totals, which only the
// tallies grow.
#include "tally/record_sale.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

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

// A name where a line holds it: the name, then the rest of the line,
// exactly kNameCapacity bytes on the heap, as much as SaleInLine promises
// may be read, so that the address sanitizer sees a read past them.
std::vector<char> inLineBytesOf(const char* name) {
  std::vector<char> bytes(kNameCapacity, '#');
  std::memcpy(bytes.data(), name, std::strlen(name));
  return bytes;
}

struct LineSale {
  const char* buyer;  // nullptr: the line holds no "] "
  const char* item;
  std::int32_t quantity;
  std::int32_t price;
};

// The sales of a run of lines, tallied with their names where the lines
// hold them and the buyer carried beside the tables, against the SaleLine
// that extraction keeps for the same lines.
TEST(RecordSaleInLine, GivesWhatTheSaleLinesGiveAndCarriesTheBuyerAsTheyDo) {
  const LineSale sales[] = {
      {nullptr, " Lamp", 2, 5},  // no buyer named yet: the empty name
      {"Annabel", " Red Box", 3, 12},
      {nullptr, " Lamp", 1, 7},  // Annabel's
      {"Bo", " Lamp", 4, 1},     // a shorter name over a longer one
      {nullptr, " Oak", 1, 2},   // Bo's
      {"", " Oak", 1, 3},        // "] " and no letters: the empty name
      {nullptr, "", 1, 4},
      {"Annabel", " Red Box", -3, -12},
  };
  Tallies expected;
  Tallies inLine;
  SaleLine line;
  CarriedBuyer carried;
  for (const LineSale& sale : sales) {
    if (sale.buyer != nullptr) {
      std::strcpy(line.buyer, sale.buyer);
      line.buyerLength = std::strlen(sale.buyer);
    }
    std::strcpy(line.item, sale.item);
    line.itemLength = std::strlen(sale.item);
    line.quantity = sale.quantity;
    line.price = sale.price;
    expected.record(line);

    const std::vector<char> item = inLineBytesOf(sale.item);
    const std::vector<char> buyer = inLineBytesOf(sale.buyer == nullptr ? "" : sale.buyer);
    recordSaleInLine(
        SaleInLine{item.data(), std::strlen(sale.item),
                   sale.buyer == nullptr ? nullptr : buyer.data(),
                   sale.buyer == nullptr ? 0 : std::strlen(sale.buyer), sale.quantity, sale.price},
        carried, *inLine.items, *inLine.buyers, inLine.totals);
    EXPECT_STREQ(carried.name, line.buyer) << sale.item;
    EXPECT_EQ(carried.length, line.buyerLength) << sale.item;
  }
  EXPECT_EQ(rowsOf(*inLine.items), rowsOf(*expected.items));
  EXPECT_EQ(rowsOf(*inLine.buyers), rowsOf(*expected.buyers));
  EXPECT_EQ(rowsOf(*inLine.buyers), (Rows{{"", 12}, {"Annabel", 7}, {"Bo", 3}}));
  EXPECT_EQ(inLine.totals.gross, expected.totals.gross);
  EXPECT_EQ(inLine.totals.acceptedLines, expected.totals.acceptedLines);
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

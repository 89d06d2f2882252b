// Tallying a sale: both tables, and the run totals, which only the
// tallies grow; in place as the line loop finds it, and from packed
// records one table at a time, with the same rows.
#include "tally/sale_tallies.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/sale_record.hpp"
#include "support/numbered_name.hpp"
#include "support/sale_line.hpp"
#include "support/table_rows.hpp"

namespace trovik {
namespace {

using testing::Rows;
using testing::rowsOf;
using testing::SaleLine;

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
  std::unique_ptr<SaleTallies> tallies = std::make_unique<SaleTallies>();
  ItemTally* items = &tallies->items;
  BuyerTally* buyers = &tallies->buyers;
  RunTotals& totals = tallies->totals;

  void record(const SaleLine& sale) { testing::recordSale(sale, *tallies); }
};

TEST(SaleTallies, TenLinesOfOneBuyerAndItemGiveOneRowEach) {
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
// hold them and the buyer carried beside the tables, in place and from
// records packed in batches, against the SaleLine that copies each line
// out and keeps its buyer.
TEST(SaleTallies, InPlaceAndFromRecordsGiveWhatTheSaleLinesGive) {
  const LineSale sales[] = {
      {nullptr, " Lamp", 2, 5},  // no buyer named yet: the empty name
      {"Annabel", " Red Box", 3, 12},
      {nullptr, " Lamp", 1, 7},  // Annabel's
      {"Bo", " Lamp", 4, 1},     // a shorter name over a longer one
      {nullptr, " Oak", 1, 2},   // Bo's
      {"", " Oak", 1, 3},        // "] " and no letters: the empty name
      {nullptr, "", 1, 4},
      {"Annabel", " Red Box", -3, -12},
      {nullptr, " Oak", 5, 6},  // Annabel's, carried from one batch to the next
  };
  Tallies expected;
  Tallies inPlace;
  Tallies fromRecords;
  SaleLine line;
  // Two records to a batch, so that the buyer is carried across batches.
  std::vector<char> batch(2 * kSaleRecordWriteBytes);
  SaleRecordWriter writer(batch.data(), batch.size(), fromRecords.tallies->hashKeys());
  const auto tallyBatch = [&] {
    tallyItemRecords(batch.data(), writer.usedBytes(), *fromRecords.items);
    tallyBuyerRecords(batch.data(), writer.usedBytes(), fromRecords.tallies->carriedBuyer,
                      *fromRecords.buyers);
    // Anything read from the spent batch later would read this.
    std::fill(batch.begin(), batch.end(), '#');
    writer.restart();
  };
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

    std::vector<char> item = inLineBytesOf(sale.item);
    std::vector<char> buyer = inLineBytesOf(sale.buyer == nullptr ? "" : sale.buyer);
    const SaleInLine inLine{
        item.data(),   std::strlen(sale.item),
        buyer.data(),  sale.buyer == nullptr ? kNoBuyerNamed : std::strlen(sale.buyer),
        sale.quantity, sale.price};
    SaleTalliesInPlace(*inPlace.tallies).take(inLine);
    writer.take(inLine);
    // The line's bytes are gone once the next line is read.
    std::fill(item.begin(), item.end(), '#');
    std::fill(buyer.begin(), buyer.end(), '#');
    if (writer.full()) {
      tallyBatch();
    }
  }
  tallyBatch();
  countSales(writer.priceSum, writer.saleCount, fromRecords.totals);
  for (const Tallies* tallies : {&inPlace, &fromRecords}) {
    EXPECT_EQ(rowsOf(*tallies->items), rowsOf(*expected.items));
    EXPECT_EQ(rowsOf(*tallies->buyers), rowsOf(*expected.buyers));
    EXPECT_EQ(tallies->totals.gross, expected.totals.gross);
    EXPECT_EQ(tallies->totals.acceptedLines, expected.totals.acceptedLines);
  }
  EXPECT_EQ(rowsOf(*inPlace.buyers), (Rows{{"", 12}, {"Annabel", 13}, {"Bo", 3}}));
}

TEST(SaleTallies, CountsTheLineAndItsPriceWhenNeitherTableTakesIt) {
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

TEST(SaleTallies, GrossAndLineCountWrapAround) {
  Tallies tallies;
  tallies.totals = RunTotals{2147483647, 2147483647};
  tallies.record(saleOf("A", " X", 1, 3));
  EXPECT_EQ(tallies.totals.gross, -2147483647 + 1);
  EXPECT_EQ(tallies.totals.acceptedLines, -2147483647 - 1);
}

TEST(SaleTallies, ALineWithoutAPriceCountsButAddsNothing) {
  Tallies tallies;
  tallies.totals.gross = 40;
  tallies.record(saleOf("A", " X", 1, 0));
  EXPECT_EQ(tallies.totals.gross, 40);
  EXPECT_EQ(tallies.totals.acceptedLines, 1);
  EXPECT_EQ(rowsOf(*tallies.buyers), (Rows{{"A", 0}}));
}

}  // namespace
}  // namespace trovik

// Tallying a sale: both tables, and the run totals, which only the
// tallies grow; in place as the line loop finds it, and from packed
// records one table at a time, with the same rows.
#include "tally/sale_tallies.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/numbered_name.hpp"
#include "support/sale_line.hpp"
#include "support/table_rows.hpp"
#include "tally/sale_record.hpp"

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
  // Two records to a batch, so that the buyer is carried across batches;
  // packed against snapshots of empty tables, so that every name goes in
  // whole (the test below packs them against snapshots that hold them).
  std::vector<char> batch(2 * kSaleRecordWriteBytes);
  const auto noItems = std::make_unique<ItemNames>();
  const auto noBuyers = std::make_unique<BuyerNames>();
  const SaleRecordNames names{noItems.get(), noBuyers.get()};
  const auto sums = std::make_unique<SaleRecordSums>();
  SaleRecordWriter writer(batch.data(), batch.size(), fromRecords.tallies->hashKeys(), names,
                          *sums);
  const auto tallyBatch = [&] {
    const SaleRecordBatch records{writer.written(), names};
    tallyItemRecords(records, *fromRecords.items);
    tallyBuyerRecords(records, fromRecords.tallies->carriedBuyer, *fromRecords.buyers);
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

// What a run of records packed against snapshots met: the in-order lookups
// that a newer snapshot would have spared, and the batches whose sums the
// tables took (both tables counted) or left for the records.
struct PackedRun {
  int sparedLookups = 0;
  int sumsTaken = 0;
  int sumsLeft = 0;
};

// Records packed against snapshots of the tables' names that lag behind
// the tables, as the workers' do, a new snapshot every `snapshotEvery`
// batches: names drawn from pools larger than the tables, so that both fill
// and rows are renamed between a snapshot and the records packed against
// it; amounts from `lowest` up, which below 0 make rows fall; buyers
// carried; and one ranking midway, which moves every row. With
// `tailPaysLittle`, the buyers past the regulars pay 1 to 3, so that once
// the smallest row has 3 they stop taking rows, as on most of a long run.
// The rows must be those of the same sales in place.
PackedRun packedAgainstSnapshots(int snapshotEvery, std::int32_t lowest, bool tailPaysLittle) {
  std::vector<std::string> itemPool;
  std::vector<std::string> buyerPool;
  std::vector<std::vector<char>> itemBytes;
  std::vector<std::vector<char>> buyerBytes;
  for (int name = 0; name < 700; ++name) {
    itemPool.push_back(testing::numberedName(" i", name));
    itemBytes.push_back(inLineBytesOf(itemPool.back().c_str()));
  }
  for (int name = 0; name < 3000; ++name) {
    buyerPool.push_back(testing::numberedName("b", name));
    buyerBytes.push_back(inLineBytesOf(buyerPool.back().c_str()));
  }
  Tallies inPlace;
  Tallies fromRecords;
  const auto itemNames = std::make_unique<ItemNames>();
  const auto buyerNames = std::make_unique<BuyerNames>();
  const SaleRecordNames names{itemNames.get(), buyerNames.get()};
  std::vector<char> batch(64 * kSaleRecordWriteBytes);
  const auto sums = std::make_unique<SaleRecordSums>();
  SaleRecordWriter writer(batch.data(), batch.size(), fromRecords.tallies->hashKeys(), names,
                          *sums);
  PackedRun run;
  int batches = 0;
  const auto tallyBatch = [&] {
    const SaleRecordBatch records{writer.written(), names};
    // Whether each table takes the sums, asked of a copy.
    const bool itemsTaken = std::make_unique<ItemTally>(*fromRecords.items)
                                ->addPartSums(records.streams.sums->items, itemNames->copiedAt());
    const bool buyersTaken =
        std::make_unique<BuyerTally>(*fromRecords.buyers)
            ->addPartSums(records.streams.sums->buyers, buyerNames->copiedAt());
    run.sumsTaken += (itemsTaken ? 1 : 0) + (buyersTaken ? 1 : 0);
    run.sumsLeft += (itemsTaken ? 0 : 1) + (buyersTaken ? 0 : 1);
    run.sparedLookups += tallyItemRecords(records, *fromRecords.items);
    run.sparedLookups +=
        tallyBuyerRecords(records, fromRecords.tallies->carriedBuyer, *fromRecords.buyers);
    writer.restart();
    if (++batches % snapshotEvery == 0) {
      itemNames->copyFrom(*fromRecords.items);
      buyerNames->copyFrom(*fromRecords.buyers);
    }
  };
  std::uint32_t random = 12345;
  const auto next = [&random](std::uint32_t below) {
    random = random * 1103515245U + 12345U;
    return (random >> 8U) % below;
  };
  constexpr int kSales = 40000;
  for (int sale = 0; sale < kSales; ++sale) {
    // Skewed: most sales go to the first names of each pool.
    const std::size_t item = next(4) == 0 ? next(700) : next(100);
    const std::size_t buyer = next(3) == 0 ? next(3000) : next(400);
    const bool carried = next(5) == 0;
    const auto amount = static_cast<std::int32_t>(next(2000)) + lowest;
    const bool paysLittle = tailPaysLittle && (carried || buyer >= 400);
    const SaleInLine inLine{itemBytes[item].data(),
                            itemPool[item].size(),
                            buyerBytes[buyer].data(),
                            carried ? kNoBuyerNamed : buyerPool[buyer].size(),
                            amount,
                            paysLittle ? static_cast<std::int32_t>(1 + next(3)) : amount * 3};
    SaleTalliesInPlace(*inPlace.tallies).take(inLine);
    writer.take(inLine);
    if (writer.full()) {
      tallyBatch();
    }
    if (sale == kSales / 2) {
      tallyBatch();
      for (Tallies* tallies : {&inPlace, &fromRecords}) {
        tallies->items->sortDescending();
        tallies->buyers->sortDescending();
      }
    }
  }
  tallyBatch();
  EXPECT_EQ(inPlace.items->count, ItemTally::capacity());
  EXPECT_EQ(inPlace.buyers->count, BuyerTally::capacity());
  EXPECT_EQ(rowsOf(*fromRecords.items), rowsOf(*inPlace.items));
  EXPECT_EQ(rowsOf(*fromRecords.buyers), rowsOf(*inPlace.buyers));
  return run;
}

TEST(SaleTallies, RecordsPackedAgainstStaleSnapshotsGiveTheRowsInPlaceGives) {
  const PackedRun run = packedAgainstSnapshots(7, -200, false);
  // The snapshots did lag: some names were looked up again in order.
  EXPECT_GT(run.sparedLookups, 0);
}

// Snapshots kept fresh, no amount below 0 and new buyers that stop taking
// rows, as on most of a long run: the tables take many batches as sums,
// and the rest, where a new name takes a row, from the records, with the
// same rows.
TEST(SaleTallies, SumsOfRecordsPackedAgainstFreshSnapshotsGiveTheRowsInPlaceGives) {
  const PackedRun run = packedAgainstSnapshots(1, 0, true);
  EXPECT_GT(run.sumsTaken, 20);
  EXPECT_GT(run.sumsLeft, 20);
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

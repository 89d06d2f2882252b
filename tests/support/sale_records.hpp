// Reading back the sales of a batch of packed records, as both tables
// would, each record of one stream with its fellow of the other.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/wrapping.hpp"
#include "tally/sale_record.hpp"

namespace trovik::testing {

// Calls take(record) with each sale of `streams`, packed against `names`,
// in order; fails the test when a record runs past its stream's bytes or
// the streams hold different numbers of records.
template <typename Take>
void readBackSales(const SaleRecordStreams& streams, SaleRecordNames names, Take take) {
  const char* const itemsEnd = streams.items + streams.itemBytes;
  const char* const buyersEnd = streams.buyers + streams.buyerBytes;
  const char* buyer = streams.buyers;
  for (const char* item = streams.items; item != itemsEnd;) {
    ASSERT_LT(buyer, buyersEnd) << "fewer buyer records than item records";
    SaleRecord record;
    item = readItemRecord(item, *names.items, record);
    buyer = readBuyerRecord(buyer, *names.buyers, record);
    ASSERT_LE(item, itemsEnd);
    ASSERT_LE(buyer, buyersEnd);
    take(record);
  }
  EXPECT_EQ(buyer, buyersEnd) << "more buyer records than item records";
}

// One table's sums as the records say they should be: each row's sale
// amounts added up, wrapping; exact while no amount is below 0 and no sum
// passes the largest amount on the way, and no sale goes to a buyer that
// the batch has not named yet.
struct SumsModel {
  std::vector<std::int32_t> sums;
  std::vector<std::int64_t> unwrapped;
  bool exact = true;
  bool anyMissed = false;
  std::int32_t largestMissed = std::numeric_limits<std::int32_t>::min();

  explicit SumsModel(std::int32_t rows)
      : sums(static_cast<std::size_t>(rows)), unwrapped(static_cast<std::size_t>(rows)) {}

  void add(std::int32_t row, std::int32_t amount) {
    if (row == kNoRow) {
      anyMissed = true;
      largestMissed = std::max(largestMissed, amount);
      return;
    }
    const auto at = static_cast<std::size_t>(row);
    sums[at] = wrappingAdd(sums[at], amount);
    unwrapped[at] += amount;
    exact = exact && amount >= 0 && unwrapped[at] <= std::numeric_limits<std::int32_t>::max();
  }

  template <std::int32_t Capacity>
  void expectEqual(const PartSums<Capacity>& written) const {
    EXPECT_EQ(written.exact, exact);
    EXPECT_EQ(written.anyMissed, anyMissed);
    EXPECT_EQ(written.largestMissed, largestMissed);
    EXPECT_EQ(std::vector<std::int32_t>(written.sums, written.sums + Capacity), sums);
  }
};

// Fails the test unless the sums of `streams`, and its last buyer named,
// are what its records, packed against `names`, say they should be.
inline void expectSumsOfTheRecords(const SaleRecordStreams& streams, SaleRecordNames names) {
  ASSERT_NE(streams.sums, nullptr);
  SumsModel items(ItemTally::capacity());
  SaleRecord record;
  for (const char* item = streams.items; item != streams.items + streams.itemBytes;) {
    item = readItemRecord(item, *names.items, record);
    items.add(record.itemFound.row, record.quantity);
  }
  items.expectEqual(streams.sums->items);
  SumsModel buyers(BuyerTally::capacity());
  const char* lastNamed = nullptr;
  std::int32_t buyerRow = kNoRow;
  for (const char* buyer = streams.buyers; buyer != streams.buyers + streams.buyerBytes;) {
    const char* const at = buyer;
    buyer = readBuyerRecord(buyer, *names.buyers, record);
    if (namesBuyer(record)) {
      lastNamed = at;
      buyerRow = record.buyerFound.row;
    }
    if (lastNamed == nullptr) {
      buyers.exact = false;
    } else {
      buyers.add(buyerRow, record.price);
    }
  }
  buyers.expectEqual(streams.sums->buyers);
  EXPECT_EQ(streams.lastBuyerNamed, lastNamed);
}

}  // namespace trovik::testing

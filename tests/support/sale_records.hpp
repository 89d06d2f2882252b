// Reading back the sales of a batch of packed records, as both tables
// would, each record of one stream with its fellow of the other.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace trovik::testing

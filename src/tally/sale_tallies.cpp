/*
 * Takes a batch of packed sales into one table at a time, trying its per-row sums first and, where
 * the table refuses them, replaying that table's records in order.
 */
#include "tally/sale_tallies.hpp"

#include <cassert>

namespace trovik {

int tallyItemRecords(const SaleRecordBatch& batch, ItemTally& items) {
  assert(batch.streams.sums != nullptr && "records handed on without their sums");
  // A refusal must leave the rows untouched, since the loop below then adds every record's amount.
  if (items.addPartSums(batch.streams.sums->items, batch.names.items->copiedAt())) {
    return 0;
  }
  const char* const end = batch.streams.items + batch.streams.itemBytes;
  int sparedLookups = 0;
  SaleRecord record;
  // Only equality ends the loop, so the stream must hold whole records; a found name's record
  // moves `at` by 4 + 1 + 2 = 7 bytes.
  for (const char* at = batch.streams.items; at != end;) {
    at = readItemRecord(at, *batch.names.items, record);
    assert(at <= end && "a record runs past the bytes handed on");
    sparedLookups += tallyItem(record, items) ? 1 : 0;
  }
  return sparedLookups;
}

// The carried name is copied out once per batch, not once per record: the
// records and the names they were packed against stay readable until the
// batch is done.
int tallyBuyerRecords(const SaleRecordBatch& batch, CarriedBuyer& carried, BuyerTally& buyers) {
  assert(batch.streams.sums != nullptr && "records handed on without their sums");
  BuyerTrail trail(carried);
  SaleRecord record;
  if (buyers.addPartSums(batch.streams.sums->buyers, batch.names.buyers->copiedAt())) {
    if (batch.streams.lastBuyerNamed != nullptr) {
      // Read for the buyer alone: the price is already in the sums.
      readBuyerRecord(batch.streams.lastBuyerNamed, *batch.names.buyers, record);
      trail.buyerOf(record);
      trail.keepIn(carried);
    }
    return 0;
  }
  const char* const end = batch.streams.buyers + batch.streams.buyerBytes;
  int sparedLookups = 0;
  for (const char* at = batch.streams.buyers; at != end;) {
    at = readBuyerRecord(at, *batch.names.buyers, record);
    assert(at <= end && "a record runs past the bytes handed on");
    sparedLookups += tallyBuyer(record, trail, buyers) ? 1 : 0;
  }
  // If no record named a buyer, the trail still points into `carried` and nothing is copied.
  trail.keepIn(carried);
  return sparedLookups;
}

}  // namespace trovik

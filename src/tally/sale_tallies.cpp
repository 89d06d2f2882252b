#include "tally/sale_tallies.hpp"

#include <cassert>

namespace trovik {

int tallyItemRecords(const SaleRecordBatch& batch, ItemTally& items) {
  const char* const end = batch.records + batch.bytes;
  int lookupsThatFound = 0;
  SaleRecord record;
  for (const char* at = batch.records; at != end;) {
    at = readSaleRecord(at, batch.names, record);
    assert(at <= end && "a record runs past the bytes handed on");
    lookupsThatFound += tallyItem(record, items) ? 1 : 0;
  }
  return lookupsThatFound;
}

// The carried name is copied out once per batch, not once per record: the
// records and the names they were packed against stay readable until the
// batch is done.
int tallyBuyerRecords(const SaleRecordBatch& batch, CarriedBuyer& carried, BuyerTally& buyers) {
  const char* const end = batch.records + batch.bytes;
  int lookupsThatFound = 0;
  BuyerTrail trail(carried);
  SaleRecord record;
  for (const char* at = batch.records; at != end;) {
    at = readSaleRecord(at, batch.names, record);
    assert(at <= end && "a record runs past the bytes handed on");
    lookupsThatFound += tallyBuyer(record, trail, buyers) ? 1 : 0;
  }
  trail.keepIn(carried);
  return lookupsThatFound;
}

}  // namespace trovik

#include "tally/sale_tallies.hpp"

#include <cassert>

namespace trovik {

void tallyItemRecords(const char* records, std::size_t bytes, ItemTally& items) {
  const char* const end = records + bytes;
  SaleRecord record;
  for (const char* at = records; at != end;) {
    at = readSaleRecord(at, record);
    assert(at <= end && "a record runs past the bytes handed on");
    tallyItem(record, items);
  }
}

// The carried name is copied out once per batch, not once per record: the
// records stay readable until the batch is done.
void tallyBuyerRecords(const char* records, std::size_t bytes, CarriedBuyer& carried,
                       BuyerTally& buyers) {
  const char* const end = records + bytes;
  BuyerTrail trail(carried);
  SaleRecord record;
  for (const char* at = records; at != end;) {
    at = readSaleRecord(at, record);
    assert(at <= end && "a record runs past the bytes handed on");
    tallyBuyer(record, trail, buyers);
  }
  trail.keepIn(carried);
}

}  // namespace trovik

#include "tally/record_sale.hpp"

#include <cassert>
#include <cstring>

#include "common/sale_record.hpp"
#include "common/wrapping.hpp"

namespace trovik {

// Both hashes first, and the buyer's index group asked for, so that the
// buyer's lookup finds its group fetched while the item's ran (2% less
// time on one processor).
void recordSale(const SaleLine& sale, ItemTally& items, BuyerTally& buyers, RunTotals& totals) {
  assert(sale.buyerLength <= kMaxBuyerLetters && sale.buyer[sale.buyerLength] == '\0');
  assert(sale.itemLength <= kMaxItemBytes && sale.item[sale.itemLength] == '\0');
  const std::uint32_t itemHash = items.hashOf(sale.item, sale.itemLength);
  const std::uint32_t buyerHash = buyers.hashOf(sale.buyer, sale.buyerLength);
  buyers.prefetchHome(buyerHash);
  items.addHashed(sale.item, sale.itemLength, itemHash, sale.quantity);
  buyers.addHashed(sale.buyer, sale.buyerLength, buyerHash, sale.price);
  addRecordTotals(sale.price, 1, totals);
}

// As recordSale(), both hashes first. The names are hashed where they
// stand, and the buyer is kept only once both tables have it, so that no
// lookup waits on the stores of a copy: 0.987 of the time on the long-line
// set on one processor, the realistic set unchanged (2026-12).
void recordSaleInLine(const SaleInLine& sale, CarriedBuyer& carried, ItemTally& items,
                      BuyerTally& buyers, RunTotals& totals) {
  assert(sale.itemLength <= kMaxItemBytes && sale.buyerLength <= kMaxBuyerLetters);
  const bool named = sale.buyer != nullptr;
  const char* const buyer = named ? sale.buyer : carried.name;
  const std::size_t buyerLength = named ? sale.buyerLength : carried.length;
  const std::uint32_t itemHash = items.hashOf(sale.item, sale.itemLength);
  const std::uint32_t buyerHash = buyers.hashOf(buyer, buyerLength);
  buyers.prefetchHome(buyerHash);
  items.addHashed(sale.item, sale.itemLength, itemHash, sale.quantity);
  buyers.addHashed(buyer, buyerLength, buyerHash, sale.price);
  if (named) {
    // The whole array, a few fixed moves: SaleInLine keeps it readable.
    std::memcpy(carried.name, sale.buyer, kNameCapacity);
    carried.name[buyerLength] = '\0';
    carried.length = buyerLength;
  }
  addRecordTotals(sale.price, 1, totals);
}

void tallyItemRecords(const char* records, std::size_t bytes, ItemTally& items) {
  const char* const end = records + bytes;
  SaleRecord record;
  for (const char* at = records; at != end;) {
    at = readSaleRecord(at, record);
    assert(at <= end);
    items.addHashed(record.item, record.itemLength, record.itemHash, record.quantity);
  }
}

// The carried name is copied out once per batch, not once per record: the
// records stay readable until the batch is done.
void tallyBuyerRecords(const char* records, std::size_t bytes, BuyerTally& buyers,
                       CarriedBuyer& carried) {
  const char* const end = records + bytes;
  const char* lastNamed = carried.name;
  std::size_t lastLength = carried.length;
  std::uint32_t lastHash = buyers.hashOf(carried.name, carried.length);
  SaleRecord record;
  for (const char* at = records; at != end;) {
    at = readSaleRecord(at, record);
    assert(at <= end);
    if (record.buyer != nullptr) {
      lastNamed = record.buyer;
      lastLength = record.buyerLength;
      lastHash = record.buyerHash;
    }
    buyers.addHashed(lastNamed, lastLength, lastHash, record.price);
  }
  if (lastNamed != carried.name) {
    std::memcpy(carried.name, lastNamed, lastLength);
    carried.name[lastLength] = '\0';
    carried.length = lastLength;
  }
}

void addRecordTotals(std::int32_t priceSum, std::int32_t saleCount, RunTotals& totals) {
  totals.gross = wrappingAdd(totals.gross, priceSum);
  totals.acceptedLines = wrappingAdd(totals.acceptedLines, saleCount);
}

}  // namespace trovik

// Accepted sales as the tallies take them, and packed one after another:
// what the line workers hand to the tallies when a log is read on several
// threads.
//
// A packed record is an 18-byte head (see the offsets below; the numbers
// in the machine's byte order) and then the item's bytes and, where the
// line named one, the buyer's bytes, without NULs. The hashes are each
// table's hashName() of the name, worked out by the worker that packs the
// record, so that the tallies, which run in order, need not; a record that
// names no buyer has kNoBuyerNamed for its buyer length and 0 for its hash.
// Only the tallies, which take the records in file and line order, can
// tell whose sale such a record is.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/name_hash.hpp"
#include "common/sale_line.hpp"
#include "common/wrapping.hpp"

namespace trovik {

// Where each field of a record's head stands.
inline constexpr std::size_t kItemLengthAt = 0;
inline constexpr std::size_t kBuyerLengthAt = 1;
inline constexpr std::size_t kQuantityAt = 2;
inline constexpr std::size_t kPriceAt = kQuantityAt + sizeof(std::int32_t);
inline constexpr std::size_t kItemHashAt = kPriceAt + sizeof(std::int32_t);
inline constexpr std::size_t kBuyerHashAt = kItemHashAt + sizeof(std::uint32_t);
inline constexpr std::size_t kSaleRecordHeadBytes = kBuyerHashAt + sizeof(std::uint32_t);
static_assert(kSaleRecordHeadBytes == 18, "the head packs its fields with no gap");
static_assert(kMaxItemBytes <= UINT8_MAX, "an item's length fits its byte");

// The bytes that writing one record may touch: each name goes in as its
// whole fixed-size array (see SaleRecordWriter::take).
inline constexpr std::size_t kSaleRecordWriteBytes =
    kSaleRecordHeadBytes + kMaxItemBytes + kNameCapacity;

// The keys of the two tables' name hashes, which the records' hashes are
// worked out under.
struct SaleRecordKeys {
  std::uint64_t item = kDefaultNameHashKey;
  std::uint64_t buyer = kDefaultNameHashKey;
};

// One sale as the tables take it: its fields, their invariants and its
// names pointing into a line or a packed record, and each name's hash
// under its table's key.
struct SaleRecord : SaleInLine {
  std::uint32_t itemHash = 0;
  std::uint32_t buyerHash = 0;  // 0 when the sale names no buyer
};

// `sale` with its names' hashes under `keys`: the one place where a sale's
// names are hashed, for the tallies in place and for the packed records.
inline SaleRecord hashedSale(const SaleInLine& sale, SaleRecordKeys keys) {
  assert(sale.item != nullptr && sale.itemLength <= kMaxItemBytes);
  const bool named = namesBuyer(sale);
  assert(!named || sale.buyerLength <= kMaxBuyerLetters);
  return SaleRecord{sale, hashName(sale.item, sale.itemLength, keys.item),
                    named ? hashName(sale.buyer, sale.buyerLength, keys.buyer) : 0};
}

// Reads the record at `at` into `record`; returns where the next begins.
inline const char* readSaleRecord(const char* at, SaleRecord& record) {
  record.itemLength = static_cast<std::uint8_t>(at[kItemLengthAt]);
  record.buyerLength = static_cast<std::uint8_t>(at[kBuyerLengthAt]);
  std::memcpy(&record.quantity, at + kQuantityAt, sizeof record.quantity);
  std::memcpy(&record.price, at + kPriceAt, sizeof record.price);
  std::memcpy(&record.itemHash, at + kItemHashAt, sizeof record.itemHash);
  std::memcpy(&record.buyerHash, at + kBuyerHashAt, sizeof record.buyerHash);
  record.item = at + kSaleRecordHeadBytes;
  record.buyer = record.item + record.itemLength;
  return record.buyer + (namesBuyer(record) ? record.buyerLength : 0);
}

// Packs records into one buffer, as the sink of a line loop: take() adds
// one, and full() says when the next might not fit, so that the loop stops
// and its caller hands the records on and restart()s the writer.
class SaleRecordWriter {
 public:
  SaleRecordWriter(char* into, std::size_t intoCapacity, SaleRecordKeys hashKeys)
      : bytes(into), capacity(intoCapacity), keys(hashKeys) {
    assert(capacity >= kSaleRecordWriteBytes);
  }

  // Packs `sale`; only while the writer is not full().
  void take(const SaleInLine& sale) {
    assert(!full() && "the line loop stops at a full writer");
    const SaleRecord record = hashedSale(sale, keys);
    char* at = bytes + used;
    at[kItemLengthAt] = static_cast<char>(record.itemLength);
    at[kBuyerLengthAt] = static_cast<char>(record.buyerLength);
    std::memcpy(at + kQuantityAt, &record.quantity, sizeof record.quantity);
    std::memcpy(at + kPriceAt, &record.price, sizeof record.price);
    std::memcpy(at + kItemHashAt, &record.itemHash, sizeof record.itemHash);
    std::memcpy(at + kBuyerHashAt, &record.buyerHash, sizeof record.buyerHash);
    // Each name as its whole array: a few fixed moves, where a copy of
    // its length was a call or a loop. The bytes past the name are
    // written over by the next field or record, or lie past the used
    // bytes, which no reader looks at.
    at += kSaleRecordHeadBytes;
    std::memcpy(at, record.item, kNameCapacity);
    at += record.itemLength;
    if (namesBuyer(record)) {
      std::memcpy(at, record.buyer, kNameCapacity);
      at += record.buyerLength;
    }
    used = static_cast<std::size_t>(at - bytes);
    priceSum = wrappingAdd(priceSum, record.price);
    saleCount = wrappingAdd(saleCount, 1);
  }

  // Whether the next record might not fit.
  bool full() const { return capacity - used < kSaleRecordWriteBytes; }

  // Bytes written since the start or the last restart().
  std::size_t usedBytes() const { return used; }

  // Writes the records from the start of the buffer again, once those
  // written so far have been handed on and taken.
  void restart() { used = 0; }

  // Of every record taken, over all restarts: the wrapped sum of prices
  // and the count.
  std::int32_t priceSum = 0;
  std::int32_t saleCount = 0;

 private:
  // Invariant: used <= capacity; bytes[0, used) are whole records, and
  // bytes[used, capacity) hold nothing anyone reads.
  char* bytes;
  std::size_t capacity;
  std::size_t used = 0;
  SaleRecordKeys keys;
};

}  // namespace trovik

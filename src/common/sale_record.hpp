// Accepted sales packed one after another: what the line workers hand to
// the tallies when a log is read on several threads.
//
// A record is an 18-byte head (item length, buyer length or kCarriedBuyer,
// quantity, price, the item's name hash, the buyer's name hash; the
// numbers in the machine's byte order) and then the item's bytes and the
// buyer's bytes, without NULs. The hashes are each table's hashName() of
// the name, worked out by the worker that packs the record, so that the
// tallies, which run in order, need not; a carried buyer's is 0.
//
// A record whose buyer is kCarriedBuyer names none: its line held no "] ",
// so its buyer is whichever one the tallies saw last, earlier in the chunk,
// in an earlier chunk or in an earlier log. Only the tallies, which take
// the records in file and line order, can tell which that is.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/name_hash.hpp"
#include "common/sale_line.hpp"
#include "common/wrapping.hpp"

namespace trovik {

inline constexpr std::uint8_t kCarriedBuyer = 0xFF;
inline constexpr std::size_t kSaleRecordHeadBytes = 18;
// The bytes that writing one record may touch: each name goes in as its
// whole fixed-size array (see SaleRecordWriter::add).
inline constexpr std::size_t kSaleRecordWriteBytes =
    kSaleRecordHeadBytes + kMaxItemBytes + kNameCapacity;

static_assert(kMaxItemBytes < kCarriedBuyer && kMaxBuyerLetters < kCarriedBuyer);

// One record as read back; the names point into the record's bytes.
struct SaleRecord {
  const char* item = nullptr;
  std::size_t itemLength = 0;
  const char* buyer = nullptr;  // nullptr when the buyer is carried
  std::size_t buyerLength = 0;
  std::int32_t quantity = 0;
  std::int32_t price = 0;
  std::uint32_t itemHash = 0;
  std::uint32_t buyerHash = 0;  // 0 when the buyer is carried
};

// Reads the record at `at` into `record`; returns where the next begins.
inline const char* readSaleRecord(const char* at, SaleRecord& record) {
  const auto itemLength = static_cast<std::uint8_t>(at[0]);
  const auto buyerLength = static_cast<std::uint8_t>(at[1]);
  std::memcpy(&record.quantity, at + 2, sizeof record.quantity);
  std::memcpy(&record.price, at + 6, sizeof record.price);
  std::memcpy(&record.itemHash, at + 10, sizeof record.itemHash);
  std::memcpy(&record.buyerHash, at + 14, sizeof record.buyerHash);
  record.item = at + kSaleRecordHeadBytes;
  record.itemLength = itemLength;
  const char* const next = record.item + itemLength;
  if (buyerLength == kCarriedBuyer) {
    record.buyer = nullptr;
    record.buyerLength = 0;
    return next;
  }
  record.buyer = next;
  record.buyerLength = buyerLength;
  return next + buyerLength;
}

// The keys of the two tables' name hashes, which the records' hashes are
// worked out under.
struct SaleRecordKeys {
  std::uint64_t item = kDefaultNameHashKey;
  std::uint64_t buyer = kDefaultNameHashKey;
};

// Packs records into one buffer. When a record might not fit, the buffer is
// handed on whole through `handOn`, which returns once the bytes may be
// written from the start again; so any number of sales fit, in order.
class SaleRecordWriter {
 public:
  using HandOn = void (*)(void* context, std::size_t usedBytes);

  SaleRecordWriter(char* into, std::size_t intoCapacity, HandOn whenFull, void* whenFullContext,
                   SaleRecordKeys hashKeys)
      : bytes(into),
        capacity(intoCapacity),
        handOn(whenFull),
        context(whenFullContext),
        keys(hashKeys) {
    assert(capacity >= kSaleRecordWriteBytes);
  }

  void add(const SaleInLine& sale) {
    if (capacity - used < kSaleRecordWriteBytes) {
      handOn(context, used);
      used = 0;
    }
    const bool carried = sale.buyer == nullptr;
    assert(sale.item != nullptr);
    assert(sale.itemLength <= kMaxItemBytes && (carried || sale.buyerLength <= kMaxBuyerLetters));
    char* at = bytes + used;
    at[0] = static_cast<char>(sale.itemLength);
    at[1] = static_cast<char>(carried ? kCarriedBuyer : sale.buyerLength);
    std::memcpy(at + 2, &sale.quantity, sizeof sale.quantity);
    std::memcpy(at + 6, &sale.price, sizeof sale.price);
    const std::uint32_t itemHash = hashName(sale.item, sale.itemLength, keys.item);
    const std::uint32_t buyerHash =
        carried ? 0 : hashName(sale.buyer, sale.buyerLength, keys.buyer);
    std::memcpy(at + 10, &itemHash, sizeof itemHash);
    std::memcpy(at + 14, &buyerHash, sizeof buyerHash);
    // Each name as its whole array: a few fixed moves, where a copy of
    // its length was a call or a loop. The bytes past the name are
    // written over by the next field or record, or lie past the used
    // bytes, which no reader looks at.
    at += kSaleRecordHeadBytes;
    std::memcpy(at, sale.item, kNameCapacity);
    at += sale.itemLength;
    if (!carried) {
      std::memcpy(at, sale.buyer, kNameCapacity);
      at += sale.buyerLength;
    }
    used = static_cast<std::size_t>(at - bytes);
    priceSum = wrappingAdd(priceSum, sale.price);
    saleCount = wrappingAdd(saleCount, 1);
  }

  // Bytes written since the last hand-on.
  std::size_t usedBytes() const { return used; }

  // Of every record added, over all hand-ons: the wrapped sum of prices
  // and the count.
  std::int32_t priceSum = 0;
  std::int32_t saleCount = 0;

 private:
  // Invariant: used <= capacity; bytes[0, used) are whole records, and
  // bytes[used, capacity) hold nothing anyone reads.
  char* bytes;
  std::size_t capacity;
  std::size_t used = 0;
  HandOn handOn;
  void* context;
  SaleRecordKeys keys;
};

}  // namespace trovik

// Accepted sales as the tallies take them, and packed one after another:
// what the line workers hand to the tallies when a log is read on several
// threads.
//
// The worker that packs a record looks each name up in a snapshot of its
// table's names (tally_table.hpp), so that a name the table already held
// reaches the tallies, which run in order, as the row it was found at; the
// tallies then add the amount there, with no lookup, unless the row has
// been renamed since. A packed record is the quantity and the price (each
// an int32 in the machine's byte order), then the item's field, then the
// buyer's. A field's first byte says what follows it:
//   - kFoundMark + length: the row the snapshot found the name at, as a
//     uint16; the name's bytes are that row's in the snapshot;
//   - length (at most kMaxItemBytes): the name's hash under its table's
//     key, as a uint32, then the name's bytes, without NULs;
//   - kNoBuyerNamed (the buyer's only): nothing; only the tallies, which
//     take the records in file and line order, can tell whose sale it is.
// The records of one batch are read against the snapshots they were packed
// with, which outlive the batch.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/name_hash.hpp"
#include "common/sale_line.hpp"
#include "common/wrapping.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// A field's first byte for a name found in the snapshot: this plus the
// name's length.
inline constexpr std::uint8_t kFoundMark = 0x80;
static_assert(kMaxItemBytes < kFoundMark && kMaxBuyerLetters < kFoundMark,
              "a name's length leaves the found mark clear");
static_assert(kFoundMark + kNameCapacity < kNoBuyerNamed,
              "no found name's first byte reads as no buyer named");
static_assert(ItemTally::capacity() <= UINT16_MAX && BuyerTally::capacity() <= UINT16_MAX,
              "a row number fits its uint16");

inline constexpr std::size_t kSaleRecordAmountBytes = 2 * sizeof(std::int32_t);
inline constexpr std::size_t kNameFieldHeadBytes = 1 + sizeof(std::uint32_t);

// The bytes that writing one record may touch: each name not found goes in
// as its whole fixed-size array (see SaleRecordWriter::take).
inline constexpr std::size_t kSaleRecordWriteBytes =
    kSaleRecordAmountBytes + 2 * (kNameFieldHeadBytes + kNameCapacity);

// The keys of the two tables' name hashes, which the records' hashes are
// worked out under.
struct SaleRecordKeys {
  std::uint64_t item = kDefaultNameHashKey;
  std::uint64_t buyer = kDefaultNameHashKey;
};

// The snapshots of the two tables' names that a batch of records is
// packed and read against.
struct SaleRecordNames {
  const ItemNames* items = nullptr;
  const BuyerNames* buyers = nullptr;
};

// One sale as the tables take it: its fields, their invariants and its
// names pointing into a line, a packed record or a snapshot; each name's
// hash under its table's key, unless a snapshot found it, and then where.
struct SaleRecord : SaleInLine {
  std::uint32_t itemHash = 0;
  std::uint32_t buyerHash = 0;  // 0 when the sale names no buyer
  FoundRow itemFound;
  FoundRow buyerFound;
};

// `sale` with its names' hashes under `keys`: the one place where a sale's
// names are hashed, for the tallies in place and for the packed records.
inline SaleRecord hashedSale(const SaleInLine& sale, SaleRecordKeys keys) {
  assert(sale.item != nullptr && sale.itemLength <= kMaxItemBytes);
  const bool named = namesBuyer(sale);
  assert(!named || sale.buyerLength <= kMaxBuyerLetters);
  SaleRecord record;
  static_cast<SaleInLine&>(record) = sale;
  record.itemHash = hashName(sale.item, sale.itemLength, keys.item);
  record.buyerHash = named ? hashName(sale.buyer, sale.buyerLength, keys.buyer) : 0;
  return record;
}

namespace record_field {

// Writes a name's field at `at`; returns where the next field begins.
inline char* write(char* at, const char* name, std::size_t length, std::uint32_t hash,
                   FoundRow found) {
  if (found.row != kNoRow) {
    at[0] = static_cast<char>(kFoundMark + length);
    const auto row = static_cast<std::uint16_t>(found.row);
    std::memcpy(at + 1, &row, sizeof row);
    return at + 1 + sizeof row;
  }
  at[0] = static_cast<char>(length);
  std::memcpy(at + 1, &hash, sizeof hash);
  // The whole array: a few fixed moves, where a copy of its length was a
  // call or a loop. The bytes past the name are written over by the next
  // field or record, or lie past the used bytes, which no reader looks at.
  std::memcpy(at + kNameFieldHeadBytes, name, kNameCapacity);
  return at + kNameFieldHeadBytes + length;
}

// Reads the field at `at` of a name that `names` may have found into
// `name`, `length`, `hash` and `found`; returns where the next begins.
template <typename Names>
const char* read(const char* at, const Names& names, const char*& name, std::size_t& length,
                 std::uint32_t& hash, FoundRow& found) {
  const auto first = static_cast<std::uint8_t>(at[0]);
  if (first == kNoBuyerNamed) {
    length = kNoBuyerNamed;
    hash = 0;
    found = FoundRow{};
    return at + 1;
  }
  if (first >= kFoundMark) {
    std::uint16_t row = 0;
    std::memcpy(&row, at + 1, sizeof row);
    found = names.at(row);
    name = names.nameOf(found.row);
    length = first - kFoundMark;
    hash = 0;
    return at + 1 + sizeof row;
  }
  std::memcpy(&hash, at + 1, sizeof hash);
  found = FoundRow{};
  name = at + kNameFieldHeadBytes;
  length = first;
  return name + length;
}

}  // namespace record_field

// Reads the record at `at`, packed against `names`, into `record`;
// returns where the next begins.
inline const char* readSaleRecord(const char* at, SaleRecordNames names, SaleRecord& record) {
  std::memcpy(&record.quantity, at, sizeof record.quantity);
  std::memcpy(&record.price, at + sizeof record.quantity, sizeof record.price);
  at += kSaleRecordAmountBytes;
  at = record_field::read(at, *names.items, record.item, record.itemLength, record.itemHash,
                          record.itemFound);
  return record_field::read(at, *names.buyers, record.buyer, record.buyerLength, record.buyerHash,
                            record.buyerFound);
}

// Packs records into one buffer, as the sink of a line loop: take() adds
// one, and full() says when the next might not fit, so that the loop stops
// and its caller hands the records on and restart()s the writer.
class SaleRecordWriter {
 public:
  SaleRecordWriter(char* into, std::size_t intoCapacity, SaleRecordKeys hashKeys,
                   SaleRecordNames knownNames)
      : bytes(into), capacity(intoCapacity), keys(hashKeys), names(knownNames) {
    assert(capacity >= kSaleRecordWriteBytes);
  }

  // Packs `sale`; only while the writer is not full().
  void take(const SaleInLine& sale) {
    assert(!full() && "the line loop stops at a full writer");
    const SaleRecord record = hashedSale(sale, keys);
    char* at = bytes + used;
    std::memcpy(at, &record.quantity, sizeof record.quantity);
    std::memcpy(at + sizeof record.quantity, &record.price, sizeof record.price);
    at += kSaleRecordAmountBytes;
    at = record_field::write(at, record.item, record.itemLength, record.itemHash,
                             names.items->find(record.item, record.itemLength, record.itemHash));
    if (namesBuyer(record)) {
      at = record_field::write(
          at, record.buyer, record.buyerLength, record.buyerHash,
          names.buyers->find(record.buyer, record.buyerLength, record.buyerHash));
    } else {
      *at++ = static_cast<char>(kNoBuyerNamed);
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
  SaleRecordNames names;
};

}  // namespace trovik

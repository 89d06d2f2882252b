// Accepted sales as the tallies take them, and packed one after another:
// what the line workers hand to the tallies when a log is read on several
// threads.
//
// The worker that packs a record looks each name up in a snapshot of its
// table's names (tally_table.hpp), so that a name the table already held
// reaches the tallies, which run in order, as the row it was found at; the
// tallies then add the amount there, with no lookup, unless the row has
// been renamed since. Each sale is packed as two records, one in each
// table's stream, so that each table reads only its own bytes: an item
// record is the quantity, a buyer record the price (an int32 in the
// machine's byte order), and then the name's field, whose first byte says
// what follows it:
//   - kFoundMark + length: the row the snapshot found the name at, as a
//     uint16; the name's bytes are that row's in the snapshot;
//   - length (at most kMaxItemBytes): the name's hash under its table's
//     key, as a uint32, then the name's bytes, without NULs; the snapshot
//     held no such name, which the tallies rely on (TallyTable::add()),
//     so every name is looked up before it is written;
//   - kNoBuyerNamed (a buyer record's only): nothing; only the tallies,
//     which take the records in file and line order, can tell whose sale
//     it is.
// The records of one batch are read against the snapshots they were packed
// with, which outlive the batch. The writer also sums each table's amounts
// over the batch by row (tally/row_sums.hpp), so that a table whose names
// have stood still since the snapshot takes the batch as one add per row.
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

inline constexpr std::size_t kNameFieldHeadBytes = 1 + sizeof(std::uint32_t);

// The bytes that writing one record may touch in its stream: a name not
// found goes in as its whole fixed-size array (see record_field::write);
// and in both streams together, which share a buffer half and half.
inline constexpr std::size_t kRecordWriteBytes =
    sizeof(std::int32_t) + kNameFieldHeadBytes + kNameCapacity;
inline constexpr std::size_t kSaleRecordWriteBytes = 2 * kRecordWriteBytes;

// The keys of the two tables' name hashes, which the records' hashes are
// worked out under.
struct SaleRecordKeys {
  NameHashKey item = NameHashKey::of(kDefaultNameHashKey);
  NameHashKey buyer = NameHashKey::of(kDefaultNameHashKey);
};

// The snapshots of the two tables' names that a batch of records is
// packed and read against.
struct SaleRecordNames {
  const ItemNames* items = nullptr;
  const BuyerNames* buyers = nullptr;
};

// Both tables' sums over a batch of records (tally/row_sums.hpp).
struct SaleRecordSums {
  PartSums<ItemTally::capacity()> items;
  PartSums<BuyerTally::capacity()> buyers;
};

// A batch of records as written: each stream's whole records, in order;
// both tables' sums over them; and the record of the batch's last sale
// that named a buyer (nullptr: none did), the buyer its table carries on
// to the next batch.
struct SaleRecordStreams {
  const char* items = nullptr;
  std::size_t itemBytes = 0;
  const char* buyers = nullptr;
  std::size_t buyerBytes = 0;
  const SaleRecordSums* sums = nullptr;
  const char* lastBuyerNamed = nullptr;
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
  found = names.at(kNoRow);
  name = at + kNameFieldHeadBytes;
  length = first;
  return name + length;
}

}  // namespace record_field

// Read the item record or the buyer record at `at`, packed against
// `names`, into the fields of `record` it holds; return where the next
// begins.
inline const char* readItemRecord(const char* at, const ItemNames& names, SaleRecord& record) {
  std::memcpy(&record.quantity, at, sizeof record.quantity);
  return record_field::read(at + sizeof record.quantity, names, record.item, record.itemLength,
                            record.itemHash, record.itemFound);
}
inline const char* readBuyerRecord(const char* at, const BuyerNames& names, SaleRecord& record) {
  std::memcpy(&record.price, at, sizeof record.price);
  return record_field::read(at + sizeof record.price, names, record.buyer, record.buyerLength,
                            record.buyerHash, record.buyerFound);
}

// Packs records into one buffer, the item stream in its first half and
// the buyer stream in the second, and sums them for each table in `sums`,
// as the sink of a line loop: take() adds a sale's two, and full() says
// when the next might not fit, so that the loop stops and its caller hands
// the streams on and restart()s the writer.
class SaleRecordWriter {
 public:
  SaleRecordWriter(char* into, std::size_t intoCapacity, SaleRecordKeys hashKeys,
                   SaleRecordNames knownNames, SaleRecordSums& partSums)
      : items(into),
        buyers(into + intoCapacity / 2),
        streamCapacity(intoCapacity / 2),
        keys(hashKeys),
        names(knownNames),
        sums(partSums) {
    assert(intoCapacity >= kSaleRecordWriteBytes);
    beginSums();
  }

  // Packs `sale`; only while the writer is not full().
  void take(const SaleInLine& sale) {
    assert(!full() && "the line loop stops at a full writer");
    const SaleRecord record = hashedSale(sale, keys);
    // The buyer's index group is asked for first, so that it arrives while
    // the item is looked up.
    names.buyers->prefetchHome(record.buyerHash);
    char* item = items + itemsUsed;
    std::memcpy(item, &record.quantity, sizeof record.quantity);
    const FoundRow itemFound = names.items->find(record.item, record.itemLength, record.itemHash);
    item = record_field::write(item + sizeof record.quantity, record.item, record.itemLength,
                               record.itemHash, itemFound);
    itemsUsed = static_cast<std::size_t>(item - items);
    addToSums(sums.items, itemFound.row, record.quantity);
    char* buyer = buyers + buyersUsed;
    std::memcpy(buyer, &record.price, sizeof record.price);
    if (namesBuyer(record)) {
      lastBuyerNamed = buyer;
      const FoundRow buyerFound =
          names.buyers->find(record.buyer, record.buyerLength, record.buyerHash);
      buyerRow = buyerFound.row;
      buyer = record_field::write(buyer + sizeof record.price, record.buyer, record.buyerLength,
                                  record.buyerHash, buyerFound);
    } else {
      buyer += sizeof record.price;
      *buyer++ = static_cast<char>(kNoBuyerNamed);
    }
    buyersUsed = static_cast<std::size_t>(buyer - buyers);
    if (lastBuyerNamed == nullptr) {
      sums.buyers.spoil();  // a carried buyer, whom only the records in order can tell
    } else {
      addToSums(sums.buyers, buyerRow, record.price);
    }
    priceSum = wrappingAdd(priceSum, record.price);
    saleCount = wrappingAdd(saleCount, 1);
  }

  // Whether the next sale's records might not fit.
  bool full() const {
    return streamCapacity - itemsUsed < kRecordWriteBytes ||
           streamCapacity - buyersUsed < kRecordWriteBytes;
  }

  // The records written since the start or the last restart(), and their
  // sums.
  SaleRecordStreams written() const {
    return SaleRecordStreams{items, itemsUsed, buyers, buyersUsed, &sums, lastBuyerNamed};
  }

  // Writes the records, and sums them, from the start again, once those
  // written so far have been handed on and taken.
  void restart() {
    itemsUsed = 0;
    buyersUsed = 0;
    beginSums();
  }

  // Of every record taken, over all restarts: the wrapped sum of prices
  // and the count.
  std::int32_t priceSum = 0;
  std::int32_t saleCount = 0;

 private:
  // A sale's amount in its table's sums: under the row the snapshot found
  // its name at, or as a name it did not find.
  template <typename Sums>
  static void addToSums(Sums& into, std::int32_t row, std::int32_t amount) {
    if (row != kNoRow) {
      into.addFound(row, amount);
    } else {
      into.addMissed(amount);
    }
  }

  void beginSums() {
    sums.items.begin();
    sums.buyers.begin();
    lastBuyerNamed = nullptr;
  }

  // Invariant: itemsUsed, buyersUsed <= streamCapacity; each stream's
  // bytes up to its used count are whole records, and the rest hold
  // nothing anyone reads; `sums` are those of the records, lastBuyerNamed
  // the buyer record of the last of them that named one, and buyerRow
  // where the snapshot found that buyer.
  char* items;
  char* buyers;
  std::size_t streamCapacity;
  std::size_t itemsUsed = 0;
  std::size_t buyersUsed = 0;
  SaleRecordKeys keys;
  SaleRecordNames names;
  SaleRecordSums& sums;
  const char* lastBuyerNamed = nullptr;
  std::int32_t buyerRow = kNoRow;
};

}  // namespace trovik

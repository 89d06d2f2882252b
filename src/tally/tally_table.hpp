// A tally: amounts summed per name in a table of fixed capacity.
//
// Invariants: rows [0, count) are in use, in table order (order of first
// appearance, a replacing name taking the position of the row it replaced);
// no two of them hold the same name; count never exceeds the capacity and
// never goes down. A name with no row is appended while the table is not
// full; once it is full, the name replaces the first row in table order
// with the strictly smallest amount, and only when its own amount is
// strictly greater; otherwise the sale is left out of this table. Amounts
// wrap around and compare signed. Nothing is allocated after construction.
//
// A name index finds a name's row and a tournament tree, with a queue
// beside it for amounts that keep rising, names the replacement candidate,
// so a sale costs a hash and a few comparisons instead of a scan of the
// table; both are kept in step with the rows by addHashed() and rebuilt by
// sortDescending().
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "common/name_hash.hpp"
#include "common/sale_line.hpp"
#include "tally/name_index.hpp"
#include "tally/smallest_row_tree.hpp"

namespace trovik {

// A row to a cache line: a lookup reads one line for the name and its
// amount, where unaligned 56-byte rows straddled two three times in four.
struct alignas(64) TallyEntry {
  char name[kNameCapacity];  // NUL-terminated, at most 51 bytes of text
  std::int32_t amount;
};

template <std::int32_t Capacity>
struct TallyTable {
  static constexpr std::int32_t capacity() { return Capacity; }

  // The rows first: each is aligned to a cache line, and a field before
  // them would pad a whole line.
  TallyEntry rows[static_cast<std::size_t>(Capacity)];
  std::int32_t count = 0;

  // The hash the index files `name` (its `length` bytes) under; and a
  // hint to start fetching the index group where a lookup of `hash`
  // begins, so that a caller with more than one lookup to start need not
  // wait for it a little later.
  std::uint32_t hashOf(const char* name, std::size_t length) const {
    return hashName(name, length, nameHashKey);
  }
  void prefetchHome(std::uint32_t hash) const { index.prefetchHome(hash); }

  // Adds `amount` to the row of the `length` bytes at `name` (at most 51,
  // no NUL among them), whose hashOf() is `hash`, appending or replacing a
  // row as the rules above say when it has none.
  void addHashed(const char* name, std::size_t length, std::uint32_t hash, std::int32_t amount);

  // Keys the hash of the name index with `key`; only while the table is
  // empty. The rows, and so the report, are the same under every key.
  void keyNameHash(std::uint64_t key) {
    assert(count == 0);
    nameHashKey = key;
  }
  std::uint64_t nameHashKeyInUse() const { return nameHashKey; }

  // Orders rows [0, count) by amount, largest first; rows with equal
  // amounts keep their table order.
  void sortDescending();

  // Whether rows [0, count) are in descending order of amount.
  bool isRanked() const {
    for (std::int32_t row = 1; row < count; ++row) {
      if (rows[row - 1].amount < rows[row].amount) {
        return false;
      }
    }
    return true;
  }

 private:
  void appendRow(const char* name, std::size_t length, std::uint32_t hash, std::int32_t amount);
  void replaceRow(std::int32_t row, const char* name, std::size_t length, std::uint32_t hash,
                  std::int32_t amount);
  void placeRowsInRankOrder();
  void rebuildIndex();

  // A row's place in the ranking as one number: larger amounts first (the
  // amount with its sign bit flipped is in unsigned order, and inverted),
  // then earlier rows, so that sorting the numbers gives the stable order.
  static std::uint64_t rankKeyOf(std::int32_t amount, std::int32_t row) {
    const std::uint32_t ascending = static_cast<std::uint32_t>(amount) ^ 0x80000000U;
    return (std::uint64_t{~ascending} << 32U) | static_cast<std::uint32_t>(row);
  }
  static std::int32_t rowOfRankKey(std::uint64_t key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
  }

  std::uint64_t nameHashKey = kDefaultNameHashKey;
  NameIndex<Capacity> index;
  SmallestRowTree<Capacity> smallest;  // kept only once the table is full
  std::uint64_t rankKeys[static_cast<std::size_t>(Capacity)] = {};  // for sortDescending() only
};

using ItemTally = TallyTable<500>;
using BuyerTally = TallyTable<2500>;

extern template struct TallyTable<500>;
extern template struct TallyTable<2500>;

}  // namespace trovik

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
//
// The table also counts the changes to where its names stand (a row
// appended, a row taking another name, every row moving in a ranking) and
// stamps each renamed row with the count, so that a NameSnapshot taken at
// count s tells, for a name it found at a row, that the table still holds
// it there while the row's stamp is at most s; and for a name it did not
// find, that the table holds none while its count is still s. Threads that
// may not read a table while its owner changes it look names up in a
// snapshot instead (driver/log_pipeline.hpp).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/name_hash.hpp"
#include "common/sale_line.hpp"
#include "tally/name_index.hpp"
#include "tally/row_sums.hpp"
#include "tally/smallest_row_tree.hpp"

namespace trovik {

// A row's name to a cache line: a lookup compares within one line, where
// unaligned rows straddled two most of the time.
struct alignas(64) RowName {
  char name[kNameCapacity];  // NUL-terminated, at most 51 bytes of text
};

// The stamp of no snapshot: what a name carries that none was looked up in.
inline constexpr std::uint64_t kNoSnapshot = UINT64_MAX;

// What a lookup against a NameSnapshot found: `row` held the name when the
// table had made `stamp` changes to where its names stand, or no row did
// (kNoRow).
struct FoundRow {
  std::int32_t row = kNoRow;
  std::uint64_t stamp = kNoSnapshot;
};

// A name as a sale brings it to a table: its bytes, and its hash under the
// table's key unless a snapshot found it, and then where.
struct TallyName {
  const char* text = nullptr;
  std::size_t length = 0;
  std::uint32_t hash = 0;
  FoundRow found;
};

template <std::int32_t Capacity>
class NameSnapshot;

template <std::int32_t Capacity>
struct TallyTable {
  static constexpr std::int32_t capacity() { return Capacity; }

  // Row r is rowNames[r] and amounts[r]. The names first: each is aligned
  // to a cache line, and a field before them would pad a whole line. The
  // amounts stand apart, so that adding to a row whose place is known
  // touches a few dense cache lines, not one line per row. The amounts of
  // rows past `count` are 0, so that a loop may take every row of the
  // capacity (addPartSums()).
  RowName rowNames[static_cast<std::size_t>(Capacity)];
  std::int32_t amounts[static_cast<std::size_t>(Capacity)] = {};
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
  void addHashed(const char* name, std::size_t length, std::uint32_t hash, std::int32_t amount) {
    addNamed(name, length, hash, amount, true);
  }

  // The same for `name`, with no lookup where a snapshot of this table
  // answers for the table as it is now: straight into the row the snapshot
  // found the name at while the row still holds it, or, where it found
  // none, as a name with no row while nothing has moved since. Otherwise
  // looked up (hashed here if the snapshot found it). True when a lookup
  // was made and left the names where they stood: one that a newer
  // snapshot would have spared.
  bool add(const TallyName& name, std::int32_t amount) {
    assert(name.found.stamp == kNoSnapshot || name.found.stamp <= nameChanges);
    if (name.found.row != kNoRow) {
      assert(name.found.row < count);
      if (renamedAt[name.found.row] <= name.found.stamp) {
        addToRow(name.found.row, amount);
        return false;
      }
      return lookUpAndAdd(name.text, name.length, hashOf(name.text, name.length), amount);
    }
    if (name.found.stamp == nameChanges) {
      addNamed(name.text, name.length, name.hash, amount, false);
      return false;
    }
    return lookUpAndAdd(name.text, name.length, name.hash, amount);
  }

  // Adds a part's sums, one add per row, where that leaves the table as
  // the part's sales one by one would (see tally/row_sums.hpp): the sums
  // are exact, the names have not moved since their snapshot, and no sale
  // of a name without a row could take one. True when taken; false, with
  // the table as it was, when the part's records must be taken instead.
  // `stamp` is the count of name changes of the snapshot the part was
  // packed against.
  bool addPartSums(const PartSums<Capacity>& part, std::uint64_t stamp);

  // Keys the hash of the name index with `key`; only while the table is
  // empty. The rows, and so the report, are the same under every key.
  void keyNameHash(std::uint64_t key) {
    assert(count == 0);
    nameHashKey = NameHashKey::of(key);
  }
  NameHashKey nameHashKeyInUse() const { return nameHashKey; }

  // Orders rows [0, count) by amount, largest first; rows with equal
  // amounts keep their table order.
  void sortDescending();

  // Whether rows [0, count) are in descending order of amount.
  bool isRanked() const {
    for (std::int32_t row = 1; row < count; ++row) {
      if (amounts[row - 1] < amounts[row]) {
        return false;
      }
    }
    return true;
  }

 private:
  friend class NameSnapshot<Capacity>;
  bool lookUpAndAdd(const char* name, std::size_t length, std::uint32_t hash, std::int32_t amount) {
    const std::uint64_t before = nameChanges;
    addHashed(name, length, hash, amount);
    return nameChanges == before;
  }
  void addToRow(std::int32_t row, std::int32_t amount);
  // addHashed(), with no lookup where `mayBeHeld` is false: for a name
  // known to have no row. One function for both, so that each call is one
  // call with the whole step inlined in it.
  void addNamed(const char* name, std::size_t length, std::uint32_t hash, std::int32_t amount,
                bool mayBeHeld);
  // On a full table, the row a name without one replaces with a sale of
  // `amount`: the first with the smallest amount, if `amount` is greater;
  // otherwise kNoRow.
  std::int32_t rowBeatenBy(std::int32_t amount);
  void appendRow(const char* name, std::size_t length, std::uint32_t hash, std::int32_t amount);
  // On a full table, a name without a row and its sale's `amount`: into
  // the row it beats, if any.
  void replaceBeatenRow(const char* name, std::size_t length, std::uint32_t hash,
                        std::int32_t amount);
  // Row `row` given the name and `amount`, in the index and the stamps;
  // the tree has its new amount already.
  void renameRow(std::int32_t row, const char* name, std::size_t length, std::uint32_t hash,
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

  NameHashKey nameHashKey = NameHashKey::of(kDefaultNameHashKey);
  NameIndex<Capacity> index;
  SmallestRowTree<Capacity> smallest;  // kept only once the table is full
  std::uint64_t rankKeys[static_cast<std::size_t>(Capacity)] = {};  // for sortDescending() only
  // The changes to where names stand so far, and each row's count at its
  // last rename (0: none since it was appended). A count of 64 bits never
  // wraps in a run, nor reaches kNoSnapshot.
  std::uint64_t nameChanges = 0;
  std::uint64_t renamedAt[static_cast<std::size_t>(Capacity)] = {};
};

// A copy of a table's names and of the index that finds them, for lookups
// on other threads while the table's owner goes on changing it: taken by
// that owner, read by anyone once handed over under a lock.
template <std::int32_t Capacity>
class NameSnapshot {
 public:
  // Copies the names of rows [0, count) and the index; by the thread that
  // owns `table`, while no other reads this snapshot.
  void copyFrom(const TallyTable<Capacity>& table) {
    index = table.index;
    std::memcpy(static_cast<void*>(rowNames), table.rowNames,
                sizeof rowNames[0] * static_cast<std::size_t>(table.count));
    count = table.count;
    nameChanges = table.nameChanges;
  }

  // The changes to where the table's names stand since this copy.
  std::uint64_t changesSince(const TallyTable<Capacity>& table) const {
    return table.nameChanges - nameChanges;
  }

  // Where the table held `name` (its `length` bytes, hashed by the table's
  // hashOf() as `hash`) when copied; kNoRow in the row when it held none.
  FoundRow find(const char* name, std::size_t length, std::uint32_t hash) const {
    return FoundRow{index.find(rowNames, name, length, hash), nameChanges};
  }

  // The table's count of changes to where its names stand when copied.
  std::uint64_t copiedAt() const { return nameChanges; }

  // Starts fetching the index group where find() of `hash` begins.
  void prefetchHome(std::uint32_t hash) const { index.prefetchHome(hash); }

  // What find() returned for the name at `row` (kNoRow: a name it did not
  // find), and the name at a row, NUL-terminated, with kNameCapacity bytes
  // readable.
  FoundRow at(std::int32_t row) const { return FoundRow{row, nameChanges}; }
  const char* nameOf(std::int32_t row) const {
    assert(row >= 0 && row < count && "a record names a row the snapshot lacks");
    return rowNames[row].name;
  }

 private:
  // The names first, for their cache-line alignment (as in the table).
  RowName rowNames[static_cast<std::size_t>(Capacity)];
  NameIndex<Capacity> index;
  std::uint64_t nameChanges = 0;
  std::int32_t count = 0;
};

using ItemTally = TallyTable<500>;
using BuyerTally = TallyTable<2500>;
using ItemNames = NameSnapshot<500>;
using BuyerNames = NameSnapshot<2500>;

extern template struct TallyTable<500>;
extern template struct TallyTable<2500>;

}  // namespace trovik

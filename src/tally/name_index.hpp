// The rows of a tally by name, found without scanning.
//
// Open addressing over groups of eight slots, sized to at least three
// times the table's capacity so that groups are rarely full. Each slot has
// a control byte: kEmpty, or a tag of seven bits from the name's hash with
// the high bit set. A group keeps its eight control bytes side by side, so
// one 8-byte load tests the tag against all of them at once, and beside
// them the lengths and row numbers of its slots, so a lookup reads one
// cache line before it reads the row. A name is filed in the first group,
// from its hash's home group on, that has an empty slot.
//
// Invariant: `passedBy[g]` is the number of filed names that went past
// group g on their way from their home group, so a lookup that has not
// found its name in group g may stop there when that count is 0. Deleting
// a name empties its slot and takes its passage back from the groups it
// went past; nothing else is left behind, so the index never needs filing
// afresh however many names are replaced, and a deletion reads no group
// first (a tombstone scheme must, to choose between empty and tombstone).
//
// `rowPlace` says where each row in use is filed and where its name is
// homed; the rows themselves stay plain (name, amount) records.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/name_hash.hpp"
#include "tally/control_bytes.hpp"

namespace trovik {

// A hint to the processor to start loading `address`; changes nothing.
inline void prefetchForReading(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

// The row number of no row: what a lookup of a name that has none returns.
inline constexpr std::int32_t kNoRow = -1;

template <std::int32_t Capacity>
class NameIndex {
 public:
  static constexpr std::size_t kSlotCount = std::bit_ceil(static_cast<std::size_t>(Capacity) * 3);

  // The group from which a name of hash `hash` is filed and looked up, and
  // the tag that stands for it in its slot's control byte.
  static std::size_t homeGroup(std::uint32_t hash) { return hash & kGroupMask; }
  static std::uint8_t tagOf(std::uint32_t hash) {
    return static_cast<std::uint8_t>(0x80U | (hash >> 25U));
  }

  void clear() {
    std::memset(groups, kEmpty, sizeof groups);
    std::memset(passedBy, 0, sizeof passedBy);
  }

  // The row holding `name` (of `length` bytes, hash `hash`), or kNoRow.
  // Most lookups end in the home group: the first slot with the name's tag
  // holds the name, or the group holds no other slot with it and no name
  // was filed past it. That case is tested in straight-line code and the
  // rest left to findFurther(). As one loop over groups and tag matches,
  // the compiler set up the name comparison ahead of the loop and kept
  // that in stack slots, for a loop that rarely goes round.
  template <typename Rows>
  std::int32_t find(const Rows& rows, const char* name, std::size_t length,
                    std::uint32_t hash) const {
    const std::size_t home = homeGroup(hash);
    const std::uint64_t bytes = controlBytes(home);
    const Mask matches = ControlBytes::tagged(bytes, tagOf(hash));
    if (matches != 0) {
      const std::int32_t row =
          rowHolding(rows, home, ControlBytes::firstSlot(matches), name, length);
      if (row != kNoRow) {
        return row;
      }
    }
    if ((matches & (matches - 1)) == 0 && passedBy[home] == 0) {
      return kNoRow;
    }
    return findFurther(rows, name, length, hash);
  }

  // Starts fetching the group where a lookup of `hash` begins; changes
  // nothing.
  void prefetchHome(std::uint32_t hash) const { prefetchForReading(&groups[homeGroup(hash)]); }

  // Files `row`, whose name is not in the index yet.
  void insert(std::int32_t row, std::size_t length, std::uint32_t hash) {
    assert(row >= 0 && row < Capacity && length <= 0xFF);
    const std::size_t home = homeGroup(hash);
    std::size_t group = home;
    Mask empty = ControlBytes::empty(controlBytes(group));
    while (empty == 0) {
      ++passedBy[group];
      group = (group + 1) & kGroupMask;
      empty = ControlBytes::empty(controlBytes(group));
    }
    const std::size_t slot = ControlBytes::firstSlot(empty);
    Group& into = groups[group];
    into.control[slot] = tagOf(hash);
    into.length[slot] = static_cast<std::uint8_t>(length);
    into.row[slot] = static_cast<std::int16_t>(row);
    rowPlace[row] = Place{static_cast<std::uint16_t>(group * kGroupWidth + slot),
                          static_cast<std::uint16_t>(home)};
  }

  // Takes `row` out of the index, keeping every other row reachable.
  void erase(std::int32_t row) {
    const Place place = rowPlace[row];
    const std::size_t group = place.slot / kGroupWidth;
    groups[group].control[place.slot % kGroupWidth] = kEmpty;
    for (std::size_t passed = place.home; passed != group; passed = (passed + 1) & kGroupMask) {
      assert(passedBy[passed] > 0);
      --passedBy[passed];
    }
  }

 private:
  static constexpr std::size_t kGroupWidth = 8;
  static constexpr std::size_t kGroupCount = kSlotCount / kGroupWidth;
  static constexpr std::size_t kGroupMask = kGroupCount - 1;
  static constexpr std::size_t kRows = static_cast<std::size_t>(Capacity);
  static_assert(Capacity < 0x7FFF, "row numbers are stored in 15 bits");
  static_assert(kSlotCount <= 0x10000, "slot numbers are stored in 16 bits");
  static_assert(Capacity <= 0xFFFF, "counts of names filed past a group are 16 bits");

  // Zero is kEmpty, so a new index is empty; a tag has its high bit set.
  static constexpr std::uint8_t kEmpty = 0x00;
  static_assert(kEmpty == 0x00, "as ControlBytes reads the control bytes");
  using Mask = ControlBytes::Mask;

  // The row in `slot` of `group` if it holds `name`, or kNoRow.
  template <typename Rows>
  std::int32_t rowHolding(const Rows& rows, std::size_t group, std::size_t slot, const char* name,
                          std::size_t length) const {
    const std::int32_t row = groups[group].row[slot];
    const bool holds = groups[group].length[slot] == length &&
                       sameName(rows[static_cast<std::size_t>(row)].name, name, length);
    return holds ? row : kNoRow;
  }

  // find() for every case: each tag match of each group from the home
  // group on, to the first group that no name was filed past.
  template <typename Rows>
  [[gnu::noinline]] std::int32_t findFurther(const Rows& rows, const char* name, std::size_t length,
                                             std::uint32_t hash) const {
    const std::uint8_t tag = tagOf(hash);
    for (std::size_t group = homeGroup(hash);; group = (group + 1) & kGroupMask) {
      const std::uint64_t bytes = controlBytes(group);
      for (Mask matches = ControlBytes::tagged(bytes, tag); matches != 0; matches &= matches - 1) {
        const std::int32_t row =
            rowHolding(rows, group, ControlBytes::firstSlot(matches), name, length);
        if (row != kNoRow) {
          return row;
        }
      }
      if (passedBy[group] == 0) {
        return kNoRow;
      }
    }
  }

  std::uint64_t controlBytes(std::size_t group) const {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, groups[group].control, sizeof bytes);
    return bytes;
  }
  // A group's control bytes, its names' lengths and its row numbers, in
  // one 32-byte block, so a lookup reads one cache line before the row.
  struct alignas(32) Group {
    std::uint8_t control[kGroupWidth];
    std::uint8_t length[kGroupWidth];
    std::int16_t row[kGroupWidth];
  };

  // Where a row is filed: its slot, group * kGroupWidth + slot in group,
  // and its name's home group.
  struct Place {
    std::uint16_t slot;
    std::uint16_t home;
  };

  Group groups[kGroupCount] = {};
  std::uint16_t passedBy[kGroupCount] = {};
  Place rowPlace[kRows] = {};
};

}  // namespace trovik

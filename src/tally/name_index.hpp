// The rows of a tally by name, found without scanning.
//
// Open addressing over groups of eight slots, sized to at least three
// times the table's capacity so that groups are rarely full. Each slot has
// a control byte: kEmpty, kDeleted, or a tag of seven bits from the name's
// hash with the high bit set. A group keeps its eight control bytes side
// by side, so one 8-byte load tests the tag against all of them at once,
// and beside them the lengths and row numbers of its slots, so a lookup
// reads one cache line before it reads the row. A name is filed in the
// first group, from its hash's home group on, that had a free slot; a
// lookup stops at the first group holding a kEmpty byte.
//
// Invariant: once a group has been full, it holds no kEmpty byte until the
// index is cleared. So a group holding kEmpty was never passed over by an
// insertion, and a slot deleted from it may simply become kEmpty; only a
// slot in a group without kEmpty becomes kDeleted. Deletion is thus one
// store and no search (erasing by shifting later entries back cost a
// probe walk and two mispredicted branches on every replacement), and
// tombstones appear only in full groups. Should they come to fill an
// eighth of the slots, the owner clears the index and files every row
// afresh.
//
// `rowSlot` says where each row in use is filed; the rows themselves stay
// plain (name, amount) records.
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

template <std::int32_t Capacity>
class NameIndex {
 public:
  static constexpr std::size_t kSlotCount = std::bit_ceil(static_cast<std::size_t>(Capacity) * 3);
  static constexpr std::int32_t kNoRow = -1;

  // The group from which a name of hash `hash` is filed and looked up, and
  // the tag that stands for it in its slot's control byte.
  static std::size_t homeGroup(std::uint32_t hash) { return hash & kGroupMask; }
  static std::uint8_t tagOf(std::uint32_t hash) {
    return static_cast<std::uint8_t>(0x80U | (hash >> 25U));
  }

  void clear() {
    std::memset(groups, kEmpty, sizeof groups);
    deletedSlots = 0;
  }

  // The row holding `name` (of `length` bytes, hash `hash`), or kNoRow.
  // Most lookups end in the home group: the first slot with the name's tag
  // holds the name, or the group holds no other slot with it and an empty
  // one. That case is tested in straight-line code and the rest left to
  // findFurther(). As one loop over groups and tag matches, the compiler
  // set up the name comparison ahead of the loop and kept that in stack
  // slots, for a loop that rarely goes round: 4% fewer instructions this
  // way, 0.97 to 0.99 of the time on one processor (2026-12).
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
    if ((matches & (matches - 1)) == 0 && ControlBytes::empty(bytes) != 0) {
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
    std::size_t group = homeGroup(hash);
    Mask unused = ControlBytes::unused(controlBytes(group));
    while (unused == 0) {
      group = (group + 1) & kGroupMask;
      unused = ControlBytes::unused(controlBytes(group));
    }
    const std::size_t slot = ControlBytes::firstSlot(unused);
    Group& into = groups[group];
    // Counted without a branch: whether the slot was a tombstone is as
    // unpredictable as where names came and went.
    deletedSlots -= into.control[slot] == kDeleted ? 1 : 0;
    into.control[slot] = tagOf(hash);
    into.length[slot] = static_cast<std::uint8_t>(length);
    into.row[slot] = static_cast<std::int16_t>(row);
    rowSlot[row] = static_cast<std::uint16_t>(group * kGroupWidth + slot);
  }

  // Takes `row` out of the index, keeping every other row reachable.
  void erase(std::int32_t row) {
    const std::size_t slot = rowSlot[row];
    const std::size_t group = slot / kGroupWidth;
    const bool everFull = ControlBytes::empty(controlBytes(group)) == 0;
    groups[group].control[slot % kGroupWidth] = everFull ? kDeleted : kEmpty;
    deletedSlots += everFull ? 1 : 0;
  }

  // Whether tombstones have come to fill so many slots that the owner
  // should clear the index and file every row afresh.
  bool crowded() const { return deletedSlots >= kSlotCount / 8; }

 private:
  static constexpr std::size_t kGroupWidth = 8;
  static constexpr std::size_t kGroupMask = kSlotCount / kGroupWidth - 1;
  static constexpr std::size_t kRows = static_cast<std::size_t>(Capacity);
  static_assert(Capacity < 0x7FFF, "row numbers are stored in 15 bits");
  static_assert(kSlotCount <= 0x10000, "slot numbers are stored in 16 bits");

  // Zero is kEmpty, so a new index is empty; a tag has its high bit set.
  static constexpr std::uint8_t kEmpty = 0x00;
  static constexpr std::uint8_t kDeleted = 0x01;
  static_assert(kEmpty == 0x00 && kDeleted < 0x80, "as ControlBytes reads the control bytes");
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
  // group on, to the first group holding an empty slot.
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
      if (ControlBytes::empty(bytes) != 0) {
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

  Group groups[kSlotCount / kGroupWidth] = {};
  std::uint16_t rowSlot[kRows] = {};
  std::size_t deletedSlots = 0;
};

}  // namespace trovik

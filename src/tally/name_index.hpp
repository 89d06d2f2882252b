// The rows of a tally by name, found without scanning.
//
// Open addressing with linear probing over row numbers, sized to at least
// three times the table's capacity so probe runs stay short (at twice, the
// item index's misses probed long enough to show in the benchmark). Invariant: every row
// in use has exactly one slot, reachable from its hash's home slot without
// crossing an empty slot; deletion shifts later entries back (no
// tombstones), so the index never degrades however many rows are replaced.
// A slot holds the row number and the top 16 bits of its name's hash, so a
// probe rejects almost every other row without touching it. The index also
// keeps each row's full hash (for moving entries on deletion) and name
// length; the rows themselves stay plain (name, amount) records.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tally/name_hash.hpp"

namespace trovik {

template <std::int32_t Capacity>
class NameIndex {
 public:
  static constexpr std::size_t kSlotCount = std::bit_ceil(static_cast<std::size_t>(Capacity) * 3);
  static constexpr std::int32_t kNoRow = -1;

  void clear() { std::memset(slots, 0, sizeof slots); }

  // The row holding `name` (of `length` bytes, hash `hash`), or kNoRow.
  template <typename Rows>
  std::int32_t find(const Rows& rows, const char* name, std::size_t length,
                    std::uint32_t hash) const {
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t slot = hash & kMask; slots[slot] != 0; slot = (slot + 1) & kMask) {
      if ((slots[slot] & kTagMask) != tag) {
        continue;
      }
      const std::int32_t row = rowOf(slots[slot]);
      if (rowLength[row] == length && sameName(rows[row].name, name, length)) {
        return row;
      }
    }
    return kNoRow;
  }

  // Files `row`, whose name is not in the index yet.
  void insert(std::int32_t row, std::size_t length, std::uint32_t hash) {
    rowHash[row] = hash;
    rowLength[row] = static_cast<std::uint8_t>(length);
    std::size_t slot = hash & kMask;
    while (slots[slot] != 0) {
      slot = (slot + 1) & kMask;
    }
    slots[slot] = tagOf(hash) | static_cast<std::uint32_t>(row + 1);
  }

  // Takes `row` out of the index, keeping every other row reachable.
  void erase(std::int32_t row) {
    std::size_t hole = rowHash[row] & kMask;
    while (rowOf(slots[hole]) != row) {
      hole = (hole + 1) & kMask;
    }
    for (std::size_t next = (hole + 1) & kMask; slots[next] != 0; next = (next + 1) & kMask) {
      const std::size_t home = rowHash[rowOf(slots[next])] & kMask;
      // The entry may fill the hole if the hole lies between its home slot
      // and where it stands now.
      if (((next - home) & kMask) >= ((next - hole) & kMask)) {
        slots[hole] = slots[next];
        hole = next;
      }
    }
    slots[hole] = 0;
  }

 private:
  static constexpr std::size_t kMask = kSlotCount - 1;
  static constexpr std::size_t kRows = static_cast<std::size_t>(Capacity);
  static_assert(Capacity < 0xFFFF, "row numbers are stored in 16 bits");

  static constexpr std::uint32_t kTagMask = 0xFFFF0000U;
  static std::uint32_t tagOf(std::uint32_t hash) { return hash & kTagMask; }
  static std::int32_t rowOf(std::uint32_t slot) {
    return static_cast<std::int32_t>(slot & 0xFFFFU) - 1;
  }

  // Tag in the top 16 bits, row + 1 in the low 16; 0 for an empty slot.
  std::uint32_t slots[kSlotCount] = {};
  std::uint32_t rowHash[kRows] = {};
  std::uint8_t rowLength[kRows] = {};
};

}  // namespace trovik

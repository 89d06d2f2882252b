// The replacement candidate of a full tally, answered without scanning: the
// first row in table order with the smallest amount.
//
// A tournament tree over the rows: each node holds the winner of its
// subtree, the row with the smaller amount, the earlier row on a tie; the
// root holds the candidate. Invariant: every node's winner is correct for
// the current amounts. A change to one row repairs only the nodes whose
// winner it can change: a raised amount walks up only while the row was the
// winner, a lowered one only while it wins. Most sales raise a row that
// wins nothing, so they cost one comparison.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace trovik {

template <std::int32_t Capacity>
class SmallestRowTree {
 public:
  // Rebuilds every node from the amounts of rows [0, Capacity).
  template <typename Rows>
  void build(const Rows& rows) {
    for (std::size_t leaf = 0; leaf < kLeaves; ++leaf) {
      winner[kLeaves + leaf] = leaf < kRows ? static_cast<std::uint16_t>(leaf) : kNone;
    }
    for (std::size_t node = kLeaves - 1; node >= 1; --node) {
      winner[node] = better(rows, winner[2 * node], winner[2 * node + 1]);
    }
  }

  std::int32_t candidate() const { return winner[1]; }

  // Repairs the tree after the amount of `row` changed from `oldAmount`.
  template <typename Rows>
  void amountChanged(const Rows& rows, std::int32_t row, std::int32_t oldAmount) {
    const auto entry = static_cast<std::uint16_t>(row);
    std::size_t node = (kLeaves + static_cast<std::size_t>(row)) / 2;
    if (rows[row].amount > oldAmount) {
      for (; node >= 1 && winner[node] == entry; node /= 2) {
        winner[node] = better(rows, winner[2 * node], winner[2 * node + 1]);
      }
    } else if (rows[row].amount < oldAmount) {
      for (; node >= 1; node /= 2) {
        if (winner[node] != entry) {
          if (better(rows, entry, winner[node]) != entry) {
            return;
          }
          winner[node] = entry;
        }
      }
    }
  }

 private:
  static constexpr std::size_t kRows = static_cast<std::size_t>(Capacity);
  static constexpr std::size_t kLeaves = std::bit_ceil(kRows);
  static constexpr std::uint16_t kNone = 0xFFFF;  // a leaf beyond the last row
  static_assert(Capacity < 0xFFFF, "rows are stored in 16 bits");

  template <typename Rows>
  static std::uint16_t better(const Rows& rows, std::uint16_t left, std::uint16_t right) {
    if (right == kNone) {
      return left;
    }
    if (left == kNone) {
      return right;
    }
    const std::int32_t leftAmount = rows[left].amount;
    const std::int32_t rightAmount = rows[right].amount;
    return rightAmount < leftAmount || (rightAmount == leftAmount && right < left) ? right : left;
  }

  std::uint16_t winner[2 * kLeaves] = {};  // node 1 is the root; leaves from kLeaves
};

}  // namespace trovik

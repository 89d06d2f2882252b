// The replacement candidate of a full tally, answered without scanning: the
// first row in table order with the smallest amount.
//
// A tournament tree over the rows. Each leaf holds a stored amount for its
// row; each inner node holds the winner of its subtree (the smaller stored
// amount, the earlier row on a tie) with the winner's stored amount.
//
// Invariants: every inner node is exact for the stored amounts below it;
// and a row's stored amount is never more than its real amount, equal for
// a row that has not been raised since it was last stored.
//
// A raised row is left stale: raising is what nearly every sale does, and
// it costs nothing here. That is safe because stale leaves only under-state:
// if the root's winner is stored at its real amount, every other row's real
// amount is at least its stored one, so the winner really is the smallest,
// and the first of the smallest. candidate() therefore repairs the root's
// winner until it is current, which also bounds the repair work by the
// raises since the last question. A lowered amount (a negative price, a
// wrap-around) can make a row the new winner, so it is pushed up at once;
// so is the new amount of a row just replaced, which was the winner and
// would be the next question's first repair.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace trovik {

template <std::int32_t Capacity>
class SmallestRowTree {
 public:
  // Stores the amounts of rows [0, Capacity) and rebuilds every node.
  template <typename Rows>
  void build(const Rows& rows) {
    for (std::size_t leaf = 0; leaf < kLeaves; ++leaf) {
      nodes[kLeaves + leaf] =
          leaf < kRows ? keyOf(rows[leaf].amount, static_cast<std::int32_t>(leaf)) : kAbsent;
    }
    for (std::size_t node = kLeaves - 1; node >= 1; --node) {
      nodes[node] = std::min(nodes[2 * node], nodes[2 * node + 1]);
    }
  }

  // The first row with the smallest real amount in `rows`.
  template <typename Rows>
  std::int32_t candidate(const Rows& rows) {
    while (true) {
      const std::int32_t winner = rowOf(nodes[1]);
      const std::int32_t real = rows[winner].amount;
      assert(real >= amountOf(nodes[kLeaves + static_cast<std::size_t>(winner)]));
      if (real == amountOf(nodes[kLeaves + static_cast<std::size_t>(winner)])) {
        return winner;
      }
      restoreWinner(winner, real);
    }
  }

  // To be called when the real amount of `row`, the root's winner (as
  // candidate() has just returned it), went up to `amount`, as a
  // replacement's does: stores it and repairs its path at once. Left to
  // the next question instead, the walk held up that question's answer;
  // done here, it overlaps the lines that follow (0.94 of the time on a
  // replacement-heavy set on one processor, 2026-12).
  void winnerRaised(std::int32_t row, std::int32_t amount) {
    assert(rowOf(nodes[1]) == row && amount >= amountOf(nodes[1]));
    restoreWinner(row, amount);
  }

  // To be called when the real amount of `row` went down to `amount`.
  void amountLowered(std::int32_t row, std::int32_t amount) {
    if (amount < amountOf(nodes[kLeaves + static_cast<std::size_t>(row)])) {
      store(row, amount);
    }
  }

 private:
  // A node is one key: the amount with its sign bit flipped (so unsigned
  // order is signed order) above the row number. The smaller key is the
  // winner, the earlier row on a tie, with one branch-free comparison.
  using Key = std::uint64_t;

  static constexpr std::size_t kRows = static_cast<std::size_t>(Capacity);
  static constexpr std::size_t kLeaves = std::bit_ceil(kRows);
  static constexpr std::size_t kLevels = std::countr_zero(kLeaves);  // inner levels
  static constexpr std::uint32_t kSignBit = 0x80000000U;
  // A leaf beyond the last row: loses to every real row.
  static constexpr Key kAbsent = std::numeric_limits<Key>::max();

  static Key keyOf(std::int32_t amount, std::int32_t row) {
    return (Key{static_cast<std::uint32_t>(amount) ^ kSignBit} << 32U) |
           static_cast<std::uint32_t>(row);
  }
  static std::int32_t amountOf(Key key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32U) ^ kSignBit);
  }
  static std::int32_t rowOf(Key key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
  }

  // Stores the raised `amount` of `winner`, the root's winner, and
  // recomputes its whole path: it won every node there, so none can be
  // left alone, and the walk needs no test of where to stop.
  void restoreWinner(std::int32_t winner, std::int32_t amount) {
    std::size_t child = kLeaves + static_cast<std::size_t>(winner);
    Key coming = keyOf(amount, winner);
    nodes[child] = coming;
    // A fixed count of levels, so the compiler can lay the walk out flat.
    for (std::size_t level = 0; level < kLevels; ++level, child /= 2) {
      coming = std::min(coming, nodes[child ^ 1U]);
      nodes[child / 2] = coming;
    }
  }

  // Stores `amount` for `row` and repairs the nodes above it. The key
  // coming up the path is carried along, so each level reads only the
  // sibling. A node is left alone, and so is everything above it, once the
  // row neither was its winner nor wins it now.
  void store(std::int32_t row, std::int32_t amount) {
    std::size_t child = kLeaves + static_cast<std::size_t>(row);
    Key coming = keyOf(amount, row);
    nodes[child] = coming;
    for (std::size_t node = child / 2; node >= 1; child = node, node /= 2) {
      if (rowOf(nodes[node]) != row && coming >= nodes[node]) {
        return;
      }
      coming = std::min(coming, nodes[child ^ 1U]);
      nodes[node] = coming;
    }
  }

  Key nodes[2 * kLeaves] = {};  // node 1 is the root; leaves from kLeaves
};

}  // namespace trovik

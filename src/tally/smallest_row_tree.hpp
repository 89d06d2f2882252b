// The replacement candidate of a full tally, answered without scanning: the
// first row in table order with the smallest amount.
//
// A key is a row's stored amount and its row number, ordered by amount,
// then by row. Each row's key is kept in one of two places: a tournament
// tree over the rows, whose leaves hold the keys (kAbsent for a row kept
// elsewhere) and whose inner nodes each hold the smallest key below them;
// or a queue whose keys rise from front to back.
//
// Invariants: every inner node is exact for the leaves below it; the
// queue's keys rise strictly from front to back; `queuedKey[row]` is the
// key of the row's entry in the queue, or kNotQueued for a row in the tree
// (an entry whose key is not its row's queuedKey is left over from a row
// that has since moved to the tree, and is skipped); and a row's stored
// amount is never more than its real amount, equal for a row that has not
// been raised since it was last stored.
//
// A raised row is left stale: raising is what nearly every sale does, and
// it costs nothing here. That is safe because stale keys only under-state:
// if the smaller of the tree's root and the queue's front is stored at its
// row's real amount, every other row's real key is at least its stored
// one, so that row really is the smallest, and the first of the smallest.
// candidate() therefore repairs the tree's root and the queue's front
// until both are current, which also bounds the repair work by the raises
// since the last question. A lowered amount (a negative price, a
// wrap-around) can make a row the new winner, so it is pushed up the tree
// at once; so is the new amount of a row just replaced, unless it joins
// the queue.
//
// The queue is for tables whose sales keep beating every amount in them,
// one new buyer after another each paying more: a replaced row then takes
// the largest amount of all and joins the back of the queue, and the next
// candidate is the queue's front, with no walk of the tree; frontRaisedTo()
// takes that case in one step. A row whose new key would not rise above
// the queue's back goes into the tree.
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
  // Stores the amounts of rows [0, Capacity), amounts[row], and rebuilds
  // every node.
  void build(const std::int32_t* amounts) {
    for (std::size_t leaf = 0; leaf < kLeaves; ++leaf) {
      nodes[kLeaves + leaf] =
          leaf < kRows ? keyOf(amounts[leaf], static_cast<std::int32_t>(leaf)) : kAbsent;
    }
    for (std::size_t node = kLeaves - 1; node >= 1; --node) {
      nodes[node] = std::min(nodes[2 * node], nodes[2 * node + 1]);
    }
    std::fill(queuedKey, queuedKey + kRows, kNotQueued);
    front = 0;
    back = 0;
  }

  // The first row with the smallest real amount in `amounts`.
  std::int32_t candidate(const std::int32_t* amounts) {
    while (true) {
      const Key treeKey = nodes[1];
      if (treeKey != kAbsent && !isCurrent(amounts, treeKey)) {
        const std::int32_t winner = rowOf(treeKey);
        restoreWinner(winner, keyOf(amounts[winner], winner));
        continue;
      }
      skipLeftOvers();
      if (front != back) {
        const Key queueKey = ring[front % kRing];
        if (!isCurrent(amounts, queueKey)) {
          const std::int32_t raised = rowOf(queueKey);
          leaveFront();
          store(raised, keyOf(amounts[raised], raised));
          continue;
        }
        if (queueKey < treeKey) {
          answeredFromQueue = true;
          return rowOf(queueKey);
        }
      }
      assert(treeKey != kAbsent);
      answeredFromQueue = false;
      return rowOf(treeKey);
    }
  }

  // An amount that no row's real amount is below: the smaller of the keys
  // at the tree's root and at the queue's front, each the smallest stored
  // in its place, since stored keys only under-state. An amount at or below
  // it beats no row, so the caller need not ask candidate(), whose repairs
  // are the dear part of a name that finds no row.
  std::int32_t amountFloor() const {
    Key smallestKey = nodes[1];
    if (front != back) {
      smallestKey = std::min(smallestKey, ring[front % kRing]);
    }
    return amountOf(smallestKey);
  }

  // The question of a table whose sales keep beating it, answered with no
  // repair: where the queue's front is its row's entry (one left over may
  // stand above its row's amount, which isCurrent() does not allow),
  // current, below the tree's root (which only under-states, so the front
  // is the smallest of all) and below `amount`, and the key of `amount`
  // joins the queue's back, moves the row there with that amount, sets
  // `row` to it and returns true: the row candidate() gives, its new key
  // where winnerRaised() puts it. Otherwise returns false and changes
  // nothing.
  bool frontRaisedTo(const std::int32_t* amounts, std::int32_t amount, std::int32_t& row) {
    if (front == back) {
      return false;
    }
    const Key frontKey = ring[front % kRing];
    if (amountOf(frontKey) >= amount) {
      return false;
    }
    const std::int32_t frontRow = rowOf(frontKey);
    const Key key = keyOf(amount, frontRow);
    if (queuedKey[frontRow] != frontKey || !isCurrent(amounts, frontKey) || frontKey >= nodes[1] ||
        back - front >= kRing || key <= ring[(back - 1) % kRing]) {
      return false;
    }
    ++front;
    ring[back % kRing] = key;
    ++back;
    queuedKey[frontRow] = key;
    row = frontRow;
    return true;
  }

  // To be called when the real amount of `row`, as candidate() has just
  // returned it, went up to `amount`, as a replacement's does: stores it
  // at once, at the queue's back or in the tree. Left to the next question
  // instead, the tree's walk held up that question's answer; done here,
  // it overlaps the lines that follow.
  void winnerRaised(std::int32_t row, std::int32_t amount) {
    const Key key = keyOf(amount, row);
    const bool joinsQueue =
        back - front < kRing && (front == back || key > ring[(back - 1) % kRing]);
    if (answeredFromQueue) {
      assert(rowOf(ring[front % kRing]) == row && key >= ring[front % kRing]);
      leaveFront();
      if (!joinsQueue) {
        store(row, key);
      }
    } else {
      assert(rowOf(nodes[1]) == row && key >= nodes[1]);
      restoreWinner(row, joinsQueue ? kAbsent : key);
    }
    if (joinsQueue) {
      ring[back % kRing] = key;
      ++back;
      queuedKey[row] = key;
    }
  }

  // To be called when the real amount of `row` went down to `amount`.
  void amountLowered(std::int32_t row, std::int32_t amount) {
    const Key key = keyOf(amount, row);
    if (queuedKey[row] != kNotQueued) {
      if (key < queuedKey[row]) {
        queuedKey[row] = kNotQueued;  // its entry is left over now
        store(row, key);
      }
    } else if (key < nodes[kLeaves + static_cast<std::size_t>(row)]) {
      store(row, key);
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
  // A leaf beyond the last row, or of a row in the queue: loses to every
  // key of a row.
  static constexpr Key kAbsent = std::numeric_limits<Key>::max();
  static constexpr Key kNotQueued = kAbsent;
  // Room for every row once, and for entries left over: when it is full,
  // a replaced row goes into the tree.
  static constexpr std::size_t kRing = std::bit_ceil(kRows);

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

  static bool isCurrent(const std::int32_t* amounts, Key key) {
    const std::int32_t real = amounts[rowOf(key)];
    assert(real >= amountOf(key));
    return real == amountOf(key);
  }

  void skipLeftOvers() {
    while (front != back) {
      const Key key = ring[front % kRing];
      if (queuedKey[rowOf(key)] == key) {
        return;
      }
      ++front;
    }
  }

  void leaveFront() {
    queuedKey[rowOf(ring[front % kRing])] = kNotQueued;
    ++front;
  }

  // Stores `key`, raised, for `winner`, the root's winner, and recomputes
  // its whole path: it won every node there, so none can be left alone,
  // and the walk needs no test of where to stop.
  void restoreWinner(std::int32_t winner, Key key) {
    std::size_t child = kLeaves + static_cast<std::size_t>(winner);
    Key coming = key;
    nodes[child] = coming;
    // A fixed count of levels, so the compiler can lay the walk out flat.
    for (std::size_t level = 0; level < kLevels; ++level, child /= 2) {
      coming = std::min(coming, nodes[child ^ 1U]);
      nodes[child / 2] = coming;
    }
  }

  // Stores `key`, lowered, for `row` and repairs the nodes above it. The
  // key coming up the path is carried along, so each level reads only the
  // sibling. A node is left alone, and so is everything above it, once the
  // row neither was its winner nor wins it now.
  void store(std::int32_t row, Key key) {
    std::size_t child = kLeaves + static_cast<std::size_t>(row);
    Key coming = key;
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
  // The queue: entries [front, back) of `ring`, taken modulo kRing.
  Key ring[kRing] = {};
  std::size_t front = 0;
  std::size_t back = 0;
  Key queuedKey[kRows] = {};
  bool answeredFromQueue = false;  // what the last candidate() answered from
};

}  // namespace trovik

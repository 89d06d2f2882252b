// What a part's sale records add to each row of one table, summed by the
// worker that packs them, so that the table's in-order turn can take the
// whole part as one add per row instead of one step per sale.
//
// That is only the same as taking the sales one by one when no sale of the
// part can move a name: the table's names have not moved since the snapshot
// the part was packed against, so every row the snapshot found is still
// that name's, and every name it did not find still has none; and no sale
// of a name without a row can take one, which holds when the table is full
// and no such sale's amount is above the table's smallest, since amounts
// that only rise keep every row at or above it. So the sums are exact only
// while every amount added to a row is at least 0 and no row's sum over
// the part wraps; TallyTable::addPartSums() checks the rest against the
// table as it is when the part's turn comes, and the records stay beside
// the sums for a turn where the check fails.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

#include "common/wrapping.hpp"

namespace trovik {

// One table's sums over a part, a sum for each of its `Capacity` rows,
// dense: a sale costs one add where the snapshot found its name, and the
// turn adds them all in one pass over plain arrays, several rows a step.
// Holds nothing until begin(): a pool of them in zeroed storage is left
// untouched until a part is summed in it.
template <std::int32_t Capacity>
struct PartSums {
  // Starts over for a new part: every sum 0, nothing seen.
  void begin() {
    std::fill(std::begin(sums), std::end(sums), 0);
    exact = true;
    anyMissed = false;
    largestMissed = std::numeric_limits<std::int32_t>::min();
  }

  // A sale of `amount` to `row`, which the snapshot found the name at.
  void addFound(std::int32_t row, std::int32_t amount) {
    assert(row >= 0 && row < Capacity && "a found row outside the table");
    const std::int32_t before = sums[row];
    sums[row] = wrappingAdd(before, amount);
    // With no amount below 0, a sum that went down wrapped.
    if (amount < 0 || sums[row] < before) {
      exact = false;
    }
  }

  // A sale of `amount` to a name the snapshot did not find.
  void addMissed(std::int32_t amount) {
    anyMissed = true;
    largestMissed = std::max(largestMissed, amount);
  }

  // A sale that the sums cannot stand for.
  void spoil() { exact = false; }

  // False when the sums cannot stand for the part's records: an amount
  // below 0 went to a row, a row's sum wrapped, or a sale went to a
  // carried buyer that only the records in order can tell.
  bool exact = true;
  bool anyMissed = false;  // some sale named a name the snapshot had not found
  std::int32_t largestMissed = std::numeric_limits<std::int32_t>::min();
  std::int32_t sums[static_cast<std::size_t>(Capacity)];
};

}  // namespace trovik

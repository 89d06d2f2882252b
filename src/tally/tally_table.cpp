#include "tally/tally_table.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/name_hash.hpp"
#include "common/wrapping.hpp"

namespace trovik {
namespace {

// The first and the last `Width` bytes of `length` (Width <= length <=
// 2 * Width), which between them are all of them.
template <std::size_t Width>
void copyEnds(char* into, const char* from, std::size_t length) {
  std::memcpy(into, from, Width);
  std::memcpy(into + length - Width, from + length - Width, Width);
}

// By two fixed moves of the width the length calls for, reading no byte
// past the name: a call to memcpy, with the registers it made the table
// save around it, held up each replacement. Forced inline for the same
// reason: left to itself the compiler kept this out of line, one call a
// replacement.
[[gnu::always_inline]] inline void storeName(RowName& row, const char* name, std::size_t length) {
  static_assert(kNameCapacity <= 64, "two moves of 32 bytes cover any name");
  if (length >= 16) {
    if (length >= 32) {
      copyEnds<32>(row.name, name, length);
    } else {
      copyEnds<16>(row.name, name, length);
    }
  } else if (length >= 4) {
    if (length >= 8) {
      copyEnds<8>(row.name, name, length);
    } else {
      copyEnds<4>(row.name, name, length);
    }
  } else if (length > 0) {
    row.name[0] = name[0];
    row.name[length / 2] = name[length / 2];
    row.name[length - 1] = name[length - 1];
  }
  row.name[length] = '\0';
}

}  // namespace

template <std::int32_t Capacity>
void TallyTable<Capacity>::addNamed(const char* name, std::size_t length, std::uint32_t hash,
                                    std::int32_t amount, bool mayBeHeld) {
  assert(length < kNameCapacity && std::memchr(name, '\0', length) == nullptr);
  assert(count >= 0 && count <= Capacity);
  // A hash worked out elsewhere (a worker's record) under another key
  // would file the name where no lookup finds it.
  assert(hash == hashOf(name, length));
  const std::int32_t row = mayBeHeld ? index.find(rowNames, name, length, hash) : kNoRow;
  assert(mayBeHeld || index.find(rowNames, name, length, hash) == kNoRow);
  if (row != kNoRow) {
    addToRow(row, amount);
  } else if (count < Capacity) {
    appendRow(name, length, hash, amount);
  } else {
    replaceBeatenRow(name, length, hash, amount);
  }
}

template <std::int32_t Capacity>
std::int32_t TallyTable<Capacity>::rowBeatenBy(std::int32_t amount) {
  assert(count == Capacity);
  // At or below the floor the sale beats no row, with no question to the
  // tree: on a full table that is what most new names meet.
  if (amount <= smallest.amountFloor()) {
    return kNoRow;
  }
  const std::int32_t candidate = smallest.candidate(amounts);
  return amounts[candidate] < amount ? candidate : kNoRow;
}

template <std::int32_t Capacity>
bool TallyTable<Capacity>::addPartSums(const PartSums<Capacity>& part, std::uint64_t stamp) {
  assert(stamp <= nameChanges && "sums packed against a snapshot from the future");
  if (!part.exact || stamp != nameChanges) {
    return false;
  }
  // A name without a row takes none while it cannot beat the smallest
  // amount, which the part's adds, none below 0, never lower.
  if (part.anyMissed && (count < Capacity || rowBeatenBy(part.largestMissed) != kNoRow)) {
    return false;
  }
  // Every sum is at least 0, so a row that does not wrap with its whole
  // sum never wrapped on the way there, and one that wraps comes out below
  // its amount. Both loops take every row of the capacity, in 32 bits: past
  // `count` the amounts and the sums are 0, so those rows neither wrap nor
  // change, and a fixed count of plain 32-bit numbers with an integer
  // reduction lets the compiler take several rows a step.
  constexpr auto kRows = static_cast<std::size_t>(Capacity);
  std::uint32_t wrapped = 0;
  for (std::size_t row = 0; row < kRows; ++row) {
    assert(part.sums[row] >= 0 && "an exact part's sums are never below 0");
    assert((row < static_cast<std::size_t>(count) || part.sums[row] == 0) &&
           "a sum for a row past those in use");
    wrapped |= wrappingAdd(amounts[row], part.sums[row]) < amounts[row] ? 1U : 0U;
  }
  if (wrapped != 0) {
    return false;
  }
  for (std::size_t row = 0; row < kRows; ++row) {
    amounts[row] += part.sums[row];
  }
  return true;
}

template <std::int32_t Capacity>
void TallyTable<Capacity>::addToRow(std::int32_t row, std::int32_t amount) {
  const std::int32_t before = amounts[row];
  amounts[row] = wrappingAdd(before, amount);
  if (count == Capacity && amounts[row] < before) {
    smallest.amountLowered(row, amounts[row]);
  }
}

template <std::int32_t Capacity>
void TallyTable<Capacity>::appendRow(const char* name, std::size_t length, std::uint32_t hash,
                                     std::int32_t amount) {
  storeName(rowNames[count], name, length);
  amounts[count] = amount;
  index.insert(count, length, hash);
  ++count;
  ++nameChanges;
  if (count == Capacity) {
    smallest.build(amounts);
  }
}

// Sales that keep beating every amount take the queue's front with no
// repair of the tree; any other case asks the candidate and stores its
// new amount as rowBeatenBy() and the tree's rules say.
template <std::int32_t Capacity>
void TallyTable<Capacity>::replaceBeatenRow(const char* name, std::size_t length,
                                            std::uint32_t hash, std::int32_t amount) {
  std::int32_t row = kNoRow;
  if (!smallest.frontRaisedTo(amounts, amount, row)) {
    row = rowBeatenBy(amount);
    if (row == kNoRow) {
      return;
    }
    smallest.winnerRaised(row, amount);
  }
  renameRow(row, name, length, hash, amount);
}

template <std::int32_t Capacity>
void TallyTable<Capacity>::renameRow(std::int32_t row, const char* name, std::size_t length,
                                     std::uint32_t hash, std::int32_t amount) {
  index.erase(row);
  storeName(rowNames[row], name, length);
  index.insert(row, length, hash);
  amounts[row] = amount;
  renamedAt[row] = ++nameChanges;
}

// One sort of plain numbers, then each row moved once: an insertion sort
// moves the rows of a full, reversed table about three million times.
template <std::int32_t Capacity>
void TallyTable<Capacity>::sortDescending() {
  for (std::int32_t row = 0; row < count; ++row) {
    rankKeys[row] = rankKeyOf(amounts[row], row);
  }
  std::sort(rankKeys, rankKeys + count);
  placeRowsInRankOrder();
  rebuildIndex();
  // Every row may hold another name now.
  ++nameChanges;
  std::fill(renamedAt, renamedAt + count, nameChanges);
}

// The row that belongs at position p is the one rankKeys[p] names. Each
// cycle of that permutation is walked once from its first position, whose
// row waits aside while the others move up; a position done is marked by
// making its key name itself, so a later walk that meets it stops at once.
template <std::int32_t Capacity>
void TallyTable<Capacity>::placeRowsInRankOrder() {
  for (std::int32_t start = 0; start < count; ++start) {
    if (rowOfRankKey(rankKeys[start]) == start) {
      continue;
    }
    const RowName waitingName = rowNames[start];
    const std::int32_t waitingAmount = amounts[start];
    std::int32_t position = start;
    while (true) {
      const std::int32_t from = rowOfRankKey(rankKeys[position]);
      rankKeys[position] = rankKeyOf(0, position);
      if (from == start) {
        rowNames[position] = waitingName;
        amounts[position] = waitingAmount;
        break;
      }
      rowNames[position] = rowNames[from];
      amounts[position] = amounts[from];
      position = from;
    }
  }
}

template <std::int32_t Capacity>
void TallyTable<Capacity>::rebuildIndex() {
  index.clear();
  for (std::int32_t row = 0; row < count; ++row) {
    const std::size_t length = std::strlen(rowNames[row].name);
    index.insert(row, length, hashName(rowNames[row].name, length, nameHashKey));
  }
  if (count == Capacity) {
    smallest.build(amounts);
  }
}

template struct TallyTable<500>;
template struct TallyTable<2500>;

}  // namespace trovik

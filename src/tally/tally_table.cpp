#include "tally/tally_table.hpp"

#include <cstring>

#include "tally/wrapping.hpp"

namespace trovik {
namespace {

void storeName(TallyEntry& row, const char* name) {
  const std::size_t length = strnlen(name, kNameCapacity - 1);
  std::memcpy(row.name, name, length);
  row.name[length] = '\0';
}

}  // namespace

template <std::int32_t Capacity>
void TallyTable<Capacity>::add(const char* name, std::int32_t amount) {
  std::int32_t candidate = 0;
  for (std::int32_t row = 0; row < count; ++row) {
    if (rows[row].amount < rows[candidate].amount) {
      candidate = row;
    }
    if (std::strcmp(rows[row].name, name) == 0) {
      rows[row].amount = wrappingAdd(rows[row].amount, amount);
      return;
    }
  }
  if (count < Capacity) {
    storeName(rows[count], name);
    rows[count].amount = amount;
    ++count;
  } else if (rows[candidate].amount < amount) {
    storeName(rows[candidate], name);
    rows[candidate].amount = amount;
  }
}

// Insertion sort: stable, in place, and quick on the nearly ordered tables
// a run usually leaves.
template <std::int32_t Capacity>
void TallyTable<Capacity>::sortDescending() {
  for (std::int32_t next = 1; next < count; ++next) {
    const TallyEntry moving = rows[next];
    std::int32_t position = next;
    while (position > 0 && rows[position - 1].amount < moving.amount) {
      rows[position] = rows[position - 1];
      --position;
    }
    rows[position] = moving;
  }
}

template struct TallyTable<500>;
template struct TallyTable<2500>;

}  // namespace trovik

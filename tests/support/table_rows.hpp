// A tally's rows as plain values, and adding to a tally by a name whose
// length the test need not state.
#pragma once

#include <cstdint>
#include <string>

#include "support/table_model.hpp"
#include "tally/tally_table.hpp"

namespace trovik::testing {

// Rows [0, count) of `table`, in table order.
template <std::int32_t Capacity>
Rows rowsOf(const TallyTable<Capacity>& table) {
  Rows rows;
  for (std::int32_t row = 0; row < table.count; ++row) {
    rows.emplace_back(table.rowNames[row].name, table.amounts[row]);
  }
  return rows;
}

// Adds `amount` under `name` (at most 51 bytes, no NUL).
template <std::int32_t Capacity>
void addNamed(TallyTable<Capacity>& table, const std::string& name, std::int32_t amount) {
  table.addHashed(name.c_str(), name.size(), table.hashOf(name.c_str(), name.size()), amount);
}

}  // namespace trovik::testing

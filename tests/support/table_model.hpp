// The tally rules read word for word: a name's row found by a plain map,
// the replacement candidate by a scan of every row, the ranking a stable
// sort.
// Deliberately plain, so that the indexed tables can be checked against
// it. Shared by the tests and the fuzzers; it needs no test framework.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovik::testing {

using Rows = std::vector<std::pair<std::string, std::int32_t>>;

class ModelTable {
 public:
  static constexpr std::size_t kUntouched = static_cast<std::size_t>(-1);

  // `rowLimit` is at least 1, as every table's capacity is. Room for every
  // row is made at once, so that filling the table moves no row.
  explicit ModelTable(std::size_t rowLimit) : capacity(rowLimit) {
    tableRows.reserve(capacity);
    rowOfName.reserve(capacity);
  }

  // Adds `amount` under `name`; returns the row that changed, or
  // kUntouched when the sale was left out of a full table. The name's row
  // is looked up in a plain map; the replacement candidate, the first row
  // with the smallest amount, by a scan of every row.
  std::size_t add(const std::string& name, std::int32_t amount) {
    if (const auto found = rowOfName.find(name); found != rowOfName.end()) {
      auto& row = tableRows[found->second];
      row.second = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.second) +
                                             static_cast<std::uint32_t>(amount));
      return found->second;
    }
    if (tableRows.size() < capacity) {
      tableRows.emplace_back(name, amount);
      rowOfName.emplace(tableRows.back().first, tableRows.size() - 1);
      return tableRows.size() - 1;
    }
    const std::size_t candidate = firstSmallestRow();
    if (tableRows[candidate].second >= amount) {
      return kUntouched;
    }
    // The replaced name's map entry is renamed rather than erased and made
    // anew, so that a replacement allocates no entry.
    auto entry = rowOfName.extract(tableRows[candidate].first);
    tableRows[candidate].first = name;
    entry.key() = tableRows[candidate].first;
    rowOfName.insert(std::move(entry));
    tableRows[candidate].second = amount;
    return candidate;
  }

  void sortDescending() {
    std::stable_sort(tableRows.begin(), tableRows.end(), [](const auto& left, const auto& right) {
      return left.second > right.second;
    });
    // The names have moved: the map is made anew.
    rowOfName.clear();
    for (std::size_t row = 0; row < tableRows.size(); ++row) {
      rowOfName.emplace(tableRows[row].first, row);
    }
  }

  // The rows in table order.
  const Rows& rows() const { return tableRows; }

 private:
  Rows tableRows;
  std::size_t capacity;
  // Each row's name, viewed where the row holds it, to its row. `tableRows`
  // never grows past the room made for it, so a view stays valid until its
  // row's name is replaced or the rows are sorted, and both remake it.
  // Its entries come from a pool of their own, a block of many at a time.
  std::pmr::unsynchronized_pool_resource entryPool;
  std::pmr::unordered_map<std::string_view, std::size_t> rowOfName{&entryPool};

  // The first row with the smallest amount, by a scan of every row. The
  // scan is built without the address sanitizer's check on each read (it
  // reads only the `count` rows from `row`), over a plain pointer so that
  // no call is left in it: a fuzzer runs it for every sale that misses a
  // full table.
  std::size_t firstSmallestRow() const {
    return firstSmallestOf(tableRows.data(), tableRows.size());
  }
  __attribute__((no_sanitize("address"))) static std::size_t firstSmallestOf(
      const Rows::value_type* row, std::size_t count) {
    std::size_t candidate = 0;
    for (std::size_t at = 1; at < count; ++at) {
      if (row[at].second < row[candidate].second) {
        candidate = at;
      }
    }
    return candidate;
  }
};

}  // namespace trovik::testing

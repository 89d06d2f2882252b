// The tally rules read word for word: a name's row found by a plain map,
// the replacement candidate by a scan of every row, the ranking a stable
// sort.
// Deliberately plain, so that the indexed tables can be checked against
// it. Shared by the tests and the fuzzers; it needs no test framework.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovik::testing {

using Rows = std::vector<std::pair<std::string, std::int32_t>>;

class ModelTable {
 public:
  static constexpr std::size_t kUntouched = static_cast<std::size_t>(-1);

  // `rowLimit` is at least 1, as every table's capacity is.
  explicit ModelTable(std::size_t rowLimit) : capacity(rowLimit) {}

  // Adds `amount` under `name`; returns the row that changed, or
  // kUntouched when the sale was left out of a full table. The name's row
  // is looked up in a plain map; the replacement candidate, the first row
  // with the smallest amount, by a scan of every row.
  std::size_t add(const std::string& name, std::int32_t amount) {
    if (const auto found = rowOfName.find(name); found != rowOfName.end()) {
      auto& row = rows[found->second];
      row.second = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.second) +
                                             static_cast<std::uint32_t>(amount));
      return found->second;
    }
    if (rows.size() < capacity) {
      rowOfName[name] = rows.size();
      rows.emplace_back(name, amount);
      return rows.size() - 1;
    }
    std::size_t candidate = 0;
    for (std::size_t row = 1; row < rows.size(); ++row) {
      if (rows[row].second < rows[candidate].second) {
        candidate = row;
      }
    }
    if (rows[candidate].second >= amount) {
      return kUntouched;
    }
    rowOfName.erase(rows[candidate].first);
    rowOfName[name] = candidate;
    rows[candidate] = {name, amount};
    return candidate;
  }

  void sortDescending() {
    std::stable_sort(rows.begin(), rows.end(), [](const auto& left, const auto& right) {
      return left.second > right.second;
    });
    rowOfName.clear();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      rowOfName[rows[row].first] = row;
    }
  }

  Rows rows;

 private:
  std::size_t capacity;
  std::unordered_map<std::string, std::size_t> rowOfName;
};

}  // namespace trovik::testing

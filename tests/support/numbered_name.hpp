// Distinct names by number, for filling lists and tables.
#pragma once

#include <string>

namespace trovik::testing {

// `prefix` followed by `number` in decimal: "n0", "n1", ...
inline std::string numberedName(const std::string& prefix, int number) {
  return prefix + std::to_string(number);
}

}  // namespace trovik::testing

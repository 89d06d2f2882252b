// The run-wide counters, kept by the tallies alone (see sale_tallies.hpp).
#pragma once

#include <cstdint>

namespace trovik {

// `gross` is the sum of the prices of the accepted sale lines (a line
// without "( " adds 0); `acceptedLines` counts those lines. Both wrap
// around.
struct RunTotals {
  std::int32_t gross = 0;
  std::int32_t acceptedLines = 0;
};

}  // namespace trovik

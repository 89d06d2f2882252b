#pragma once

#include <cstdint>

namespace trovik {

// The run-wide counters. `gross` grows by every price that sale line
// extraction finds; `acceptedLines` counts the accepted sale lines. Both
// wrap around.
struct RunTotals {
  std::int32_t gross = 0;
  std::int32_t acceptedLines = 0;
};

}  // namespace trovik

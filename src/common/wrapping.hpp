// Amounts and totals are 32-bit two's-complement values that wrap around on
// overflow. The arithmetic is done in unsigned 32 bits, where wrapping is
// defined, and converted back once; signed overflow never happens.
#pragma once

#include <cstdint>

namespace trovik {

constexpr std::int32_t wrappingAdd(std::int32_t left, std::int32_t right) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(left) +
                                   static_cast<std::uint32_t>(right));
}

}  // namespace trovik

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trovik {

// A fast, well-mixed hash of a short byte string, eight bytes at a time.
// Only ever used to find rows; no result depends on its values.
inline std::uint32_t hashName(const char* name, std::size_t length) {
  constexpr std::uint64_t kMultiplier = 0xBF58476D1CE4E5B9U;
  std::uint64_t hash = 0x9E3779B97F4A7C15U ^ length;
  for (; length >= 8; name += 8, length -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29U;
  }
  if (length > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, name, length);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29U;
  }
  hash *= 0x94D049BB133111EBU;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32U));
}

}  // namespace trovik

// Hashing and comparing the short names a tally is keyed by, with loads
// that never leave the name. Used by the name index, and by the line
// workers, which hash the names of the records they pack so that the
// tallies, the one part of the work that runs in order, need not.
//
// The hash is keyed: the driver draws a key per run from the operating
// system, so that nobody can prepare, offline, names that all crowd one
// part of the index. Nothing that reaches the report depends on the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trovik {

// The key a table starts with, until the run gives it its own: the fixed
// key of earlier builds, kept for tests and for crafting colliding names
// in the benchmark.
inline constexpr std::uint64_t kDefaultNameHashKey = 0x9E3779B97F4A7C15U;

namespace detail {

inline std::uint64_t load64(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline std::uint64_t load32(const char* bytes) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0xBF58476D1CE4E5B9U;
  return hash ^ (hash >> 29U);
}

}  // namespace detail

// A fast, well-mixed hash of a short byte string. Every load stays inside
// [name, name + length): the last bytes are taken by loads that overlap
// the ones before, so no tail needs a byte loop. The last 9 to 16 bytes
// are two words mixed side by side, so a name of 8 to 16 bytes, as most
// are, takes no loop and one multiply less in a row (by a simulated
// predictor, the loop's exit was a tenth of a run's mispredicts). Only
// ever used to find rows; no result depends on its values.
inline std::uint32_t hashName(const char* name, std::size_t length, std::uint64_t key) {
  std::uint64_t hash = key ^ length;
  if (length >= 8) {
    std::size_t offset = 0;
    for (; length - offset > 16; offset += 8) {
      hash = detail::mix(hash, detail::load64(name + offset));
    }
    const std::uint64_t head = detail::mix(hash, detail::load64(name + offset));
    const std::uint64_t tail = detail::mix(~hash, detail::load64(name + length - 8));
    hash = head ^ (tail << 32U | tail >> 32U);
  } else if (length >= 4) {
    hash = detail::mix(hash, detail::load32(name) | (detail::load32(name + length - 4) << 32U));
  } else if (length > 0) {
    const auto first = static_cast<unsigned char>(name[0]);
    const auto middle = static_cast<unsigned char>(name[length / 2]);
    const auto last = static_cast<unsigned char>(name[length - 1]);
    hash = detail::mix(hash, first | (std::uint64_t{middle} << 8U) | (std::uint64_t{last} << 16U));
  }
  hash *= 0x94D049BB133111EBU;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32U));
}

// Whether two byte strings of `length` bytes are equal; the same in-bounds
// overlapping loads as hashName, the last two words tested together,
// inline, since names are short and a call to memcmp costs more than the
// comparison.
inline bool sameName(const char* left, const char* right, std::size_t length) {
  if (length >= 8) {
    std::size_t offset = 0;
    for (; length - offset > 16; offset += 8) {
      if (detail::load64(left + offset) != detail::load64(right + offset)) {
        return false;
      }
    }
    const std::uint64_t headDiffers =
        detail::load64(left + offset) ^ detail::load64(right + offset);
    const std::uint64_t tailDiffers =
        detail::load64(left + length - 8) ^ detail::load64(right + length - 8);
    return (headDiffers | tailDiffers) == 0;
  }
  if (length >= 4) {
    return detail::load32(left) == detail::load32(right) &&
           detail::load32(left + length - 4) == detail::load32(right + length - 4);
  }
  for (std::size_t index = 0; index < length; ++index) {
    if (left[index] != right[index]) {
      return false;
    }
  }
  return true;
}

}  // namespace trovik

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

// The key a table starts with, until the run gives it its own: a fixed
// key, for tests and for crafting colliding names in the benchmark.
inline constexpr std::uint64_t kDefaultNameHashKey = 0x9E3779B97F4A7C15U;

namespace detail {

// What each factor of a product mixes in besides the key: the first
// factor's constant, the second's.
inline constexpr std::uint64_t kFirstFactorMix = 0x94D049BB133111EBU;
inline constexpr std::uint64_t kSecondFactorMix = 0xBF58476D1CE4E5B9U;

}  // namespace detail

// A key as the hash takes it: mixed with each factor's constant once, when
// the key is set, so that a name's product takes its words with one xor
// each and no constant has to be built for every name.
struct NameHashKey {
  std::uint64_t firstFactor = 0;   // key ^ kFirstFactorMix
  std::uint64_t secondFactor = 0;  // key ^ kSecondFactorMix

  static constexpr NameHashKey of(std::uint64_t key) {
    return NameHashKey{key ^ detail::kFirstFactorMix, key ^ detail::kSecondFactorMix};
  }
};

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

// The 128-bit product of two words, its halves folded together by xor:
// the high half depends on every bit of both words, and the fold carries
// that into the low bits, from which the index takes its home group.
inline std::uint64_t foldedProduct(std::uint64_t left, std::uint64_t right) {
  __extension__ using Product = unsigned __int128;
  const Product product = static_cast<Product>(left) * right;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64U);
}

}  // namespace detail

// A fast, well-mixed hash of a short byte string. Every load stays inside
// [name, name + length): the last bytes are taken by loads that overlap
// the ones before, so no tail needs a byte loop. Sixteen bytes take one
// 128-bit product, so a name of 8 to 16 bytes, as most are, takes one and
// no loop, and a name of up to 32 one round of the loop more; the product's
// latency is the whole cost, where a multiply and a shift for each eight
// bytes made a chain of three to five on the way to the lookup. Each
// product's first factor is a pair's first word with the hash so far (the
// key and the length, to begin with) and the first constant, its second
// factor the pair's second word with the key and the second constant, so
// the key enters both factors and which names share a product depends on
// it. Only ever used to find rows; no result depends on its values.
inline std::uint32_t hashName(const char* name, std::size_t length, NameHashKey key) {
  // The first factor's part besides the words: the hash so far, mixed.
  std::uint64_t carried = key.firstFactor ^ length;
  // One product of two words of the name, which carries the hash on.
  const auto mix = [&carried, key](std::uint64_t first, std::uint64_t second) {
    carried =
        detail::foldedProduct(first ^ carried, second ^ key.secondFactor) ^ detail::kFirstFactorMix;
  };
  if (length >= 8) {
    std::size_t offset = 0;
    for (; length - offset > 16; offset += 16) {
      mix(detail::load64(name + offset), detail::load64(name + offset + 8));
    }
    // From 1 to 16 bytes are left: a longer name's last 16 cover them,
    // overlapping the loop's last round; a name of 8 to 16 bytes is its
    // first and last eight.
    const std::size_t head = length > 16 ? length - 16 : 0;
    mix(detail::load64(name + head), detail::load64(name + length - 8));
  } else if (length >= 4) {
    mix(detail::load32(name), detail::load32(name + length - 4));
  } else if (length > 0) {
    const auto first = static_cast<unsigned char>(name[0]);
    const auto middle = static_cast<unsigned char>(name[length / 2]);
    const auto last = static_cast<unsigned char>(name[length - 1]);
    mix(first | (std::uint64_t{middle} << 8U), last);
  }
  const std::uint64_t hash = carried ^ detail::kFirstFactorMix;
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

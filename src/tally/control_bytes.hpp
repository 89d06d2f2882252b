// The eight control bytes of a name index group, tested all at once: which
// slots hold a given tag (a byte with its high bit set) and which are
// empty (0x00). Each answer is a mask with one flag per slot; firstSlot()
// names the lowest flagged slot, and a mask with its lowest flag cleared
// (mask & (mask - 1)) is a mask again. What a flag looks like is the
// form's own business.
//
// Two forms give the same answers: SSE2, which every x86-64 processor has,
// compares the eight bytes in one instruction and moves one bit a slot
// into a register; the portable form works on the bytes as one 64-bit word,
// a flag being a byte's high bit. ControlBytes names the form this build
// takes, chosen once below: the word form's constants (two 64-bit
// immediates a test) are built again at each use in the line loops, for
// want of registers, where SSE2 needs none. A test holds both to the same
// answers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TROVIK_HAS_SSE2_CONTROL_BYTES 1
#endif

namespace trovik {

class PortableControlBytes {
 public:
  using Mask = std::uint64_t;

  static Mask tagged(std::uint64_t bytes, std::uint8_t tag) {
    return zeroBytes(bytes ^ (kLowBits * tag));
  }
  static Mask empty(std::uint64_t bytes) { return zeroBytes(bytes); }
  // The bytes are loaded as they lie in memory, so on a big-endian
  // machine the lowest bit is the last slot's.
  static std::size_t firstSlot(Mask flags) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(flags));
    if constexpr (std::endian::native == std::endian::little) {
      return bit / 8;
    } else {
      return 7 - bit / 8;
    }
  }

 private:
  static constexpr std::uint64_t kLowBits = 0x0101010101010101U;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080U;

  // Exactly the zero bytes of `bytes`, by their high bits: adding 0x7F to
  // the low seven bits sets the high bit of each byte that has any of them
  // set, with no carry into the next byte.
  static Mask zeroBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kLowSeven = ~kHighBits;
    return ~(((bytes & kLowSeven) + kLowSeven) | bytes | kLowSeven);
  }
};

#ifdef TROVIK_HAS_SSE2_CONTROL_BYTES
class Sse2ControlBytes {
 public:
  using Mask = std::uint32_t;

  static Mask tagged(std::uint64_t bytes, std::uint8_t tag) {
    return slotsOf(_mm_cmpeq_epi8(vectorOf(bytes), _mm_set1_epi8(static_cast<char>(tag))));
  }
  static Mask empty(std::uint64_t bytes) {
    return slotsOf(_mm_cmpeq_epi8(vectorOf(bytes), _mm_setzero_si128()));
  }
  static std::size_t firstSlot(Mask flags) {
    return static_cast<std::size_t>(std::countr_zero(flags));
  }

 private:
  static constexpr Mask kSlotBits = 0xFF;

  // The eight bytes in the low half; the high half is zero and is cut
  // from every mask.
  static __m128i vectorOf(std::uint64_t bytes) {
    return _mm_cvtsi64_si128(static_cast<long long>(bytes));
  }
  // The high bit of each of the eight bytes, slot i at bit i.
  static Mask slotsOf(__m128i bytes) {
    return static_cast<Mask>(_mm_movemask_epi8(bytes)) & kSlotBits;
  }
};

using ControlBytes = Sse2ControlBytes;
#else
using ControlBytes = PortableControlBytes;
#endif

}  // namespace trovik

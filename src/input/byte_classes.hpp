// Byte classes for the line reader and sale line extraction, many bytes at
// a time, as bit masks (bit i for byte i):
//   classifyBlock    the bytes of a 64-byte block at which a marker's first
//                    bytes stand ("pu", ']', " fo", '(');
//   lineFeedMask     which of 64 bytes are LF;
//   lineStopMask     which of 64 bytes are LF or NUL;
//   letterMask       which of 16 bytes are fixed ASCII letters;
//   digitMask        which of 16 bytes are digits;
//   runMasks         which of 64 bytes are letters and digits, in the
//                    AVX-512 form only (see RunBytes).
// Each reads exactly its 64 or 16 bytes, wherever they end, except that
// classifyBlock reads kClassifiedBytes: a marker that starts in the block
// may end past it. Testing two or three bytes of "purchased" and " for"
// rather than one leaves extraction almost no false candidates to reject,
// a loop exit mispredicted on about half the lines (5% less time).
//
// Four forms give the same masks: SSE2, which every x86-64 processor has,
// takes 16 bytes, a lane, per instruction; the portable form is a byte
// loop, for processors without it. ByteClasses names the form this build
// assumes, chosen once below. Two more take the 64-byte masks 32 bytes at
// a time (AVX2) and 64 at a time (AVX-512BW); the build assumes neither,
// so the widest the processor runs is chosen when the run starts
// (bestByteClassForm), for line loops built once for each form
// (input/line_loop.hpp). Tests hold every form to the same results.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TROVIK_HAS_SSE2 1
// The AVX2 and AVX-512 forms, not on Windows: its compilers keep the stack
// aligned to 16 bytes, and spilled 32-byte registers there have been known
// to fault; 64-byte ones would be no safer.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <immintrin.h>
#define TROVIK_HAS_AVX2_FORM 1
#define TROVIK_HAS_AVX512_FORM 1
#endif
#endif

namespace trovik {

inline constexpr unsigned kBlockBytes = 64;
inline constexpr unsigned kLaneBytes = 16;
inline constexpr unsigned kClassifiedBytes = kBlockBytes + 2;

struct MarkerBytes {
  std::uint64_t purchasedStart = 0;  // "pu", the first bytes of "purchased"
  std::uint64_t bracket = 0;         // ']', first byte of "] "
  std::uint64_t forStart = 0;        // " fo", the first bytes of " for"
  std::uint64_t paren = 0;           // '(', first byte of "( "
};

// Which bytes of a 64-byte block are letters and which are digits: what
// letterMask and digitMask give for its four lanes. Only a form that takes
// them whole in a few instructions has runMasks(); extraction measures a
// field's run in the line's first block from them when it has, and a lane
// at a time otherwise.
struct RunBytes {
  std::uint64_t letters = 0;
  std::uint64_t digits = 0;
};

// The bits of the first `count` bytes of a block; all of them for a count
// of 64 or more.
inline std::uint64_t firstBytesOfBlock(std::size_t count) {
  return count >= kBlockBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

inline bool isAsciiLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}
inline bool isAsciiDigit(char byte) {
  return byte >= '0' && byte <= '9';
}
inline bool isLineFeed(char byte) {
  return byte == '\n';
}
inline bool isLineStop(char byte) {
  return byte == '\n' || byte == '\0';
}

class PortableBytes {
 public:
  static MarkerBytes classifyBlock(const char* block) {
    MarkerBytes markers;
    for (unsigned index = 0; index < kBlockBytes; ++index) {
      const char byte = block[index];
      const std::uint64_t bit = std::uint64_t{1} << index;
      markers.purchasedStart |= byte == 'p' && block[index + 1] == 'u' ? bit : 0;
      markers.bracket |= byte == ']' ? bit : 0;
      markers.forStart |=
          byte == ' ' && block[index + 1] == 'f' && block[index + 2] == 'o' ? bit : 0;
      markers.paren |= byte == '(' ? bit : 0;
    }
    return markers;
  }
  static std::uint64_t lineFeedMask(const char* block) {
    return classMask<std::uint64_t, kBlockBytes, isLineFeed>(block);
  }
  static std::uint64_t lineStopMask(const char* block) {
    return classMask<std::uint64_t, kBlockBytes, isLineStop>(block);
  }
  static std::uint32_t letterMask(const char* lane) {
    return classMask<std::uint32_t, kLaneBytes, isAsciiLetter>(lane);
  }
  static std::uint32_t digitMask(const char* lane) {
    return classMask<std::uint32_t, kLaneBytes, isAsciiDigit>(lane);
  }

 private:
  // Which of the first `Width` bytes are in the class, bit i for byte i.
  template <typename Mask, unsigned Width, bool (*InClass)(char)>
  static Mask classMask(const char* bytes) {
    Mask mask = 0;
    for (unsigned index = 0; index < Width; ++index) {
      mask |= InClass(bytes[index]) ? Mask{1} << index : Mask{0};
    }
    return mask;
  }
};

#ifdef TROVIK_HAS_SSE2
class Sse2Bytes {
 public:
  static MarkerBytes classifyBlock(const char* block) {
    MarkerBytes markers;
    for (unsigned lane = 0; lane < kBlockBytes / kLaneBytes; ++lane) {
      const __m128i bytes = laneOf(block, lane);
      const __m128i next = laneOf(block + 1, lane);
      const __m128i afterNext = laneOf(block + 2, lane);
      markers.purchasedStart |=
          maskOf(_mm_and_si128(equalTo(bytes, 'p'), equalTo(next, 'u')), lane);
      markers.bracket |= maskOf(equalTo(bytes, ']'), lane);
      markers.forStart |=
          maskOf(_mm_and_si128(_mm_and_si128(equalTo(bytes, ' '), equalTo(next, 'f')),
                               equalTo(afterNext, 'o')),
                 lane);
      markers.paren |= maskOf(equalTo(bytes, '('), lane);
    }
    return markers;
  }
  static std::uint64_t lineFeedMask(const char* block) { return blockMask<lineFeeds>(block); }
  static std::uint64_t lineStopMask(const char* block) { return blockMask<lineStops>(block); }
  static std::uint32_t letterMask(const char* lane) {
    // Setting bit 0x20 folds A-Z onto a-z and maps no other byte there.
    const __m128i folded = _mm_or_si128(load(lane), _mm_set1_epi8(0x20));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(inRange(folded, 'a', 26)));
  }
  static std::uint32_t digitMask(const char* lane) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(inRange(load(lane), '0', 10)));
  }

 private:
  static __m128i load(const char* lane) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane));
  }
  static __m128i laneOf(const char* block, unsigned lane) {
    return load(block + std::size_t{kLaneBytes} * lane);
  }
  // The bits of a lane's matches, placed where the lane sits in its block.
  static std::uint64_t maskOf(__m128i matches, unsigned lane) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(matches))}
           << (kLaneBytes * lane);
  }
  static __m128i equalTo(__m128i bytes, char wanted) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted));
  }
  static __m128i lineFeeds(__m128i bytes) { return equalTo(bytes, '\n'); }
  static __m128i lineStops(__m128i bytes) {
    return _mm_or_si128(equalTo(bytes, '\n'), equalTo(bytes, '\0'));
  }
  // The 64-bit mask of the bytes of a block that `Select` marks, a lane at
  // a time.
  template <__m128i (*Select)(__m128i)>
  static std::uint64_t blockMask(const char* block) {
    std::uint64_t mask = 0;
    for (unsigned lane = 0; lane < kBlockBytes / kLaneBytes; ++lane) {
      mask |= maskOf(Select(laneOf(block, lane)), lane);
    }
    return mask;
  }
  // Bytes b with first <= b < first + count (count at least 1): the
  // difference, modulo 256, is at most count - 1 exactly when it is its
  // own unsigned minimum with count - 1.
  static __m128i inRange(__m128i bytes, char first, int count) {
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(first));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(count - 1))),
                          offset);
  }
};

using ByteClasses = Sse2Bytes;
#else
using ByteClasses = PortableBytes;
#endif

#ifdef TROVIK_HAS_AVX2_FORM
// Marks a function as built for AVX2, and for the bit instructions (BMI1,
// BMI2) that every processor with AVX2 has beside it: only code that such a
// function inlines, or that runs where the processor has them all, may use
// it. The bit instructions take a shift, a clear of the lowest set bit and
// an and-not in one instruction each, about 1% of the time on one
// processor (2026-12).
#define TROVIK_BUILT_FOR_AVX2 gnu::target("avx2,bmi,bmi2")

namespace detail {

// Every byte value repeated over 64 bytes: one aligned row per value, for
// the constants of the AVX2 form (which reads a row's first 32 bytes) and
// the AVX-512 one.
struct RepeatedBytes {
  alignas(64) char rows[256][64];
};

constexpr RepeatedBytes makeRepeatedBytes() {
  RepeatedBytes table{};
  for (unsigned value = 0; value < 256; ++value) {
    for (char& byte : table.rows[value]) {
      byte = static_cast<char>(value);
    }
  }
  return table;
}

inline constexpr RepeatedBytes kRepeatedBytes = makeRepeatedBytes();

// The row of `byte`, through an address the compiler cannot see through,
// so that it reads the constant from memory, folded into the instruction
// that uses it. Code built for AVX2 otherwise builds each such constant
// from an integer register, three instructions, and the line loops are too
// large to keep them in registers: about 2% of the time on one processor,
// and no slower on four (2026-12). The 16-byte lane masks keep their
// constants in code: read from the table too, they made four processors 3
// to 5% slower, for no gain on one.
inline const char* repeatedRow(char byte) {
  const char* rows = &kRepeatedBytes.rows[0][0];
  asm("" : "+r"(rows));  // the wide form exists only under GCC and clang
  return rows + sizeof kRepeatedBytes.rows[0] * static_cast<unsigned char>(byte);
}

}  // namespace detail

// The 64-byte masks two halves at a time: about a tenth fewer instructions a
// line than SSE2, and 0.90 to 0.95 of the time on one processor (2026-12).
// The 16-byte lane masks are the SSE2 ones.
class Avx2Bytes {
 public:
  [[TROVIK_BUILT_FOR_AVX2]] static MarkerBytes classifyBlock(const char* block) {
    MarkerBytes markers;
    for (unsigned half = 0; half < kBlockBytes / kHalfBytes; ++half) {
      const char* const at = block + std::size_t{kHalfBytes} * half;
      const __m256i bytes = load(at);
      const __m256i next = load(at + 1);
      const __m256i afterNext = load(at + 2);
      markers.purchasedStart |=
          maskOf(_mm256_and_si256(equalTo(bytes, 'p'), equalTo(next, 'u')), half);
      markers.bracket |= maskOf(equalTo(bytes, ']'), half);
      markers.forStart |=
          maskOf(_mm256_and_si256(_mm256_and_si256(equalTo(bytes, ' '), equalTo(next, 'f')),
                                  equalTo(afterNext, 'o')),
                 half);
      markers.paren |= maskOf(equalTo(bytes, '('), half);
    }
    return markers;
  }
  [[TROVIK_BUILT_FOR_AVX2]] static std::uint64_t lineFeedMask(const char* block) {
    return maskOf(equalTo(load(block), '\n'), 0) |
           maskOf(equalTo(load(block + kHalfBytes), '\n'), 1);
  }
  [[TROVIK_BUILT_FOR_AVX2]] static std::uint64_t lineStopMask(const char* block) {
    return maskOf(lineStops(load(block)), 0) | maskOf(lineStops(load(block + kHalfBytes)), 1);
  }
  static std::uint32_t letterMask(const char* lane) { return Sse2Bytes::letterMask(lane); }
  static std::uint32_t digitMask(const char* lane) { return Sse2Bytes::digitMask(lane); }

 private:
  static constexpr unsigned kHalfBytes = 32;

  [[TROVIK_BUILT_FOR_AVX2]] static __m256i load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  [[TROVIK_BUILT_FOR_AVX2]] static std::uint64_t maskOf(__m256i matches, unsigned half) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))}
           << (kHalfBytes * half);
  }
  [[TROVIK_BUILT_FOR_AVX2]] static __m256i equalTo(__m256i bytes, char wanted) {
    return _mm256_cmpeq_epi8(
        bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(detail::repeatedRow(wanted))));
  }
  [[TROVIK_BUILT_FOR_AVX2]] static __m256i lineStops(__m256i bytes) {
    return _mm256_or_si256(equalTo(bytes, '\n'), equalTo(bytes, '\0'));
  }
};
#endif

#ifdef TROVIK_HAS_AVX512_FORM
// Marks a function as built for AVX-512 (its foundation and its byte and
// word instructions) on top of what TROVIK_BUILT_FOR_AVX2 names, with the
// same rule: only code that such a function inlines, or that runs where the
// processor has it all, may use it.
#define TROVIK_BUILT_FOR_AVX512 gnu::target("avx2,bmi,bmi2,avx512f,avx512bw")

// The 64-byte masks one comparison a block, straight into mask registers:
// no movemask, shift and or to join two halves. A marker's bytes are
// compared side by side and their masks joined after: a comparison masked
// by the one before (one instruction fewer) made them a chain, and was
// slower. The 16-byte lane masks are the SSE2 ones: compared into mask
// registers too, they were no faster (2026-12).
class Avx512Bytes {
 public:
  [[TROVIK_BUILT_FOR_AVX512]] static MarkerBytes classifyBlock(const char* block) {
    const __m512i bytes = load(block);
    const __m512i next = load(block + 1);
    const __m512i afterNext = load(block + 2);
    MarkerBytes markers;
    markers.purchasedStart = _kand_mask64(equalTo(bytes, 'p'), equalTo(next, 'u'));
    markers.bracket = equalTo(bytes, ']');
    markers.forStart = _kand_mask64(_kand_mask64(equalTo(bytes, ' '), equalTo(next, 'f')),
                                    equalTo(afterNext, 'o'));
    markers.paren = equalTo(bytes, '(');
    return markers;
  }
  [[TROVIK_BUILT_FOR_AVX512]] static RunBytes runMasks(const char* block) {
    const __m512i bytes = load(block);
    RunBytes runs;
    // Setting bit 0x20 folds A-Z onto a-z and maps no other byte there.
    runs.letters = inRange(_mm512_or_si512(bytes, repeated(0x20)), 'a', 26);
    runs.digits = inRange(bytes, '0', 10);
    return runs;
  }
  [[TROVIK_BUILT_FOR_AVX512]] static std::uint64_t lineFeedMask(const char* block) {
    return equalTo(load(block), '\n');
  }
  [[TROVIK_BUILT_FOR_AVX512]] static std::uint64_t lineStopMask(const char* block) {
    const __m512i bytes = load(block);
    return _kor_mask64(equalTo(bytes, '\n'), equalTo(bytes, '\0'));
  }
  static std::uint32_t letterMask(const char* lane) { return Sse2Bytes::letterMask(lane); }
  static std::uint32_t digitMask(const char* lane) { return Sse2Bytes::digitMask(lane); }

 private:
  [[TROVIK_BUILT_FOR_AVX512]] static __m512i load(const char* at) { return _mm512_loadu_si512(at); }
  [[TROVIK_BUILT_FOR_AVX512]] static __m512i repeated(char byte) {
    return _mm512_load_si512(detail::repeatedRow(byte));
  }
  [[TROVIK_BUILT_FOR_AVX512]] static __mmask64 equalTo(__m512i bytes, char wanted) {
    return _mm512_cmpeq_epi8_mask(bytes, repeated(wanted));
  }
  // The bytes from `first` to `first + count - 1`, by one unsigned compare.
  [[TROVIK_BUILT_FOR_AVX512]] static __mmask64 inRange(__m512i bytes, char first, char count) {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, repeated(first)), repeated(count));
  }
};
#endif

// Which form a line loop runs in: the one the build assumes, the wide one
// (AVX2) or the widest (AVX-512), declared narrowest first. Each runs on
// every processor that runs the next wider one, so a processor runs every
// form at most its bestByteClassForm().
enum class ByteClassForm : std::uint8_t { base, wide, widest };

// The widest form this processor runs; the same answer every time. The
// processor's own report says whether it, and the system, keep the
// registers of AVX2 and of AVX-512; the wide form asks for the bit
// instructions too, which a processor could in principle leave out.
//
// The widest form also asks for AVX-512's byte permutes (VBMI), which it
// does not use: the first processors with AVX-512, which lack them, lower
// their clock while 512-bit instructions run, which could cost more than
// the form saves. The later ones with AVX-512 have them.
inline ByteClassForm bestByteClassForm() {
#ifdef TROVIK_HAS_AVX2_FORM
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2");
  const bool widest = wide && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return widest ? ByteClassForm::widest : wide ? ByteClassForm::wide : ByteClassForm::base;
#else
  return ByteClassForm::base;
#endif
}

}  // namespace trovik

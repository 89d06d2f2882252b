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
// may end past it. Two or three bytes of "purchased" and " for" are tested
// rather than one, so that extraction meets almost no false candidate,
// whose rejection would be a branch it mispredicts.
//
// Four forms give the same masks. Each has a descriptor of its vectors
// (detail::PortableVectors, Sse2Vectors, Avx2Vectors, Avx512Vectors): their
// width and operations, and for the wider forms the target they are built
// for beside the check that this processor runs it. The block rules are
// written once over a descriptor (detail::markersOf, lineFeedsOf,
// lineStopsOf), and each form's class applies them under its own target.
// SSE2, which every x86-64 processor has, takes 16 bytes, a lane, per
// vector; the portable form a byte, for processors without it. ByteClasses
// names the form this build assumes, chosen once below. The AVX2 form
// takes 32 bytes and the AVX-512BW form 64; the build assumes neither, so
// the widest the processor runs is chosen when the run starts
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

namespace detail {

// The marker, line-feed and line-stop rules, written once over a form's
// vectors `V`: each is the block taken V::kWidth bytes at a time, each
// piece's matches placed where the piece sits in the block. A form's
// descriptor gives
//   kWidth            bytes per vector (1, 16, 32 or 64)
//   Vector, Matches   a loaded piece, and which of its bytes match
//   load(at)          the kWidth bytes at `at`, unaligned
//   equal(v, byte)    the bytes of v equal to `byte`
//   both(a, b)        bytes that match in a and in b
//   either(a, b)      bytes that match in a or in b
//   bitsOf(m)         the matches as bits, bit i for byte i of the piece
// Always inlined, so that they take the target of the form's function
// that calls them, and its vectors stay in registers. A wider form wraps
// its vectors in a struct: these rules are built without its target, and
// a bare vector of it passed to or from a call there would change the
// calling convention, which compilers refuse.
template <typename V>
[[gnu::always_inline]] inline MarkerBytes markersOf(const char* block) {
  MarkerBytes markers;
  for (unsigned piece = 0; piece < kBlockBytes / V::kWidth; ++piece) {
    const char* const at = block + std::size_t{V::kWidth} * piece;
    const unsigned shift = V::kWidth * piece;
    const typename V::Vector bytes = V::load(at);
    const typename V::Vector next = V::load(at + 1);
    const typename V::Vector afterNext = V::load(at + 2);
    markers.purchasedStart |= V::bitsOf(V::both(V::equal(bytes, 'p'), V::equal(next, 'u')))
                              << shift;
    markers.bracket |= V::bitsOf(V::equal(bytes, ']')) << shift;
    markers.forStart |= V::bitsOf(V::both(V::both(V::equal(bytes, ' '), V::equal(next, 'f')),
                                          V::equal(afterNext, 'o')))
                        << shift;
    markers.paren |= V::bitsOf(V::equal(bytes, '(')) << shift;
  }
  return markers;
}

template <typename V>
[[gnu::always_inline]] inline std::uint64_t lineFeedsOf(const char* block) {
  std::uint64_t mask = 0;
  for (unsigned piece = 0; piece < kBlockBytes / V::kWidth; ++piece) {
    const typename V::Vector bytes = V::load(block + std::size_t{V::kWidth} * piece);
    mask |= V::bitsOf(V::equal(bytes, '\n')) << (V::kWidth * piece);
  }
  return mask;
}

template <typename V>
[[gnu::always_inline]] inline std::uint64_t lineStopsOf(const char* block) {
  std::uint64_t mask = 0;
  for (unsigned piece = 0; piece < kBlockBytes / V::kWidth; ++piece) {
    const typename V::Vector bytes = V::load(block + std::size_t{V::kWidth} * piece);
    mask |= V::bitsOf(V::either(V::equal(bytes, '\n'), V::equal(bytes, '\0')))
            << (V::kWidth * piece);
  }
  return mask;
}

// The portable form's vectors: one byte, matched as a bool.
struct PortableVectors {
  static constexpr unsigned kWidth = 1;
  using Vector = char;
  using Matches = bool;
  static Vector load(const char* at) { return *at; }
  static Matches equal(Vector bytes, char wanted) { return bytes == wanted; }
  static Matches both(Matches left, Matches right) { return left && right; }
  static Matches either(Matches left, Matches right) { return left || right; }
  static std::uint64_t bitsOf(Matches matches) { return matches ? 1 : 0; }
};

}  // namespace detail

// The form for processors without SSE2: a byte at a time.
class PortableBytes {
 public:
  static MarkerBytes classifyBlock(const char* block) {
    return detail::markersOf<detail::PortableVectors>(block);
  }
  static std::uint64_t lineFeedMask(const char* block) {
    return detail::lineFeedsOf<detail::PortableVectors>(block);
  }
  static std::uint64_t lineStopMask(const char* block) {
    return detail::lineStopsOf<detail::PortableVectors>(block);
  }
  static std::uint32_t letterMask(const char* lane) { return laneMask<isAsciiLetter>(lane); }
  static std::uint32_t digitMask(const char* lane) { return laneMask<isAsciiDigit>(lane); }

 private:
  // Which of a lane's 16 bytes are in the class, bit i for byte i.
  template <bool (*InClass)(char)>
  static std::uint32_t laneMask(const char* lane) {
    std::uint32_t mask = 0;
    for (unsigned index = 0; index < kLaneBytes; ++index) {
      mask |= InClass(lane[index]) ? std::uint32_t{1} << index : 0U;
    }
    return mask;
  }
};

#ifdef TROVIK_HAS_SSE2
namespace detail {

// The SSE2 form's vectors: a lane of 16 bytes. Every x86-64 processor runs
// them, so they need no target of their own and no check.
struct Sse2Vectors {
  static constexpr unsigned kWidth = kLaneBytes;
  using Vector = __m128i;
  using Matches = __m128i;
  static Vector load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static Matches equal(Vector bytes, char wanted) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted));
  }
  static Matches both(Matches left, Matches right) { return _mm_and_si128(left, right); }
  static Matches either(Matches left, Matches right) { return _mm_or_si128(left, right); }
  static std::uint64_t bitsOf(Matches matches) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(matches));
  }
  // Bytes b with first <= b < first + count (count at least 1): the
  // difference, modulo 256, is at most count - 1 exactly when it is its
  // own unsigned minimum with count - 1.
  static Matches inRange(Vector bytes, char first, int count) {
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(first));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(count - 1))),
                          offset);
  }
};

}  // namespace detail

class Sse2Bytes {
 public:
  static MarkerBytes classifyBlock(const char* block) {
    return detail::markersOf<detail::Sse2Vectors>(block);
  }
  static std::uint64_t lineFeedMask(const char* block) {
    return detail::lineFeedsOf<detail::Sse2Vectors>(block);
  }
  static std::uint64_t lineStopMask(const char* block) {
    return detail::lineStopsOf<detail::Sse2Vectors>(block);
  }
  // The 16-byte lane masks of every x86-64 form.
  static std::uint32_t letterMask(const char* lane) {
    using V = detail::Sse2Vectors;
    // Setting bit 0x20 folds A-Z onto a-z and maps no other byte there.
    const __m128i folded = _mm_or_si128(V::load(lane), _mm_set1_epi8(0x20));
    return static_cast<std::uint32_t>(V::bitsOf(V::inRange(folded, 'a', 26)));
  }
  static std::uint32_t digitMask(const char* lane) {
    using V = detail::Sse2Vectors;
    return static_cast<std::uint32_t>(V::bitsOf(V::inRange(V::load(lane), '0', 10)));
  }
};

using ByteClasses = Sse2Bytes;
#else
using ByteClasses = PortableBytes;
#endif

#ifdef TROVIK_HAS_AVX2_FORM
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
// that uses it: code built for AVX2 otherwise builds each such constant
// from an integer register in three instructions, and the line loops are
// too large to keep them all in registers.
inline const char* repeatedRow(char byte) {
  const char* rows = &kRepeatedBytes.rows[0][0];
  asm("" : "+r"(rows));  // the wide form exists only under GCC and clang
  return rows + sizeof kRepeatedBytes.rows[0] * static_cast<unsigned char>(byte);
}

}  // namespace detail

// The wide form: what it is built for, and the check that this processor
// runs it, side by side. Besides AVX2 it takes the bit instructions (BMI1,
// BMI2) that every processor with AVX2 has, for a shift, a clear of the
// lowest set bit and an and-not in one instruction each; only code that a
// function so marked inlines, or that runs where runsHere(), may use them.
#define TROVIK_BUILT_FOR_AVX2 gnu::target("avx2,bmi,bmi2")
namespace detail {

struct Avx2Vectors {
  static bool runsHere() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
  }
  static constexpr unsigned kWidth = 32;
  struct Vector {
    __m256i bytes;
  };
  struct Matches {
    __m256i bytes;  // 0xFF where a byte matches, 0 elsewhere
  };
  [[TROVIK_BUILT_FOR_AVX2]] static Vector load(const char* at) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))};
  }
  [[TROVIK_BUILT_FOR_AVX2]] static Matches equal(Vector vector, char wanted) {
    return {_mm256_cmpeq_epi8(
        vector.bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(repeatedRow(wanted))))};
  }
  [[TROVIK_BUILT_FOR_AVX2]] static Matches both(Matches left, Matches right) {
    return {_mm256_and_si256(left.bytes, right.bytes)};
  }
  [[TROVIK_BUILT_FOR_AVX2]] static Matches either(Matches left, Matches right) {
    return {_mm256_or_si256(left.bytes, right.bytes)};
  }
  [[TROVIK_BUILT_FOR_AVX2]] static std::uint64_t bitsOf(Matches matches) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(matches.bytes));
  }
};

}  // namespace detail

// The 64-byte masks two halves at a time; the 16-byte lane masks are the
// SSE2 ones.
class Avx2Bytes {
 public:
  [[TROVIK_BUILT_FOR_AVX2]] static MarkerBytes classifyBlock(const char* block) {
    return detail::markersOf<detail::Avx2Vectors>(block);
  }
  [[TROVIK_BUILT_FOR_AVX2]] static std::uint64_t lineFeedMask(const char* block) {
    return detail::lineFeedsOf<detail::Avx2Vectors>(block);
  }
  [[TROVIK_BUILT_FOR_AVX2]] static std::uint64_t lineStopMask(const char* block) {
    return detail::lineStopsOf<detail::Avx2Vectors>(block);
  }
  static std::uint32_t letterMask(const char* lane) { return Sse2Bytes::letterMask(lane); }
  static std::uint32_t digitMask(const char* lane) { return Sse2Bytes::digitMask(lane); }
};
#endif

#ifdef TROVIK_HAS_AVX512_FORM
// The widest form: AVX-512 (its foundation and its byte and word
// instructions) on top of what the wide form is built for, and the check
// that this processor runs it, side by side. The check also asks for
// AVX-512's byte permutes (VBMI), which the form does not use: the first
// processors with AVX-512, which lack them, lower their clock while
// 512-bit instructions run, which could cost more than the form saves.
#define TROVIK_BUILT_FOR_AVX512 gnu::target("avx2,bmi,bmi2,avx512f,avx512bw")
namespace detail {

struct Avx512Vectors {
  static bool runsHere() {
    return Avx2Vectors::runsHere() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  }
  static constexpr unsigned kWidth = 64;
  struct Vector {
    __m512i bytes;
  };
  // Compared straight into mask registers: no movemask, shift and or to
  // join pieces. A marker's bytes are compared side by side and joined
  // after, not each comparison masked by the one before, which would
  // make them a chain.
  using Matches = __mmask64;
  [[TROVIK_BUILT_FOR_AVX512]] static Vector load(const char* at) {
    return {_mm512_loadu_si512(at)};
  }
  [[TROVIK_BUILT_FOR_AVX512]] static Vector repeated(char byte) {
    return {_mm512_load_si512(repeatedRow(byte))};
  }
  [[TROVIK_BUILT_FOR_AVX512]] static Matches equal(Vector vector, char wanted) {
    return _mm512_cmpeq_epi8_mask(vector.bytes, repeated(wanted).bytes);
  }
  [[TROVIK_BUILT_FOR_AVX512]] static Matches both(Matches left, Matches right) {
    return _kand_mask64(left, right);
  }
  [[TROVIK_BUILT_FOR_AVX512]] static Matches either(Matches left, Matches right) {
    return _kor_mask64(left, right);
  }
  [[TROVIK_BUILT_FOR_AVX512]] static std::uint64_t bitsOf(Matches matches) { return matches; }
  // The bytes from `first` to `first + count - 1`, by one unsigned compare.
  [[TROVIK_BUILT_FOR_AVX512]] static Matches inRange(Vector vector, char first, char count) {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(vector.bytes, repeated(first).bytes),
                                  repeated(count).bytes);
  }
};

}  // namespace detail

// The 64-byte masks one comparison a block, and the block's letters and
// digits whole (runMasks); the 16-byte lane masks are the SSE2 ones.
class Avx512Bytes {
 public:
  [[TROVIK_BUILT_FOR_AVX512]] static MarkerBytes classifyBlock(const char* block) {
    return detail::markersOf<detail::Avx512Vectors>(block);
  }
  [[TROVIK_BUILT_FOR_AVX512]] static RunBytes runMasks(const char* block) {
    using V = detail::Avx512Vectors;
    const V::Vector bytes = V::load(block);
    RunBytes runs;
    // Setting bit 0x20 folds A-Z onto a-z and maps no other byte there.
    runs.letters = V::inRange({_mm512_or_si512(bytes.bytes, V::repeated(0x20).bytes)}, 'a', 26);
    runs.digits = V::inRange(bytes, '0', 10);
    return runs;
  }
  [[TROVIK_BUILT_FOR_AVX512]] static std::uint64_t lineFeedMask(const char* block) {
    return detail::lineFeedsOf<detail::Avx512Vectors>(block);
  }
  [[TROVIK_BUILT_FOR_AVX512]] static std::uint64_t lineStopMask(const char* block) {
    return detail::lineStopsOf<detail::Avx512Vectors>(block);
  }
  static std::uint32_t letterMask(const char* lane) { return Sse2Bytes::letterMask(lane); }
  static std::uint32_t digitMask(const char* lane) { return Sse2Bytes::digitMask(lane); }
};
#endif

// Which form a line loop runs in: the one the build assumes, the wide one
// (AVX2) or the widest (AVX-512), declared narrowest first. Each runs on
// every processor that runs the next wider one, so a processor runs every
// form at most its bestByteClassForm().
enum class ByteClassForm : std::uint8_t { base, wide, widest };

// The widest form this processor runs, by each form's own check; the same
// answer every time. The processor's own report says whether it, and the
// system, keep the registers each form needs.
inline ByteClassForm bestByteClassForm() {
#ifdef TROVIK_HAS_AVX2_FORM
  return detail::Avx512Vectors::runsHere() ? ByteClassForm::widest
         : detail::Avx2Vectors::runsHere() ? ByteClassForm::wide
                                           : ByteClassForm::base;
#else
  return ByteClassForm::base;
#endif
}

// The form this run reads every line in: bestByteClassForm(), unless a test
// build of the tool fixes another (input/form_choice.cpp).
ByteClassForm byteClassFormForRun();

}  // namespace trovik

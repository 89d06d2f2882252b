// Byte classes for sale line extraction, many bytes at a time.
//
// classifyChunk: what each byte of a 64-byte chunk of a line is, as bit
// masks (bit i for byte i): the bytes that begin a marker (or, for " for",
// sit inside it).
// letterMask / digitMask: which of 16 bytes are fixed ASCII letters or
// digits, for finding where a name or a number ends.
// lineFeedMask / lineStopMask: which of 64 bytes of read text are LF, or
// LF or NUL, for the line reader, whose lines are mostly shorter than that.
//
// Two forms give the same masks: SSE2, which every x86-64 processor has,
// classifies 16 bytes at once; the portable form is a byte loop, used where
// SSE2 is missing. A test holds the two to the same results.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TROVIK_HAS_SSE2 1
#endif

namespace trovik {

inline constexpr unsigned kChunkBytes = 64;
inline constexpr unsigned kWindowBytes = 16;

struct ChunkClasses {
  std::uint64_t letterP = 0;  // 'p', first byte of "purchased"
  std::uint64_t bracket = 0;  // ']', first byte of "] "
  std::uint64_t letterF = 0;  // 'f', second byte of " for"
  std::uint64_t paren = 0;    // '(', first byte of "( "
};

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

// The bits of the first `count` bytes of a chunk; all of them for a count
// of 64 or more.
inline std::uint64_t firstBytesOfChunk(std::size_t count) {
  return count >= kChunkBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

inline ChunkClasses classifyChunkPortable(const char* chunk) {
  ChunkClasses classes;
  for (unsigned index = 0; index < kChunkBytes; ++index) {
    const char byte = chunk[index];
    const std::uint64_t bit = std::uint64_t{1} << index;
    classes.letterP |= byte == 'p' ? bit : 0;
    classes.bracket |= byte == ']' ? bit : 0;
    classes.letterF |= byte == 'f' ? bit : 0;
    classes.paren |= byte == '(' ? bit : 0;
  }
  return classes;
}

// Which of the first `Width` bytes are in the class, bit i for byte i.
template <typename Mask, unsigned Width, bool (*InClass)(char)>
Mask classMaskPortable(const char* bytes) {
  Mask mask = 0;
  for (unsigned index = 0; index < Width; ++index) {
    mask |= InClass(bytes[index]) ? Mask{1} << index : Mask{0};
  }
  return mask;
}

inline std::uint64_t lineFeedMaskPortable(const char* chunk) {
  return classMaskPortable<std::uint64_t, kChunkBytes, isLineFeed>(chunk);
}
inline std::uint64_t lineStopMaskPortable(const char* chunk) {
  return classMaskPortable<std::uint64_t, kChunkBytes, isLineStop>(chunk);
}
inline std::uint32_t letterMaskPortable(const char* window) {
  return classMaskPortable<std::uint32_t, kWindowBytes, isAsciiLetter>(window);
}
inline std::uint32_t digitMaskPortable(const char* window) {
  return classMaskPortable<std::uint32_t, kWindowBytes, isAsciiDigit>(window);
}

#ifdef TROVIK_HAS_SSE2
namespace detail {

inline std::uint64_t maskOf(__m128i matches, unsigned lane) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(matches))} << (16U * lane);
}

inline __m128i laneOf(const char* chunk, unsigned lane) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + std::size_t{16} * lane));
}

inline __m128i equalTo(__m128i bytes, char wanted) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted));
}

inline __m128i lineFeeds(__m128i bytes) {
  return equalTo(bytes, '\n');
}
inline __m128i lineStops(__m128i bytes) {
  return _mm_or_si128(equalTo(bytes, '\n'), equalTo(bytes, '\0'));
}

// The 64-bit mask of the bytes of a chunk that `Select` marks, 16 at a time.
template <__m128i (*Select)(__m128i)>
std::uint64_t chunkMask(const char* chunk) {
  std::uint64_t mask = 0;
  for (unsigned lane = 0; lane < kChunkBytes / 16; ++lane) {
    mask |= maskOf(Select(laneOf(chunk, lane)), lane);
  }
  return mask;
}

// Bytes b with first <= b < first + count, unsigned: the difference is
// below count exactly when, with its top bit flipped, it is below
// count - 128 as a signed byte.
inline __m128i inRange(__m128i bytes, char first, int count) {
  const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(first));
  const __m128i flipped = _mm_xor_si128(offset, _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_cmplt_epi8(flipped, _mm_set1_epi8(static_cast<char>(count - 128)));
}

}  // namespace detail

inline ChunkClasses classifyChunkSse2(const char* chunk) {
  ChunkClasses classes;
  for (unsigned lane = 0; lane < kChunkBytes / 16; ++lane) {
    const __m128i bytes = detail::laneOf(chunk, lane);
    classes.letterP |= detail::maskOf(detail::equalTo(bytes, 'p'), lane);
    classes.bracket |= detail::maskOf(detail::equalTo(bytes, ']'), lane);
    classes.letterF |= detail::maskOf(detail::equalTo(bytes, 'f'), lane);
    classes.paren |= detail::maskOf(detail::equalTo(bytes, '('), lane);
  }
  return classes;
}

inline std::uint64_t lineFeedMaskSse2(const char* chunk) {
  return detail::chunkMask<detail::lineFeeds>(chunk);
}
inline std::uint64_t lineStopMaskSse2(const char* chunk) {
  return detail::chunkMask<detail::lineStops>(chunk);
}

inline std::uint32_t letterMaskSse2(const char* window) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
  // Setting bit 0x20 folds A-Z onto a-z and maps no other byte there.
  const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(detail::inRange(folded, 'a', 26)));
}

inline std::uint32_t digitMaskSse2(const char* window) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(detail::inRange(bytes, '0', 10)));
}
#endif

// Each reads exactly kChunkBytes or kWindowBytes bytes from its argument.
#ifdef TROVIK_HAS_SSE2
inline ChunkClasses classifyChunk(const char* chunk) {
  return classifyChunkSse2(chunk);
}
inline std::uint32_t letterMask(const char* window) {
  return letterMaskSse2(window);
}
inline std::uint32_t digitMask(const char* window) {
  return digitMaskSse2(window);
}
inline std::uint64_t lineFeedMask(const char* chunk) {
  return lineFeedMaskSse2(chunk);
}
inline std::uint64_t lineStopMask(const char* chunk) {
  return lineStopMaskSse2(chunk);
}
#else
inline ChunkClasses classifyChunk(const char* chunk) {
  return classifyChunkPortable(chunk);
}
inline std::uint32_t letterMask(const char* window) {
  return letterMaskPortable(window);
}
inline std::uint32_t digitMask(const char* window) {
  return digitMaskPortable(window);
}
inline std::uint64_t lineFeedMask(const char* chunk) {
  return lineFeedMaskPortable(chunk);
}
inline std::uint64_t lineStopMask(const char* chunk) {
  return lineStopMaskPortable(chunk);
}
#endif

}  // namespace trovik

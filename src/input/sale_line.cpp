// One pass over the line maps it: where each marker first stands and where
// the line ends. The fields are then cut out by position, each run of
// letters or digits measured 16 bytes at a time rather than byte by byte.
// The pass classifies 64 bytes at a time and only looks closer at the few
// bytes that can begin a marker; it never looks at a byte past the line's
// NUL, since a marker is compared byte by byte and the NUL, which no marker
// holds, ends every comparison.
#include "input/sale_line.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "input/chunk_classes.hpp"
#include "tally/wrapping.hpp"

namespace trovik {
namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
constexpr std::string_view kPurchased = "purchased";
constexpr std::string_view kForWord = " for";
constexpr std::size_t kTwoByteMarker = 2;  // "] " and "( "
constexpr std::size_t kQuantityOffset = kPurchased.size() + 1;

// What the one pass learns of a line.
struct LineMap {
  std::size_t purchased = kNotFound;
  std::size_t buyer = kNotFound;  // of "] "
  std::size_t forWord = kNotFound;
  std::size_t price = kNotFound;  // of "( "
  bool hasClose = false;
  std::size_t length = 0;
};

// Whether `marker` stands at `at`, given that its first byte does. Stops at
// the first byte that differs, so it never passes the line's NUL.
bool restMatches(const char* at, std::string_view marker) {
  for (std::size_t index = 1; index < marker.size(); ++index) {
    if (at[index] != marker[index]) {
      return false;
    }
  }
  return true;
}

// The first candidate in `candidates` (bit i for line[base + i]) at which
// `matches` holds, as a line position, or kNotFound.
template <typename Matches>
std::size_t firstMatch(std::uint64_t candidates, std::size_t base, Matches matches) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const std::size_t here = base + static_cast<std::size_t>(std::countr_zero(candidates));
    if (matches(here)) {
      return here;
    }
  }
  return kNotFound;
}

// Whether "purchased" stands at `here`: one 8-byte comparison and one
// byte where the buffer has room for them (bytes past the NUL may be read
// then, but the NUL itself differs from the marker, so they decide
// nothing), byte by byte near the buffer's end.
bool purchasedAt(const char* line, std::size_t here) {
  if (here + kPurchased.size() > kLineBufferBytes) {
    return restMatches(line + here, kPurchased);
  }
  std::uint64_t head = 0;
  std::uint64_t wanted = 0;
  std::memcpy(&head, line + here, sizeof head);
  std::memcpy(&wanted, kPurchased.data(), sizeof wanted);
  return head == wanted && line[here + sizeof head] == kPurchased[sizeof head];
}

// Whether " for" stands at `here`: one 4-byte comparison where the buffer
// has room for it.
bool forWordAt(const char* line, std::size_t here) {
  if (here + kForWord.size() > kLineBufferBytes) {
    return line[here] == ' ' && restMatches(line + here, kForWord);
  }
  return std::memcmp(line + here, kForWord.data(), kForWord.size()) == 0;
}

void noteMarkers(const char* line, std::size_t base, const ChunkClasses& classes, LineMap& map) {
  if (map.purchased == kNotFound) {
    map.purchased = firstMatch(classes.letterP, base,
                               [line](std::size_t here) { return purchasedAt(line, here); });
  }
  map.hasClose = map.hasClose || classes.close != 0;
  if (map.buyer == kNotFound) {
    map.buyer = firstMatch(classes.bracket, base,
                           [line](std::size_t here) { return line[here + 1] == ' '; });
  }
  if (map.forWord == kNotFound) {
    // " for" is found by its "f"; its starts come in the same order.
    const std::size_t letterF = firstMatch(classes.letterF, base, [line](std::size_t here) {
      return here > 0 && forWordAt(line, here - 1);
    });
    map.forWord = letterF == kNotFound ? kNotFound : letterF - 1;
  }
  if (map.price == kNotFound) {
    map.price =
        firstMatch(classes.paren, base, [line](std::size_t here) { return line[here + 1] == ' '; });
  }
}

// Keeps only the bits of the bytes before the line's NUL in this chunk.
ChunkClasses cutAtLineEnd(ChunkClasses classes) {
  const std::uint64_t beforeEnd = (classes.lineEnd & (0 - classes.lineEnd)) - 1;
  classes.letterP &= beforeEnd;
  classes.close &= beforeEnd;
  classes.bracket &= beforeEnd;
  classes.letterF &= beforeEnd;
  classes.paren &= beforeEnd;
  return classes;
}

// Classifies the bytes at `base` that reach past the buffer, copied out
// first and padded with NULs. Never inlined, so that the common case
// carries no scratch buffer.
template <typename Classes, std::size_t Width, Classes (*Classify)(const char*)>
[[gnu::noinline]] Classes classifyPadded(const char* bytes, std::size_t base) {
  char tail[Width] = {};
  std::memcpy(tail, bytes + base, kLineBufferBytes - base);
  return Classify(tail);
}

// Classifies the `Width` bytes of `bytes` at `base`.
template <typename Classes, std::size_t Width, Classes (*Classify)(const char*)>
Classes classifyAt(const char* bytes, std::size_t base) {
  if (base + Width <= kLineBufferBytes) {
    return Classify(bytes + base);
  }
  return classifyPadded<Classes, Width, Classify>(bytes, base);
}

// One pass, 64 bytes at a time, up to the line's NUL: most lines take one
// chunk.
LineMap mapLine(const char* line) {
  LineMap map;
  for (std::size_t base = 0;; base += kChunkBytes) {
    ChunkClasses classes = classifyAt<ChunkClasses, kChunkBytes, classifyChunk>(line, base);
    const bool endsHere = classes.lineEnd != 0;
    if (endsHere) {
      classes = cutAtLineEnd(classes);
    }
    noteMarkers(line, base, classes, map);
    if (endsHere) {
      map.length = base + static_cast<std::size_t>(std::countr_zero(classes.lineEnd));
      return map;
    }
  }
}

// The end of the run of class members from `start`, at most `limit` long,
// measured a window at a time. The line's NUL is in no class, so no run
// passes it.
template <std::uint32_t (*MaskOf)(const char*)>
std::size_t endOfRun(const char* line, std::size_t start, std::size_t limit) {
  std::size_t position = start;
  while (position < start + limit) {
    const std::uint32_t members = classifyAt<std::uint32_t, kWindowBytes, MaskOf>(line, position);
    const std::uint32_t outside = ~members & ((1U << kWindowBytes) - 1);
    if (outside != 0) {
      position += static_cast<std::size_t>(std::countr_zero(outside));
      break;
    }
    position += kWindowBytes;
  }
  return std::min(position, start + limit);
}

// Multiply-by-ten-and-add modulo 2^32, read back as signed.
std::int32_t valueOfDigits(const char* line, std::size_t start, std::size_t end) {
  std::uint32_t value = 0;
  for (std::size_t position = start; position < end; ++position) {
    value = value * 10U + static_cast<std::uint32_t>(line[position] - '0');
  }
  return static_cast<std::int32_t>(value);
}

// Sixteen bytes of a line as two words, loaded as they lie in memory.
struct WindowWords {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

WindowWords wordsOf(const char* window) {
  WindowWords words;
  std::memcpy(&words.first, window, sizeof words.first);
  std::memcpy(&words.second, window + sizeof words.first, sizeof words.second);
  return words;
}

constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FU;
constexpr std::uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Eight digits, 0-9 each, the first in the lowest byte, as one number: pairs,
// then fours, then all eight, with no carry between lanes at any step.
std::uint32_t valueOfEight(std::uint64_t digits) {
  digits = (digits * 10U + (digits >> 8U)) & 0x00FF00FF00FF00FFU;
  digits = (digits * 100U + (digits >> 16U)) & 0x0000FFFF0000FFFFU;
  digits = (digits * 10000U + (digits >> 32U)) & 0xFFFFFFFFU;
  return static_cast<std::uint32_t>(digits);
}

// Moves the first `count` (at most 8) digits of `digits` to its top bytes,
// so that the zeroed bytes below them read as leading zeros.
std::uint64_t lastAligned(std::uint64_t digits, std::size_t count) {
  return count == 0 ? 0 : digits << (8U * (8U - count));
}

// The first `count` (at most 15) bytes of `words`, all digits, by
// multiply-by-ten-and-add modulo 2^32: the same sum, taken eight at a time.
// Forced inline, as the digit reader is: left to itself the compiler kept
// it out of line, one call per number.
[[gnu::always_inline]] inline std::uint32_t valueOfFewDigits(WindowWords words, std::size_t count) {
  const std::uint64_t first = words.first & kLowNibbles;
  if (count <= 8) {
    return valueOfEight(lastAligned(first, count));
  }
  const std::uint64_t second = words.second & kLowNibbles;
  return valueOfEight(first) * kPowersOfTen[count - 8] +
         valueOfEight(lastAligned(second, count - 8));
}

struct DigitRun {
  std::size_t end = 0;
  std::int32_t value = 0;
};

// A run that fills its first window is read a window, then a digit, at a
// time. Kept out of line: no real log has one.
[[gnu::noinline]] DigitRun readLongDigits(const char* line, std::size_t start, std::size_t limit) {
  const std::size_t end = endOfRun<digitMask>(line, start, limit);
  return {end, valueOfDigits(line, start, end)};
}

// The run of at most `limit` digits from `start` and its value. A run that
// ends inside its first window, as every run in a real log does, takes one
// mask and no loop (by a simulated predictor, a digit loop mispredicted
// its exit on most sale lines). Forced inline: called twice a line, it was left out of line, and
// its call and saved registers cost one in twenty of the line's instructions.
[[gnu::always_inline]] inline DigitRun readDigits(const char* line, std::size_t start,
                                                  std::size_t limit) {
  const std::uint32_t digits = classifyAt<std::uint32_t, kWindowBytes, digitMask>(line, start);
  const std::uint32_t outside = ~digits & ((1U << kWindowBytes) - 1);
  if (outside == 0 || std::endian::native != std::endian::little) {
    return readLongDigits(line, start, limit);
  }
  const std::size_t count = std::min(static_cast<std::size_t>(std::countr_zero(outside)), limit);
  const WindowWords words = classifyAt<WindowWords, kWindowBytes, wordsOf>(line, start);
  return {start + count, static_cast<std::int32_t>(valueOfFewDigits(words, count))};
}

// Copies a whole name-sized block when the line has that many bytes left,
// which the compiler turns into a few fixed moves instead of a call; the
// bytes past the name are overwritten later and never read.
void copyName(const char* line, std::size_t start, std::size_t length, char (&into)[kNameCapacity],
              std::size_t& storedLength) {
  if (start + kNameCapacity <= kLineBufferBytes) {
    std::memcpy(into, line + start, kNameCapacity);
  } else {
    std::memcpy(into, line + start, length);
  }
  into[length] = '\0';
  storedLength = length;
}

void takeBuyer(const char* line, const LineMap& map, SaleLine& sale) {
  if (map.buyer == kNotFound) {
    return;
  }
  const std::size_t start = map.buyer + kTwoByteMarker;
  const std::size_t end = endOfRun<letterMask>(line, start, kMaxBuyerLetters);
  copyName(line, start, end - start, sale.buyer, sale.buyerLength);
}

// Returns where the item starts: just after the quantity's digits.
std::size_t takeQuantity(const char* line, const LineMap& map, SaleLine& sale) {
  const std::size_t start = std::min(map.length, map.purchased + kQuantityOffset);
  const DigitRun quantity = readDigits(line, start, kMaxQuantityDigits);
  sale.quantity = quantity.value;
  return quantity.end;
}

void takeItem(const char* line, const LineMap& map, std::size_t start, SaleLine& sale) {
  // A missing " for" is kNotFound, past every line end; one before the
  // start is made so too. Two selects, no branch: where " for" stands is
  // as unpredictable as the item's length.
  const std::size_t forAfterStart = map.forWord < start ? kNotFound : map.forWord;
  const std::size_t end = std::min(forAfterStart, map.length);
  copyName(line, start, std::min(end - start, kMaxItemBytes), sale.item, sale.itemLength);
}

void takePrice(const char* line, const LineMap& map, SaleLine& sale, RunTotals& totals) {
  sale.price = 0;
  if (map.price == kNotFound) {
    return;
  }
  sale.price = readDigits(line, map.price + kTwoByteMarker, kMaxPriceDigits).value;
  totals.gross = wrappingAdd(totals.gross, sale.price);
}

}  // namespace

bool extractSaleLine(const LineBuffer& line, SaleLine& sale, RunTotals& totals) {
  const LineMap map = mapLine(line.bytes);
  if (map.purchased == kNotFound || !map.hasClose) {
    return false;
  }
  takeBuyer(line.bytes, map, sale);
  const std::size_t itemStart = takeQuantity(line.bytes, map, sale);
  takeItem(line.bytes, map, itemStart, sale);
  takePrice(line.bytes, map, sale, totals);
  return true;
}

}  // namespace trovik

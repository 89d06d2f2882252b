// One pass over the line maps it: where each marker first stands. The
// fields are then cut out by position, each run of letters or digits
// measured from the first block's masks where the form gives them and the
// run ends there, and otherwise 16 bytes at a time, never byte by byte.
// The pass classifies 64 bytes at a time and only looks closer at the few
// bytes that can begin a marker. Blocks are read whole, so reads go past the
// line's end into the slack its reader keeps there; every mask is cut,
// every run bounded and every marker checked against the line's length,
// so no byte past the end can count.
#include "input/sale_extraction.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <concepts>
#include <cstring>
#include <string_view>

#include "input/byte_classes.hpp"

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
  // The letters and digits of the line's first block, cut at the line's
  // end; only from a form that takes them whole (TakesRunsWhole).
  RunBytes firstRuns;
};

// A form of the byte classes that gives a block's letters and digits in a
// few instructions. With it, the buyer's, the quantity's and the price's
// runs, where they end in the line's first block as nearly all do, are
// measured from the block's masks, with no lane loads.
template <typename Bytes>
concept TakesRunsWhole = requires(const char* block) {
  { Bytes::runMasks(block) } -> std::same_as<RunBytes>;
};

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

// Whether "purchased" stands whole in the line at `here`: one 8-byte
// comparison and one byte.
bool purchasedAt(LineText line, std::size_t here) {
  std::uint64_t head = 0;
  std::uint64_t wanted = 0;
  std::memcpy(&head, line.bytes + here, sizeof head);
  std::memcpy(&wanted, kPurchased.data(), sizeof wanted);
  return here + kPurchased.size() <= line.length && head == wanted &&
         line.bytes[here + sizeof head] == kPurchased[sizeof head];
}

// Whether " for" stands whole in the line at `here`: one 4-byte comparison.
bool forWordAt(LineText line, std::size_t here) {
  return here + kForWord.size() <= line.length &&
         std::memcmp(line.bytes + here, kForWord.data(), kForWord.size()) == 0;
}

// Whether a two-byte marker that begins at `here` ends with a space inside
// the line.
bool spaceFollows(LineText line, std::size_t here) {
  return here + kTwoByteMarker <= line.length && line.bytes[here + 1] == ' ';
}

void noteMarkers(LineText line, std::size_t base, const MarkerBytes& markers, LineMap& map) {
  if (map.purchased == kNotFound) {
    map.purchased = firstMatch(markers.purchasedStart, base,
                               [line](std::size_t here) { return purchasedAt(line, here); });
  }
  if (map.buyer == kNotFound) {
    map.buyer = firstMatch(markers.bracket, base,
                           [line](std::size_t here) { return spaceFollows(line, here); });
  }
  if (map.forWord == kNotFound) {
    map.forWord = firstMatch(markers.forStart, base,
                             [line](std::size_t here) { return forWordAt(line, here); });
  }
  if (map.price == kNotFound) {
    map.price = firstMatch(markers.paren, base,
                           [line](std::size_t here) { return spaceFollows(line, here); });
  }
}

// Keeps only the bits of the first `count` (at most 64) bytes of a block.
MarkerBytes keepFirst(MarkerBytes markers, std::size_t count) {
  const std::uint64_t kept = firstBytesOfBlock(count);
  markers.purchasedStart &= kept;
  markers.bracket &= kept;
  markers.forStart &= kept;
  markers.paren &= kept;
  return markers;
}

// One pass, a block of 64 bytes at a time, to the line's end: most lines
// take one block. The last block reads past the end, into the slack.
template <typename Bytes>
LineMap mapLine(LineText line) {
  // The last block starts inside the line.
  static_assert(kClassifiedBytes - 1 <= kLineTextSlack);
  LineMap map;
  if constexpr (TakesRunsWhole<Bytes>) {
    const RunBytes runs = Bytes::runMasks(line.bytes);
    const std::uint64_t kept = firstBytesOfBlock(line.length);
    map.firstRuns = RunBytes{runs.letters & kept, runs.digits & kept};
  }
  for (std::size_t base = 0;; base += kBlockBytes) {
    const std::size_t left = line.length - base;
    noteMarkers(line, base, keepFirst(Bytes::classifyBlock(line.bytes + base), left), map);
    if (left <= kBlockBytes) {
      return map;
    }
  }
}

// Whether the line holds a ")". A sale line mostly ends with one, which
// spares the search.
bool hasClose(LineText line) {
  return line.length > 0 && (line.bytes[line.length - 1] == ')' ||
                             std::memchr(line.bytes, ')', line.length - 1) != nullptr);
}

// The end of the run of class members from `start`, at most `limit` long,
// measured a lane at a time. Callers keep `limit` inside the line, so
// whatever lies past the line's end never extends a run.
template <std::uint32_t (*MaskOf)(const char*)>
std::size_t endOfRun(const char* line, std::size_t start, std::size_t limit) {
  std::size_t position = start;
  while (position < start + limit) {
    const std::uint32_t members = MaskOf(line + position);
    const std::uint32_t outside = ~members & ((1U << kLaneBytes) - 1);
    if (outside != 0) {
      position += static_cast<std::size_t>(std::countr_zero(outside));
      break;
    }
    position += kLaneBytes;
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

// A lane of a line, 16 bytes, as two words, loaded as they lie in memory.
struct LaneWords {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

LaneWords wordsOf(const char* lane) {
  LaneWords words;
  std::memcpy(&words.first, lane, sizeof words.first);
  std::memcpy(&words.second, lane + sizeof words.first, sizeof words.second);
  return words;
}

constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FU;
constexpr std::uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Eight digits, 0-9 each, the first in the lowest byte, as one number:
// pairs, then fours, then all eight, each step one product that adds every
// group to ten, a hundred or ten thousand times the group before it, with
// no carry between groups at any step.
std::uint32_t valueOfEight(std::uint64_t digits) {
  digits = ((digits * (1U + (10U << 8U))) >> 8U) & 0x00FF00FF00FF00FFU;
  digits = ((digits * (1U + (100U << 16U))) >> 16U) & 0x0000FFFF0000FFFFU;
  return static_cast<std::uint32_t>((digits * (1U + (std::uint64_t{10000} << 32U))) >> 32U);
}

// Four digits likewise, in 32 bits: two products.
std::uint32_t valueOfFour(std::uint32_t digits) {
  digits = ((digits * (1U + (10U << 8U))) >> 8U) & 0x00FF00FFU;
  return (digits * (1U + (100U << 16U))) >> 16U;
}

// Moves the first `count` (at most 8) digits of `digits` to its top bytes,
// so that the zeroed bytes below them read as leading zeros.
std::uint64_t lastAligned(std::uint64_t digits, std::size_t count) {
  return count == 0 ? 0 : digits << (8U * (8U - count));
}

// The first `count` (at most 15) bytes of `words`, all digits, by
// multiply-by-ten-and-add modulo 2^32: the same sum, taken four or eight
// at a time. Quantities and prices mostly have at most four digits, which
// take two products in 32 bits, each step one product in place of a
// multiply, a shift and an add. Forced inline, as the digit reader is:
// left to itself the compiler kept it out of line, one call per number.
[[gnu::always_inline]] inline std::uint32_t valueOfFewDigits(LaneWords words, std::size_t count) {
  const std::uint64_t first = words.first & kLowNibbles;
  if (count <= 4) {
    // A shift of 32 for no digits leaves nothing in the low half.
    return valueOfFour(static_cast<std::uint32_t>((first & 0xFFFFFFFFU) << (32U - 8U * count)));
  }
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

// A run that fills its first lane is read a lane, then a digit, at a
// time. Kept out of line: no real log has one.
[[gnu::noinline]] DigitRun readLongDigits(const char* line, std::size_t start, std::size_t limit) {
  const std::size_t end = endOfRun<ByteClasses::digitMask>(line, start, limit);
  return {end, valueOfDigits(line, start, end)};
}

// The run of `count` digits (at most 15) from `start`, all found digits,
// and its value: the last step of every short digit run. Needs a
// little-endian machine, as valueOfFewDigits() does.
[[gnu::always_inline]] inline DigitRun shortDigitRun(const char* line, std::size_t start,
                                                     std::size_t count) {
  return {start + count, static_cast<std::int32_t>(valueOfFewDigits(wordsOf(line + start), count))};
}

// The run of at most `limit` digits from `start` and its value. A run that
// ends inside its first lane, as every run in a real log does, takes one
// mask and no loop, where a digit loop's exit is hard to predict. Forced
// inline: it is called twice a line, and the compiler would leave it out
// of line, with a call and saved registers on each use.
[[gnu::always_inline]] inline DigitRun readDigits(const char* line, std::size_t start,
                                                  std::size_t limit) {
  const std::uint32_t digits = ByteClasses::digitMask(line + start);
  const std::uint32_t outside = ~digits & ((1U << kLaneBytes) - 1);
  if (outside == 0 || std::endian::native != std::endian::little) {
    return readLongDigits(line, start, limit);
  }
  return shortDigitRun(line, start,
                       std::min(static_cast<std::size_t>(std::countr_zero(outside)), limit));
}

// The bytes left in the line from `start` (at most its length), or `limit`
// if fewer.
std::size_t leftFrom(LineText line, std::size_t start, std::size_t limit) {
  return std::min(line.length - start, limit);
}

// The length of the run of class members from `start` that `members`, a
// mask of the line's first block cut at the line's end, shows ending inside
// that block (at a byte outside the class or at the line's end); kNotFound
// when the run starts past the block or reaches its end, where only the
// line's next bytes can tell.
std::size_t runInFirstBlock(std::uint64_t members, std::size_t start) {
  if (start >= kBlockBytes) {
    return kNotFound;
  }
  const auto run = static_cast<std::size_t>(std::countr_zero(~(members >> start)));
  return start + run < kBlockBytes ? run : kNotFound;
}

template <typename Bytes>
void findBuyer(LineText line, const LineMap& map, SaleFields& fields) {
  fields.buyerStart = 0;
  fields.buyerLength = kNoBuyerNamed;
  if (map.buyer == kNotFound) {
    return;
  }
  fields.buyerStart = map.buyer + kTwoByteMarker;
  if constexpr (TakesRunsWhole<Bytes>) {
    const std::size_t run = runInFirstBlock(map.firstRuns.letters, fields.buyerStart);
    if (run != kNotFound) {
      fields.buyerLength = std::min(run, kMaxBuyerLetters);
      return;
    }
  }
  const std::size_t end = endOfRun<ByteClasses::letterMask>(
      line.bytes, fields.buyerStart, leftFrom(line, fields.buyerStart, kMaxBuyerLetters));
  fields.buyerLength = end - fields.buyerStart;
}

// readDigits(), the run measured from the first block's digits where they
// show it and it is short enough to convert at once.
template <typename Bytes>
DigitRun readDigitsAs(const LineMap& map, const char* line, std::size_t start, std::size_t limit) {
  if constexpr (TakesRunsWhole<Bytes> && std::endian::native == std::endian::little) {
    const std::size_t run = runInFirstBlock(map.firstRuns.digits, start);
    if (run < kLaneBytes) {
      return shortDigitRun(line, start, std::min(run, limit));
    }
  }
  return readDigits(line, start, limit);
}

// Returns where the item starts: just after the quantity's digits.
template <typename Bytes>
std::size_t findQuantity(LineText line, const LineMap& map, SaleFields& fields) {
  const std::size_t start = std::min(line.length, map.purchased + kQuantityOffset);
  const DigitRun quantity =
      readDigitsAs<Bytes>(map, line.bytes, start, leftFrom(line, start, kMaxQuantityDigits));
  fields.quantity = quantity.value;
  return quantity.end;
}

void findItem(LineText line, const LineMap& map, std::size_t start, SaleFields& fields) {
  // A missing " for" is kNotFound, past every line end; one before the
  // start is made so too. Two selects, no branch: where " for" stands is
  // as unpredictable as the item's length.
  const std::size_t forAfterStart = map.forWord < start ? kNotFound : map.forWord;
  const std::size_t end = std::min(forAfterStart, line.length);
  fields.itemStart = start;
  fields.itemLength = std::min(end - start, kMaxItemBytes);
}

template <typename Bytes>
void findPrice(LineText line, const LineMap& map, SaleFields& fields) {
  fields.price = 0;
  if (map.price == kNotFound) {
    return;
  }
  const std::size_t start = map.price + kTwoByteMarker;
  fields.price =
      readDigitsAs<Bytes>(map, line.bytes, start, leftFrom(line, start, kMaxPriceDigits)).value;
}

}  // namespace

template <typename Bytes>
bool findSaleFieldsAs(LineText line, SaleFields& fields) {
  assert(line.length <= kLinePieceLimit);
  const LineMap map = mapLine<Bytes>(line);
  if (map.purchased == kNotFound || !hasClose(line)) {
    return false;
  }
  findBuyer<Bytes>(line, map, fields);
  findItem(line, map, findQuantity<Bytes>(line, map, fields), fields);
  findPrice<Bytes>(line, map, fields);
  return true;
}

template bool findSaleFieldsAs<ByteClasses>(LineText line, SaleFields& fields);
#ifdef TROVIK_HAS_AVX2_FORM
template bool findSaleFieldsAs<Avx2Bytes>(LineText line, SaleFields& fields);
#endif
#ifdef TROVIK_HAS_AVX512_FORM
template bool findSaleFieldsAs<Avx512Bytes>(LineText line, SaleFields& fields);
#endif

}  // namespace trovik

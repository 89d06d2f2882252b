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
      return here > 0 && line[here - 1] == ' ' && line[here + 1] == 'o' && line[here + 2] == 'r';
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

// Classifies the chunk of `bytes` at `base`; one that would reach past the
// buffer is copied out first, padded with NULs. Kept apart so the common
// case carries no scratch buffer.
template <typename Classes, std::size_t Width, Classes (*Classify)(const char*)>
Classes classifyAt(const char* bytes, std::size_t base) {
  if (base + Width <= kLineBufferBytes) {
    return Classify(bytes + base);
  }
  char tail[Width] = {};
  std::memcpy(tail, bytes + base, kLineBufferBytes - base);
  return Classify(tail);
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
  const std::size_t end = endOfRun<digitMask>(line, start, kMaxQuantityDigits);
  sale.quantity = valueOfDigits(line, start, end);
  return end;
}

void takeItem(const char* line, const LineMap& map, std::size_t start, SaleLine& sale) {
  const std::size_t end =
      map.forWord != kNotFound && map.forWord >= start ? map.forWord : map.length;
  copyName(line, start, std::min(end - start, kMaxItemBytes), sale.item, sale.itemLength);
}

void takePrice(const char* line, const LineMap& map, SaleLine& sale, RunTotals& totals) {
  sale.price = 0;
  if (map.price == kNotFound) {
    return;
  }
  const std::size_t start = map.price + kTwoByteMarker;
  const std::size_t end = endOfRun<digitMask>(line, start, kMaxPriceDigits);
  sale.price = valueOfDigits(line, start, end);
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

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
constexpr std::size_t kLineBufferBytes = kLinePieceLimit + 1;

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

void noteMarkers(const char* line, std::size_t base, const ChunkClasses& classes, LineMap& map) {
  if (map.purchased == kNotFound) {
    map.purchased = firstMatch(classes.letterP, base, [line](std::size_t here) {
      return restMatches(line + here, kPurchased);
    });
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

// One pass, 64 bytes at a time, up to the line's NUL: most lines take one
// chunk. The last chunk of a long line would reach past the 200-byte
// buffer, so it is copied first.
LineMap mapLine(const char* line) {
  LineMap map;
  for (std::size_t chunkIndex = 0;; ++chunkIndex) {
    const std::size_t base = chunkIndex * kChunkBytes;
    char tail[kChunkBytes] = {};
    const char* chunk = line + base;
    if (base + kChunkBytes > kLineBufferBytes) {
      std::memcpy(tail, chunk, kLineBufferBytes - base);
      chunk = tail;
    }
    ChunkClasses classes = classifyChunk(chunk);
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
// passes it; a window that would reach past the buffer is copied first.
template <std::uint32_t (*MaskOf)(const char*)>
std::size_t endOfRun(const char* line, std::size_t start, std::size_t limit) {
  std::size_t position = start;
  while (position < start + limit) {
    char tail[kWindowBytes] = {};
    const char* window = line + position;
    if (position + kWindowBytes > kLineBufferBytes) {
      std::memcpy(tail, window, kLineBufferBytes - position);
      window = tail;
    }
    const std::uint32_t outside = ~MaskOf(window) & ((1U << kWindowBytes) - 1);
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

void copyName(const char* from, std::size_t length, char (&into)[kNameCapacity],
              std::size_t& storedLength) {
  std::memcpy(into, from, length);
  into[length] = '\0';
  storedLength = length;
}

void takeBuyer(const char* line, const LineMap& map, SaleLine& sale) {
  if (map.buyer == kNotFound) {
    return;
  }
  const std::size_t start = map.buyer + kTwoByteMarker;
  const std::size_t end = endOfRun<letterMask>(line, start, kMaxBuyerLetters);
  copyName(line + start, end - start, sale.buyer, sale.buyerLength);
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
  copyName(line + start, std::min(end - start, kMaxItemBytes), sale.item, sale.itemLength);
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

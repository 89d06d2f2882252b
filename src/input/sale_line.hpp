// Sale line extraction: whether a line is a sale line, and its fields.
//
// A line is a sale line when it holds "purchased" and ")" anywhere. Each
// field is then found by its own rule, from the first occurrence of its
// marker, searching the whole line each time; nothing checks the order of
// the markers, and every rule gives a definite result for any line:
//   buyer     the letters (A-Z, a-z only) after "] ", at most 49; a line
//             without "] " keeps the buyer of the last line that had one
//   quantity  the digits starting 10 bytes after "purchased", at most 49
//   item      from after those digits up to the first " for", at most 50
//             bytes; when that " for" is missing or stands before the item
//             start, up to the end of the line
//   price     the digits after "( ", at most 11; 0 without "( "
// Digit runs convert by multiply-by-ten-and-add modulo 2^32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/log_reader.hpp"
#include "tally/run_totals.hpp"

namespace trovik {

inline constexpr std::size_t kNameCapacity = 52;  // a tally row's name width
inline constexpr std::size_t kMaxBuyerLetters = 49;
inline constexpr std::size_t kMaxQuantityDigits = 49;
inline constexpr std::size_t kMaxItemBytes = 50;
inline constexpr std::size_t kMaxPriceDigits = 11;

// The fields of the last accepted line; `buyer` carries over to later lines
// that name no buyer. Both names are NUL-terminated; their lengths are kept
// beside them so that the tallies need not measure them again.
struct SaleLine {
  char buyer[kNameCapacity] = {};
  std::size_t buyerLength = 0;
  std::int32_t quantity = 0;
  char item[kNameCapacity] = {};
  std::size_t itemLength = 0;
  std::int32_t price = 0;
};

// Tests the line `line` (only its `length` bytes count; its slack may be
// read). When it is a sale line, fills `sale`, adds the price (if the line
// has "( ") to `totals.gross` and returns true; otherwise changes nothing
// and returns false.
bool extractSaleText(LineText line, SaleLine& sale, RunTotals& totals);

// The same for the NUL-terminated line in `line`: nothing past its NUL
// counts.
bool extractSaleLine(const LineBuffer& line, SaleLine& sale, RunTotals& totals);

}  // namespace trovik

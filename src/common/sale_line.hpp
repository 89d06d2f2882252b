// The record that passes from sale line extraction to the tallies, and the
// limits that fix the sizes of its fields. It includes nothing of the
// project, so that both sides can share it without seeing each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovik {

// The width of a name in the record and in a tally row: at most 51 bytes
// of text and the NUL behind them.
inline constexpr std::size_t kNameCapacity = 52;
inline constexpr std::size_t kMaxBuyerLetters = 49;
inline constexpr std::size_t kMaxQuantityDigits = 49;
inline constexpr std::size_t kMaxItemBytes = 50;
inline constexpr std::size_t kMaxPriceDigits = 11;

// The fields of the last accepted line; `buyer` carries over to later lines
// that name no buyer, across logs too.
//
// Invariants: buyer[buyerLength] and item[itemLength] are NUL, with
// buyerLength at most kMaxBuyerLetters and itemLength at most
// kMaxItemBytes; the lengths are kept so that the tallies need not measure
// the names again.
struct SaleLine {
  char buyer[kNameCapacity] = {};
  std::size_t buyerLength = 0;
  std::int32_t quantity = 0;
  char item[kNameCapacity] = {};
  std::size_t itemLength = 0;
  std::int32_t price = 0;  // 0 when the line has no "( "
};

// A sale line's fields with its names left where they stand, in the line's
// text: what the workers pack into records, and what the one-thread loop
// tallies, so that neither copies a name only to read it back at once.
// Each name has at least kNameCapacity bytes readable from its start (the
// slack behind a line holds those past its end), so that it can be copied
// as a whole array. `buyer` is nullptr when the line names none: its sale
// goes to the buyer last named before it.
struct SaleInLine {
  const char* item = nullptr;
  std::size_t itemLength = 0;
  const char* buyer = nullptr;
  std::size_t buyerLength = 0;
  std::int32_t quantity = 0;
  std::int32_t price = 0;
};

}  // namespace trovik

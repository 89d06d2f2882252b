// A sale line's fields as they pass from sale line extraction to the
// tallies, and the limits that fix the sizes of its fields. It includes
// nothing of the project, so that both sides can share it without seeing
// each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovik {

// The width of a name in a tally row: at most 51 bytes of text and the
// NUL behind them.
inline constexpr std::size_t kNameCapacity = 52;
inline constexpr std::size_t kMaxBuyerLetters = 49;
inline constexpr std::size_t kMaxQuantityDigits = 49;
inline constexpr std::size_t kMaxItemBytes = 50;
inline constexpr std::size_t kMaxPriceDigits = 11;

// The buyer length of a sale whose line holds no "] ": its buyer is the one
// named last before it, in this log or an earlier one. The one encoding of
// "no buyer named", from extraction through the records to the tallies; it
// fits the record's length byte and is no length a named buyer can have.
inline constexpr std::size_t kNoBuyerNamed = 0xFF;
static_assert(kMaxBuyerLetters < kNoBuyerNamed && kNoBuyerNamed <= UINT8_MAX);

// A sale line's fields with its names left where they stand, in the line's
// text, so that nothing copies a name only to read it back at once. Each
// name has at least kNameCapacity bytes readable from its start (the slack
// behind a line holds those past its end), so that it can be copied as a
// whole array. Invariants: itemLength <= kMaxItemBytes; buyerLength <=
// kMaxBuyerLetters or kNoBuyerNamed, and then `buyer` is not to be read.
struct SaleInLine {
  const char* item = nullptr;
  std::size_t itemLength = 0;
  const char* buyer = nullptr;
  std::size_t buyerLength = kNoBuyerNamed;
  std::int32_t quantity = 0;
  std::int32_t price = 0;
};

inline bool namesBuyer(const SaleInLine& sale) {
  return sale.buyerLength != kNoBuyerNamed;
}

}  // namespace trovik

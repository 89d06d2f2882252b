#include "input/sale_line.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tally/wrapping.hpp"

namespace trovik {
namespace {

constexpr std::string_view kPurchasedMarker = "purchased";
constexpr std::string_view kCloseMarker = ")";
constexpr std::string_view kBuyerMarker = "] ";
constexpr std::string_view kForMarker = " for";
constexpr std::string_view kPriceMarker = "( ";
constexpr std::size_t kQuantityOffset = kPurchasedMarker.size() + 1;

// Fixed ASCII classes: no locale changes them, and no byte from 0x80 up is
// either.
bool isLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}
bool isDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

// The end of the run of bytes of one class from `start`, at most `limit` long.
template <bool (*InClass)(char)>
std::size_t endOfRun(std::string_view text, std::size_t start, std::size_t limit) {
  const std::size_t stop = std::min(text.size(), start + limit);
  std::size_t position = start;
  while (position < stop && InClass(text[position])) {
    ++position;
  }
  return position;
}

// Multiply-by-ten-and-add modulo 2^32, read back as signed.
std::int32_t valueOfDigits(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char digit : digits) {
    value = value * 10U + static_cast<std::uint32_t>(digit - '0');
  }
  return static_cast<std::int32_t>(value);
}

void copyName(std::string_view text, char (&into)[kNameCapacity], std::size_t& length) {
  std::memcpy(into, text.data(), text.size());
  into[text.size()] = '\0';
  length = text.size();
}

void takeBuyer(std::string_view text, SaleLine& sale) {
  const std::size_t marker = text.find(kBuyerMarker);
  if (marker == std::string_view::npos) {
    return;
  }
  const std::size_t start = marker + kBuyerMarker.size();
  const std::size_t end = endOfRun<isLetter>(text, start, kMaxBuyerLetters);
  copyName(text.substr(start, end - start), sale.buyer, sale.buyerLength);
}

// Returns where the item starts: just after the quantity's digits.
std::size_t takeQuantity(std::string_view text, std::size_t purchased, SaleLine& sale) {
  const std::size_t start = std::min(text.size(), purchased + kQuantityOffset);
  const std::size_t end = endOfRun<isDigit>(text, start, kMaxQuantityDigits);
  sale.quantity = valueOfDigits(text.substr(start, end - start));
  return end;
}

void takeItem(std::string_view text, std::size_t start, SaleLine& sale) {
  const std::size_t marker = text.find(kForMarker);
  const std::size_t end =
      marker != std::string_view::npos && marker >= start ? marker : text.size();
  copyName(text.substr(start, std::min(end - start, kMaxItemBytes)), sale.item, sale.itemLength);
}

void takePrice(std::string_view text, SaleLine& sale, RunTotals& totals) {
  sale.price = 0;
  const std::size_t marker = text.find(kPriceMarker);
  if (marker == std::string_view::npos) {
    return;
  }
  const std::size_t start = marker + kPriceMarker.size();
  const std::size_t end = endOfRun<isDigit>(text, start, kMaxPriceDigits);
  sale.price = valueOfDigits(text.substr(start, end - start));
  totals.gross = wrappingAdd(totals.gross, sale.price);
}

}  // namespace

bool extractSaleLine(const LineBuffer& line, SaleLine& sale, RunTotals& totals) {
  const std::string_view text(line.bytes, std::strlen(line.bytes));
  const std::size_t purchased = text.find(kPurchasedMarker);
  if (purchased == std::string_view::npos || text.find(kCloseMarker) == std::string_view::npos) {
    return false;
  }
  takeBuyer(text, sale);
  const std::size_t itemStart = takeQuantity(text, purchased, sale);
  takeItem(text, itemStart, sale);
  takePrice(text, sale, totals);
  return true;
}

}  // namespace trovik

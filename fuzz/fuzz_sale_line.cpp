// Sale line extraction on any line of 0 to 199 bytes. The input is the
// line, then (after the first NUL, if any) junk that is placed behind the
// line's NUL in the buffer: extraction must give the same result as with a
// clean buffer, so nothing past the NUL can count; so must the line as
// text, with the junk straight after it and nothing behind the slack that
// text may be read into. What must always hold:
// the buyer is letters only, at most 49; the item at most 50 bytes with no
// NUL; a line without "purchased" or ")" changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "input/sale_line.hpp"

namespace {

using trovik::LineBuffer;
using trovik::RunTotals;
using trovik::SaleLine;

[[noreturn]] void fail(const char* what) {
  static_cast<void>(std::fputs(what, stderr));
  std::abort();
}

bool sameSale(const SaleLine& left, const SaleLine& right) {
  return std::strcmp(left.buyer, right.buyer) == 0 && std::strcmp(left.item, right.item) == 0 &&
         left.buyerLength == right.buyerLength && left.itemLength == right.itemLength &&
         left.quantity == right.quantity && left.price == right.price;
}

void checkFields(const SaleLine& sale) {
  const std::size_t buyerLength = strnlen(sale.buyer, sizeof sale.buyer);
  if (buyerLength > trovik::kMaxBuyerLetters || buyerLength != sale.buyerLength) {
    fail("buyer too long\n");
  }
  for (std::size_t index = 0; index < buyerLength; ++index) {
    const char byte = sale.buyer[index];
    if (!((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))) {
      fail("buyer holds a non-letter\n");
    }
  }
  if (strnlen(sale.item, sizeof sale.item) > trovik::kMaxItemBytes ||
      strnlen(sale.item, sizeof sale.item) != sale.itemLength) {
    fail("item too long\n");
  }
}

}  // namespace

// The entry point libFuzzer calls; its name is fixed by libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view line =
      input.substr(0, std::min(input.find('\0'), trovik::kLinePieceLimit));
  const std::string_view junk = input.substr(std::min(input.size(), line.size() + 1));

  LineBuffer clean{};
  std::memcpy(clean.bytes, line.data(), line.size());
  LineBuffer dirty = clean;
  if (line.size() < trovik::kLinePieceLimit) {
    const std::size_t junkRoom = trovik::kLinePieceLimit - line.size() - 1;
    std::memcpy(dirty.bytes + line.size() + 1, junk.data(), std::min(junk.size(), junkRoom));
  }
  dirty.bytes[trovik::kLinePieceLimit] = '\0';

  SaleLine before;
  std::strcpy(before.buyer, "Kept");
  before.buyerLength = 4;
  SaleLine cleanSale = before;
  SaleLine dirtySale = before;
  RunTotals cleanTotals{7, 0};
  RunTotals dirtyTotals{7, 0};
  const bool accepted = trovik::extractSaleLine(clean, cleanSale, cleanTotals);
  if (trovik::extractSaleLine(dirty, dirtySale, dirtyTotals) != accepted ||
      !sameSale(cleanSale, dirtySale) || cleanTotals.gross != dirtyTotals.gross) {
    fail("bytes behind the line's NUL changed the result\n");
  }
  std::vector<char> text(line.size() + trovik::kLineTextSlack, 'x');
  std::memcpy(text.data(), line.data(), line.size());
  std::memcpy(text.data() + line.size(), junk.data(),
              std::min(junk.size(), trovik::kLineTextSlack));
  SaleLine textSale = before;
  RunTotals textTotals{7, 0};
  if (trovik::extractSaleText({text.data(), line.size()}, textSale, textTotals) != accepted ||
      !sameSale(cleanSale, textSale) || cleanTotals.gross != textTotals.gross) {
    fail("bytes behind the line's end changed the result\n");
  }
  const bool hasMarkers =
      line.find("purchased") != std::string_view::npos && line.find(')') != std::string_view::npos;
  if (accepted != hasMarkers) {
    fail("acceptance differs from the two markers\n");
  }
  if (!accepted && (!sameSale(cleanSale, before) || cleanTotals.gross != 7)) {
    fail("a line that is not a sale changed something\n");
  }
  checkFields(cleanSale);
  return 0;
}

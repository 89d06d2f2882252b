// Sale line extraction on any line of 0 to 199 bytes. The input is the
// line, then (after the first NUL, if any) junk that is placed behind the
// line's NUL in the buffer: extraction must give the same result as with a
// clean buffer, so nothing past the NUL can count; so must the line as
// text, with the junk straight after it and nothing behind the slack that
// text may be read into, in every form of the byte classes the processor
// runs. What must always hold: the result is the plain model's; the buyer
// is letters only, at most 49; the item at most 50 bytes with no NUL; a
// line without "purchased" or ")" changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "input/sale_extraction.hpp"
#include "support/byte_class_forms.hpp"
#include "support/line_buffer_text.hpp"
#include "support/sale_line_model.hpp"

namespace {

using trovik::LineBuffer;
using trovik::testing::SaleLine;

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

void checkAgainstModel(std::string_view line, const SaleLine& before, const SaleLine& sale,
                       bool accepted) {
  trovik::testing::ModelSale model;
  model.buyer = before.buyer;
  trovik::testing::modelExtract(std::string(line), model);
  if (model.accepted != accepted || model.buyer != sale.buyer) {
    fail("acceptance or buyer differs from the plain rules\n");
  }
  if (accepted &&
      (model.quantity != sale.quantity || model.item != sale.item || model.price != sale.price)) {
    fail("a field differs from the plain rules\n");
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
    const std::size_t junkSpace = trovik::kLinePieceLimit - line.size() - 1;
    std::memcpy(dirty.bytes + line.size() + 1, junk.data(), std::min(junk.size(), junkSpace));
  }
  dirty.bytes[trovik::kLinePieceLimit] = '\0';

  SaleLine before;
  std::strcpy(before.buyer, "Kept");
  before.buyerLength = 4;
  SaleLine cleanSale = before;
  SaleLine dirtySale = before;
  const bool accepted = trovik::testing::extractFromBuffer(clean, cleanSale);
  if (trovik::testing::extractFromBuffer(dirty, dirtySale) != accepted ||
      !sameSale(cleanSale, dirtySale)) {
    fail("bytes behind the line's NUL changed the result\n");
  }
  std::vector<char> text(line.size() + trovik::kLineTextSlack, 'x');
  std::memcpy(text.data(), line.data(), line.size());
  std::memcpy(text.data() + line.size(), junk.data(),
              std::min(junk.size(), trovik::kLineTextSlack));
  SaleLine textSale = before;
  if (trovik::testing::extractSaleLine({text.data(), line.size()}, textSale) != accepted ||
      !sameSale(cleanSale, textSale)) {
    fail("bytes behind the line's end changed the result\n");
  }
  for (const trovik::ByteClassForm form : trovik::testing::runnableForms()) {
    SaleLine formSale = before;
    if (trovik::testing::extractSaleLineIn(form, {text.data(), line.size()}, formSale) !=
            accepted ||
        !sameSale(cleanSale, formSale)) {
      fail("the forms of the byte classes differ\n");
    }
  }
  if (!accepted && !sameSale(cleanSale, before)) {
    fail("a line that is not a sale changed something\n");
  }
  checkAgainstModel(line, before, cleanSale, accepted);
  checkFields(cleanSale);
  return 0;
}

// Sale line extraction: whether a line is a sale line, and its fields,
// taken from the line alone (and the buyer carried from earlier lines).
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

#include "common/sale_line.hpp"
#include "input/byte_classes.hpp"
#include "input/log_reader.hpp"

namespace trovik {

// Where a sale line's names stand in its text, and its numbers: the rules
// above, with nothing copied. The names are positions in the line, valid
// while its text is; every kNameCapacity bytes from either start may be
// read, the slack behind the line holding those past its end.
struct SaleFields {
  std::size_t buyerStart = 0;
  std::size_t buyerLength = kNoBuyerNamed;  // kNoBuyerNamed: no "] "
  std::size_t itemStart = 0;
  std::size_t itemLength = 0;
  std::int32_t quantity = 0;
  std::int32_t price = 0;
};

// Tests `line` (only its `length` bytes count, though its slack may be
// read): for a sale line fills every field of `fields` and returns true,
// otherwise returns false and leaves `fields` in no particular state.
// Nothing else is read or changed. The same in every form of the byte
// classes (`Bytes`, see input/line_loop.hpp).
template <typename Bytes>
bool findSaleFieldsAs(LineText line, SaleFields& fields);

// The sale line `line`, whose fields findSaleFieldsAs() found, with its
// names where they stand in the line: valid while the line's text is.
inline SaleInLine saleInLine(LineText line, const SaleFields& fields) {
  static_assert(kNameCapacity <= kLineTextSlack, "as SaleInLine promises of its names");
  return SaleInLine{line.bytes + fields.itemStart,
                    fields.itemLength,
                    line.bytes + fields.buyerStart,
                    fields.buyerLength,
                    fields.quantity,
                    fields.price};
}

extern template bool findSaleFieldsAs<ByteClasses>(LineText line, SaleFields& fields);
#ifdef TROVIK_HAS_AVX2_FORM
extern template bool findSaleFieldsAs<Avx2Bytes>(LineText line, SaleFields& fields);
#endif
#ifdef TROVIK_HAS_AVX512_FORM
extern template bool findSaleFieldsAs<Avx512Bytes>(LineText line, SaleFields& fields);
#endif

}  // namespace trovik

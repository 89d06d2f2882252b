// A sale line's fields copied out of its line, with the buyer carried over
// lines that name none, and the tallies fed one such sale at a time: the
// shape in which tests and fuzzers state and compare sales, built over the
// calls the tool makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/sale_line.hpp"
#include "input/byte_classes.hpp"
#include "input/log_reader.hpp"
#include "input/sale_extraction.hpp"
#include "tally/sale_tallies.hpp"

namespace trovik::testing {

// The fields of the last accepted line; `buyer` carries over to later
// lines that name no buyer. Invariants: buyer[buyerLength] and
// item[itemLength] are NUL.
struct SaleLine {
  char buyer[kNameCapacity] = {};
  std::size_t buyerLength = 0;
  std::int32_t quantity = 0;
  char item[kNameCapacity] = {};
  std::size_t itemLength = 0;
  std::int32_t price = 0;  // 0 when the line has no "( "
};

// Tests `line` as the tool does; for a sale line fills `sale`, keeping its
// buyer when the line names none, and returns true; otherwise leaves it.
template <typename Bytes>
bool extractSaleLineAs(LineText line, SaleLine& sale) {
  SaleFields fields;
  if (!findSaleFieldsAs<Bytes>(line, fields)) {
    return false;
  }
  const SaleInLine found = saleInLine(line, fields);
  if (namesBuyer(found)) {
    std::memcpy(sale.buyer, found.buyer, found.buyerLength);
    sale.buyer[found.buyerLength] = '\0';
    sale.buyerLength = found.buyerLength;
  }
  std::memcpy(sale.item, found.item, found.itemLength);
  sale.item[found.itemLength] = '\0';
  sale.itemLength = found.itemLength;
  sale.quantity = found.quantity;
  sale.price = found.price;
  return true;
}

inline bool extractSaleLine(LineText line, SaleLine& sale) {
  return extractSaleLineAs<ByteClasses>(line, sale);
}

// Takes `sale` into `tallies` as the line loop on one thread does, its
// buyer always named.
inline void recordSale(const SaleLine& sale, SaleTallies& tallies) {
  static_assert(sizeof sale.buyer >= kNameCapacity && sizeof sale.item >= kNameCapacity);
  SaleTalliesInPlace(tallies).take(SaleInLine{sale.item, sale.itemLength, sale.buyer,
                                              sale.buyerLength, sale.quantity, sale.price});
}

}  // namespace trovik::testing

#include "tally/record_sale.hpp"

#include <cassert>

#include "tally/wrapping.hpp"

namespace trovik {

void recordSale(const SaleLine& sale, ItemTally& items, BuyerTally& buyers, RunTotals& totals) {
  assert(sale.buyerLength <= kMaxBuyerLetters && sale.buyer[sale.buyerLength] == '\0');
  assert(sale.itemLength <= kMaxItemBytes && sale.item[sale.itemLength] == '\0');
  items.add(sale.item, sale.itemLength, sale.quantity);
  buyers.add(sale.buyer, sale.buyerLength, sale.price);
  totals.gross = wrappingAdd(totals.gross, sale.price);
  totals.acceptedLines = wrappingAdd(totals.acceptedLines, 1);
}

}  // namespace trovik

#pragma once

#include "input/sale_line.hpp"
#include "tally/run_totals.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// Records one accepted sale: its quantity under its item, then its price
// under its buyer, then counts the line, whether or not either table could
// take it.
void recordSale(const SaleLine& sale, ItemTally& items, BuyerTally& buyers, RunTotals& totals);

}  // namespace trovik

// Recording one accepted sale: the single place where the tallies and the
// run totals grow.
#pragma once

#include "common/sale_line.hpp"
#include "tally/run_totals.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// Records one accepted sale: its quantity under its item, then its price
// under its buyer, then its price in the gross and the line in the count of
// accepted lines, whether or not either table could take it.
void recordSale(const SaleLine& sale, ItemTally& items, BuyerTally& buyers, RunTotals& totals);

}  // namespace trovik

// Recording one accepted sale: the single place where the tallies and the
// run totals grow.
#pragma once

#include <cstddef>

#include "common/sale_line.hpp"
#include "tally/run_totals.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// Records one accepted sale: its quantity under its item, then its price
// under its buyer, then its price in the gross and the line in the count of
// accepted lines, whether or not either table could take it.
void recordSale(const SaleLine& sale, ItemTally& items, BuyerTally& buyers, RunTotals& totals);

// The buyer of the most recent sale that named one: the buyer of every
// later sale that names none. Empty at the start of a run.
struct CarriedBuyer {
  char name[kNameCapacity] = {};
  std::size_t length = 0;
};

// recordSale() for a sale whose names stand in its line (see SaleInLine),
// with `carried` in the place of the SaleLine's buyer: a sale that names
// no buyer goes to `carried`, and one that names one leaves it there. So a
// run of lines gives the tables and totals that extractSaleLine() and
// recordSale() give, with no name copied on the way but the buyer kept.
void recordSaleInLine(const SaleInLine& sale, CarriedBuyer& carried, ItemTally& items,
                      BuyerTally& buyers, RunTotals& totals);

// The same three steps for sales that worker threads packed as records
// (common/sale_record.hpp), split so that each table can be tallied on its
// own, by whichever thread holds it: records[0, bytes) are whole records,
// taken in order, and each function sees every record of the run exactly
// once, in file and line order.

// Adds each record's quantity under its item.
void tallyItemRecords(const char* records, std::size_t bytes, ItemTally& items);

// Adds each record's price under its buyer, or under `carried` where the
// record names none; leaves `carried` at the last buyer named.
void tallyBuyerRecords(const char* records, std::size_t bytes, BuyerTally& buyers,
                       CarriedBuyer& carried);

// Adds what a run of records added to the gross and to the accepted lines.
void addRecordTotals(std::int32_t priceSum, std::int32_t saleCount, RunTotals& totals);

}  // namespace trovik

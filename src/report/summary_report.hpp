// The end of the report: the run's totals and the two ranked lists.
#pragma once

#include "report/report_stream.hpp"
#include "tally/run_totals.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// Writes the end-of-run section: two empty lines, the four totals, then
// "Top 50 Buyers" with the first 50 rows of `buyers` at most and "Items"
// with every row of `items`. Both tables must already be ranked
// (sortDescending); nothing here changes them.
void writeSummaryReport(ReportStream& report, const RunTotals& totals, const BuyerTally& buyers,
                        const ItemTally& items);

}  // namespace trovik

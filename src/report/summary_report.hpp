#pragma once

#include "report/report_stream.hpp"
#include "tally/run_totals.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// Writes the end-of-run section: two empty lines, the four totals (taken
// before the ranking), then "Top 50 Buyers" with at most 50 buyers and
// "Items" with every item, both ranked. Leaves both tables ranked.
void writeSummaryReport(ReportStream& report, const RunTotals& totals, BuyerTally& buyers,
                        ItemTally& items);

}  // namespace trovik

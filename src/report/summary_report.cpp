/*
 * Writes the closing section of the report from finished tallies, in a fixed order: totals,
 * leading buyers, items. Both lists go through writeRows(), which prints rows in stored order, so
 * the ranking must be done beforehand. Write errors are not checked here; they stay in the
 * stream's state.
 */
#include "report/summary_report.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace trovik {
namespace {

// The heading "Top 50 Buyers" spells this number out, so change both together.
constexpr std::int32_t kListedBuyers = 50;

void writeTotalLine(ReportStream& report, const char* label, std::int32_t value, const char* unit) {
  report.writeText(label);
  report.writeInt(value);
  report.writeText(unit);
  report.endLine();
}

// `rowCount` must not exceed the table's rows in use, as it is not checked here.
template <std::int32_t Capacity>
void writeRows(ReportStream& report, const TallyTable<Capacity>& table, std::int32_t rowCount,
               const char* unit) {
  for (std::int32_t row = 0; row < rowCount; ++row) {
    report.writeText(table.rowNames[row].name);
    report.writeText(" ");
    report.writeInt(table.amounts[row]);
    report.writeText(unit);
    report.endLine();
  }
}

}  // namespace

void writeSummaryReport(ReportStream& report, const RunTotals& totals, const BuyerTally& buyers,
                        const ItemTally& items) {
  assert(buyers.isRanked() && items.isRanked());
  report.endLine();
  report.endLine();
  writeTotalLine(report, "Total PP gross: ", totals.gross, "pp");
  writeTotalLine(report, "Total number of buyers: ", buyers.count, "");
  writeTotalLine(report, "Total number items/stacks sold: ", totals.acceptedLines, "");
  writeTotalLine(report, "Total different items sold: ", items.count, "");
  report.endLine();
  report.writeText("Top 50 Buyers");
  report.endLine();
  // With 12 buyers this lists 12 rows, with 80 it lists 50.
  writeRows(report, buyers, std::min(kListedBuyers, buyers.count), "p");
  report.endLine();
  report.writeText("Items");
  report.endLine();
  writeRows(report, items, items.count, "");
}

}  // namespace trovik

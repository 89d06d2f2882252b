// Pieces of the report's text, with "\n" line ends (withCrLf() gives the
// file's form), for tests that compare whole reports.
#pragma once

#include <string>

namespace trovik::testing {

inline const std::string kBanner = "Hiya - Vorlane's Trovik log parser, version 0.0\n";

// The four total lines.
inline std::string totalLines(int gross, int buyers, int lines, int items) {
  return "Total PP gross: " + std::to_string(gross) +
         "pp\nTotal number of buyers: " + std::to_string(buyers) +
         "\nTotal number items/stacks sold: " + std::to_string(lines) +
         "\nTotal different items sold: " + std::to_string(items) + "\n";
}

// The summary section from its totals and its buyer and item lines.
inline std::string summarySection(const std::string& totals, const std::string& buyerLines,
                                  const std::string& itemLines) {
  return "\n\n" + totals + "\nTop 50 Buyers\n" + buyerLines + "\nItems\n" + itemLines;
}

// The summary of a run that recorded no sale: its ten lines.
inline std::string emptySummary() {
  return summarySection(totalLines(0, 0, 0, 0), "", "");
}

}  // namespace trovik::testing

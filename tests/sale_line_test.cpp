/*
 * Checks how the text of a sale line is split into buyer, quantity, item and price, and how an
 * accepted price is added to the running gross. Worked lines with written-out results pin the
 * single rules first; then lines from randomLine go through both the extraction and modelExtract,
 * and the two must agree. extractSaleLine is given a whole LineBuffer, extractSaleText a pointer
 * and a length. In the run tests one SaleLine and one RunTotals live through all the lines,
 * because a buyer lasts until a later line replaces it and gross adds up, so the order of lines
 * matters.
 */
#include "input/sale_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/case_label.hpp"

namespace trovik {
namespace {

// Text longer than kLinePieceLimit is cut there, which leaves room for the closing NUL. The rest
// of the buffer is zero, unlike in the random test below, where old bytes stay behind the NUL.
LineBuffer lineOf(const std::string& text) {
  LineBuffer line{};
  std::memcpy(line.bytes, text.data(), std::min(text.size(), kLinePieceLimit));
  line.bytes[std::min(text.size(), kLinePieceLimit)] = '\0';
  return line;
}

struct Expected {
  const char* line;
  bool accepted;
  const char* buyer;
  std::int32_t quantity;
  const char* item;
  std::int32_t price;
  // A running total over the rows so far, so inserting or moving a row changes this value in the
  // rows after it.
  std::int32_t grossAfter;
};

// One run over the lines in order, starting with an empty buyer and gross 0:
// a line that is not accepted must leave every field as the line before
// left it.
TEST(ExtractSaleLine, WorkedLinesInOneRun) {
  // The byte after "purchased" is skipped whatever it is: "purchasedx5" gives quantity 5, while a
  // second space gives quantity 0 and the item " 5 Lamp". A " for" that starts before the item
  // does not end it, so "Al fort" lets the item run to the end of the line, and in "purchased for
  // ( 7)" the skipped space belongs to " for", leaving the item "for ( 7)". A price needs "( "
  // with its space: "(5)" gives 0, and gross stays at 22.
  const Expected lines[] = {
      {"Bob purchased 2 Lamp for ( 5)", true, "", 2, " Lamp", 5, 5},
      {"[1] Ann purchased 3 Red Box for ( 12)", true, "Ann", 3, " Red Box", 12, 17},
      {"[1] Ann purchased 3 Red Box for 12", false, "Ann", 3, " Red Box", 12, 17},
      {"[1] Ann Purchased 3 Red Box for ( 12)", false, "Ann", 3, " Red Box", 12, 17},
      {"Bob purchased 2 Lamp for ( 5)", true, "Ann", 2, " Lamp", 5, 22},
      {"[1] Bob purchased 2 Lamp for (5)", true, "Bob", 2, " Lamp", 0, 22},
      {"[1] Ab'cd purchased 1 Lamp for ( 7)", true, "Ab", 1, " Lamp", 7, 29},
      {"[1]  Bob purchased 1 Lamp for ( 7)", true, "", 1, " Lamp", 7, 36},
      {"[1] Bob purchased a Lamp for ( 7)", true, "Bob", 0, "a Lamp", 7, 43},
      {"[1] Bob purchased 12Lamp for ( 7)", true, "Bob", 12, "Lamp", 7, 50},
      {"[1] Bob purchased  5 Lamp for ( 7)", true, "Bob", 0, " 5 Lamp", 7, 57},
      {"[1] Bob purchasedx5 Lamp for ( 7)", true, "Bob", 5, " Lamp", 7, 64},
      {"[1] Bob purchased 3 Lamp ( 7)", true, "Bob", 3, " Lamp ( 7)", 7, 71},
      {"[1] Al fort purchased 3 Lamp for ( 7)", true, "Al", 3, " Lamp for ( 7)", 7, 78},
      {"[1] Bob purchased 3 for ( 7)", true, "Bob", 3, "", 7, 85},
      {"[1] Bob purchased for ( 7)", true, "Bob", 0, "for ( 7)", 7, 92},
      {"[( 4] Bob purchased 1 Lamp for ( 9)", true, "Bob", 1, " Lamp", 4, 96},
      {"Bob purchased 1 Lamp for ( 2) ] Zed", true, "Zed", 1, " Lamp", 2, 98},
      {"x) purchased", true, "Zed", 0, "", 0, 98},
  };
  SaleLine sale;
  RunTotals totals;
  int number = 0;
  for (const Expected& expected : lines) {
    SCOPED_TRACE(::testing::Message() << "line " << ++number << ": " << expected.line);
    EXPECT_EQ(extractSaleLine(lineOf(expected.line), sale, totals), expected.accepted);
    EXPECT_STREQ(sale.buyer, expected.buyer);
    EXPECT_EQ(sale.quantity, expected.quantity);
    EXPECT_STREQ(sale.item, expected.item);
    EXPECT_EQ(sale.price, expected.price);
    EXPECT_EQ(totals.gross, expected.grossAfter);
    // The stored lengths must match the text after rejected lines too, where both are still those
    // of an earlier line.
    EXPECT_EQ(sale.buyerLength, std::strlen(sale.buyer));
    EXPECT_EQ(sale.itemLength, std::strlen(sale.item));
  }
}

struct FieldCase {
  const char* label;
  std::string line;
  std::string buyer;  // starting from the buyer "Old"
  std::int32_t quantity;
  std::string item;
  std::int32_t price;
  std::int32_t gross;  // starting from gross 1000
};

TROVIK_PRINT_CASE_AS_LABEL(FieldCase)

class ExtractFieldsTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ExtractFieldsTest, TakesTheFieldsByTheirRules) {
  const FieldCase& testCase = GetParam();
  SaleLine sale;
  // A buyer left by an earlier line. Text and length are set together, since a line without "] "
  // leaves both alone and the length check below still has to hold.
  std::strcpy(sale.buyer, "Old");
  sale.buyerLength = 3;
  RunTotals totals;
  totals.gross = 1000;
  // Acceptance is a precondition of the cases here: a line needs both "purchased" and ")"
  // somewhere, in either order.
  ASSERT_TRUE(extractSaleLine(lineOf(testCase.line), sale, totals));
  EXPECT_EQ(std::string(sale.buyer), testCase.buyer);
  EXPECT_EQ(sale.quantity, testCase.quantity);
  EXPECT_EQ(std::string(sale.item), testCase.item);
  EXPECT_EQ(sale.price, testCase.price);
  EXPECT_EQ(totals.gross, testCase.gross);
  EXPECT_EQ(sale.buyerLength, std::strlen(sale.buyer));
  EXPECT_EQ(sale.itemLength, std::strlen(sale.item));
}

// Longer than the 49 letters a buyer keeps, so the case expects the first 49.
const std::string k60Letters(60, 'L');
// 60 bytes with the leading space, of which an item keeps 50.
const std::string k60ItemBytes = " " + std::string(59, 'i');
// A quantity takes at most 49 digits: the 48 zeros and the 1 give 1, and the 2 left over becomes
// the first byte of the item.
const std::string k50Digits = std::string(48, '0') + "12";  // 49th digit 1, 50th 2

// Numbers wrap modulo 2^32 and are then read as signed: 2147483648 becomes the lowest value,
// 4294967295 becomes -1 and takes gross from 1000 to 999. A price stops after 11 digits, so
// 000000000051 is read as 5. The literal with \xF6 is split in two because the c and d after it
// would otherwise be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExtractFieldsTest,
    ::testing::Values(
        FieldCase{"QuantityWraps", "] A purchased 2147483648 X for ( 1)", "A", -2147483647 - 1,
                  " X", 1, 1001},
        FieldCase{"QuantityWrapsToZero", "] A purchased 4294967296 X for ( 1)", "A", 0, " X", 1,
                  1001},
        FieldCase{"PriceWraps", "] A purchased 1 X for ( 4294967297)", "A", 1, " X", 1, 1001},
        FieldCase{"PriceMinusOne", "] A purchased 1 X for ( 4294967295)", "A", 1, " X", -1, 999},
        FieldCase{"TwelveDigitPriceCut", "] A purchased 1 X for ( 000000000051)", "A", 1, " X", 5,
                  1005},
        FieldCase{"LongBuyerCut", "] " + k60Letters + " purchased 1 X for ( 1)",
                  k60Letters.substr(0, 49), 1, " X", 1, 1001},
        FieldCase{"LongItemCut", "] A purchased 1" + k60ItemBytes + " for ( 1)", "A", 1,
                  k60ItemBytes.substr(0, 50), 1, 1001},
        FieldCase{"FiftyDigitQuantity", "] A purchased " + k50Digits + " X for ( 1)", "A", 1, "2 X",
                  1, 1001},
        FieldCase{"BuyerEndsAtDigit", "] Bob2 purchased 1 X for ( 1)", "Bob", 1, " X", 1, 1001},
        FieldCase{"BuyerEndsAtHighByte",
                  "] Ab\xF6"
                  "cd purchased 1 X\xF6 for ( 1)",
                  "Ab", 1, " X\xF6", 1, 1001},
        FieldCase{"NoOtherMarkers", "x) purchased 42 Lamp", "Old", 42, " Lamp", 0, 1000},
        FieldCase{"EndsRightAfterPurchased", ") purchased", "Old", 0, "", 0, 1000},
        FieldCase{"OneByteAfterPurchased", ") purchased ", "Old", 0, "", 0, 1000},
        FieldCase{"CloseBeforePurchased", ") ] Zo purchased 9 Q", "Zo", 9, " Q", 0, 1000},
        FieldCase{"PriceMarkerAtEnd", ") ] A purchased 1 X for ( ", "A", 1, " X", 0, 1000},
        FieldCase{"BuyerMarkerAtEnd", "purchased 1 X for ( 3) ] ", "", 1, " X", 3, 1003},
        FieldCase{"MarkersFoundAtFirstOccurrence",
                  "] A purchased 1 X for ( 2) ] B purchased 7 Y for ( 9)", "A", 1, " X", 2, 1002}),
    testing::labelOf<FieldCase>);

TEST(ExtractSaleLine, GrossWrapsAround) {
  SaleLine sale;
  RunTotals totals;
  totals.gross = 2147483647;
  ASSERT_TRUE(extractSaleLine(lineOf("] A purchased 1 X for ( 3)"), sale, totals));
  // 2147483647 + 3 is 2147483650, which less 2^32 is -2147483646.
  EXPECT_EQ(totals.gross, -2147483647 + 1);
}

TEST(ExtractSaleLine, NothingPastTheLinesNulIsRead) {
  LineBuffer line{};
  const char bytes[] = "[1] Ann purchased 3 Box\0 for ( 12)";
  // sizeof rather than strlen, so that the bytes behind the embedded NUL reach the buffer as well.
  std::memcpy(line.bytes, bytes, sizeof bytes);
  SaleLine sale;
  RunTotals totals;
  EXPECT_FALSE(extractSaleLine(line, sale, totals));  // the ")" stands behind the NUL
  // "] Ann" stands before the NUL, yet the buyer stays empty: a line is accepted or rejected
  // before any field is written.
  EXPECT_STREQ(sale.buyer, "");
  EXPECT_EQ(totals.gross, 0);
}

TEST(ExtractSaleLine, ItemMayHoldAnyByteButNul) {
  const std::string text = "] A purchased 1 \x01\t\r\x7F\xFF for ( 1)";
  SaleLine sale;
  RunTotals totals;
  ASSERT_TRUE(extractSaleLine(lineOf(text), sale, totals));
  EXPECT_EQ(std::string(sale.item), " \x01\t\r\x7F\xFF");
}

}  // namespace
}  // namespace trovik

namespace trovik {
namespace {

// The rules read word for word over std::string, with nothing clever: the
// fast extraction must agree with it on every line.
struct ModelSale {
  // Set for each line; the fields below change on accepted lines and otherwise keep their values.
  // The buyer also survives an accepted line without "] ", and gross is never reset.
  bool accepted = false;
  std::string buyer;
  std::int32_t quantity = 0;
  std::string item;
  std::int32_t price = 0;
  std::int32_t gross = 0;
};

// Unsigned arithmetic makes overflow wrap instead of being undefined: for "4294967297" the last
// step is 4294967290 + 7, which wraps to 1. No digits give 0.
std::int32_t modelValue(const std::string& digits) {
  std::uint32_t value = 0;
  for (const char digit : digits) {
    value = value * 10U + static_cast<std::uint32_t>(digit - '0');
  }
  return static_cast<std::int32_t>(value);
}

void modelExtract(std::string line, ModelSale& sale) {
  // Without a NUL, find returns npos and substr keeps the whole line.
  line = line.substr(0, line.find('\0'));
  const auto isLetter = [](char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  };
  const auto isDigit = [](char byte) { return byte >= '0' && byte <= '9'; };
  const std::size_t purchased = line.find("purchased");
  if (purchased == std::string::npos || line.find(')') == std::string::npos) {
    sale.accepted = false;
    return;
  }
  sale.accepted = true;
  // The old buyer is cleared as soon as the marker is found, so "] " followed by no letter gives
  // an empty buyer, not the carried one.
  if (const std::size_t marker = line.find("] "); marker != std::string::npos) {
    sale.buyer.clear();
    for (std::size_t at = marker + 2;
         at < line.size() && isLetter(line[at]) && sale.buyer.size() < 49; ++at) {
      sale.buyer += line[at];
    }
  }
  // Nine letters and the one skipped byte. The min keeps the position inside a line that ends
  // right after the word, where substr below would otherwise throw.
  std::size_t at = std::min(line.size(), purchased + 10);
  std::string digits;
  while (at < line.size() && isDigit(line[at]) && digits.size() < 49) {
    digits += line[at++];
  }
  sale.quantity = modelValue(digits);
  const std::size_t forWord = line.find(" for");
  // Only the first " for" counts, and only from the end of the quantity on. One exactly there
  // gives an empty item; an earlier one is ignored without looking for a second. This also keeps
  // end from falling below at, so the unsigned difference cannot wrap.
  const std::size_t end = forWord != std::string::npos && forWord >= at ? forWord : line.size();
  sale.item = line.substr(at, std::min<std::size_t>(end - at, 50));
  // Unlike the buyer, a price does not carry over: without "( " it is 0 and gross is left alone.
  sale.price = 0;
  if (const std::size_t marker = line.find("( "); marker != std::string::npos) {
    digits.clear();
    for (std::size_t from = marker + 2;
         from < line.size() && isDigit(line[from]) && digits.size() < 11; ++from) {
      digits += line[from];
    }
    sale.price = modelValue(digits);
    sale.gross = static_cast<std::int32_t>(static_cast<std::uint32_t>(sale.gross) +
                                           static_cast<std::uint32_t>(sale.price));
  }
}

// Lines built from marker fragments, letters, digits and odd bytes, of any
// length up to 199, so that markers land on every chunk and window edge.
std::string randomLine(std::mt19937& random) {
  // Besides whole markers there are near misses such as "purchase" and " fo", a number above 32
  // bits, and a digit run longer than a price takes.
  static const char* const pieces[] = {
      "purchased", ")",   "] ",       " for", "( ",  "p",  "f",          "]",
      "(",         " fo", "purchase", "Ann",  "Bob", "12", "4294967297", "0000000000051",
      " ",         "x",   "\x80",     "\xFF", "\t",  "\r"};
  std::string line;
  const std::size_t target = random() % 200;
  while (line.size() < target) {
    // The three picks past the table stand for a run of one letter, a run of one digit, and a
    // single odd byte.
    const std::size_t pick = random() % (sizeof pieces / sizeof pieces[0] + 3);
    if (pick < sizeof pieces / sizeof pieces[0]) {
      line += pieces[pick];
    } else if (pick == sizeof pieces / sizeof pieces[0]) {
      // Up to 59 letters, enough to pass the 49 a buyer keeps.
      line += std::string(random() % 60, static_cast<char>('a' + random() % 26));
    } else if (pick == sizeof pieces / sizeof pieces[0] + 1) {
      line += std::string(random() % 30, static_cast<char>('0' + random() % 10));
    } else {
      // NUL is made more likely than other bytes, so that many lines end early with markers still
      // behind it.
      line += random() % 10 == 0 ? '\0' : static_cast<char>(random() % 256);
    }
  }
  // The last piece may overshoot the target, so the length is cut here; callers copy the result
  // into a LineBuffer without checking it.
  return line.substr(0, 199);
}

TEST(ExtractSaleLine, MatchesThePlainRulesOnRandomLines) {
  // The fixed seed repeats the same sequence of numbers on each run, so a failing round can be
  // reached again.
  std::mt19937 random(2261);
  SaleLine sale;
  RunTotals totals;
  ModelSale model;
  LineBuffer line{};
  for (int round = 0; round < 200000; ++round) {
    const std::string text = randomLine(random);
    // The buffer keeps what earlier lines left behind the NUL, as in a run.
    std::memcpy(line.bytes, text.data(), text.size());
    line.bytes[text.size()] = '\0';
    // A second stop at the limit, since the buffer is reused and the text may be shorter than what
    // it held before.
    line.bytes[kLinePieceLimit] = '\0';
    modelExtract(text, model);
    ASSERT_EQ(extractSaleLine(line, sale, totals), model.accepted)
        << ::testing::PrintToString(text);
    ASSERT_EQ(std::string(sale.buyer), model.buyer) << ::testing::PrintToString(text);
    ASSERT_EQ(sale.buyerLength, model.buyer.size());
    if (model.accepted) {
      ASSERT_EQ(sale.quantity, model.quantity) << ::testing::PrintToString(text);
      ASSERT_EQ(std::string(sale.item), model.item) << ::testing::PrintToString(text);
      ASSERT_EQ(sale.itemLength, model.item.size());
      ASSERT_EQ(sale.price, model.price) << ::testing::PrintToString(text);
    }
    // Compared after rejected lines as well, which must add nothing. Both sums carry on, so a
    // wrong addition shows in the round that made it.
    ASSERT_EQ(totals.gross, model.gross) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace trovik

namespace trovik {
namespace {

// A line handed out in place is followed by whatever the buffer holds next:
// here, the rest of a longer random line, so that runs, markers and " for"
// may all seem to go on past the end. The text sits at the very end of its
// allocation, slack included, so that a read beyond the slack is caught by
// the address sanitizer.
TEST(ExtractSaleText, MatchesThePlainRulesWhateverFollowsTheLine) {
  std::mt19937 random(1221);
  SaleLine sale;
  RunTotals totals;
  ModelSale model;
  for (int round = 0; round < 100000; ++round) {
    std::string full = randomLine(random) + randomLine(random) + randomLine(random);
    // Padded so that a text of up to kLinePieceLimit bytes still has its full slack to copy below.
    full.resize(std::max(full.size(), kLinePieceLimit + kLineTextSlack), 'x');
    const std::size_t cut = random() % kLineBufferBytes;
    // The text ends at the cut or at the first NUL, whichever comes first, so it holds no NUL
    // itself; without one, npos loses to the cut.
    const std::string text = full.substr(0, std::min(cut, full.find('\0')));
    std::vector<char> storage(
        full.begin(), full.begin() + static_cast<std::ptrdiff_t>(text.size() + kLineTextSlack));
    modelExtract(text, model);
    // The length alone marks the end here: after a cut, the next byte is usually more of the
    // random line and not a NUL.
    ASSERT_EQ(extractSaleText({storage.data(), text.size()}, sale, totals), model.accepted)
        << ::testing::PrintToString(full.substr(0, text.size() + 20));
    ASSERT_EQ(std::string(sale.buyer), model.buyer) << ::testing::PrintToString(text);
    if (model.accepted) {
      ASSERT_EQ(sale.quantity, model.quantity) << ::testing::PrintToString(text);
      ASSERT_EQ(std::string(sale.item), model.item) << ::testing::PrintToString(text);
      ASSERT_EQ(sale.price, model.price) << ::testing::PrintToString(text);
    }
    ASSERT_EQ(totals.gross, model.gross) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace trovik

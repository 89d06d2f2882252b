// Which lines are sale lines, and each field taken by its rule, on lines
// written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/sale_extraction.hpp"
#include "support/case_label.hpp"
#include "support/line_buffer_text.hpp"

namespace trovik {
namespace {

using testing::SaleLine;

using testing::extractFromBuffer;
using testing::lineOf;

struct Expected {
  const char* line;
  // A line passes when it holds both a ")" and a lower-case "purchased", in either order: "x)
  // purchased" is accepted, while "for 12" with no ")" and "Purchased" are not.
  bool accepted;
  // The letters right behind the first "] ". With no such marker the buyer before carries over,
  // but a marker with no letter behind it, as in "[1]  Bob" with its two spaces, empties the name.
  const char* buyer;
  // One byte after "purchased" is skipped, whatever it is, and digits are read from there:
  // "purchasedx5" gives 5, but two spaces before the 5 give 0, since the second stands where a
  // digit should.
  std::int32_t quantity;
  // Begins where the quantity's digits stop and ends at the line's first " for". Where that one
  // lies before the item's start, as in "Al fort purchased", or there is none, the item runs to
  // the end of the line.
  const char* item;
  // The digits behind the first "( " anywhere in the line: "[( 4]" near the start wins over a
  // later "( 9)", and "(5)" without the space gives 0.
  std::int32_t price;
};

// One run over the lines in order, starting with an empty buyer: a line
// that is not accepted must leave every field as the line before left it.
TEST(ExtractSaleLine, WorkedLinesInOneRun) {
  // Row order is part of the data: the same Lamp line expects an empty buyer as the first row and
  // Ann as the fifth, so a row moved or added can change what later rows must expect.
  const Expected lines[] = {
      {"Bob purchased 2 Lamp for ( 5)", true, "", 2, " Lamp", 5},
      {"[1] Ann purchased 3 Red Box for ( 12)", true, "Ann", 3, " Red Box", 12},
      {"[1] Ann purchased 3 Red Box for 12", false, "Ann", 3, " Red Box", 12},
      {"[1] Ann Purchased 3 Red Box for ( 12)", false, "Ann", 3, " Red Box", 12},
      {"Bob purchased 2 Lamp for ( 5)", true, "Ann", 2, " Lamp", 5},
      {"[1] Bob purchased 2 Lamp for (5)", true, "Bob", 2, " Lamp", 0},
      {"[1] Ab'cd purchased 1 Lamp for ( 7)", true, "Ab", 1, " Lamp", 7},
      {"[1]  Bob purchased 1 Lamp for ( 7)", true, "", 1, " Lamp", 7},
      {"[1] Bob purchased a Lamp for ( 7)", true, "Bob", 0, "a Lamp", 7},
      {"[1] Bob purchased 12Lamp for ( 7)", true, "Bob", 12, "Lamp", 7},
      {"[1] Bob purchased  5 Lamp for ( 7)", true, "Bob", 0, " 5 Lamp", 7},
      {"[1] Bob purchasedx5 Lamp for ( 7)", true, "Bob", 5, " Lamp", 7},
      {"[1] Bob purchased 3 Lamp ( 7)", true, "Bob", 3, " Lamp ( 7)", 7},
      {"[1] Al fort purchased 3 Lamp for ( 7)", true, "Al", 3, " Lamp for ( 7)", 7},
      {"[1] Bob purchased 3 for ( 7)", true, "Bob", 3, "", 7},
      {"[1] Bob purchased for ( 7)", true, "Bob", 0, "for ( 7)", 7},
      {"[( 4] Bob purchased 1 Lamp for ( 9)", true, "Bob", 1, " Lamp", 4},
      {"Bob purchased 1 Lamp for ( 2) ] Zed", true, "Zed", 1, " Lamp", 2},
      {"x) purchased", true, "Zed", 0, "", 0},
  };
  SaleLine sale;
  int number = 0;
  for (const Expected& expected : lines) {
    SCOPED_TRACE(::testing::Message() << "line " << ++number << ": " << expected.line);
    EXPECT_EQ(extractFromBuffer(lineOf(expected.line), sale), expected.accepted);
    EXPECT_STREQ(sale.buyer, expected.buyer);
    EXPECT_EQ(sale.quantity, expected.quantity);
    EXPECT_STREQ(sale.item, expected.item);
    EXPECT_EQ(sale.price, expected.price);
    // The stored lengths must match the text after rejected lines and carried buyers too.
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
};

TROVIK_PRINT_CASE_AS_LABEL(FieldCase)

class ExtractFieldsTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ExtractFieldsTest, TakesTheFieldsByTheirRules) {
  const FieldCase& testCase = GetParam();
  SaleLine sale;
  std::strcpy(sale.buyer, "Old");
  // Text and length are separate fields, so a buyer planted by hand needs both set. NoOtherMarkers
  // expects them back unchanged.
  sale.buyerLength = 3;
  ASSERT_TRUE(extractFromBuffer(lineOf(testCase.line), sale));
  EXPECT_EQ(std::string(sale.buyer), testCase.buyer);
  EXPECT_EQ(sale.quantity, testCase.quantity);
  EXPECT_EQ(std::string(sale.item), testCase.item);
  EXPECT_EQ(sale.price, testCase.price);
  EXPECT_EQ(sale.buyerLength, std::strlen(sale.buyer));
  EXPECT_EQ(sale.itemLength, std::strlen(sale.item));
}

const std::string k60Letters(60, 'L');
// The leading space counts towards the 50 bytes an item keeps, so 49 of the letters survive.
const std::string k60ItemBytes = " " + std::string(59, 'i');
// A quantity takes at most 49 digits: this one reads as 1, and the unread "2" opens the item, "2
// X".
const std::string k50Digits = std::string(48, '0') + "12";  // 49th digit 1, 50th 2

// Numbers wrap into signed 32 bits: 4294967297 gives 1 and 4294967295 gives -1. A price reads 11
// digits at most, so 000000000051 gives 5. The literal is split after \xF6 because the "c" behind
// it would count as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExtractFieldsTest,
    ::testing::Values(
        FieldCase{"QuantityWraps", "] A purchased 2147483648 X for ( 1)", "A", -2147483647 - 1,
                  " X", 1},
        FieldCase{"QuantityWrapsToZero", "] A purchased 4294967296 X for ( 1)", "A", 0, " X", 1},
        FieldCase{"PriceWraps", "] A purchased 1 X for ( 4294967297)", "A", 1, " X", 1},
        FieldCase{"PriceMinusOne", "] A purchased 1 X for ( 4294967295)", "A", 1, " X", -1},
        FieldCase{"TwelveDigitPriceCut", "] A purchased 1 X for ( 000000000051)", "A", 1, " X", 5},
        FieldCase{"LongBuyerCut", "] " + k60Letters + " purchased 1 X for ( 1)",
                  k60Letters.substr(0, 49), 1, " X", 1},
        FieldCase{"LongItemCut", "] A purchased 1" + k60ItemBytes + " for ( 1)", "A", 1,
                  k60ItemBytes.substr(0, 50), 1},
        FieldCase{"FiftyDigitQuantity", "] A purchased " + k50Digits + " X for ( 1)", "A", 1, "2 X",
                  1},
        FieldCase{"BuyerEndsAtDigit", "] Bob2 purchased 1 X for ( 1)", "Bob", 1, " X", 1},
        FieldCase{"BuyerEndsAtHighByte",
                  "] Ab\xF6"
                  "cd purchased 1 X\xF6 for ( 1)",
                  "Ab", 1, " X\xF6", 1},
        FieldCase{"NoOtherMarkers", "x) purchased 42 Lamp", "Old", 42, " Lamp", 0},
        FieldCase{"EndsRightAfterPurchased", ") purchased", "Old", 0, "", 0},
        FieldCase{"OneByteAfterPurchased", ") purchased ", "Old", 0, "", 0},
        FieldCase{"CloseBeforePurchased", ") ] Zo purchased 9 Q", "Zo", 9, " Q", 0},
        FieldCase{"PriceMarkerAtEnd", ") ] A purchased 1 X for ( ", "A", 1, " X", 0},
        FieldCase{"BuyerMarkerAtEnd", "purchased 1 X for ( 3) ] ", "", 1, " X", 3},
        FieldCase{"MarkersFoundAtFirstOccurrence",
                  "] A purchased 1 X for ( 2) ] B purchased 7 Y for ( 9)", "A", 1, " X", 2}),
    testing::labelOf<FieldCase>);

TEST(ExtractSaleLine, ItemMayHoldAnyByteButNul) {
  const std::string text = "] A purchased 1 \x01\t\r\x7F\xFF for ( 1)";
  SaleLine sale;
  // Control and high bytes do not end an item, unlike a buyer, which stops at the first byte that
  // is no letter.
  ASSERT_TRUE(extractFromBuffer(lineOf(text), sale));
  EXPECT_EQ(std::string(sale.item), " \x01\t\r\x7F\xFF");
}

}  // namespace
}  // namespace trovik

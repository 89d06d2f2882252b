// Nothing past a line's end counts: neither the bytes behind its NUL in a
// line buffer nor what follows a line handed out in place, and no read
// goes past the slack behind the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "input/sale_extraction.hpp"
#include "support/byte_class_forms.hpp"
#include "support/line_buffer_text.hpp"
#include "support/sale_line_model.hpp"

namespace trovik {
namespace {

using testing::SaleLine;

using testing::ModelSale;

TEST(ExtractSaleLine, NothingPastTheLinesNulIsRead) {
  LineBuffer line{};
  const char bytes[] = "[1] Ann purchased 3 Box\0 for ( 12)";
  std::memcpy(line.bytes, bytes, sizeof bytes);
  SaleLine sale;
  EXPECT_FALSE(testing::extractFromBuffer(line, sale));  // the ")" stands behind the NUL
  EXPECT_STREQ(sale.buyer, "");
}

// A line handed out in place is followed by whatever the buffer holds next:
// here, the rest of a longer random line, so that runs, markers and " for"
// may all seem to go on past the end. The text sits at the very end of its
// allocation, slack included, so that a read beyond the slack is caught by
// the address sanitizer.
TEST(ExtractSaleLine, MatchesThePlainRulesWhateverFollowsTheLine) {
  for (const ByteClassForm form : testing::runnableForms()) {
    SCOPED_TRACE(testing::nameOf(form));
    std::mt19937 random(1221);
    SaleLine sale;
    ModelSale model;
    for (int round = 0; round < 100000; ++round) {
      std::string full =
          testing::randomLine(random) + testing::randomLine(random) + testing::randomLine(random);
      full.resize(std::max(full.size(), kLinePieceLimit + kLineTextSlack), 'x');
      const std::size_t cut = random() % kLineBufferBytes;
      const std::string text = full.substr(0, std::min(cut, full.find('\0')));
      std::vector<char> storage(
          full.begin(), full.begin() + static_cast<std::ptrdiff_t>(text.size() + kLineTextSlack));
      testing::modelExtract(text, model);
      ASSERT_EQ(testing::extractSaleLineIn(form, {storage.data(), text.size()}, sale),
                model.accepted)
          << ::testing::PrintToString(full.substr(0, text.size() + 20));
      ASSERT_EQ(std::string(sale.buyer), model.buyer) << ::testing::PrintToString(text);
      if (model.accepted) {
        ASSERT_EQ(sale.quantity, model.quantity) << ::testing::PrintToString(text);
        ASSERT_EQ(std::string(sale.item), model.item) << ::testing::PrintToString(text);
        ASSERT_EQ(sale.price, model.price) << ::testing::PrintToString(text);
      }
    }
  }
}

}  // namespace
}  // namespace trovik

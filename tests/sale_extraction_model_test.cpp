// The fast extraction against the plain model of the rules, on random
// lines that put markers, runs and odd bytes on every block and lane edge.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "input/sale_extraction.hpp"
#include "support/byte_class_forms.hpp"
#include "support/line_buffer_text.hpp"
#include "support/sale_line_model.hpp"

namespace trovik {
namespace {

using testing::SaleLine;

using testing::ModelSale;

// The buffer keeps what earlier lines left behind each NUL, as in a run,
// and the buyer carries from line to line in both. Every form of the byte
// classes the processor runs meets the same lines.
TEST(ExtractSaleLine, MatchesThePlainRulesOnRandomLines) {
  for (const ByteClassForm form : testing::runnableForms()) {
    SCOPED_TRACE(testing::nameOf(form));
    std::mt19937 random(2261);
    SaleLine sale;
    ModelSale model;
    LineBuffer line{};
    for (int round = 0; round < 200000; ++round) {
      const std::string text = testing::randomLine(random);
      std::memcpy(line.bytes, text.data(), text.size());
      line.bytes[text.size()] = '\0';
      line.bytes[kLinePieceLimit] = '\0';
      testing::modelExtract(text, model);
      ASSERT_EQ(testing::extractFromBuffer(line, sale, form), model.accepted)
          << ::testing::PrintToString(text);
      ASSERT_EQ(std::string(sale.buyer), model.buyer) << ::testing::PrintToString(text);
      ASSERT_EQ(sale.buyerLength, model.buyer.size());
      if (model.accepted) {
        ASSERT_EQ(sale.quantity, model.quantity) << ::testing::PrintToString(text);
        ASSERT_EQ(std::string(sale.item), model.item) << ::testing::PrintToString(text);
        ASSERT_EQ(sale.itemLength, model.item.size());
        ASSERT_EQ(sale.price, model.price) << ::testing::PrintToString(text);
      }
    }
  }
}

}  // namespace
}  // namespace trovik

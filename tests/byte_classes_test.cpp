#include "input/byte_classes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace trovik {
namespace {

// Every byte value, with the classified ones and their neighbours often.
std::string randomBytes(std::mt19937& random, std::size_t count) {
  const std::string favourites = std::string("\0p)]f(AZaz09@[`{/:\x80\xFF\xC1\xE1 \n\r", 25);
  std::string bytes(count, '\0');
  for (char& byte : bytes) {
    byte = random() % 2 == 0 ? favourites[random() % favourites.size()]
                             : static_cast<char>(random() % 256);
  }
  return bytes;
}

// Each form against the plain rules, one byte value at a time, at every
// position of a lane or a block.
template <typename Form>
void checkEveryByteValue() {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<char>(value);
    const bool letter = (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
    const bool digit = value >= '0' && value <= '9';
    for (unsigned position = 0; position < kBlockBytes; ++position) {
      std::string block(kBlockBytes, '#');
      block[position] = byte;
      const std::uint64_t bit = std::uint64_t{1} << position;
      const MarkerBytes markers = Form::classifyBlock(block.data());
      ASSERT_EQ(markers.letterP, byte == 'p' ? bit : 0) << value << " at " << position;
      ASSERT_EQ(markers.bracket, byte == ']' ? bit : 0) << value << " at " << position;
      ASSERT_EQ(markers.letterF, byte == 'f' ? bit : 0) << value << " at " << position;
      ASSERT_EQ(markers.paren, byte == '(' ? bit : 0) << value << " at " << position;
      ASSERT_EQ(Form::lineFeedMask(block.data()), byte == '\n' ? bit : 0) << value;
      ASSERT_EQ(Form::lineStopMask(block.data()), byte == '\n' || byte == '\0' ? bit : 0) << value;
      if (position < kLaneBytes) {
        ASSERT_EQ(Form::letterMask(block.data()), letter ? bit : 0) << value;
        ASSERT_EQ(Form::digitMask(block.data()), digit ? bit : 0) << value;
      }
    }
  }
}

TEST(ByteClasses, PortableFormFollowsTheFixedAsciiRules) {
  checkEveryByteValue<PortableBytes>();
}

#ifdef TROVIK_HAS_SSE2
TEST(ByteClasses, VectorFormFollowsTheFixedAsciiRules) {
  checkEveryByteValue<Sse2Bytes>();
}

TEST(ByteClasses, VectorAndPortableFormsAgree) {
  std::mt19937 random(404);
  for (int round = 0; round < 20000; ++round) {
    const std::string block = randomBytes(random, kBlockBytes);
    const MarkerBytes vector = Sse2Bytes::classifyBlock(block.data());
    const MarkerBytes portable = PortableBytes::classifyBlock(block.data());
    ASSERT_EQ(vector.letterP, portable.letterP);
    ASSERT_EQ(vector.bracket, portable.bracket);
    ASSERT_EQ(vector.letterF, portable.letterF);
    ASSERT_EQ(vector.paren, portable.paren);
    ASSERT_EQ(Sse2Bytes::letterMask(block.data()), PortableBytes::letterMask(block.data()));
    ASSERT_EQ(Sse2Bytes::digitMask(block.data()), PortableBytes::digitMask(block.data()));
    ASSERT_EQ(Sse2Bytes::lineFeedMask(block.data()), PortableBytes::lineFeedMask(block.data()));
    ASSERT_EQ(Sse2Bytes::lineStopMask(block.data()), PortableBytes::lineStopMask(block.data()));
  }
}
#else
TEST(ByteClasses, VectorAndPortableFormsAgree) {
  GTEST_SKIP() << "no SSE2 on this target: only the portable form is built";
}
#endif

}  // namespace
}  // namespace trovik

/*
 * Holds the SSE2 classifiers to the portable ones on 20,000 random chunks, mask by mask, then
 * checks the SSE2 letter and digit masks against the ASCII ranges for all 256 byte values, which
 * catches a mistake both forms share. Without SSE2 there is nothing to compare, and a skipped test
 * stands in.
 */
#include "input/chunk_classes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace trovik {
namespace {

#ifdef TROVIK_HAS_SSE2
std::string randomBytes(std::mt19937& random, std::size_t count) {
  // Every byte value, with the classified ones and their neighbours often.
  const std::string favourites = std::string("\0p)]f(AZaz09@[`{/:\x80\xFF\xC1\xE1 \n\r", 25);
  std::string bytes(count, '\0');
  for (char& byte : bytes) {
    byte = random() % 2 == 0 ? favourites[random() % favourites.size()]
                             : static_cast<char>(random() % 256);
  }
  return bytes;
}

TEST(ChunkClasses, VectorAndPortableFormsAgree) {
  // The fixed seed gives the same chunks in each run, so a failing round can be repeated.
  std::mt19937 random(404);
  for (int round = 0; round < 20000; ++round) {
    const std::string chunk = randomBytes(random, kChunkBytes);
    const ChunkClasses vector = classifyChunkSse2(chunk.data());
    const ChunkClasses portable = classifyChunkPortable(chunk.data());
    ASSERT_EQ(vector.letterP, portable.letterP);
    ASSERT_EQ(vector.bracket, portable.bracket);
    ASSERT_EQ(vector.letterF, portable.letterF);
    ASSERT_EQ(vector.paren, portable.paren);
    ASSERT_EQ(letterMaskSse2(chunk.data()), letterMaskPortable(chunk.data()));
    ASSERT_EQ(digitMaskSse2(chunk.data()), digitMaskPortable(chunk.data()));
    ASSERT_EQ(lineFeedMaskSse2(chunk.data()), lineFeedMaskPortable(chunk.data()));
    ASSERT_EQ(lineStopMaskSse2(chunk.data()), lineStopMaskPortable(chunk.data()));
  }
}

TEST(ChunkClasses, EveryByteValueIsClassedAsTheFixedAsciiRulesSay) {
  for (int value = 0; value < 256; ++value) {
    // The byte under test sits at position 3, so its answer is bit 3 of the mask: for 'A' the
    // shift leaves a lowest bit of 1. The bits of the NULs around it are not looked at.
    std::string window(kWindowBytes, '\0');
    window[3] = static_cast<char>(value);
    const bool letter = (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
    const bool digit = value >= '0' && value <= '9';
    // EXPECT lets the loop go on after a failure, so one run lists every value classed wrongly.
    EXPECT_EQ((letterMaskSse2(window.data()) >> 3U) & 1U, letter ? 1U : 0U) << value;
    EXPECT_EQ((digitMaskSse2(window.data()) >> 3U) & 1U, digit ? 1U : 0U) << value;
  }
}
#else
TEST(ChunkClasses, VectorAndPortableFormsAgree) {
  GTEST_SKIP() << "no SSE2 on this target: only the portable form is built";
}
#endif

}  // namespace
}  // namespace trovik

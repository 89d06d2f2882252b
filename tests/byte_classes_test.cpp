/*
 * Checks the classifiers that turn a block of bytes into bit masks, one bit per byte position. One
 * helper sets a single byte in neutral filler and another plants whole markers, both against rules
 * spelled out here; a third feeds random blocks to a vector form and the portable one and expects
 * equal masks. The portable form is itself held to the spelled-out rules, so agreement with it
 * means something. Forms the processor cannot run are skipped at run time.
 */
#include "input/byte_classes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace trovik {
namespace {

// Every byte value, with the classified ones and their neighbours often.
std::string randomBytes(std::mt19937& random, std::size_t count) {
  // The length is given because the text starts with a NUL: built from the pointer alone, the
  // string would be empty. '@', '[', '`', '{', '/' and ':' sit just outside the letter and digit
  // ranges, and 0xC1 and 0xE1 are 'A' and 'a' with the top bit set, which a test that dropped that
  // bit would take for letters.
  const std::string favourites = std::string("\0p)]f(AZaz09@[`{/:\x80\xFF\xC1\xE1 \n\rour", 28);
  std::string bytes(count, '\0');
  for (char& byte : bytes) {
    // Half the draws come from the 28 favourites, so 'p' turns up about once in 50 bytes and the
    // pair "pu" about once in 2,500 places; uniform bytes would give that pair once in 65,536.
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
    // The ranges are tested on the int, so 0x80 to 0xFF stay above 'z' even where char is signed.
    const bool letter = (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
    const bool digit = value >= '0' && value <= '9';
    for (unsigned position = 0; position < kBlockBytes; ++position) {
      // '#' belongs to no class, so each mask must be exactly one bit or 0; it also keeps a lone
      // 'p' or space from starting a longer marker.
      std::string block(kClassifiedBytes, '#');
      block[position] = byte;
      const std::uint64_t bit = std::uint64_t{1} << position;
      const MarkerBytes markers = Form::classifyBlock(block.data());
      ASSERT_EQ(markers.purchasedStart, 0U) << value << " at " << position;
      ASSERT_EQ(markers.bracket, byte == ']' ? bit : 0) << value << " at " << position;
      ASSERT_EQ(markers.forStart, 0U) << value << " at " << position;
      ASSERT_EQ(markers.paren, byte == '(' ? bit : 0) << value << " at " << position;
      ASSERT_EQ(Form::lineFeedMask(block.data()), byte == '\n' ? bit : 0) << value;
      ASSERT_EQ(Form::lineStopMask(block.data()), byte == '\n' || byte == '\0' ? bit : 0) << value;
      // These two masks speak for one lane only; a byte placed further on is left to runMasks()
      // below, where the form has it.
      if (position < kLaneBytes) {
        ASSERT_EQ(Form::letterMask(block.data()), letter ? bit : 0) << value;
        ASSERT_EQ(Form::digitMask(block.data()), digit ? bit : 0) << value;
      }
      if constexpr (requires { Form::runMasks(block.data()); }) {
        const RunBytes runs = Form::runMasks(block.data());
        ASSERT_EQ(runs.letters, letter ? bit : 0) << value << " at " << position;
        ASSERT_EQ(runs.digits, digit ? bit : 0) << value << " at " << position;
      }
    }
  }
}

// The markers of more than one byte are flagged at their first byte, and
// only where all their tested bytes stand: at every position of the block,
// the last two included, whose tested bytes lie past it; and not where one
// of those bytes differs.
template <typename Form>
void checkMarkerStarts() {
  struct Case {
    const char* text;
    std::uint64_t MarkerBytes::*mask;
    bool flagged;
  };
  // "pu" and " fo" are already enough for a flag. The rows marked false change the case, cut the
  // text short so that '#' follows, or lack the leading space.
  const Case cases[] = {
      {"pu", &MarkerBytes::purchasedStart, true},
      {"purchased", &MarkerBytes::purchasedStart, true},
      {"pU", &MarkerBytes::purchasedStart, false},
      {"Pu", &MarkerBytes::purchasedStart, false},
      {"p", &MarkerBytes::purchasedStart, false},
      {" fo", &MarkerBytes::forStart, true},
      {" for", &MarkerBytes::forStart, true},
      {"fo", &MarkerBytes::forStart, false},
      {" f", &MarkerBytes::forStart, false},
      {" Fo", &MarkerBytes::forStart, false},
      {"\tfo", &MarkerBytes::forStart, false},
  };
  for (const Case& test : cases) {
    const std::string text = test.text;
    for (unsigned position = 0; position < kBlockBytes; ++position) {
      // The extra text.size() bytes let the longest text start at the last position without the
      // replacement growing the block.
      std::string block(kClassifiedBytes + text.size(), '#');
      block.replace(position, text.size(), text);
      const std::uint64_t bit = std::uint64_t{1} << position;
      const MarkerBytes markers = Form::classifyBlock(block.data());
      ASSERT_EQ(markers.*test.mask, test.flagged ? bit : 0) << test.text << " at " << position;
    }
  }
}

TEST(ByteClasses, PortableFormFollowsTheFixedAsciiRules) {
  checkEveryByteValue<PortableBytes>();
  checkMarkerStarts<PortableBytes>();
}

// A vector form against the portable one on random blocks.
template <typename Form>
void checkAgreementWithPortableForm() {
  std::mt19937 random(404);
  for (int round = 0; round < 20000; ++round) {
    const std::string block = randomBytes(random, kClassifiedBytes);
    const MarkerBytes vector = Form::classifyBlock(block.data());
    const MarkerBytes portable = PortableBytes::classifyBlock(block.data());
    ASSERT_EQ(vector.purchasedStart, portable.purchasedStart);
    ASSERT_EQ(vector.bracket, portable.bracket);
    ASSERT_EQ(vector.forStart, portable.forStart);
    ASSERT_EQ(vector.paren, portable.paren);
    ASSERT_EQ(Form::letterMask(block.data()), PortableBytes::letterMask(block.data()));
    ASSERT_EQ(Form::digitMask(block.data()), PortableBytes::digitMask(block.data()));
    ASSERT_EQ(Form::lineFeedMask(block.data()), PortableBytes::lineFeedMask(block.data()));
    ASSERT_EQ(Form::lineStopMask(block.data()), PortableBytes::lineStopMask(block.data()));
    if constexpr (requires { Form::runMasks(block.data()); }) {
      // A block's runs are its lanes' runs side by side.
      RunBytes lanes;
      for (unsigned lane = 0; lane < kBlockBytes / kLaneBytes; ++lane) {
        const char* const at = block.data() + lane * kLaneBytes;
        // Widened before the shift, so that a later lane's bits are kept: bit 3 of lane 1 lands at
        // kLaneBytes + 3.
        lanes.letters |= std::uint64_t{PortableBytes::letterMask(at)} << (lane * kLaneBytes);
        lanes.digits |= std::uint64_t{PortableBytes::digitMask(at)} << (lane * kLaneBytes);
      }
      const RunBytes runs = Form::runMasks(block.data());
      ASSERT_EQ(runs.letters, lanes.letters);
      ASSERT_EQ(runs.digits, lanes.digits);
    }
  }
}

#ifdef TROVIK_HAS_SSE2
TEST(ByteClasses, VectorFormFollowsTheFixedAsciiRules) {
  checkEveryByteValue<Sse2Bytes>();
  checkMarkerStarts<Sse2Bytes>();
}

TEST(ByteClasses, VectorAndPortableFormsAgree) {
  checkAgreementWithPortableForm<Sse2Bytes>();
}
#else
// The test keeps its name in both branches, so a build without the form reports a skip instead of
// having no such test.
TEST(ByteClasses, VectorAndPortableFormsAgree) {
  GTEST_SKIP() << "no SSE2 on this target: only the portable form is built";
}
#endif

#ifdef TROVIK_HAS_AVX2_FORM
TEST(ByteClasses, WideFormFollowsTheFixedAsciiRulesAndAgrees) {
  // Being compiled in does not mean the processor can run it: without this check an AVX2
  // instruction could end the whole test program. Any form but base lets the test go on.
  if (bestByteClassForm() == ByteClassForm::base) {
    GTEST_SKIP() << "this processor has no AVX2: the wide form cannot run here";
  }
  checkEveryByteValue<Avx2Bytes>();
  checkMarkerStarts<Avx2Bytes>();
  checkAgreementWithPortableForm<Avx2Bytes>();
}
#else
TEST(ByteClasses, WideFormFollowsTheFixedAsciiRulesAndAgrees) {
  GTEST_SKIP() << "no AVX2 form in this build (not x86-64, or Windows)";
}
#endif

#ifdef TROVIK_HAS_AVX512_FORM
TEST(ByteClasses, WidestFormFollowsTheFixedAsciiRulesAndAgrees) {
  if (bestByteClassForm() != ByteClassForm::widest) {
    GTEST_SKIP() << "this processor has no AVX-512 with VBMI: the widest form is not chosen here";
  }
  checkEveryByteValue<Avx512Bytes>();
  checkMarkerStarts<Avx512Bytes>();
  checkAgreementWithPortableForm<Avx512Bytes>();
}
#else
TEST(ByteClasses, WidestFormFollowsTheFixedAsciiRulesAndAgrees) {
  GTEST_SKIP() << "no AVX-512 form in this build (not x86-64, or Windows)";
}
#endif

}  // namespace
}  // namespace trovik

// Every form of the control-byte tests against a byte-by-byte reading of
// the same eight bytes, over every group that a small alphabet makes.
#include "tally/control_bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace trovik {
namespace {

constexpr std::uint8_t kTag = 0x80 | 0x35;
constexpr std::uint8_t kOtherTag = 0xFF;
// Empty, the lowest tag, the tag looked for, another tag.
constexpr std::array<std::uint8_t, 4> kAlphabet = {0x00, 0x80, kTag, kOtherTag};

using Slots = std::vector<std::size_t>;

// The slots a mask flags, lowest first, as the index walks them.
template <typename Form>
Slots slotsOf(typename Form::Mask mask) {
  Slots slots;
  for (; mask != 0; mask &= mask - 1) {
    slots.push_back(Form::firstSlot(mask));
  }
  return slots;
}

template <typename Test>
Slots slotsWhere(const std::array<std::uint8_t, 8>& bytes, Test test) {
  Slots slots;
  for (std::size_t slot = 0; slot < bytes.size(); ++slot) {
    if (test(bytes[slot])) {
      slots.push_back(slot);
    }
  }
  return slots;
}

template <typename Form>
void expectByteByByteAnswers() {
  for (std::uint32_t pattern = 0; pattern < (1U << 16U); ++pattern) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t slot = 0; slot < bytes.size(); ++slot) {
      bytes[slot] = kAlphabet[(pattern >> (2 * slot)) & 3U];
    }
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data(), sizeof word);
    SCOPED_TRACE(pattern);
    ASSERT_EQ(slotsOf<Form>(Form::tagged(word, kTag)),
              slotsWhere(bytes, [](std::uint8_t byte) { return byte == kTag; }));
    ASSERT_EQ(slotsOf<Form>(Form::empty(word)),
              slotsWhere(bytes, [](std::uint8_t byte) { return byte == 0x00; }));
  }
}

TEST(ControlBytes, PortableFormAnswersAsTheBytesSay) {
  expectByteByByteAnswers<PortableControlBytes>();
}

TEST(ControlBytes, Sse2FormAnswersAsTheBytesSay) {
#ifdef TROVIK_HAS_SSE2_CONTROL_BYTES
  expectByteByByteAnswers<Sse2ControlBytes>();
#else
  GTEST_SKIP() << "this build has no SSE2 form of the control bytes";
#endif
}

}  // namespace
}  // namespace trovik

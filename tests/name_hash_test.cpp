#include "common/name_hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sale_line.hpp"

namespace trovik {
namespace {

constexpr NameHashKey kDefaultKey = NameHashKey::of(kDefaultNameHashKey);

// Every name length a row can hold, each name at the very end of its own
// allocation, so that the sanitizer catches a load past the name.
std::vector<char> nameAtEnd(const std::string& name) {
  return {name.begin(), name.end()};
}

std::string nameOfLength(std::size_t length) {
  std::string name(length, 'a');
  for (std::size_t index = 0; index < length; ++index) {
    name[index] = static_cast<char>('A' + (index * 7) % 26);
  }
  return name;
}

TEST(SameName, TellsApartNamesThatDifferInAnyOneByte) {
  for (std::size_t length = 0; length < kNameCapacity; ++length) {
    const std::string name = nameOfLength(length);
    const std::vector<char> left = nameAtEnd(name);
    EXPECT_TRUE(sameName(left.data(), nameAtEnd(name).data(), length)) << length;
    for (std::size_t differing = 0; differing < length; ++differing) {
      std::string other = name;
      other[differing] = '#';
      EXPECT_FALSE(sameName(left.data(), nameAtEnd(other).data(), length))
          << "length " << length << ", byte " << differing;
    }
  }
}

TEST(HashName, ReadsOnlyTheNameAndDependsOnEveryByte) {
  for (std::size_t length = 0; length < kNameCapacity; ++length) {
    const std::string name = nameOfLength(length);
    const std::uint32_t hash = hashName(nameAtEnd(name).data(), length, kDefaultKey);
    EXPECT_EQ(hash, hashName(nameAtEnd(name).data(), length, kDefaultKey));
    for (std::size_t differing = 0; differing < length; ++differing) {
      std::string other = name;
      other[differing] = '#';
      // Not a promise for every pair, but a byte the hash never read would
      // show here as the same value for every change of that byte.
      EXPECT_NE(hash, hashName(nameAtEnd(other).data(), length, kDefaultKey))
          << "length " << length << ", byte " << differing;
    }
  }
}

// A key that left the home groups of names where they were would let names
// crafted against one key crowd the index under every other.
TEST(HashName, AnotherKeyMovesNamesToOtherGroups) {
  constexpr std::uint32_t kGroupBits = 0x3FF;  // the buyer index's 1024 groups
  int moved = 0;
  for (std::size_t length = 1; length < kNameCapacity; ++length) {
    const std::string name = nameOfLength(length);
    const std::uint32_t before = hashName(name.data(), length, kDefaultKey);
    const std::uint32_t after =
        hashName(name.data(), length, NameHashKey::of(kDefaultNameHashKey ^ 0x5A5A5A5A1234U));
    moved += (before & kGroupBits) != (after & kGroupBits) ? 1 : 0;
  }
  EXPECT_GE(moved, 45);  // of 51; a few may stay by chance
}

// The benchmark's crafted set holds names that these values, under the
// fixed key, file in one group with one tag: a change to the hash would
// leave it crafted against nothing. One name of each length class, and
// the 16- and 32-byte edges of the loop, under the fixed key and another.
TEST(HashName, GivesTheValuesTheCraftedBenchmarkNamesWereMadeFor) {
  struct Pinned {
    std::size_t length;
    std::uint32_t underDefaultKey;
    std::uint32_t underOtherKey;
  };
  constexpr Pinned kPinned[] = {
      {0, 0xE17D05ACU, 0x0027A731U},  {2, 0x09C29549U, 0x269C1CEBU},
      {3, 0xA65A6493U, 0x1F4F093BU},  {4, 0xBC766F6DU, 0x00296FF9U},
      {7, 0x7B2ABE43U, 0xE3DD7D91U},  {8, 0xB8319760U, 0x050E8460U},
      {11, 0x98745AB4U, 0x23CDEA9CU}, {16, 0x05CBCE76U, 0x95773931U},
      {17, 0xDD7C83E8U, 0x1C0BC0D1U}, {32, 0x461B723FU, 0x94E846A8U},
      {33, 0xD520F47BU, 0xC12AFE08U}, {51, 0xDCF079FDU, 0x793BB0BFU},
  };
  constexpr NameHashKey kOtherKey = NameHashKey::of(0xD1B54A32D192ED03U);
  for (const Pinned& pinned : kPinned) {
    const std::vector<char> name = nameAtEnd(nameOfLength(pinned.length));
    EXPECT_EQ(hashName(name.data(), pinned.length, kDefaultKey), pinned.underDefaultKey)
        << pinned.length;
    EXPECT_EQ(hashName(name.data(), pinned.length, kOtherKey), pinned.underOtherKey)
        << pinned.length;
  }
}

}  // namespace
}  // namespace trovik

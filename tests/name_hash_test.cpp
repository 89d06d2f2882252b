#include "common/name_hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sale_line.hpp"

namespace trovik {
namespace {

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
    const std::uint32_t hash = hashName(nameAtEnd(name).data(), length, kDefaultNameHashKey);
    EXPECT_EQ(hash, hashName(nameAtEnd(name).data(), length, kDefaultNameHashKey));
    for (std::size_t differing = 0; differing < length; ++differing) {
      std::string other = name;
      other[differing] = '#';
      // Not a promise for every pair, but a byte the hash never read would
      // show here as the same value for every change of that byte.
      EXPECT_NE(hash, hashName(nameAtEnd(other).data(), length, kDefaultNameHashKey))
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
    const std::uint32_t before = hashName(name.data(), length, kDefaultNameHashKey);
    const std::uint32_t after =
        hashName(name.data(), length, kDefaultNameHashKey ^ 0x5A5A5A5A1234U);
    moved += (before & kGroupBits) != (after & kGroupBits) ? 1 : 0;
  }
  EXPECT_GE(moved, 45);  // of 51; a few may stay by chance
}

}  // namespace
}  // namespace trovik

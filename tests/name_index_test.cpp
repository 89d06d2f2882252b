#include "tally/name_index.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "common/sale_line.hpp"
#include "support/case_label.hpp"

namespace trovik {
namespace {

constexpr std::int32_t kRows = 64;
using SmallIndex = NameIndex<kRows>;
constexpr std::uint32_t kGroups = SmallIndex::kSlotCount / 8;

struct Row {
  char name[kNameCapacity];
};
using Rows = std::array<Row, kRows>;

// A hash that puts names in only `homes` home groups from `firstHome` on,
// with only `tags` tags, so that groups overflow and fill. Names starting
// "first" all go home to `firstHome`, so the first rows are filed past
// groups that later names, homed elsewhere, leave holes in.
struct CrowdingHash {
  std::uint32_t homes;
  std::uint32_t tags;
  std::uint32_t firstHome = 0;

  std::uint32_t operator()(const std::string& name) const {
    const std::size_t spread = std::hash<std::string>{}(name);
    const bool first = name.starts_with("first");
    const auto home =
        (firstHome + (first ? 0 : static_cast<std::uint32_t>(spread % homes))) % kGroups;
    const auto tag = static_cast<std::uint32_t>((spread / homes) % tags);
    return home | (tag << 25U);
  }
};

class IndexOwner {
 public:
  explicit IndexOwner(CrowdingHash hashOf) : hash(hashOf) {}

  void file(std::int32_t row, const std::string& name) {
    std::strcpy(rows[static_cast<std::size_t>(row)].name, name.c_str());
    index.insert(row, name.size(), hash(name));
  }

  // What the table does on a replacement.
  void rename(std::int32_t row, const std::string& name) {
    index.erase(row);
    file(row, name);
  }

  std::int32_t find(const std::string& name) const {
    return index.find(rows, name.c_str(), name.size(), hash(name));
  }

  std::string nameOf(std::int32_t row) const { return rows[static_cast<std::size_t>(row)].name; }

 private:
  CrowdingHash hash;
  Rows rows{};
  SmallIndex index;
};

TEST(NameIndex, DeletingFromAFullGroupKeepsNamesFiledPastItReachable) {
  // The first 20 names fill groups 0 and 1 and half of group 2, all with
  // one tag; the new name is homed elsewhere and leaves a hole in group 0.
  IndexOwner owner(CrowdingHash{kGroups, 1});
  for (std::int32_t row = 0; row < 20; ++row) {
    owner.file(row, "first" + std::to_string(row));
  }
  owner.rename(3, "late");
  for (std::int32_t row = 0; row < 20; ++row) {
    EXPECT_EQ(owner.find(owner.nameOf(row)), row) << owner.nameOf(row);
  }
  EXPECT_EQ(owner.find("first3"), kNoRow);
}

struct CrowdingShape {
  const char* label;
  CrowdingHash hash;
};

TROVIK_PRINT_CASE_AS_LABEL(CrowdingShape)

class NameIndexCrowdingTest : public ::testing::TestWithParam<CrowdingShape> {};

// A full set of rows renamed at random, as replacements do: after every
// rename the new name finds its row and the old one finds nothing, and
// now and then every row is looked up by name.
TEST_P(NameIndexCrowdingTest, EveryRowStaysFindableThroughRenames) {
  IndexOwner owner(GetParam().hash);
  for (std::int32_t row = 0; row < kRows; ++row) {
    owner.file(row, "first" + std::to_string(row));
  }
  std::mt19937 random(4099U);
  std::uniform_int_distribution<std::int32_t> pickRow(0, kRows - 1);
  for (int rename = 0; rename < 20000; ++rename) {
    const std::int32_t row = pickRow(random);
    const std::string old = owner.nameOf(row);
    const std::string fresh = "n" + std::to_string(rename);
    owner.rename(row, fresh);
    ASSERT_EQ(owner.find(fresh), row) << "rename " << rename;
    ASSERT_EQ(owner.find(old), kNoRow) << "rename " << rename;
    if (rename % 101 == 0) {
      for (std::int32_t each = 0; each < kRows; ++each) {
        ASSERT_EQ(owner.find(owner.nameOf(each)), each) << "rename " << rename;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, NameIndexCrowdingTest,
                         ::testing::Values(CrowdingShape{"OneHomeOneTag", {1, 1}},
                                           CrowdingShape{"OneHomeManyTags", {1, 128}},
                                           CrowdingShape{"ThreeHomesTwoTags", {3, 2}},
                                           CrowdingShape{"WrapsPastTheLastGroup",
                                                         {2, 4, kGroups - 1}},
                                           CrowdingShape{"SpreadOverEveryGroup", {kGroups, 128}}),
                         testing::labelOf<CrowdingShape>);

}  // namespace
}  // namespace trovik

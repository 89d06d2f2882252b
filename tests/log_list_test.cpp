/*
 * Checks how a list file's text becomes log names. Each case's bytes are written to a real file
 * and read back through a text source, and the names and cut marks that result are compared with
 * the expected ones. The cases cover separators, Ctrl-Z, over-long words and too many words; a
 * separate test puts a word across the read buffer's edge.
 */
#include "input/log_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/case_label.hpp"
#include "support/numbered_name.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::TempDir;

// The content is the whole file. A string built from a plain literal ends at its first NUL, so a
// case with a NUL byte would need an explicit length.
struct ListCase {
  const char* label;
  std::string content;
  std::vector<std::string> names;
  std::vector<bool> cut;  // empty: no name is cut
};

TROVIK_PRINT_CASE_AS_LABEL(ListCase)

std::string numberedWord(int index) {
  return testing::numberedName("w", index);
}

std::string wordsSeparatedBySpace(int count) {
  std::string text;
  for (int index = 0; index < count; ++index) {
    text += numberedWord(index);
    text += ' ';
  }
  return text;
}

std::vector<std::string> firstWords(int count) {
  std::vector<std::string> names;
  for (int index = 0; index < count; ++index) {
    names.push_back(numberedWord(index));
  }
  return names;
}

// Reads `content` as the list file, the way the run does.
LogList listOf(const std::string& content) {
  TempDir dir;
  dir.write("loglist.txt", content);
  // Declared before the source, so it is destroyed after it.
  auto buffer = std::make_unique<ReadBuffer>();
  TextSource source;
  SystemError error = 0;
  EXPECT_TRUE(source.open(dir.pathOf("loglist.txt").c_str(), *buffer, error));
  LogList list;
  readLogList(source, list);
  source.close();
  // Callers look at the list once the buffer and the directory are gone, so its names must be its
  // own bytes and not point into the buffer.
  return list;
}

class ReadLogListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ReadLogListTest, TakesTheWordsOfTheList) {
  const ListCase& testCase = GetParam();
  const LogList list = listOf(testCase.content);

  std::vector<std::string> names;
  std::vector<bool> cut;
  for (std::int32_t slot = 0; slot < list.nameCount; ++slot) {
    names.emplace_back(list.names[slot]);
    cut.push_back(list.cut[slot]);
  }
  EXPECT_EQ(names, testCase.names);
  // An empty expectation grows to one false per name read, so a case without cut marks still fails
  // if a name is cut.
  EXPECT_EQ(cut, testCase.cut.empty() ? std::vector<bool>(names.size(), false) : testCase.cut);
}

const std::string kTwentyBytes = "abcdefghijklmnopqrst";

// Literals are split after a hex escape because a following b, c or a would be taken as another
// hex digit. In LongerWordIsCut the 23-byte word keeps a to s, its other four bytes are dropped
// rather than starting a new name, and next still follows.
INSTANTIATE_TEST_SUITE_P(
    Lists, ReadLogListTest,
    ::testing::Values(
        ListCase{"LineFeeds", "a.log\nb.log\n", {"a.log", "b.log"}, {}},
        ListCase{"NoFinalLineFeed", "a.log\nb.log", {"a.log", "b.log"}, {}},
        ListCase{"Tab", "a.log\tb.log", {"a.log", "b.log"}, {}},
        ListCase{"BlankLines", "\n\n a.log\n\n\n\nb.log\n\n", {"a.log", "b.log"}, {}},
        ListCase{"CrLf", "a.log\r\nb.log\r\n", {"a.log", "b.log"}, {}},
        ListCase{"AllSixSeparators", "\ta\nb\vc\fd\re f ", {"a", "b", "c", "d", "e", "f"}, {}},
        ListCase{"OtherControlBytesBelongToTheName",
                 "a\x01"
                 "b \x7F\xC3\xA9",
                 {"a\x01"
                  "b",
                  "\x7F\xC3\xA9"},
                 {}},
        ListCase{"CtrlZEndsTheText",
                 "a.log\nb\x1A"
                 "c.log\nd.log\n",
                 {"a.log", "b"},
                 {}},
        ListCase{"CtrlZFirst",
                 "\x1A"
                 "a.log",
                 {},
                 {}},
        ListCase{"Duplicates", "a.log a.log", {"a.log", "a.log"}, {}},
        ListCase{"Empty", "", {}, {}}, ListCase{"WhitespaceOnly", " \t\r\n\v\f ", {}, {}},
        ListCase{"NineteenBytesFit", kTwentyBytes.substr(0, 19), {kTwentyBytes.substr(0, 19)}, {}},
        ListCase{"LongerWordIsCut",
                 kTwentyBytes + "xyz next",
                 {kTwentyBytes.substr(0, 19), "next"},
                 {true, false}},
        ListCase{"TwentyWordsAreAll", wordsSeparatedBySpace(20), firstWords(20), {}},
        ListCase{"LaterWordsIgnored", wordsSeparatedBySpace(25), firstWords(20), {}},
        ListCase{"TenThousandWords", wordsSeparatedBySpace(10000), firstWords(20), {}},
        ListCase{"PathsAreBytes", "logs/a.log ../b.log", {"logs/a.log", "../b.log"}, {}}),
    testing::labelOf<ListCase>);

TEST(ReadLogList, WordSpanningReadBufferBoundaryStaysWhole) {
  // The spaces leave three bytes before the capacity, so abc falls before that edge and def after
  // it.
  std::string content(ReadBuffer::kCapacity - 3, ' ');
  content += "abcdef\n";
  const LogList list = listOf(content);
  // Stops here on a wrong count, so slot 0 is not read from an empty list.
  ASSERT_EQ(list.nameCount, 1);
  EXPECT_STREQ(list.names[0], "abcdef");
}

}  // namespace
}  // namespace trovik

#include "input/text_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "platform/file_system.hpp"
#include "support/temp_dir.hpp"

namespace trovik {
namespace {

using testing::TempDir;

// Takes the text in bites of random size, as the readers above do, and
// gives back what it was served.
std::string serveAll(const std::string& path, std::mt19937& random) {
  auto buffer = std::make_unique<ReadBuffer>();
  TextSource source;
  SystemError error = 0;
  EXPECT_TRUE(source.open(path.c_str(), *buffer, error));
  std::string served;
  while (source.fillIfEmpty()) {
    const TextSpan text = source.waiting();
    EXPECT_GT(text.length, 0U);
    const std::size_t bite = 1 + random() % text.length;
    served.append(text.bytes, bite);
    source.consume(bite);
  }
  EXPECT_FALSE(source.fillIfEmpty());  // the end stays the end
  EXPECT_EQ(source.readError(), 0);
  source.close();
  return served;
}

TEST(TextSource, ServesEveryByteUpToTheFirstCtrlZAcrossBlocks) {
  TempDir dir;
  std::string content(3 * ReadBuffer::kCapacity + 17, 'a');
  for (std::size_t at = 0; at < content.size(); at += 1001) {
    content[at] = static_cast<char>('b' + at % 7);
  }
  const std::string text = content;
  content += "\x1A after the end\n";
  dir.write("a.log", content);
  std::mt19937 random(77);
  EXPECT_EQ(serveAll(dir.pathOf("a.log"), random), text);
}

// Reads at offsets aim a little past where the caller means to stop, but
// serve on to the end of the file wherever they start and whatever the
// aim, one at the largest offsets included.
TEST(TextSource, ReadsAtOffsetsServeEveryByteFromTheirStartToTheEnd) {
  TempDir dir;
  std::string content;
  for (int line = 0; content.size() < ReadBuffer::kCapacity + 9000; ++line) {
    content += "line " + std::to_string(line) + "\n";
  }
  dir.write("a.log", content);
  InputFile file;
  SystemError error = 0;
  ASSERT_TRUE(openInputFile(dir.pathOf("a.log").c_str(), file, error));
  auto buffer = std::make_unique<ReadBuffer>();
  for (const std::uint64_t offset : {0U, 1U, 100U, 4000U, 4094U, 5000U, 40000U}) {
    for (const std::uint64_t aim : {offset + 1, offset + 4093, UINT64_MAX - 1, UINT64_MAX}) {
      SCOPED_TRACE(::testing::Message() << "from " << offset << ", aimed at " << aim);
      TextSource source;
      source.startOn(file, *buffer, offset, true, aim);
      std::string served;
      while (source.fillIfEmpty()) {
        const TextSpan text = source.waiting();
        served.append(text.bytes, text.length);
        source.consume(text.length);
      }
      EXPECT_EQ(served, content.substr(offset));
    }
  }
  closeInputFile(file);
}

TEST(TextSource, ConsumingMoreThanIsWaitingIsCaughtWhereContractsAreChecked) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of this build; the sanitizer build checks them";
#else
  TempDir dir;
  dir.write("a.log", "abc");
  auto buffer = std::make_unique<ReadBuffer>();
  TextSource source;
  SystemError error = 0;
  ASSERT_TRUE(source.open(dir.pathOf("a.log").c_str(), *buffer, error));
  ASSERT_TRUE(source.fillIfEmpty());
  EXPECT_DEATH(source.consume(4), "count <= end - next");
  source.close();
#endif
}

}  // namespace
}  // namespace trovik

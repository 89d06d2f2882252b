// A log read chunk by chunk, in any chunk size, must give the sales that
// one straight read gives, as the plain models of the text rules and of
// extraction read them: every edge rule of the chunks meets CR LF, Ctrl-Z,
// NUL and 199-byte pieces somewhere in these logs.
#include "input/log_chunk.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/posix_system_calls.hpp"
#include "support/byte_class_forms.hpp"
#include "support/sale_line_model.hpp"
#include "support/sale_records.hpp"
#include "support/temp_dir.hpp"
#include "support/text_rules.hpp"

namespace trovik {
namespace {

using testing::ModelSale;
using testing::TempDir;

struct Sale {
  std::string buyer;
  std::int32_t quantity = 0;
  std::string item;
  std::int32_t price = 0;
  bool operator==(const Sale&) const = default;
};

void PrintTo(const Sale& sale, std::ostream* out) {
  *out << ::testing::PrintToString(sale.buyer) << " " << sale.quantity << " "
       << ::testing::PrintToString(sale.item) << " " << sale.price;
}

std::vector<Sale> modelSales(const std::string& content) {
  std::vector<Sale> sales;
  ModelSale sale;
  for (const testing::Piece& piece : testing::modelPieces(content)) {
    testing::modelExtract(piece.bytes, sale);
    if (sale.accepted) {
      sales.push_back(Sale{sale.buyer, sale.quantity, sale.item, sale.price});
    }
  }
  return sales;
}

// Collects records as the tallies take them: in order, the carried buyer
// resolved to the last one named.
struct Collector {
  std::string lastBuyer;
  std::vector<Sale> sales;
  std::vector<char> records = std::vector<char>(2 * kSaleRecordWriteBytes);
  std::unique_ptr<SaleRecordSums> sums = std::make_unique<SaleRecordSums>();

  void take(const SaleRecordStreams& streams) {
    testing::expectSumsOfTheRecords(streams, names());
    testing::readBackSales(streams, names(), [this](const SaleRecord& record) {
      EXPECT_EQ(record.itemHash, hashName(record.item, record.itemLength, SaleRecordKeys{}.item));
      if (namesBuyer(record)) {
        lastBuyer.assign(record.buyer, record.buyerLength);
        EXPECT_EQ(record.buyerHash,
                  hashName(record.buyer, record.buyerLength, SaleRecordKeys{}.buyer));
      }
      sales.push_back(Sale{lastBuyer, record.quantity, std::string(record.item, record.itemLength),
                           record.price});
    });
  }

  // Snapshots of empty tables: the records name every name whole.
  static SaleRecordNames names() {
    static const ItemNames noItems{};
    static const BuyerNames noBuyers{};
    return SaleRecordNames{&noItems, &noBuyers};
  }

  // A writer into `records`, which take() empties.
  SaleRecordWriter writer() {
    return SaleRecordWriter(records.data(), records.size(), SaleRecordKeys{}, names(), *sums);
  }

  // Reads chunk `bounds` of `file` whole, taking the records whenever the
  // writer is full, as a worker hands them on.
  ChunkOutcome readChunk(const InputFile& file, ChunkBounds bounds, ReadBuffer& buffer,
                         LineBuffer& spare, SaleRecordWriter& writer, ByteClassForm form) {
    ChunkReader chunk;
    chunk.start(file, bounds, buffer);
    ChunkOutcome outcome;
    while (!chunk.readSales(form, spare, writer, outcome)) {
      take(writer.written());
      writer.restart();
    }
    return outcome;
  }
};

struct ChunkedRead {
  std::vector<Sale> sales;
  std::size_t chunksRead = 0;
  std::size_t chunksSkipped = 0;  // times the next chunk began at the next line
  SystemError error = 0;          // of the chunk that ended the log
};

// How the next chunk's start is chosen: right after the last chunk, or,
// as the workers do when they can, where the last chunk's reading found
// the next line to start.
enum class NextChunk { afterLast, atNextLine };

// Reads the file at `path` in chunks of `chunkBytes` until one ends the
// log, calling `beforeChunk(k)` before chunk k. The record buffer holds
// two records, so that most chunks hand their records on several times.
template <typename BeforeChunk>
ChunkedRead readInChunks(const std::string& path, std::uint64_t chunkBytes, BeforeChunk beforeChunk,
                         ByteClassForm form = ByteClassForm::base,
                         NextChunk next = NextChunk::afterLast) {
  static ReadBuffer buffer;
  LineBuffer spare;
  InputFile file;
  SystemError error = 0;
  EXPECT_TRUE(openInputFile(path.c_str(), file, error));
  Collector collector;
  SaleRecordWriter writer = collector.writer();
  ChunkedRead read;
  for (std::uint64_t begin = 0;;) {
    beforeChunk(read.chunksRead);
    ++read.chunksRead;
    const ChunkOutcome outcome = collector.readChunk(file, ChunkBounds{begin, begin + chunkBytes},
                                                     buffer, spare, writer, form);
    if (outcome.endsLog) {
      read.error = outcome.error;
      break;
    }
    EXPECT_TRUE(outcome.nextLineAt == 0 || outcome.nextLineAt >= begin + chunkBytes);
    begin += chunkBytes;
    if (next == NextChunk::atNextLine && outcome.nextLineAt > begin) {
      begin = outcome.nextLineAt;
      ++read.chunksSkipped;
    }
  }
  collector.take(writer.written());
  closeInputFile(file);
  read.sales = collector.sales;
  EXPECT_EQ(writer.saleCount, static_cast<std::int32_t>(read.sales.size()));
  return read;
}

ChunkedRead readInChunks(const std::string& path, std::uint64_t chunkBytes, ByteClassForm form,
                         NextChunk next = NextChunk::afterLast) {
  return readInChunks(
      path, chunkBytes, [](std::size_t) {}, form, next);
}

// Lines from the extraction model's maker, with LF, CR LF, lone CR or no
// end (so that pieces of 199 bytes and long lines form), and now and then
// a Ctrl-Z.
std::string randomLog(std::mt19937& random) {
  std::string log;
  const std::size_t lines = random() % 40;
  for (std::size_t line = 0; line < lines; ++line) {
    log += testing::randomLine(random);
    const auto end = random() % 10;
    log += end < 5 ? "\n" : end < 8 ? "\r\n" : end < 9 ? "\r" : "";
    if (random() % 60 == 0) {
      log += '\x1A';
    }
  }
  return log;
}

constexpr std::uint64_t kChunkSizes[] = {1, 2, 3, 7, 61, 198, 199, 200, 201, 397, 4096, 1 << 20};

// Every chunk size, with the next chunk right after the last or at the
// line the last one found next: the bytes a line ran on over need no chunk
// of their own, and a chunk that begins at a line start owns that line.
TEST(LogChunk, EveryChunkSizeGivesTheSalesOfOneStraightRead) {
  TempDir dir;
  std::mt19937 random(20261221);
  std::size_t chunksSkipped = 0;
  for (int round = 0; round < 150; ++round) {
    const std::string log = randomLog(random);
    dir.write("log", log);
    const std::vector<Sale> expected = modelSales(log);
    for (const ByteClassForm form : testing::runnableForms()) {
      for (const std::uint64_t chunkBytes : kChunkSizes) {
        for (const NextChunk next : {NextChunk::afterLast, NextChunk::atNextLine}) {
          SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " +
                       std::to_string(chunkBytes) + ", " + testing::nameOf(form) +
                       (next == NextChunk::atNextLine ? ", next at the next line" : ""));
          const ChunkedRead read = readInChunks(dir.pathOf("log"), chunkBytes, form, next);
          ASSERT_EQ(read.sales, expected);
          ASSERT_EQ(read.error, 0);
          chunksSkipped += read.chunksSkipped;
        }
      }
    }
  }
  EXPECT_GT(chunksSkipped, 0U) << "no line ran on past a chunk";
}

// A chunk of the read buffer's size at the start of a log is read exactly
// to its end, with nothing read past it: the line whose LF is its last
// byte is its last line, and the next line is the next chunk's first.
TEST(LogChunk, AChunkReadExactlyToItsEndStopsAtTheLineThatEndsThere) {
  const std::string sale = "[1] Ann purchased 2 Box for ( 5)\n";
  std::string log;
  while (log.size() + 2 * sale.size() < ReadBuffer::kCapacity) {
    log += sale;
  }
  std::string padded = "[2] Bo purchased 3 Oak for ( 7)";
  padded.append(ReadBuffer::kCapacity - log.size() - padded.size() - 1, ' ');
  log += padded + "\n";
  ASSERT_EQ(log.size(), ReadBuffer::kCapacity);
  log += "[3] Cy purchased 4 Elm for ( 9)\n[4] Di purchased 5 Ash for ( 11)\n";
  TempDir dir;
  dir.write("log", log);
  for (const ByteClassForm form : testing::runnableForms()) {
    SCOPED_TRACE(testing::nameOf(form));
    EXPECT_EQ(readInChunks(dir.pathOf("log"), ReadBuffer::kCapacity, form).sales, modelSales(log));
  }
}

TEST(LogChunk, WholeLogReadStraightGivesTheSalesOfTheModel) {
  TempDir dir;
  std::mt19937 random(7);
  static ReadBuffer buffer;
  for (int round = 0; round < 150; ++round) {
    const std::string log = randomLog(random);
    dir.write("log", log);
    for (const ByteClassForm form : testing::runnableForms()) {
      InputFile file;
      SystemError error = 0;
      ASSERT_TRUE(openInputFile(dir.pathOf("log").c_str(), file, error));
      Collector collector;
      SaleRecordWriter writer = collector.writer();
      LineBuffer spare;
      const ChunkOutcome outcome =
          collector.readChunk(file, ChunkBounds{}, buffer, spare, writer, form);
      collector.take(writer.written());
      closeInputFile(file);
      EXPECT_TRUE(outcome.endsLog);
      ASSERT_EQ(collector.sales, modelSales(log))
          << "round " << round << ", " << testing::nameOf(form);
    }
  }
}

// The sales of a read must be those of one straight read of some prefix
// of what the file held at one time or another: chunks never invent,
// repeat or reorder a line, however the file changes between them; and
// they lose none of the first `shortest` bytes, which every read could
// reach.
bool isTheReadOfSomePrefix(const std::vector<Sale>& sales, const std::string& content,
                           std::size_t shortest) {
  for (std::size_t length = std::min(shortest, content.size()); length <= content.size();
       ++length) {
    if (modelSales(content.substr(0, length)) == sales) {
      return true;
    }
  }
  return false;
}

TEST(LogChunk, GrowingLogGivesTheStraightReadOfWhatWasRead) {
  TempDir dir;
  std::mt19937 random(11);
  for (int round = 0; round < 30; ++round) {
    std::string full;
    while (full.size() < 2000) {
      full += testing::randomLine(random) + (random() % 4 == 0 ? "\r\n" : "\n");
    }
    const std::size_t growth = 1 + random() % 300;
    for (const std::uint64_t chunkBytes : {61U, 199U, 512U}) {
      std::size_t shown = growth;
      dir.write("log", full.substr(0, shown));
      const ChunkedRead read = readInChunks(dir.pathOf("log"), chunkBytes, [&](std::size_t) {
        shown = std::min(full.size(), shown + growth);
        dir.write("log", full.substr(0, shown));
      });
      SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " + std::to_string(chunkBytes));
      // Every chunk but the last found its lines whole, and the last read
      // on to the end of what the file held by then.
      EXPECT_EQ(read.sales, modelSales(full.substr(0, shown)));
    }
  }
}

TEST(LogChunk, ShrinkingLogGivesTheStraightReadOfWhatWasRead) {
  TempDir dir;
  std::mt19937 random(13);
  for (int round = 0; round < 30; ++round) {
    std::string full;
    while (full.size() < 2000) {
      full += testing::randomLine(random) + "\n";
    }
    const std::size_t loss = 1 + random() % 200;
    for (const std::uint64_t chunkBytes : {61U, 199U, 512U}) {
      dir.write("log", full);
      std::size_t keep = full.size();
      const ChunkedRead read = readInChunks(dir.pathOf("log"), chunkBytes, [&](std::size_t k) {
        keep = full.size() > k * loss ? full.size() - k * loss : 0;
        ASSERT_EQ(truncate(dir.pathOf("log").c_str(), static_cast<off_t>(keep)), 0);
      });
      SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " + std::to_string(chunkBytes));
      // What the file still held when the last chunk was read was there
      // for every chunk.
      EXPECT_TRUE(isTheReadOfSomePrefix(read.sales, full, keep));
    }
  }
}

// Reads at an offset fail from byte `failFrom` of the file on; a read that
// starts before it may reach this far past it.
std::uint64_t failFrom = 0;
constexpr std::size_t kReadReach = sizeof(ReadBuffer::bytes);

ssize_t preadFailingFromOffset(int descriptor, void* into, std::size_t count, off_t offset) {
  if (static_cast<std::uint64_t>(offset) >= failFrom) {
    errno = EIO;
    return -1;
  }
  return realPosixSystemCalls().pread(descriptor, into, count, offset);
}

class LogChunkReadFailure : public ::testing::Test {
 protected:
  void SetUp() override { posixSystemCalls().pread = preadFailingFromOffset; }
  void TearDown() override { posixSystemCalls() = realPosixSystemCalls(); }
};

// Wherever the file stops being readable, chunk edge or not, the log ends
// there with the failed read's error, and what came before it stands as
// one straight read of it.
TEST_F(LogChunkReadFailure, EndsTheLogWithItsErrorAfterTheTextBefore) {
  TempDir dir;
  std::mt19937 random(17);
  for (int round = 0; round < 20; ++round) {
    std::string log;
    while (log.size() < 1500) {
      std::string line = testing::randomLine(random);
      std::erase(line, '\x1A');
      log += line + (random() % 3 == 0 ? "\r\n" : "\n");
    }
    dir.write("log", log);
    for (const std::uint64_t chunkBytes : {61U, 199U, 512U}) {
      for (const std::uint64_t first :
           {std::uint64_t{0}, std::uint64_t{1}, chunkBytes - 1, chunkBytes, chunkBytes + 1,
            std::uint64_t{700}, std::uint64_t{log.size() - 1}}) {
        failFrom = first;
        SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " +
                     std::to_string(chunkBytes) + ", failing from " + std::to_string(first));
        const ChunkedRead read = readInChunks(dir.pathOf("log"), chunkBytes, ByteClassForm::base);
        EXPECT_EQ(read.error, EIO);
        // A chunk whose first read starts before the failing bytes reads
        // its lines whole, so the text before them all stands.
        EXPECT_TRUE(isTheReadOfSomePrefix(read.sales, log.substr(0, first + kReadReach), first));
      }
    }
  }
}

}  // namespace
}  // namespace trovik

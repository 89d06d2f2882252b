// Where the time of a run goes, each part in the form the tool runs it:
// the one line loop over a log with each of its sinks (the tallies in
// place, as on one processor; the record writer, as on the workers; and a
// sink that only counts, for reading and extraction alone), and each
// table's one step, as the in-order tallies take it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/byte_classes.hpp"
#include "input/log_chunk.hpp"
#include "input/text_source.hpp"
#include "platform/file_system.hpp"
#include "tally/sale_record.hpp"
#include "tally/sale_tallies.hpp"

namespace {

using trovik::BuyerTally;
using trovik::ItemTally;

std::vector<std::string> names(int count, const char* prefix) {
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int number = 0; number < count; ++number) {
    result.push_back(prefix + std::to_string(number * 7919));
  }
  return result;
}

// The sales of `pool`'s names as the tables take them, hashed for `table`.
// Each name stands in a string of its own, with room behind it to read.
template <typename Table>
std::vector<trovik::SaleRecord> salesOf(std::vector<std::string>& pool, const Table& table) {
  std::vector<trovik::SaleRecord> sales;
  for (std::string& name : pool) {
    const std::size_t length = name.size();
    name.resize(trovik::kNameCapacity);
    const std::uint32_t hash = table.hashOf(name.data(), length);
    sales.push_back(
        trovik::SaleRecord{trovik::SaleInLine{name.data(), length, name.data(), length, 3, 3}, hash,
                           hash, trovik::FoundRow{}, trovik::FoundRow{}});
  }
  return sales;
}

// Every sale finds its row: a full table, names visited with a stride.
void itemHits(benchmark::State& state) {
  auto table = std::make_unique<ItemTally>();
  std::vector<std::string> pool = names(ItemTally::capacity(), " Item ");
  const std::vector<trovik::SaleRecord> sales = salesOf(pool, *table);
  for (const trovik::SaleRecord& sale : sales) {
    trovik::tallyItem(sale, *table);
  }
  std::size_t next = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    trovik::tallyItem(sales[next], *table);
    next = (next + 3) % sales.size();
  }
}
BENCHMARK(itemHits);

void buyerSales(benchmark::State& state, const std::vector<trovik::SaleRecord>& sales,
                std::size_t stride) {
  auto table = std::make_unique<BuyerTally>();
  const trovik::CarriedBuyer carried(*table);
  trovik::BuyerTrail trail(carried);
  std::size_t next = 0;
  std::int32_t amount = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    trovik::SaleRecord sale = sales[next];
    sale.price = ++amount;
    trovik::tallyBuyer(sale, trail, *table);
    next = (next + stride) % sales.size();
  }
}

void buyerHits(benchmark::State& state) {
  auto table = std::make_unique<BuyerTally>();
  std::vector<std::string> pool = names(BuyerTally::capacity(), "Buyer");
  buyerSales(state, salesOf(pool, *table), 7);
}
BENCHMARK(buyerHits);

// Every sale names a buyer the table has not seen: once it is full, each
// one replaces the smallest row.
void buyerReplacements(benchmark::State& state) {
  auto table = std::make_unique<BuyerTally>();
  std::vector<std::string> pool = names(BuyerTally::capacity() * 8, "New");
  buyerSales(state, salesOf(pool, *table), 1);
}
BENCHMARK(buyerReplacements);

// A sink that counts the sales, for the loop's reading and extraction
// alone.
struct CountingSink {
  std::size_t sales = 0;
  void take(const trovik::SaleInLine& sale) {
    benchmark::DoNotOptimize(sale.price);
    ++sales;
  }
  static constexpr bool full() { return false; }
};

// The shapes of scratch log, 16 MiB each: realistic sale and chat lines;
// or one huge line of NUL bytes with a sale after it, which the loop takes
// as 199-byte pieces with no sale, the work a sink must not add to.
enum class ScratchLog { realistic, hugeLine };

// Writes the 16 MiB of `shape` to `file`; false if a write fails.
bool writeScratchContent(FILE* file, ScratchLog shape) {
  const std::size_t size = std::size_t{16} << 20U;
  std::string content;
  if (shape == ScratchLog::hugeLine) {
    static const char noBytes[64 * 1024] = {};
    for (std::size_t written = 0; written < size; written += sizeof noBytes) {
      if (std::fwrite(noBytes, 1, sizeof noBytes, file) != sizeof noBytes) {
        return false;
      }
    }
    content = "\n[12:01:11] Ilsa purchased 1 Lamp for ( 7)\n";
  } else {
    while (content.size() < size) {
      content += "[12:01:07] Kaboan purchased 12 Iron Sword for ( 230)\r\n";
      content += "[12:01:09] Kaboan: anyone selling oak bows (cheap)?\n";
      content += "[12:01:11] Ilsa purchased 1 Lamp for ( 7)\n";
    }
  }
  return std::fwrite(content.data(), 1, content.size(), file) == content.size();
}

std::string writeScratchLog(ScratchLog shape) {
  const std::string path = "/tmp/trovik-micro-benchmark.log";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return "";
  }
  const bool written = writeScratchContent(file, shape);
  return std::fclose(file) == 0 && written ? path : "";
}

// The whole scratch log of `shape` through the line loop into `sink`, in
// the widest form this processor runs, as the tool chooses; `empty(sink)`
// empties a full one.
template <typename Sink, typename Empty>
void lineLoop(benchmark::State& state, ScratchLog shape, Sink& sink, Empty empty) {
  const std::string path = writeScratchLog(shape);
  if (path.empty()) {
    state.SkipWithError("cannot write the scratch log");
    return;
  }
  auto buffer = std::make_unique<trovik::ReadBuffer>();
  trovik::LineBuffer spare{};
  const trovik::ByteClassForm form = trovik::bestByteClassForm();
  std::int64_t bytes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    trovik::InputFile file;
    trovik::SystemError error = 0;
    if (!trovik::openInputFile(path.c_str(), file, error)) {
      state.SkipWithError("cannot open the scratch log");
      break;
    }
    bytes += static_cast<std::int64_t>(file.sizeAtOpen);
    trovik::ChunkReader chunk;
    chunk.start(file, trovik::ChunkBounds{}, *buffer);
    trovik::ChunkOutcome outcome;
    while (!chunk.readSales(form, spare, sink, outcome)) {
      empty(sink);
    }
    trovik::closeInputFile(file);
  }
  state.SetBytesProcessed(bytes);
  static_cast<void>(std::remove(path.c_str()));
}

void lineLoopCounting(benchmark::State& state, ScratchLog shape) {
  CountingSink sink;
  lineLoop(state, shape, sink, [](CountingSink&) {});
}
BENCHMARK_CAPTURE(lineLoopCounting, realistic, ScratchLog::realistic)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lineLoopCounting, hugeLine, ScratchLog::hugeLine)->Unit(benchmark::kMillisecond);

void lineLoopTalliesInPlace(benchmark::State& state, ScratchLog shape) {
  auto tallies = std::make_unique<trovik::SaleTallies>();
  trovik::SaleTalliesInPlace sink(*tallies);
  lineLoop(state, shape, sink, [](trovik::SaleTalliesInPlace&) {});
}
BENCHMARK_CAPTURE(lineLoopTalliesInPlace, realistic, ScratchLog::realistic)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lineLoopTalliesInPlace, hugeLine, ScratchLog::hugeLine)
    ->Unit(benchmark::kMillisecond);

// Packed against snapshots of empty tables: every name goes in whole.
void lineLoopRecords(benchmark::State& state, ScratchLog shape) {
  std::vector<char> slot(std::size_t{128} * 1024);
  const auto items = std::make_unique<trovik::ItemNames>();
  const auto buyers = std::make_unique<trovik::BuyerNames>();
  const auto sums = std::make_unique<trovik::SaleRecordSums>();
  trovik::SaleRecordWriter sink(slot.data(), slot.size(), trovik::SaleRecordKeys{},
                                trovik::SaleRecordNames{items.get(), buyers.get()}, *sums);
  lineLoop(state, shape, sink, [](trovik::SaleRecordWriter& writer) { writer.restart(); });
}
BENCHMARK_CAPTURE(lineLoopRecords, realistic, ScratchLog::realistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lineLoopRecords, hugeLine, ScratchLog::hugeLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

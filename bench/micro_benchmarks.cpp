// Where the time of a run goes: extraction, the two table operations and
// the line reader, each on its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/log_reader.hpp"
#include "input/sale_extraction.hpp"
#include "tally/tally_table.hpp"

namespace {

using trovik::BuyerTally;
using trovik::ItemTally;
using trovik::LineBuffer;

// The line in place, with the slack a reader keeps behind it.
void extractSaleLine(benchmark::State& state, const char* text) {
  LineBuffer line{};
  std::strncpy(line.bytes, text, trovik::kLinePieceLimit);
  trovik::LineText lineText{line.bytes, std::strlen(line.bytes)};
  trovik::SaleLine sale;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Extraction depends on nothing but its arguments: without these the
    // compiler may do it once for the whole loop.
    benchmark::DoNotOptimize(lineText);
    benchmark::DoNotOptimize(trovik::extractSaleLine(lineText, sale));
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(extractSaleLine, sale, "[12:01:07] Kaboan purchased 12 Iron Sword for ( 230)");
BENCHMARK_CAPTURE(extractSaleLine, chat, "[12:01:07] Kaboan: price check on oak bows (anyone)");

std::vector<std::string> names(int count, const char* prefix) {
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int number = 0; number < count; ++number) {
    result.push_back(prefix + std::to_string(number * 7919));
  }
  return result;
}

// Every add finds its row: a full table, names visited with a stride.
template <typename Table>
void addHits(benchmark::State& state, const char* prefix, std::size_t stride) {
  auto table = std::make_unique<Table>();
  const std::vector<std::string> pool = names(Table::capacity(), prefix);
  for (const std::string& name : pool) {
    table->add(name.c_str(), name.size(), 1);
  }
  std::size_t next = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    table->add(pool[next].c_str(), pool[next].size(), 3);
    next = (next + stride) % pool.size();
  }
}
void buyerAddHits(benchmark::State& state) {
  addHits<BuyerTally>(state, "Buyer", 7);
}
BENCHMARK(buyerAddHits);
void itemAddHits(benchmark::State& state) {
  addHits<ItemTally>(state, " Item ", 3);
}
BENCHMARK(itemAddHits);

void buyerAddReplacements(benchmark::State& state) {
  auto table = std::make_unique<BuyerTally>();
  const std::vector<std::string> pool = names(BuyerTally::capacity() * 8, "New");
  std::int32_t amount = 0;
  std::size_t next = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    table->add(pool[next].c_str(), pool[next].size(), ++amount);
    next = (next + 1) % pool.size();
  }
}
BENCHMARK(buyerAddReplacements);

// Every line read, copied out by readLine() or handed out in place by
// readLineText().
void readLines(benchmark::State& state, bool inPlace) {
  const std::string path = "/tmp/trovik-micro-benchmark.log";
  {
    std::string content;
    while (content.size() < (std::size_t{16} << 20U)) {
      content += "[12:01:07] Kaboan purchased 12 Iron Sword for ( 230)\r\n";
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      state.SkipWithError("cannot write the scratch log");
      return;
    }
    static_cast<void>(std::fwrite(content.data(), 1, content.size(), file));
    static_cast<void>(std::fclose(file));
  }
  auto buffer = std::make_unique<trovik::ReadBuffer>();
  LineBuffer line{};
  std::size_t bytes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    trovik::LogReader reader;
    trovik::SystemError error = 0;
    reader.open(path.c_str(), *buffer, error);
    while (!reader.atEnd()) {
      bytes += (inPlace ? reader.readLineText(line).length : reader.readLine(line)) + 2;
    }
    reader.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  static_cast<void>(std::remove(path.c_str()));
}
BENCHMARK_CAPTURE(readLines, copied, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readLines, inPlace, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

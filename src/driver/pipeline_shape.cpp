// The one place that decides the shape of the reading threads. It stands in
// a file of its own, outside the core library, so that a test build of the
// tool can be made with a fixed worker count, tiny chunks and small slots
// (TROVIK_TEST_WORKERS, TROVIK_TEST_CHUNK_BYTES, and optionally
// TROVIK_TEST_SLOT_BYTES and TROVIK_TEST_WHOLE_LOG_BELOW), which drives
// every edge rule of the chunks and every hand-on of a full slot through
// the ordinary end-to-end tests, or with none (0 workers) for tests that
// count the system calls of a run in order. A normal build reads no
// setting of any kind.
#include "driver/pipeline_shape.hpp"

#include "tally/sale_record.hpp"

namespace trovik {
namespace {

// At most fifteen workers, each with its slots in the memory: with the
// tables taking most parts as sums, what bounds the run is the workers' own
// work a line, which more workers share but do not shorten, and the
// fifteenth's slots fit only because the run's first chunks are small
// (driver/log_pipeline.cpp). doc/performance.md has the measurements; take
// them again when the work a line costs, or its split between the workers
// and the tallies, changes.
[[maybe_unused]] constexpr int kWorkersThatHelp = 15;
static_assert(kWorkersThatHelp <= kMaxWorkers);

#ifdef TROVIK_TEST_SLOT_BYTES
[[maybe_unused]] constexpr std::size_t kTestSlotBytes = TROVIK_TEST_SLOT_BYTES;
#else
[[maybe_unused]] constexpr std::size_t kTestSlotBytes = kSlotRecordBytes;
#endif
static_assert(kTestSlotBytes >= kSaleRecordWriteBytes && kTestSlotBytes <= kSlotRecordBytes,
              "a slot takes at least one record and fits its records array");
#ifdef TROVIK_TEST_WHOLE_LOG_BELOW
[[maybe_unused]] constexpr std::uint64_t kTestWholeLogBelow = TROVIK_TEST_WHOLE_LOG_BELOW;
#else
[[maybe_unused]] constexpr std::uint64_t kTestWholeLogBelow = 0;
#endif

}  // namespace

PipelineShape pipelineShapeFor(int processors) {
  PipelineShape shape;
#if defined(TROVIK_TEST_WORKERS) && defined(TROVIK_TEST_CHUNK_BYTES)
  static_cast<void>(processors);
  if (TROVIK_TEST_WORKERS == 0) {
    return shape;
  }
  shape.workers = TROVIK_TEST_WORKERS;
  shape.chunkBytes = TROVIK_TEST_CHUNK_BYTES;
  shape.wholeLogBelow = kTestWholeLogBelow;
  shape.slotRecordBytes = kTestSlotBytes;
#else
  if (processors < 2) {
    return shape;
  }
  // The tallies run on the workers; no other thread needs a processor.
  shape.workers = processors < kWorkersThatHelp ? processors : kWorkersThatHelp;
  shape.chunkBytes = std::uint64_t{128} * 1024;
  shape.wholeLogBelow = 2 * shape.chunkBytes;
#endif
  shape.slots = kSlotsPerWorker * static_cast<std::size_t>(shape.workers) + 2;
  return shape;
}

}  // namespace trovik

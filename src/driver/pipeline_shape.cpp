// The one place that decides the shape of the reading threads. It stands in
// a file of its own, outside the core library, so that a test build of the
// tool can be made with a fixed worker count and tiny chunks
// (TROVIK_TEST_WORKERS, TROVIK_TEST_CHUNK_BYTES), which drives every edge
// rule of the chunks through the ordinary end-to-end tests, or with none
// (0 workers) for tests that count the system calls of a run in order. It
// also chooses the form of the byte classes. A normal build reads no
// setting of any kind.
#include "driver/pipeline_shape.hpp"

namespace trovik {
namespace {

// With every processor of this 15-processor machine, against 4 workers:
// 5 took 0.84 and 6 took 0.71 of the time on the realistic set (0.72 on
// the long-line one), 7 gave mixed results (0.90 and 1.12 of 6's) and 8
// took 1.09 of 6's; the replacement-heavy set, bound by its buyer table,
// stayed where it was (0.99). A run on 6 peaks at 3.2 to 3.8 MiB
// resident. Worth measuring again when the work a line costs, or its
// split between the workers and the tallies, changes (2026-12).
[[maybe_unused]] constexpr int kWorkersThatHelp = 6;
static_assert(kWorkersThatHelp <= kMaxWorkers);

}  // namespace

PipelineShape pipelineShapeFor(int processors) {
  PipelineShape shape;
#if defined(TROVIK_TEST_WORKERS) && defined(TROVIK_TEST_CHUNK_BYTES)
  static_cast<void>(processors);
  // The builds of no worker and of one keep to the byte classes the build
  // assumes, the others take the widest the processor runs, so that the
  // ordinary tests run both forms.
  shape.byteClasses = TROVIK_TEST_WORKERS <= 1 ? ByteClassForm::base : bestByteClassForm();
  if (TROVIK_TEST_WORKERS == 0) {
    return shape;
  }
  shape.workers = TROVIK_TEST_WORKERS;
  shape.chunkBytes = TROVIK_TEST_CHUNK_BYTES;
  shape.wholeLogBelow = 0;
#else
  shape.byteClasses = bestByteClassForm();
  if (processors < 2) {
    return shape;
  }
  // The tallies run on the workers; no other thread needs a processor.
  shape.workers = processors < kWorkersThatHelp ? processors : kWorkersThatHelp;
  shape.chunkBytes = std::uint64_t{128} * 1024;
  shape.wholeLogBelow = 2 * shape.chunkBytes;
#endif
  shape.slots = 2 * static_cast<std::size_t>(shape.workers) + 2;
  return shape;
}

}  // namespace trovik

// How many threads read the logs, and in what pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovik {

// The most workers any build starts: a normal run stops at the count past
// which more stopped helping (pipeline_shape.cpp); the test builds go up to
// eight. Three slots a worker, so that the workers read on while a table's
// turn catches up.
inline constexpr int kMaxWorkers = 15;
inline constexpr std::size_t kSlotsPerWorker = 3;
inline constexpr std::size_t kMaxSlots = kSlotsPerWorker * kMaxWorkers + 2;
// A slot's records: about as many bytes as a chunk of realistic lines
// makes, so that a worker seldom waits for the tallies mid-chunk.
inline constexpr std::size_t kSlotRecordBytes = std::size_t{128} * 1024;

struct PipelineShape {
  int workers = 0;  // line workers; 0 reads every log on the calling thread alone
  std::size_t slots = 0;
  std::uint64_t chunkBytes = 0;
  // A log smaller than this when it opens is one chunk, read straight by one
  // worker: cutting it up would cost more than it saves.
  std::uint64_t wholeLogBelow = 0;
  // The record bytes of a slot that a worker fills before it hands them
  // on: at least kSaleRecordWriteBytes, at most kSlotRecordBytes.
  std::size_t slotRecordBytes = kSlotRecordBytes;
};

// The shape for a process that may run on `processors` processors.
PipelineShape pipelineShapeFor(int processors);

}  // namespace trovik

#include "driver/log_pipeline.hpp"

#include <cassert>

namespace trovik {

using Guard = std::unique_lock<std::mutex>;

bool LogPipeline::start(const PipelineShape& shape, BuyerTally& buyerTable) {
  assert(shape.workers >= 1 && shape.workers <= kMaxWorkers);
  assert(shape.slots >= 1 && shape.slots <= kMaxSlots && shape.chunkBytes >= 1);
  chunkBytes = shape.chunkBytes;
  wholeLogBelow = shape.wholeLogBelow;
  slotCount = shape.slots;
  workerCount = shape.workers;
  buyers = &buyerTable;
  if (!startThread(buyerThread, runBuyerTally, this)) {
    return false;
  }
  for (int started = 0; started < workerCount; ++started) {
    workers[started].pipeline = this;
    if (!startThread(workers[started].thread, runWorker, &workers[started])) {
      stopThreads(started);
      return false;
    }
  }
  return true;
}

void LogPipeline::stop() {
  stopThreads(workerCount);
}

void LogPipeline::stopThreads(int started) {
  {
    const Guard guard(lock);
    stopping = true;
  }
  chunkIssued.notify_all();
  partHandedOn.notify_all();
  for (int worker = 0; worker < started; ++worker) {
    joinThread(workers[worker].thread);
  }
  joinThread(buyerThread);
}

// Issues the next chunk of the log into its slot, if that slot is free.
// Under the lock. A small log, or one that cannot be read at offsets, is
// one chunk, read straight.
bool LogPipeline::issueChunk(const InputFile& file, std::uint64_t& nextBegin) {
  Slot& slot = slotOf(issuedSequence);
  if (slot.stage != Stage::free) {
    return false;
  }
  slot.sequence = issuedSequence;
  slot.logNumber = logNumber;
  slot.file = file;
  if (file.sizeAtOpen < wholeLogBelow || !file.readsAtOffsets) {
    slot.bounds = ChunkBounds{0, kWholeLog};
    nextBegin = kWholeLog;
  } else {
    slot.bounds = ChunkBounds{nextBegin, nextBegin + chunkBytes};
    nextBegin += chunkBytes;
  }
  slot.stage = Stage::waiting;
  ++issuedSequence;
  return true;
}

bool LogPipeline::partReadyFor(Taker taker, std::uint64_t sequence) {
  if (sequence >= issuedSequence) {
    return false;
  }
  const Slot& slot = slotOf(sequence);
  assert(slot.sequence == sequence);
  return slot.stage == Stage::handedOn && !slot.taken[taker];
}

bool LogPipeline::finishPart(Taker taker, Slot& slot, TallyCursor& cursor) {
  slot.taken[taker] = true;
  const bool last = slot.lastPart;
  if (last) {
    if (slot.outcome.endsLog && cursor.droppedLog != slot.logNumber) {
      cursor.droppedLog = slot.logNumber;
    }
    ++cursor.nextSequence;
  }
  if (slot.taken[itemTaker] && slot.taken[buyerTaker]) {
    slot.taken[itemTaker] = false;
    slot.taken[buyerTaker] = false;
    slot.stage = last ? Stage::free : Stage::reading;
    if (last) {
      partHandedOn.notify_all();  // the issuer may wait for this slot
    } else {
      partTaken.notify_all();
    }
  }
  return last;
}

SystemError LogPipeline::readLog(const InputFile& file, ItemTally& items, RunTotals& totals) {
  Guard guard(lock);
  ++logNumber;
  std::uint64_t nextBegin = 0;
  SystemError error = 0;
  while (true) {
    while (nextBegin != kWholeLog && itemCursor.droppedLog != logNumber &&
           issueChunk(file, nextBegin)) {
      chunkIssued.notify_one();
    }
    const bool issuing = nextBegin != kWholeLog && itemCursor.droppedLog != logNumber;
    if (!issuing && itemCursor.nextSequence == issuedSequence) {
      return error;
    }
    if (!partReadyFor(itemTaker, itemCursor.nextSequence)) {
      partHandedOn.wait(guard);
      continue;
    }
    Slot& slot = slotOf(itemCursor.nextSequence);
    const bool counts = itemCursor.droppedLog != slot.logNumber;
    guard.unlock();
    if (counts) {
      tallyItemRecords(slot.records, slot.recordBytes, items);
      if (slot.lastPart) {
        addRecordTotals(slot.priceSum, slot.saleCount, totals);
        error = slot.outcome.error;
      }
    }
    guard.lock();
    finishPart(itemTaker, slot, itemCursor);
  }
}

void LogPipeline::runBuyerTally(void* context) {
  LogPipeline& pipeline = *static_cast<LogPipeline*>(context);
  TallyCursor& cursor = pipeline.buyerCursor;
  Guard guard(pipeline.lock);
  while (true) {
    if (!pipeline.partReadyFor(buyerTaker, cursor.nextSequence)) {
      if (pipeline.stopping && cursor.nextSequence == pipeline.issuedSequence) {
        return;
      }
      pipeline.partHandedOn.wait(guard);
      continue;
    }
    Slot& slot = pipeline.slotOf(cursor.nextSequence);
    const bool counts = cursor.droppedLog != slot.logNumber;
    guard.unlock();
    if (counts) {
      tallyBuyerRecords(slot.records, slot.recordBytes, *pipeline.buyers, pipeline.carriedBuyer);
    }
    guard.lock();
    pipeline.finishPart(buyerTaker, slot, cursor);
  }
}

void LogPipeline::runWorker(void* context) {
  Worker& worker = *static_cast<Worker*>(context);
  LogPipeline& pipeline = *worker.pipeline;
  Guard guard(pipeline.lock);
  while (true) {
    if (pipeline.takenSequence < pipeline.issuedSequence) {
      Slot& slot = pipeline.slotOf(pipeline.takenSequence++);
      assert(slot.stage == Stage::waiting);
      slot.stage = Stage::reading;
      guard.unlock();
      pipeline.readChunkInto(worker, slot);
      guard.lock();
      continue;
    }
    if (pipeline.stopping) {
      return;
    }
    pipeline.chunkIssued.wait(guard);
  }
}

void LogPipeline::readChunkInto(Worker& worker, Slot& slot) {
  struct HandOnContext {
    LogPipeline* pipeline;
    Slot* slot;
  } context{this, &slot};
  SaleRecordWriter records(
      slot.records, kSlotRecordBytes,
      [](void* opaque, std::size_t usedBytes) {
        auto* handOnContext = static_cast<HandOnContext*>(opaque);
        handOnContext->pipeline->handOn(*handOnContext->slot, usedBytes, false);
      },
      &context);
  const ChunkOutcome outcome =
      readChunk(slot.file, slot.bounds, worker.readBuffer, worker.spare, records);
  slot.outcome = outcome;
  slot.priceSum = records.priceSum;
  slot.saleCount = records.saleCount;
  handOn(slot, records.usedBytes(), true);
}

// Hands the records written so far to both tallies; a part that is not
// the chunk's last waits until both have taken it, so that the worker may
// write the slot's records again from the start.
void LogPipeline::handOn(Slot& slot, std::size_t usedBytes, bool last) {
  Guard guard(lock);
  assert(slot.stage == Stage::reading);
  slot.recordBytes = usedBytes;
  slot.lastPart = last;
  slot.stage = Stage::handedOn;
  partHandedOn.notify_all();
  if (!last) {
    partTaken.wait(guard, [&slot] { return slot.stage == Stage::reading; });
  }
}

}  // namespace trovik

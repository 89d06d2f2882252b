#include "driver/log_pipeline.hpp"

#include <algorithm>
#include <cassert>

namespace trovik {
namespace {

// The in-order lookups that a new copy would have spared after which a
// table's names are copied again: a copy of the buyer table's names costs
// about as much as a few hundred lookups. A lookup that changed the table
// (a row appended or renamed) could not have been spared, so a table that
// only ever meets new names (one new buyer after another) is not copied
// again for nothing.
constexpr int kLookupsBeforeNewCopy = 256;

// The run's first chunks are this share of the others (chunkBytesAt()).
constexpr std::uint64_t kFirstChunkShare = 8;

}  // namespace

bool LogPipeline::start(const PipelineShape& shape, ByteClassForm form, SaleTallies& runTallies) {
  assert(shape.workers >= 1 && shape.workers <= kMaxWorkers);
  assert(shape.slots >= 1 && shape.slots <= kMaxSlots && shape.chunkBytes >= 1);
  assert(shape.slotRecordBytes >= kSaleRecordWriteBytes &&
         shape.slotRecordBytes <= kSlotRecordBytes);
  chunkBytes = shape.chunkBytes;
  byteClasses = form;
  wholeLogBelow = shape.wholeLogBelow;
  slotCount = shape.slots;
  slotRecordBytes = shape.slotRecordBytes;
  tallies = &runTallies;
  recordKeys = runTallies.hashKeys();
  shapeWorkers = shape.workers;  // before any worker starts: they read it
  if (!startNextWorker()) {
    return false;
  }
  startsLeft = shapeWorkers > 1;
  return true;
}

// Starts workers[workerCount]; false, with nothing started, when the
// system will not.
bool LogPipeline::startNextWorker() {
  assert(workerCount < shapeWorkers);
  Worker& worker = workers[workerCount];
  worker.pipeline = this;
  if (!startThread(worker.thread, runWorker, &worker)) {
    return false;
  }
  const LockHolder guard(lock);
  ++workerCount;
  return true;
}

// The shape's other workers, started one after another until all run or
// the system refuses one: a system short of threads would most likely
// refuse the next too.
void LogPipeline::startRemainingWorkers() {
  while (startsLeft) {
    startsLeft = startNextWorker() && workerCount < shapeWorkers;
  }
}

void LogPipeline::stop() {
  {
    const LockHolder guard(lock);
    stopping = true;
  }
  chunkIssued.wakeAll();
  for (int worker = 0; worker < workerCount; ++worker) {
    joinThread(workers[worker].thread);
  }
}

void LogPipeline::queueLog(const InputFile& file) {
  {
    const LockHolder guard(lock);
    assert(queuedLogs - finishedLogs < kLogsInFlight && "more logs queued than are kept");
    ++queuedLogs;
    QueuedLog& queued = queuedLog(queuedLogs);
    queued = QueuedLog{};
    queued.file = file;
    issueWhatFits();
  }
  startRemainingWorkers();
}

LogEnd LogPipeline::finishLog() {
  LockHolder guard(lock);
  assert(finishedLogs < queuedLogs && "a log finished that was never queued");
  const std::uint64_t log = finishedLogs + 1;
  while (!logDone(log)) {
    logFinished.wait(guard);
  }
  finishedLogs = log;
  return queuedLog(log).end;
}

// Issues chunks of the log into the free slots, in order, and once a log
// has its last chunk, those of the next queued log. A small log, or one
// that cannot be read at offsets, is one chunk, read straight. Until
// the workers have a copy of some table's names, no more chunks are out
// than the shape has workers: each chunk packed against copies with no names
// writes every name whole, and the pages that its slot's records touch
// stay in use to the end of the run.
void LogPipeline::issueWhatFits() {
  while (true) {
    if (!issuing) {
      if (logNumber == queuedLogs) {
        return;
      }
      ++logNumber;
      nextBegin = 0;
      issuing = true;
    }
    Slot& slot = slotOf(issuedSequence);
    if (slot.stage != Stage::free ||
        (namesNeverCopied() &&
         chunksAheadOfTallies(issuedSequence) >= static_cast<std::uint64_t>(shapeWorkers))) {
      return;
    }
    const InputFile& file = queuedLog(logNumber).file;
    slot.sequence = issuedSequence;
    slot.logNumber = logNumber;
    slot.file = file;
    // A log's last chunk is the one that reaches the size it had when it
    // opened, and reads on to wherever its text ends: no chunk is issued
    // past it only to find the end there.
    const bool whole = file.sizeAtOpen < wholeLogBelow || !file.readsAtOffsets;
    const std::uint64_t size = chunkBytesAt(issuedSequence);
    const bool last = whole || file.sizeAtOpen - std::min(nextBegin, file.sizeAtOpen) <= size;
    if (whole) {
      slot.bounds = ChunkBounds{0, kWholeLog};
    } else {
      slot.bounds = ChunkBounds{nextBegin, last ? kTextEnd : nextBegin + size};
      nextBegin += size;
    }
    slot.stage = Stage::waiting;
    ++issuedSequence;
    if (last) {
      stopIssuing();
    }
    wakeReaderIfNeeded();
  }
}

// The size of chunk `sequence`. The run's first chunks, one a worker, are
// packed against copies of the tables that hold no names yet, so their
// records carry every name whole, and the pages of their slots stay in
// use to the end of the run: an eighth of the size, they touch an eighth
// of the pages, and their names reach the tables' turns, and the first
// copies, sooner.
std::uint64_t LogPipeline::chunkBytesAt(std::uint64_t sequence) const {
  return sequence < static_cast<std::uint64_t>(shapeWorkers)
             ? std::max<std::uint64_t>(chunkBytes / kFirstChunkShare, 1)
             : chunkBytes;
}

// No more chunks of the log being issued: those it has are all below the
// next to issue.
void LogPipeline::stopIssuing() {
  assert(issuing);
  issuing = false;
  queuedLog(logNumber).endSequence = issuedSequence;
}

// A chunk whose last line ran on past its end has read the bytes up to
// where the next line starts, and no line starts among them; when none of
// them is issued yet, none is: the next chunk begins at that line. So a
// line longer than a chunk is read once, by its owner, not scanned again
// by the workers of the chunks it covers. Chunks issued before cover bytes
// before nextBegin only, so no two chunks own a line.
void LogPipeline::skipBytesReadOn(const Slot& slot) {
  if (issuing && slot.logNumber == logNumber && slot.outcome.nextLineAt > nextBegin) {
    nextBegin = slot.outcome.nextLineAt;
  }
}

// A chunk just issued is left to a worker that is reading now, which takes
// it when it is done, unless none is or another chunk is waiting too: the
// wake-up is a system call and, on this machine, an interrupt to another
// processor, and the thread that frees slots is most often the one that
// holds the slowest table, which the wake-up would hold up. Nor does a
// chunk wake anyone while the slower table still has half the slots' worth
// of chunks taken and not tallied: the tables are then what bounds the
// run, and a worker woken now would only read ahead into a slot that waits
// the longest. No chunk is stranded: a worker that is reading loops back
// to take waiting chunks before it sleeps, and a second waiting chunk
// wakes one that sleeps; and while the slower table has chunks taken and
// not tallied, the next of them is being read or is ready to tally, so
// some worker is awake and takes the waiting chunks when it is done.
void LogPipeline::wakeReaderIfNeeded() {
  if (chunksAheadOfTallies(takenSequence) >= slotCount / 2) {
    return;
  }
  if (readingWorkers == 0 || takenSequence + 1 < issuedSequence) {
    chunkIssued.wakeOne();
  }
}

// The chunks numbered below `sequence` (the next to be taken, or to be
// issued) that the slower table has not finished.
std::uint64_t LogPipeline::chunksAheadOfTallies(std::uint64_t sequence) const {
  return sequence - std::min(turns[itemTable].nextChunk(), turns[buyerTable].nextChunk());
}

// Neither table's names copied yet: a table whose every sale brings a new
// name is never copied again (copyNamesIfStale()), and must not hold the
// reading back for the whole run.
bool LogPipeline::namesNeverCopied() const {
  return itemNames.copies[itemNames.current].copiedAt() == 0 &&
         buyerNames.copies[buyerNames.current].copiedAt() == 0;
}

// Log `log` has ended and the item table is past its every chunk, so no
// worker reads its file any more.
bool LogPipeline::logDone(std::uint64_t log) const {
  const QueuedLog& queued = queuedLog(log);
  return queued.ended && turns[itemTable].nextChunk() >= queued.endSequence;
}

bool LogPipeline::partReadyFor(Table table) const {
  const std::uint64_t sequence = turns[table].nextChunk();
  if (sequence >= issuedSequence) {
    return false;
  }
  const Slot& slot = slots[sequence % slotCount];
  assert(slot.sequence == sequence);
  return slot.stage == Stage::handedOn && !slot.taken[table];
}

bool LogPipeline::canTally(Table table) const {
  return !turns[table].batonHeld() && partReadyFor(table);
}

int LogPipeline::homeWorkerOf(Table table) const {
  return table == buyerTable && workerCount > 1 ? 1 : 0;
}

// Takes the table's baton and tallies part after part into it while they
// are ready, copying its names for the workers when they have gone stale.
void LogPipeline::tallyWhileReady(Table table, LockHolder& guard) {
  TallyTurn& turn = turns[table];
  turn.takeBaton();
  while (partReadyFor(table)) {
    Slot& slot = slotOf(turn.nextChunk());
    guard.release();
    const int sparedLookups = tallyPart(table, slot);
    guard.acquire();
    finishPart(table, slot);
    if (table == itemTable) {
      copyNamesIfStale(itemNames, tallies->items, sparedLookups, guard);
    } else {
      copyNamesIfStale(buyerNames, tallies->buyers, sparedLookups, guard);
    }
  }
  turn.giveBaton();
}

// By the holder of the table's baton, which alone changes the table: once
// enough lookups could have been spared by a newer copy, copies the table
// into the other copy, if no chunk in flight uses it, and makes that
// current. The copy is made outside the lock: no worker takes a copy that
// is not current, and none is left using it.
template <typename Names, typename Tally>
void LogPipeline::copyNamesIfStale(NameCopies<Names>& names, const Tally& table, int sparedLookups,
                                   LockHolder& guard) {
  names.sparedLookups += sparedLookups;
  const auto spare = static_cast<std::uint8_t>(1 - names.current);
  if (names.sparedLookups < kLookupsBeforeNewCopy || names.users[spare] != 0 ||
      names.copies[names.current].changesSince(table) == 0) {
    return;
  }
  guard.release();
  names.copies[spare].copyFrom(table);
  guard.acquire();
  names.current = spare;
  names.sparedLookups = 0;
}

// Under the lock, as a worker takes the slot's chunk: the chunk is packed
// against the current copies.
void LogPipeline::takeNames(Slot& slot) {
  slot.namesCopy[itemTable] = itemNames.current;
  slot.namesCopy[buyerTable] = buyerNames.current;
  ++itemNames.users[itemNames.current];
  ++buyerNames.users[buyerNames.current];
}

// Under the lock, as the slot is freed.
void LogPipeline::releaseNames(const Slot& slot) {
  --itemNames.users[slot.namesCopy[itemTable]];
  --buyerNames.users[slot.namesCopy[buyerTable]];
  assert(itemNames.users[slot.namesCopy[itemTable]] >= 0 &&
         buyerNames.users[slot.namesCopy[buyerTable]] >= 0 && "a copy released twice");
}

SaleRecordNames LogPipeline::namesOf(const Slot& slot) const {
  return SaleRecordNames{&itemNames.copies[slot.namesCopy[itemTable]],
                         &buyerNames.copies[slot.namesCopy[buyerTable]]};
}

// Tallies into the first table that `worker` may take now; false when
// there is none. With `homeOnly`, only into the tables whose home it is.
bool LogPipeline::tallySomething(int worker, bool homeOnly, LockHolder& guard) {
  for (const Table table : {itemTable, buyerTable}) {
    if ((!homeOnly || homeWorkerOf(table) == worker) && canTally(table)) {
      tallyWhileReady(table, guard);
      return true;
    }
  }
  return false;
}

// Outside the lock: the baton's holder alone changes what drops() reads.
int LogPipeline::tallyPart(Table table, const Slot& slot) {
  if (turns[table].drops(slot.logNumber)) {
    return 0;  // an earlier chunk ended this log
  }
  const SaleRecordBatch batch{slot.streams, namesOf(slot)};
  if (table == buyerTable) {
    return tallyBuyerRecords(batch, tallies->carriedBuyer, tallies->buyers);
  }
  const int sparedLookups = tallyItemRecords(batch, tallies->items);
  if (slot.lastPart) {
    countSales(slot.priceSum, slot.saleCount, tallies->totals);
  }
  return sparedLookups;
}

void LogPipeline::finishPart(Table table, Slot& slot) {
  slot.taken[table] = true;
  const bool last = slot.lastPart;
  if (last && turns[table].finishChunk(slot.logNumber, slot.outcome.endsLog) &&
      table == itemTable) {
    // The totals are the item table's, and this chunk's sales are the
    // last of its log in them.
    QueuedLog& log = queuedLog(slot.logNumber);
    log.ended = true;
    log.end = LogEnd{slot.outcome.error, tallies->totals.gross};
    if (issuing && slot.logNumber == logNumber) {
      stopIssuing();
      issueWhatFits();
    }
  }
  if (slot.taken[itemTable] && slot.taken[buyerTable]) {
    slot.taken[itemTable] = false;
    slot.taken[buyerTable] = false;
    if (last) {
      slot.stage = Stage::free;
      releaseNames(slot);
      issueWhatFits();
    } else {
      slot.stage = Stage::reading;
      partTaken.wakeAll();
    }
  }
  if (table == itemTable && last && finishedLogs < queuedLogs && logDone(finishedLogs + 1)) {
    logFinished.wakeOne();
  }
}

// Each table has a home worker, which tallies it before it reads another
// chunk: the tables are the part of the work that cannot be shared. Other
// workers take a table only when they have no chunk to read, so that each
// table mostly stays in one processor's cache, where batons taken by
// whoever came first moved each table from cache to cache.
void LogPipeline::runWorker(void* context) {
  Worker& worker = *static_cast<Worker*>(context);
  LogPipeline& pipeline = *worker.pipeline;
  const auto number = static_cast<int>(&worker - pipeline.workers);
  LockHolder guard(pipeline.lock);
  while (true) {
    if (pipeline.tallySomething(number, true, guard)) {
      continue;
    }
    if (pipeline.takenSequence < pipeline.issuedSequence) {
      Slot& slot = pipeline.slotOf(pipeline.takenSequence++);
      assert(slot.stage == Stage::waiting);
      slot.stage = Stage::reading;
      pipeline.takeNames(slot);
      ++pipeline.readingWorkers;
      guard.release();
      pipeline.readChunkInto(worker, slot);
      guard.acquire();
      --pipeline.readingWorkers;
      continue;
    }
    if (pipeline.tallySomething(number, false, guard)) {
      continue;
    }
    if (pipeline.stopping) {
      return;
    }
    pipeline.chunkIssued.wait(guard);
  }
}

// Reads the slot's chunk into its records. Whenever they fill the slot,
// the reading stops there and the records are handed on; the worker goes
// on once both tables have taken them.
void LogPipeline::readChunkInto(Worker& worker, Slot& slot) {
  const auto number = static_cast<int>(&worker - workers);
  SaleRecordWriter records(slot.records, slotRecordBytes, recordKeys, namesOf(slot), slot.sums);
  worker.chunk.start(slot.file, slot.bounds, worker.readBuffer);
  ChunkOutcome outcome;
  while (!worker.chunk.readSales(byteClasses, worker.spare, records, outcome)) {
    handOn(number, slot, records.written(), false);
    records.restart();
  }
  slot.outcome = outcome;
  slot.priceSum = records.priceSum;
  slot.saleCount = records.saleCount;
  handOn(number, slot, records.written(), true);
}

// Hands the records written so far to both tables. A part that is not the
// chunk's last waits until both have taken it, so that the worker may
// write the slot's records again from the start; meanwhile the worker
// tallies whatever is ready, this part too.
void LogPipeline::handOn(int worker, Slot& slot, SaleRecordStreams streams, bool last) {
  LockHolder guard(lock);
  assert(slot.stage == Stage::reading);
  slot.streams = streams;
  slot.lastPart = last;
  slot.stage = Stage::handedOn;
  if (last) {
    skipBytesReadOn(slot);
    return;  // the worker's loop tallies next, if it can
  }
  while (slot.stage != Stage::reading) {
    if (!tallySomething(worker, false, guard)) {
      partTaken.wait(guard);
    }
  }
}

}  // namespace trovik

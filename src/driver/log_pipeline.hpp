// Reading logs on several threads, with the same report as one thread.
//
// A log is cut into chunks (input/log_chunk.hpp) which line workers read
// and turn into sale records, each on its own thread, into a fixed pool of
// slots. The records then reach the tallies strictly in file and line
// order: each table has a turn (driver/tally_turn.hpp), the next chunk it
// takes and a baton. A worker that finds the chunk at a free table's turn
// handed on takes that table's baton and tallies chunk after chunk into it, in order, for
// as long as they are ready; each table has a home worker that does so
// first, the others only when they have nothing to read. So the item
// table and the buyer table are each changed by one thread at a time, in
// order, and neither waits for the other; there are no threads beyond the
// workers, so none of them waits for a processor while holding up the
// rest. Every row, and so the report, is what one straight read gives.
//
// The workers look each name up as they pack a sale, in a snapshot of its
// table's names: a copy that only the holder of the table's baton makes,
// into the one of the table's two copies that no chunk in flight is packed
// against, and then hands over under the lock. So the in-order turn mostly
// adds each row's sum over a part to the row, and otherwise an amount to a
// row it is given, looking a name up only where the snapshot had not found
// it or the row has been renamed since.
//
// A chunk that ends its log's text (end of file, Ctrl-Z, a failed read)
// ends the log there: the chunks after it, which workers may already have
// read, are dropped by both tables alike. The next log, when the driver
// has queued it, is issued from then on, so the logs of a list flow
// through the pool one after another with no pause between them; each
// log's gross total is taken as its text ends, before any sale of the
// next reaches the totals. Nothing here allocates: the pool
// has a fixed size. A worker whose records fill its slot stops reading,
// hands the slot on, and waits, tallying meanwhile, until both tables have
// taken them; then it reads on into the emptied slot. Nothing below the
// driver calls back into it: the line loop returns when the slot is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/pipeline_shape.hpp"
#include "driver/tally_turn.hpp"
#include "input/log_chunk.hpp"
#include "input/log_reader.hpp"
#include "input/text_source.hpp"
#include "platform/file_system.hpp"
#include "platform/threads.hpp"
#include "tally/sale_record.hpp"
#include "tally/sale_tallies.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// How a log's reading ended: the failed read that ended its text early
// (0 for none), and the gross total of the run at the end of its text.
struct LogEnd {
  SystemError error = 0;
  std::int32_t gross = 0;
};

class LogPipeline {
 public:
  static constexpr std::uint64_t kLogsInFlight = 2;

  // Starts the first worker of `shape`, which reads in `form` and tallies
  // into `tallies` from now until stop(); the others start once the first
  // log is queued. False, with no thread started, when the system will not
  // start one; the run then reads on its own thread.
  bool start(const PipelineShape& shape, ByteClassForm form, SaleTallies& tallies);

  // Queues the open log `file` to be read to the end of its text, its
  // sales into the tables and the totals, after the logs queued before it:
  // its chunks are issued as soon as the log before it has issued its
  // last, so that no worker waits at the end of a log for the next one to
  // open. At most kLogsInFlight logs are queued and not yet finished.
  // The first queued log's chunks are read by the first worker while the
  // others start: the system starts threads one after another, each with
  // a stack to map, so the last would otherwise start long after the
  // first could read. A start the system refuses ends the starting, and
  // the run goes on with the workers that run; the report is the same.
  void queueLog(const InputFile& file);

  // Waits until every chunk of the first log queued and not finished is
  // read and its items and totals are in, and returns how it ended; the
  // buyer table may still be taking its last records, and the next log
  // may be being read already. Its file is no longer used after.
  LogEnd finishLog();

  // Waits until the buyer table has every record, and ends the threads.
  void stop();

  LogPipeline() = default;
  LogPipeline(const LogPipeline&) = delete;
  LogPipeline& operator=(const LogPipeline&) = delete;

 private:
  enum class Stage : std::uint8_t {
    free,      // no chunk
    waiting,   // a chunk is issued; no worker has it yet
    reading,   // its worker is filling the records
    handedOn,  // the records `streams` points to wait for both tables
  };
  enum Table : std::uint8_t { itemTable, buyerTable, tableCount };

  // One table's two snapshots of its names. Under the lock: `current` is
  // the one chunks taken now are packed against, and `users` counts the
  // chunks in flight packed against each. The other copy is written only
  // by the holder of the table's baton, outside the lock, while no chunk
  // uses it; it is read by the chunks' workers and tallies once it is
  // current. `sparedLookups` counts, since the last copy, the in-order
  // lookups that a new copy would have spared.
  template <typename Names>
  struct NameCopies {
    Names copies[2];
    std::uint8_t current = 0;
    int users[2] = {};
    int sparedLookups = 0;
  };

  // One chunk in flight; who writes each field, and when:
  struct Slot {
    // Written under the lock when the chunk is issued (stage free), read
    // by its worker and the tallies after.
    std::uint64_t sequence = 0;
    std::uint64_t logNumber = 0;
    ChunkBounds bounds;
    InputFile file;
    // Set under the lock when a worker takes the chunk: the copy of each
    // table's names its records are packed against, in use until the
    // slot is free again.
    std::uint8_t namesCopy[tableCount] = {};
    // Under the lock only: by the issuer (to waiting), the worker (to
    // reading, then handedOn) and the tallies (taken, then back to
    // reading or free).
    Stage stage = Stage::free;
    bool lastPart = false;  // the worker has finished the chunk
    bool taken[tableCount] = {};
    SaleRecordStreams streams;  // into `records`
    // By the worker, outside the lock, while the stage is reading; read
    // by the holders of the tables' batons, outside it, while handedOn.
    ChunkOutcome outcome;
    std::int32_t priceSum = 0;
    std::int32_t saleCount = 0;
    SaleRecordSums sums;  // of the records, written with them
    char records[kSlotRecordBytes];
  };

  // A worker's own: set before its thread starts (pipeline, thread), or
  // used by its thread alone (the rest).
  struct Worker {
    LogPipeline* pipeline = nullptr;
    ThreadHandle thread;
    ChunkReader chunk;
    ReadBuffer readBuffer;
    LineBuffer spare;
  };

  static void runWorker(void* worker);
  bool startNextWorker();
  void startRemainingWorkers();

  Slot& slotOf(std::uint64_t sequence) { return slots[sequence % slotCount]; }
  void readChunkInto(Worker& worker, Slot& slot);
  void handOn(int worker, Slot& slot, SaleRecordStreams streams, bool last);

  // Under the lock, all of them.
  void issueWhatFits();
  std::uint64_t chunkBytesAt(std::uint64_t sequence) const;
  void stopIssuing();
  void skipBytesReadOn(const Slot& slot);
  void wakeReaderIfNeeded();
  std::uint64_t chunksAheadOfTallies(std::uint64_t sequence) const;
  bool namesNeverCopied() const;
  bool partReadyFor(Table table) const;
  bool canTally(Table table) const;
  int homeWorkerOf(Table table) const;
  bool logDone(std::uint64_t log) const;
  void tallyWhileReady(Table table, LockHolder& guard);
  bool tallySomething(int worker, bool homeOnly, LockHolder& guard);
  void finishPart(Table table, Slot& slot);
  void takeNames(Slot& slot);
  void releaseNames(const Slot& slot);
  template <typename Names, typename Tally>
  void copyNamesIfStale(NameCopies<Names>& names, const Tally& table, int sparedLookups,
                        LockHolder& guard);

  // Outside the lock, by the holder of the table's baton; returns the
  // lookups that a new copy of the table's names would have spared.
  int tallyPart(Table table, const Slot& slot);
  SaleRecordNames namesOf(const Slot& slot) const;

  // Each table's copies of its names, first for their cache-line
  // alignment.
  NameCopies<ItemNames> itemNames;
  NameCopies<BuyerNames> buyerNames;

  // Invariants, under `lock`: chunks are numbered in issue order, which is
  // file order within a log and list order across logs; workers take them
  // in that order (takenSequence <= issuedSequence), and each table's
  // turn is at most at issuedSequence. Chunk q lives in slot q % slotCount,
  // which is issued again only once both tables are past q. Every field
  // from here to `stopping` changes only under the lock.
  Lock lock;
  Condition chunkIssued;  // idle workers: a chunk to read, or the end
  Condition partTaken;    // workers mid-chunk: both tables took their part
  Condition logFinished;  // finishLog(): the log it waits for is done
  std::uint64_t issuedSequence = 0;
  std::uint64_t takenSequence = 0;
  int readingWorkers = 0;  // workers between taking a chunk and its last part
  // The workers started, workers[0, workerCount): only the run's thread,
  // which starts and joins them all, changes it, and so reads it without.
  int workerCount = 0;
  TallyTurn turns[tableCount];
  bool stopping = false;
  // The run's thread's own: whether some of the shape's workers are still
  // to be started.
  bool startsLeft = false;

  // A log queued and not finished, under the lock. Its chunks are those
  // issued below `endSequence`, once its issuing has stopped, and above
  // the last of the log before it; `ended` once the holder of the item
  // table's baton has taken the chunk that ends its text, and set `end`.
  struct QueuedLog {
    InputFile file;
    std::uint64_t endSequence = UINT64_MAX;  // not known while it issues
    bool ended = false;
    LogEnd end;
  };

  // The logs queued, under the lock: log n (from 1, in queue order) is
  // logs[n % kLogsInFlight] from queueLog() until finishLog() returns it;
  // logs up to `logNumber` have been issued, logs up to `finishedLogs`
  // finished. Chunks of log `logNumber` are issued from nextBegin on while
  // `issuing`; the issue of a log read whole, or the holder of the item
  // table's baton when a chunk ends the log, stops it, and the next
  // queued log starts at once.
  QueuedLog logs[kLogsInFlight];
  QueuedLog& queuedLog(std::uint64_t log) { return logs[log % kLogsInFlight]; }
  const QueuedLog& queuedLog(std::uint64_t log) const { return logs[log % kLogsInFlight]; }
  std::uint64_t queuedLogs = 0;
  std::uint64_t logNumber = 0;
  std::uint64_t finishedLogs = 0;
  std::uint64_t nextBegin = 0;
  bool issuing = false;

  // Fixed by start() before any worker starts; only read after.
  std::uint64_t chunkBytes = 0;
  std::uint64_t wholeLogBelow = 0;
  ByteClassForm byteClasses = ByteClassForm::base;
  std::size_t slotCount = 0;
  std::size_t slotRecordBytes = 0;
  int shapeWorkers = 0;  // the workers the shape asks for
  // Each table, with what only it changes, by the holder of its baton:
  // the items and the totals, or the buyers and the carried buyer.
  SaleTallies* tallies = nullptr;
  SaleRecordKeys recordKeys;  // the tables' hash keys, for the workers
  Worker workers[kMaxWorkers];
  Slot slots[kMaxSlots];
};

}  // namespace trovik

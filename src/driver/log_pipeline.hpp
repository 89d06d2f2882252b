// Reading logs on several threads, with the same report as one thread.
//
// A log is cut into chunks (input/log_chunk.hpp) which line workers read
// and turn into sale records at once, each on its own thread, into a fixed
// pool of slots. The records then reach the tallies strictly in file and
// line order: the calling thread takes each slot's records, in chunk order,
// into the item table and the totals, and one buyer thread takes the same
// records, in the same order, into the buyer table. The two tables never
// look at each other, so neither waits for the other; every row, and so
// the report, is what one straight read gives.
//
// A chunk that ends its log's text (end of file, Ctrl-Z, a failed read)
// ends the log there: the chunks after it, which workers may already have
// read, are dropped by both tallies alike. Nothing here allocates: the
// pool has a fixed size, and a worker whose records outgrow its slot waits
// for the tallies to take them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "driver/pipeline_shape.hpp"
#include "input/log_chunk.hpp"
#include "input/log_reader.hpp"
#include "input/text_source.hpp"
#include "platform/file_system.hpp"
#include "platform/threads.hpp"
#include "tally/record_sale.hpp"
#include "tally/run_totals.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

class LogPipeline {
 public:
  // Starts the buyer thread and the workers of `shape`, which tally into
  // `buyers` from now until stop(). False, with no thread left running,
  // when the system will not start them all; the run then reads on one.
  bool start(const PipelineShape& shape, BuyerTally& buyers);

  // Reads the open log `file` to the end of its text: its sales go into
  // `items` and `totals` on this thread, and into the buyer table on the
  // buyer thread. Returns, with the failed read that ended the text early
  // or 0, once no worker reads the file any more; the buyer table may
  // still be taking the log's last records.
  SystemError readLog(const InputFile& file, ItemTally& items, RunTotals& totals);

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
    handedOn,  // records[0, recordBytes) wait for both tallies
  };
  enum Taker : std::uint8_t { itemTaker, buyerTaker, takerCount };

  // One chunk in flight. The chunk fields are written by the issuer while
  // the slot is free; the records and the outcome by the worker while the
  // stage is `reading`, and read by the tallies while it is `handedOn`;
  // the stage and `taken` change only under the lock.
  struct Slot {
    std::uint64_t sequence = 0;
    std::uint64_t logNumber = 0;
    ChunkBounds bounds;
    InputFile file;
    Stage stage = Stage::free;
    bool lastPart = false;  // the worker has finished the chunk
    bool taken[takerCount] = {};
    ChunkOutcome outcome;
    std::int32_t priceSum = 0;
    std::int32_t saleCount = 0;
    std::size_t recordBytes = 0;
    char records[kSlotRecordBytes];
  };

  struct Worker {
    LogPipeline* pipeline = nullptr;
    ThreadHandle thread;
    ReadBuffer readBuffer;
    LineBuffer spare;
  };

  // Where one tally stands: the next chunk it takes, and the log whose
  // later chunks it drops because an earlier chunk ended that log.
  struct TallyCursor {
    std::uint64_t nextSequence = 0;
    std::uint64_t droppedLog = 0;  // 0: none (logs are numbered from 1)
  };

  static void runWorker(void* worker);
  static void runBuyerTally(void* pipeline);

  Slot& slotOf(std::uint64_t sequence) { return slots[sequence % slotCount]; }
  void readChunkInto(Worker& worker, Slot& slot);
  void handOn(Slot& slot, std::size_t usedBytes, bool last);
  bool issueChunk(const InputFile& file, std::uint64_t& nextBegin);
  bool partReadyFor(Taker taker, std::uint64_t sequence);
  // Takes the handed-on part of `slot` for `taker`; true when it was the
  // chunk's last part and the cursor moved on. Under the lock.
  bool finishPart(Taker taker, Slot& slot, TallyCursor& cursor);
  void stopThreads(int started);

  // Invariants, under `lock`: chunks are numbered in issue order, which is
  // file order within a log and list order across logs; workers take them
  // in that order (takenSequence <= issuedSequence), and each tally's
  // cursor is at most issuedSequence. Chunk q lives in slot q % slotCount,
  // which is issued again only once both tallies are past q.
  // Each wait has its own condition, so that a change wakes only those it
  // concerns: a worker for a new chunk, the tallies (and the issuer, which
  // is the item tally) for a part handed on or a slot freed, a worker for
  // its part taken.
  std::mutex lock;
  std::condition_variable chunkIssued;
  std::condition_variable partHandedOn;
  std::condition_variable partTaken;
  std::uint64_t issuedSequence = 0;
  std::uint64_t takenSequence = 0;
  std::uint64_t logNumber = 0;
  bool stopping = false;
  TallyCursor itemCursor;
  TallyCursor buyerCursor;
  std::uint64_t chunkBytes = 0;
  std::uint64_t wholeLogBelow = 0;
  std::size_t slotCount = 0;
  int workerCount = 0;
  BuyerTally* buyers = nullptr;
  CarriedBuyer carriedBuyer;
  ThreadHandle buyerThread;
  Worker workers[kMaxWorkers];
  Slot slots[kMaxSlots];
};

}  // namespace trovik

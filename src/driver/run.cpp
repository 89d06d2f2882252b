// The run driver owns every piece of run state from the start of the run to
// its end; none of it is reset between logs. Only a log's LogReader belongs
// to that log alone. The state has static storage, so a run allocates
// nothing at all: no limit on memory can make it fail once the process
// has started.
#include "driver/run.hpp"

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "driver/log_pipeline.hpp"
#include "driver/pipeline_shape.hpp"
#include "driver/problem_line.hpp"
#include "input/log_chunk.hpp"
#include "input/log_list.hpp"
#include "input/text_source.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "platform/threads.hpp"
#include "report/report_stream.hpp"
#include "report/summary_report.hpp"
#include "tally/sale_tallies.hpp"

namespace trovik {
namespace {

constexpr const char* kBanner = "Hiya - Vorlane's Trovik log parser, version 0.0";

// The next log, opened while the one before it is read on the threads, so
// that they go straight on to it. That open is the log's one open, and a
// failure of it stands at the log's turn, but for a want of free handles
// that the log still open may cause: the log is then opened at its turn.
struct LogOpenedAhead {
  InputFile file;
  std::int32_t slot = -1;  // the list slot it was opened for; -1: none
  bool opened = false;
  bool queued = false;  // handed to the threads already
};

// In the order that leaves the least padding.
struct RunState {
  SaleTallies tallies;
  LogPipeline* pipeline = nullptr;  // while the logs are read on several threads
  TextSource listText;
  ReportStream report;
  LogList logList;
  LogOpenedAhead ahead;
  FileIdentity reportIdentity;  // taken when the threads start
  bool listOpened = false;
  bool problemSeen = false;  // decides the exit status
  // The form of the byte classes for reading on this thread.
  ByteClassForm byteClasses = ByteClassForm::base;
  LineBuffer line;
  ReadBuffer readBuffer;
};

void noteReadFailure(RunState& run, const char* name, SystemError error) {
  if (error != 0) {
    writeProblemLine("cannot read", name, error);
    run.problemSeen = true;
  }
}

void writeEchoLine(RunState& run) {
  for (std::int32_t slot = 0; slot < run.logList.nameCount; ++slot) {
    run.report.writeText(run.logList.names[slot]);
    run.report.writeText(" ");
  }
  run.report.endLine();
}

void writeNamedLine(ReportStream& report, const char* label, const char* name) {
  report.writeText(label);
  report.writeText(name);
  report.endLine();
}

// Reads the open log on this thread alone, as one chunk that never ends,
// its sales into the tallies as they are found.
LogEnd readLogAlone(RunState& run, const InputFile& file) {
  ChunkReader chunk;
  chunk.start(file, ChunkBounds{}, run.readBuffer);
  SaleTalliesInPlace tallies(run.tallies);
  ChunkOutcome outcome;
  [[maybe_unused]] const bool done = chunk.readSales(run.byteClasses, run.line, tallies, outcome);
  assert(done && "the tallies in place are never full");
  return LogEnd{outcome.error, run.tallies.totals.gross};
}

// Whether lines written to the report may reach the file of `log`. Such a
// log is read only once its "openning" line is in, as a straight read
// finds it: that line may itself be a sale line.
bool mayBeTheReport(const RunState& run, const InputFile& log) {
  return run.report.state == ReportState::good && mayBeSameFile(run.reportIdentity, log.identity);
}

// Opens the log that list slot `slot` names; false when it fails to open,
// a name that was cut short among them.
bool openListedLog(const RunState& run, std::int32_t slot, InputFile& file, SystemError& error) {
  return !run.logList.cut[slot] && openInputFile(run.logList.names[slot], file, error);
}

// After an open of list slot `slot`'s log found no free handle: whether a
// second try at once finds none either, as it must when the handles ran
// out for the log still open, which nothing closes in between. A second
// try that opens the log, or fails otherwise, shows that the want was not
// that log's doing: the first failure then stands, as it would have at
// the log's turn.
bool handlesStillWanting(const RunState& run, std::int32_t slot) {
  InputFile file;
  SystemError error = 0;
  if (openListedLog(run, slot, file, error)) {
    closeInputFile(file);
    return false;
  }
  return isOutOfFileHandles(error);
}

// Opens the log of list slot `slot`, if there is one, ahead of its turn,
// and hands it to the threads unless it may be the report.
void openAhead(RunState& run, std::int32_t slot) {
  if (slot >= run.logList.nameCount) {
    return;
  }
  LogOpenedAhead& ahead = run.ahead;
  SystemError error = 0;
  ahead.opened = openListedLog(run, slot, ahead.file, error);
  if (!ahead.opened && isOutOfFileHandles(error) && handlesStillWanting(run, slot)) {
    return;  // opened at its turn, once the log before it is closed
  }
  ahead.slot = slot;
  ahead.queued = ahead.opened && !mayBeTheReport(run, ahead.file);
  if (ahead.queued) {
    run.pipeline->queueLog(ahead.file);
  }
}

// The log of list slot `slot` at its turn: as opened ahead, or opened now.
// False when it failed to open.
bool openAtTurn(RunState& run, std::int32_t slot, InputFile& file, bool& queued) {
  if (run.ahead.slot == slot) {
    const LogOpenedAhead ahead = run.ahead;
    run.ahead = LogOpenedAhead{};
    file = ahead.file;
    queued = ahead.queued;
    return ahead.opened;
  }
  queued = false;
  SystemError error = 0;
  return openListedLog(run, slot, file, error);
}

// Reads the open log of list slot `slot` on the threads, and meanwhile
// opens the next one for them.
LogEnd readLogOnThreads(RunState& run, std::int32_t slot, const InputFile& file, bool queued) {
  if (!queued) {
    run.pipeline->queueLog(file);
  }
  openAhead(run, slot + 1);
  return run.pipeline->finishLog();
}

void processLog(RunState& run, std::int32_t slot) {
  const char* name = run.logList.names[slot];
  InputFile file;
  bool queued = false;
  if (!openAtTurn(run, slot, file, queued)) {
    writeNamedLine(run.report, "failed to open log file: ", name);
    return;
  }
  writeNamedLine(run.report, "openning log file: ", name);
  const LogEnd end =
      run.pipeline != nullptr ? readLogOnThreads(run, slot, file, queued) : readLogAlone(run, file);
  noteReadFailure(run, name, end.error);
  closeInputFile(file);
  run.report.writeText("Total so far: ");
  run.report.writeInt(end.gross);
  run.report.endLine();
}

// The threads' pool is built in pages mapped for it the first time a run
// asks for threads, and kept for the process as static storage would be:
// zeroed, so that the pages of slots and buffers that a run never uses are
// never touched, and given back only when the process ends.
static_assert(alignof(LogPipeline) <= 4096, "mapped pages are aligned to at least 4 KiB");

void* pipelinePages() {
  static void* pages = nullptr;
  if (pages == nullptr) {
    pages = mapZeroedPages(sizeof(LogPipeline));
  }
  return pages;
}

// Starts reading on several threads where `shape` asks for them and the
// system gives the pool its pages and starts the first thread; otherwise
// the run reads on this one alone.
void startThreadsIfWorthwhile(RunState& run, const PipelineShape& shape) {
  if (shape.workers == 0 || run.logList.nameCount == 0) {
    return;
  }
  void* const pages = pipelinePages();
  if (pages == nullptr) {
    return;
  }
  // Default-initialised, not value-initialised as std::construct_at is:
  // value-initialising zeroes the whole pool first, the slots' records
  // included, and so makes every page of it resident.
  LogPipeline* const pipeline = ::new (pages) LogPipeline;
  if (pipeline->start(shape, run.byteClasses, run.tallies)) {
    run.pipeline = pipeline;
    if (run.report.state == ReportState::good) {
      run.reportIdentity = identityOf(run.report.file);
    }
  } else {
    std::destroy_at(pipeline);
  }
}

void stopThreads(RunState& run) {
  if (run.pipeline != nullptr) {
    run.pipeline->stop();
    std::destroy_at(run.pipeline);
    run.pipeline = nullptr;
  }
}

void walkLogs(RunState& run) {
  readLogList(run.listText, run.logList);
  noteReadFailure(run, kListFileName, run.listText.readError());
  writeEchoLine(run);
  const PipelineShape shape = pipelineShapeFor(usableProcessorCount());
  run.byteClasses = byteClassFormForRun();
  startThreadsIfWorthwhile(run, shape);
  for (std::int32_t slot = 0; slot < run.logList.nameCount; ++slot) {
    processLog(run, slot);
  }
  stopThreads(run);
}

void finishReport(RunState& run) {
  run.report.close();
  if (run.report.state == ReportState::failed) {
    writeProblemLine(run.report.failedOnOpen ? "cannot create" : "cannot write", kReportFileName,
                     run.report.failure);
    run.problemSeen = true;
  }
}

// Room for the state, in zeroed static storage that costs the program file
// nothing; each run builds the state afresh in it.
alignas(RunState) unsigned char runStateStorage[sizeof(RunState)];

RunState& freshRunState() {
  static_assert(std::is_trivially_destructible_v<RunState>);
  return *std::construct_at(reinterpret_cast<RunState*>(runStateStorage));
}

}  // namespace

int runInWorkingDirectory() {
  prepareProcess();
  RunState* const run = &freshRunState();
  // A key of its own for each run's name hash, so that no log prepared in
  // advance can crowd the tables' indexes.
  const std::uint64_t nameHashKey = unpredictableSeed();
  run->tallies.keyNameHashes(nameHashKey);
  SystemError listError = 0;
  run->listOpened = run->listText.open(kListFileName, run->readBuffer, listError);
  run->report.open(kReportFileName);
  run->report.writeText(kBanner);
  run->report.endLine();
  if (run->listOpened) {
    walkLogs(*run);
  } else {
    run->report.writeText("failed to open list file");
    run->report.endLine();
  }
  // The tables are ranked once every sale is in; the totals the summary
  // writes first do not depend on the order of the rows.
  run->tallies.buyers.sortDescending();
  run->tallies.items.sortDescending();
  writeSummaryReport(run->report, run->tallies.totals, run->tallies.buyers, run->tallies.items);
  finishReport(*run);
  if (run->listOpened) {
    run->listText.close();
  }
  return run->problemSeen ? 1 : 0;
}

}  // namespace trovik

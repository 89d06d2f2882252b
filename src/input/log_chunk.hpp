// One chunk of a log: the part of a log that one reader takes, its sale
// lines handed to a sink by the line loop. A whole log, read straight, is
// the chunk that starts at byte 0 and never ends.
//
// A log is cut into chunks of bytes [begin, end). A line belongs to the
// chunk in which it starts: chunk 0 owns the line at byte 0, and every
// other chunk owns the lines that start after an LF at or after its byte
// begin - 1 and before its end. The owner of a line reads on past the
// chunk's end to that line's LF, so the 199-byte pieces, a CR LF across the
// edge and a NUL inside the line come out as in one straight read of the
// log, and so every sale is the one that read would give. A line without
// "] " carries the buyer of whatever came before it, which only the
// tallies, taking the chunks in order, know.
#pragma once

#include <cstdint>

#include "input/byte_classes.hpp"
#include "input/line_loop.hpp"
#include "input/log_reader.hpp"
#include "input/text_source.hpp"
#include "platform/file_system.hpp"

namespace trovik {

// `end` for a chunk that is the whole log, read straight from where the
// file stands.
inline constexpr std::uint64_t kWholeLog = kNeverStop;

// `end` for the last chunk of a log read at offsets: it owns every line
// from its begin to wherever the text ends, however far the file has
// grown since it opened.
inline constexpr std::uint64_t kTextEnd = kWholeLog - 1;

struct ChunkBounds {
  std::uint64_t begin = 0;
  std::uint64_t end = kWholeLog;
};

// How a chunk's reading ended.
struct ChunkOutcome {
  // The text of the log ended in this chunk (end of file, Ctrl-Z or a
  // failed read): no later chunk of the log counts.
  bool endsLog = false;
  SystemError error = 0;  // the failed read that ended the text, or 0
  // Where the first line after the chunk's own starts, when the chunk
  // ended at a line it owns (0 otherwise): its end or later. No line starts
  // between the chunk's end and there, so no chunk is needed for those
  // bytes: a chunk that begins there owns the line that starts there.
  std::uint64_t nextLineAt = 0;
};

// The reader of one chunk at a time: start() on a chunk, then readSales()
// until it says the chunk is done, emptying the sink whenever it stops
// for a full one.
class ChunkReader {
 public:
  // Starts on chunk `bounds` of the open log `file`, read through
  // `readBuffer`, which stays the caller's and in use until the chunk is
  // done. Moves to the chunk's first line; nothing past the chunk is read
  // for that, so a chunk that owns no line never reads ahead.
  void start(const InputFile& file, ChunkBounds bounds, ReadBuffer& readBuffer);

  // Hands the sales of the chunk's lines to `sink` (see line_loop.hpp) in
  // `form`, from where the last call stopped. Returns true when the chunk
  // is done, with its outcome in `outcome`; false when the sink is full,
  // for the caller to empty it and call again.
  template <typename Sink>
  bool readSales(ByteClassForm form, LineBuffer& spare, Sink& sink, ChunkOutcome& outcome) {
    if (!ownsLines) {
      outcome = ChunkOutcome{endedBeforeFirstLine,
                             endedBeforeFirstLine ? reader.readError() : SystemError{0}};
      return true;
    }
    switch (readSaleLines(form, reader, spare, end, sink)) {
      case LineLoopStop::sinkFull:
        return false;
      case LineLoopStop::reachedEnd:
        outcome = ChunkOutcome{};
        outcome.nextLineAt = reader.offset();
        return true;
      case LineLoopStop::textEnded:
        break;
    }
    outcome = ChunkOutcome{true, reader.readError()};
    return true;
  }

 private:
  LogReader reader;
  std::uint64_t end = kWholeLog;
  // False when the chunk holds no line start; endedBeforeFirstLine then
  // says whether that is because the text ended first.
  bool ownsLines = false;
  bool endedBeforeFirstLine = false;
};

}  // namespace trovik

// The text of one input file, served out of a fixed read buffer: the
// reader of bytes under both the list reader and the log line reader.
//
// The text of a file is its bytes up to, and without, the first Ctrl-Z
// (0x1A); nothing behind a Ctrl-Z is ever read from the file. A failure to
// read counts as the end of the text and is kept as readError(). Readers
// above take the text in three steps: fillIfEmpty() when they need more,
// waiting() to see it, consume() to take what they used; only the source
// moves its cursor.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "platform/file_system.hpp"

namespace trovik {

struct ReadBuffer {
  // 32 KiB: one read call per five hundred lines or so, and a buffer that
  // stays in the second-level cache beside the tables; with one to each of
  // fifteen workers, a larger one costs more memory than it saves in calls
  // (doc/performance.md has the sizes measured).
  static constexpr std::size_t kCapacity = std::size_t{32} * 1024;
  // Bytes behind the text that a scan may read whole, as the line reader's
  // contract allows (see LineText); never filled from the file, never text.
  static constexpr std::size_t kSlack = 80;
  char bytes[kCapacity + kSlack] = {};
};

// Waiting text: bytes[0, length), with at least ReadBuffer::kSlack bytes
// behind them that may be read but are not text.
struct TextSpan {
  const char* bytes = nullptr;
  std::size_t length = 0;
};

class TextSource {
 public:
  // Opens `name` (see openInputFile) and starts at its first byte, with
  // nothing waiting. On failure the source stays closed and `error` is set.
  bool open(const char* name, ReadBuffer& readBuffer, SystemError& error);

  // Starts on `file`, opened elsewhere (close() then is for its opener to
  // call, not for the source's user), at byte `offset`. With `positioned`,
  // every read names its offset (so other threads may read the same file
  // at once), and reads are sized to reach a little past `aimEnd`, where
  // the caller expects to stop. Without it, the file is read on from where
  // it stands, as after open().
  void startOn(const InputFile& file, ReadBuffer& readBuffer, std::uint64_t offset, bool positioned,
               std::uint64_t aimEnd);

  // True when text is waiting; when none is, first reads the next block of
  // the file. False once the text has ended (end of file, Ctrl-Z, a failed
  // read) and all of it has been consumed; the file is not read again.
  bool fillIfEmpty() { return next != end || refill(); }

  // The text read and not yet consumed; empty when none is waiting.
  TextSpan waiting() const { return {buffer->bytes + next, end - next}; }

  // The offset in the file of the first waiting byte: how far the text has
  // been consumed, counted from the file's first byte.
  std::uint64_t offset() const { return fileOffset - (end - next); }

  // The offset just past the last text byte read from the file: offset()
  // never passes it until the next read.
  std::uint64_t readTo() const { return fileOffset; }

  // Takes the first `count` waiting bytes, which must all be waiting.
  void consume(std::size_t count) {
    assert(count <= end - next);
    next += count;
  }

  // The failed read that ended the text early, or 0.
  SystemError readError() const { return error; }

  void close();

 private:
  // Reads the next block into the buffer, when nothing is waiting; false
  // when the text has ended.
  bool refill();
  ReadOutcome readMore();

  // Invariants: next <= end <= kCapacity; buffer->bytes[next, end) are the
  // text bytes not yet consumed, and none of them is a Ctrl-Z. Once
  // `textEnded` is set the file is not read again. fileOffset is the
  // offset just past the last text byte read (a Ctrl-Z and what came with
  // it in the same read do not count), so that offset() is exact.
  InputFile file;
  ReadBuffer* buffer = nullptr;
  std::size_t next = 0;
  std::size_t end = 0;
  bool textEnded = false;
  SystemError error = 0;
  std::uint64_t fileOffset = 0;
  bool positioned = false;
  std::uint64_t aimEnd = 0;
};

}  // namespace trovik

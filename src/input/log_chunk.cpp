#include "input/log_chunk.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "input/line_loop.hpp"
#include "input/sale_extraction.hpp"

namespace trovik {
namespace {

enum class FirstLine { found, none, textEnded };

// Moves `text` to the first line that starts in [begin, end): just past
// the first LF in [begin - 1, end - 1). Nothing past that range is read
// for the search, so a chunk that owns no line never reads ahead.
FirstLine skipToFirstLine(TextSource& text, std::uint64_t end) {
  while (text.offset() < end - 1) {
    if (!text.fillIfEmpty()) {
      return FirstLine::textEnded;
    }
    const TextSpan waiting = text.waiting();
    const auto reach =
        static_cast<std::size_t>(std::min<std::uint64_t>(waiting.length, end - 1 - text.offset()));
    const void* lineFeed = std::memchr(waiting.bytes, '\n', reach);
    if (lineFeed != nullptr) {
      text.consume(static_cast<std::size_t>(static_cast<const char*>(lineFeed) - waiting.bytes) +
                   1);
      return FirstLine::found;
    }
    text.consume(reach);
  }
  return FirstLine::none;
}

// Reads the lines that start before `end`, the chunk's first line on,
// into `records`.
ChunkOutcome readOwnedLines(LogReader& reader, LineBuffer& spare, SaleRecordWriter& records,
                            std::uint64_t end, ByteClassForm form) {
  return runLineLoop(form, [&]<typename Bytes>() {
    SaleFields fields;
    while (!reader.atEnd()) {
      const LineText line = reader.readLineTextAs<Bytes>(spare);
      // The names go into the record from the line itself. Read back from
      // a copy just made, they had every record wait on the copy's stores,
      // which on several processors wait in turn on the record buffer's
      // lines, last held by the processors that tallied them (without the
      // copy, 0.76 of the time on 4 processors and 0.84 on 2, 2026-12).
      if (findSaleFieldsAs<Bytes>(line, fields)) {
        records.add(saleInLine(line, fields));
      }
      if (reader.endedLine() && reader.offset() >= end) {
        return ChunkOutcome{};
      }
    }
    return ChunkOutcome{true, reader.readError()};
  });
}

}  // namespace

ChunkOutcome readChunk(const InputFile& file, ChunkBounds bounds, ReadBuffer& readBuffer,
                       LineBuffer& spare, SaleRecordWriter& records, ByteClassForm form) {
  assert(bounds.begin < bounds.end);
  const bool wholeLog = bounds.end == kWholeLog;
  assert(!wholeLog || bounds.begin == 0);
  LogReader reader;
  reader.startOn(file, readBuffer, bounds.begin == 0 ? 0 : bounds.begin - 1, !wholeLog, bounds.end);
  if (bounds.begin != 0) {
    const FirstLine first = skipToFirstLine(reader.text(), bounds.end);
    if (first == FirstLine::none) {
      return ChunkOutcome{};
    }
    if (first == FirstLine::textEnded) {
      return ChunkOutcome{true, reader.readError()};
    }
  }
  return readOwnedLines(reader, spare, records, bounds.end, form);
}

}  // namespace trovik

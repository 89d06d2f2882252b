#include "input/log_chunk.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace trovik {
namespace {

enum class FirstLine { found, none, textEnded };

// Moves `text` to the first line that starts in [begin, end): just past
// the first LF in [begin - 1, end - 1). Nothing past that range is read
// for the search.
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

}  // namespace

void ChunkReader::start(const InputFile& file, ChunkBounds bounds, ReadBuffer& readBuffer) {
  assert(bounds.begin < bounds.end);
  const bool wholeLog = bounds.end == kWholeLog;
  assert(!wholeLog || bounds.begin == 0);
  end = bounds.end;
  reader.startOn(file, readBuffer, bounds.begin == 0 ? 0 : bounds.begin - 1, !wholeLog, bounds.end);
  const FirstLine first =
      bounds.begin == 0 ? FirstLine::found : skipToFirstLine(reader.text(), bounds.end);
  ownsLines = first == FirstLine::found;
  endedBeforeFirstLine = first == FirstLine::textEnded;
}

}  // namespace trovik

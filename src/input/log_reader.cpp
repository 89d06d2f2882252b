#include "input/log_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "input/chunk_classes.hpp"

namespace trovik {
namespace {

constexpr std::size_t kShortStretch = 64;

// Most stretches are short lines: those are copied as one fixed 64-byte
// block, a few moves instead of a call, when `room` (the bytes both the
// buffered text and the piece can take from here) allows. Bytes copied
// past the stretch lie behind the piece's NUL and are never read.
void copyStretch(char* into, const char* from, std::size_t length, std::size_t room) {
  if (length <= kShortStretch && room >= kShortStretch) {
    std::memcpy(into, from, kShortStretch);
  } else {
    std::memcpy(into, from, length);
  }
}

// The first LF in from[0, window), or nullptr. A stretch of at least 64
// bytes is tested 64 at a time by one mask, inline: most lines end in their
// first 64 bytes, and a call to memchr per line cost more than the line's
// search (a simulated predictor counted a mispredict inside it on a third
// of the lines). The rest of a longer stretch, and a short window, go to
// memchr.
const char* findLineFeed(const char* from, std::size_t window) {
  if (window >= kChunkBytes) {
    const std::uint64_t feeds = lineFeedMask(from);
    if (feeds != 0) {
      return from + std::countr_zero(feeds);
    }
    return static_cast<const char*>(std::memchr(from + kChunkBytes, '\n', window - kChunkBytes));
  }
  return static_cast<const char*>(std::memchr(from, '\n', window));
}

}  // namespace

bool LogReader::open(const char* name, ReadBuffer& readBuffer, SystemError& error) {
  endFlag = false;
  return source.open(name, readBuffer, error);
}

// Copies text into the piece one stretch at a time: each stretch runs to the
// next LF, the end of the buffered text, or the room left in the piece,
// whichever is nearest, found with one memchr.
std::size_t LogReader::readLine(LineBuffer& line) {
  std::size_t stored = 0;
  while (true) {
    if (source.next == source.end && !source.refill()) {
      endFlag = true;
      break;
    }
    const char* from = source.buffer->bytes + source.next;
    const std::size_t room = kLinePieceLimit - stored;
    const std::size_t window = std::min(source.end - source.next, room);
    const char* lineFeed = findLineFeed(from, window);
    const std::size_t taken =
        lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - from) : window;
    copyStretch(line.bytes + stored, from, taken,
                std::min(source.end - source.next, kLineBufferBytes - stored));
    stored += taken;
    source.next += taken;
    if (lineFeed != nullptr) {
      ++source.next;
      if (stored > 0 && line.bytes[stored - 1] == '\r') {
        --stored;
      }
      break;
    }
    if (stored == kLinePieceLimit) {
      // A CR as the 199th byte is only text if no LF follows it.
      if (line.bytes[stored - 1] == '\r' && consumeLineFeedAfterCarriageReturn()) {
        --stored;
      }
      break;
    }
  }
  line.bytes[stored] = '\0';
  return stored;
}

// Most lines end in the first 64 bytes of the buffered text with no NUL
// before their LF. Those are handed out where they lie, found by one mask
// (the read buffer's slack keeps the mask's reads inside it, and the
// mask is cut at the end of the buffered text). Against copying each line
// out first, a realistic run took about a tenth less time (interleaved
// runs, 2026-12). Every other line goes through readLine(), whose
// rules these lines obey too: an LF within 64 bytes ends a piece well
// short of 199 bytes, and only a CR directly before it is dropped.
LineText LogReader::readLineText(LineBuffer& spare) {
  static_assert(ReadBuffer::kSlack >= kChunkBytes && ReadBuffer::kSlack >= kLineTextSlack);
  const std::size_t waiting = source.end - source.next;
  if (waiting != 0) {
    const char* from = source.buffer->bytes + source.next;
    const std::uint64_t stops = lineStopMask(from) & firstBytesOfChunk(waiting);
    const auto lineFeed = static_cast<std::size_t>(std::countr_zero(stops));
    if (stops != 0 && from[lineFeed] == '\n') {
      source.next += lineFeed + 1;
      const bool carriageReturn = lineFeed > 0 && from[lineFeed - 1] == '\r';
      return {from, carriageReturn ? lineFeed - 1 : lineFeed};
    }
  }
  const std::size_t stored = readLine(spare);
  return {spare.bytes, strnlen(spare.bytes, stored)};
}

bool LogReader::consumeLineFeedAfterCarriageReturn() {
  if (source.next == source.end && !source.refill()) {
    return false;  // the CR is the last byte of the text; the next read finds the end
  }
  if (source.buffer->bytes[source.next] != '\n') {
    return false;
  }
  ++source.next;
  return true;
}

}  // namespace trovik

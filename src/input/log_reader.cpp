#include "input/log_reader.hpp"

#include <algorithm>
#include <cstring>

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
    const void* lineFeed = std::memchr(from, '\n', window);
    const std::size_t taken =
        lineFeed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - from)
                            : window;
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

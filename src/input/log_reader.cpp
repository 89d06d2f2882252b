#include "input/log_reader.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "input/byte_classes.hpp"

namespace trovik {
namespace {

constexpr std::size_t kShortStretch = 64;

// Lines whose LF stands in the first this many blocks of the waiting text
// are handed out in place.
constexpr std::size_t kInPlaceBlocks = 2;

// Most stretches are short lines: those are copied as one fixed 64-byte
// block, a few moves instead of a call, when `copyable` (the bytes both the
// waiting text and the piece can take from here) allows. Bytes copied past
// the stretch lie behind the piece's NUL and are never read; none reaches
// byte 199, which only a piece's own NUL ever writes.
void copyStretch(char* into, const char* from, std::size_t length, std::size_t copyable) {
  if (length <= kShortStretch && copyable >= kShortStretch) {
    std::memcpy(into, from, kShortStretch);
  } else {
    std::memcpy(into, from, length);
  }
}

// The first LF in from[0, reach), or nullptr. A stretch of at least 64
// bytes is tested 64 at a time by one mask, inline: most lines end in their
// first 64 bytes, and a call to memchr per line costs more than the
// line's search, with a branch inside it that is hard to predict. The rest
// of a longer stretch, and a shorter reach, go to memchr.
const char* findLineFeed(const char* from, std::size_t reach) {
  if (reach >= kBlockBytes) {
    const std::uint64_t feeds = ByteClasses::lineFeedMask(from);
    if (feeds != 0) {
      return from + std::countr_zero(feeds);
    }
    return static_cast<const char*>(std::memchr(from + kBlockBytes, '\n', reach - kBlockBytes));
  }
  return static_cast<const char*>(std::memchr(from, '\n', reach));
}

}  // namespace

// Copies text into the piece one stretch at a time: each stretch runs to the
// next LF, the end of the waiting text, or the end of the piece, whichever
// is nearest.
std::size_t LogReader::readLine(LineBuffer& line) {
  std::size_t stored = 0;
  lineFeedTaken = false;
  while (true) {
    if (!source.fillIfEmpty()) {
      endFlag = true;
      break;
    }
    const TextSpan text = source.waiting();
    const std::size_t reach = std::min(text.length, kLinePieceLimit - stored);
    const char* lineFeed = findLineFeed(text.bytes, reach);
    const std::size_t taken =
        lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - text.bytes) : reach;
    copyStretch(line.bytes + stored, text.bytes, taken,
                std::min(text.length, kLinePieceLimit - stored));
    stored += taken;
    source.consume(lineFeed != nullptr ? taken + 1 : taken);
    if (lineFeed != nullptr) {
      if (stored > 0 && line.bytes[stored - 1] == '\r') {
        --stored;
      }
      lineFeedTaken = true;
      break;
    }
    if (stored == kLinePieceLimit) {
      // A CR as the 199th byte is only text if no LF follows it.
      if (line.bytes[stored - 1] == '\r' && consumeLineFeedAfterCarriageReturn()) {
        --stored;
        lineFeedTaken = true;
      }
      break;
    }
  }
  line.bytes[stored] = '\0';
  assert(stored <= kLinePieceLimit && line.bytes[kLinePieceLimit] == '\0');
  return stored;
}

// Most lines end in the first 128 bytes of the waiting text with no NUL
// before their LF. Those are handed out where they lie, found by one mask
// a block at a time (the read buffer's slack keeps the mask's reads inside
// it, and each mask is cut at the end of the waiting text), so that most
// lines are never copied; two blocks, not one, so that sale lines with a
// long item name are among them. Every other line goes through
// readLine(), whose rules these lines obey too: an LF within 128 bytes
// ends a piece well short of 199 bytes, and only a CR directly before it
// is dropped.
template <typename Bytes>
LineText LogReader::readLineTextAs(LineBuffer& spare) {
  static_assert(ReadBuffer::kSlack >= kBlockBytes && ReadBuffer::kSlack >= kLineTextSlack);
  static_assert(kInPlaceBlocks * kBlockBytes < kLinePieceLimit);
  const TextSpan text = source.waiting();
  for (std::size_t base = 0; base < kInPlaceBlocks * kBlockBytes && base < text.length;
       base += kBlockBytes) {
    const std::uint64_t stops =
        Bytes::lineStopMask(text.bytes + base) & firstBytesOfBlock(text.length - base);
    if (stops == 0) {
      continue;
    }
    const std::size_t stop = base + static_cast<std::size_t>(std::countr_zero(stops));
    if (text.bytes[stop] != '\n') {
      break;  // a NUL: what extraction sees of the line ends there
    }
    source.consume(stop + 1);
    lineFeedTaken = true;
    const bool carriageReturn = stop > 0 && text.bytes[stop - 1] == '\r';
    return {text.bytes, carriageReturn ? stop - 1 : stop};
  }
  const std::size_t stored = readLine(spare);
  return {spare.bytes, strnlen(spare.bytes, stored)};
}

template LineText LogReader::readLineTextAs<ByteClasses>(LineBuffer& spare);
#ifdef TROVIK_HAS_AVX2_FORM
template LineText LogReader::readLineTextAs<Avx2Bytes>(LineBuffer& spare);
#endif
#ifdef TROVIK_HAS_AVX512_FORM
template LineText LogReader::readLineTextAs<Avx512Bytes>(LineBuffer& spare);
#endif

bool LogReader::consumeLineFeedAfterCarriageReturn() {
  if (!source.fillIfEmpty()) {
    return false;  // the CR is the last byte of the text; the next read finds the end
  }
  if (source.waiting().bytes[0] != '\n') {
    return false;
  }
  source.consume(1);
  return true;
}

}  // namespace trovik

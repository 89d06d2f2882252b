#include "input/text_source.hpp"

#include <algorithm>
#include <cstring>

namespace trovik {
namespace {
constexpr char kCtrlZ = '\x1A';

// How far past its aim a positioned read reaches: enough for the last line
// of a chunk to end in the same read, nearly always.
constexpr std::uint64_t kReadPastAim = 4096;
}  // namespace

bool TextSource::open(const char* name, ReadBuffer& readBuffer, SystemError& openError) {
  InputFile opened;
  const bool isOpen = openInputFile(name, opened, openError);
  startOn(opened, readBuffer, 0, false, 0);
  return isOpen;
}

void TextSource::startOn(const InputFile& openFile, ReadBuffer& readBuffer, std::uint64_t offset,
                         bool positionedReads, std::uint64_t aim) {
  file = openFile;
  buffer = &readBuffer;
  next = 0;
  end = 0;
  textEnded = false;
  error = 0;
  fileOffset = offset;
  positioned = positionedReads;
  aimEnd = aim;
}

ReadOutcome TextSource::readMore() {
  if (!positioned) {
    return readInputFile(file, buffer->bytes, ReadBuffer::kCapacity);
  }
  // Capped before the margin is added, so that an aim at no end in sight
  // (kTextEnd, one below the largest offset) cannot wrap the count.
  const std::uint64_t wanted =
      fileOffset < aimEnd
          ? std::min<std::uint64_t>(aimEnd - fileOffset, ReadBuffer::kCapacity) + kReadPastAim
          : ReadBuffer::kCapacity;
  return readInputFileAt(
      file, fileOffset, buffer->bytes,
      static_cast<std::size_t>(std::min<std::uint64_t>(wanted, ReadBuffer::kCapacity)));
}

bool TextSource::refill() {
  assert(next == end);
  next = 0;
  end = 0;
  if (textEnded) {
    return false;
  }
  const ReadOutcome outcome = readMore();
  assert(outcome.count <= ReadBuffer::kCapacity && (outcome.error == 0 || outcome.count == 0));
  if (outcome.count == 0) {
    textEnded = true;
    error = outcome.error;
    return false;
  }
  end = outcome.count;
  const void* ctrlZ = std::memchr(buffer->bytes, kCtrlZ, end);
  if (ctrlZ != nullptr) {
    end = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buffer->bytes);
    textEnded = true;
  }
  fileOffset += end;
  return end > 0;
}

void TextSource::close() {
  closeInputFile(file);
}

}  // namespace trovik

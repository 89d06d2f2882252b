#include "input/text_source.hpp"

#include <cstring>

namespace trovik {
namespace {
constexpr char kCtrlZ = '\x1A';
}  // namespace

bool TextSource::open(const char* name, ReadBuffer& readBuffer, SystemError& openError) {
  buffer = &readBuffer;
  next = 0;
  end = 0;
  textEnded = false;
  error = 0;
  return openInputFile(name, file, openError);
}

bool TextSource::refill() {
  assert(next == end);
  next = 0;
  end = 0;
  if (textEnded) {
    return false;
  }
  const ReadOutcome outcome = readInputFile(file, buffer->bytes, ReadBuffer::kCapacity);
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
  return end > 0;
}

void TextSource::close() {
  closeInputFile(file);
}

}  // namespace trovik

/*
 * Collects report bytes in `pending` and passes them to the output file in blocks, with `state`
 * deciding whether a call still writes. Text and digits both pass through addByte(), and
 * handOver() empties the buffer when it is full, at each line end and on close. Writes have no
 * effect until open() has succeeded.
 */
#include "report/report_stream.hpp"

#include <cassert>

namespace trovik {

void ReportStream::open(const char* name) {
  pendingCount = 0;
  SystemError error = 0;
  if (createOutputFile(name, file, error)) {
    state = ReportState::good;
    return;
  }
  state = ReportState::failed;
  failure = error;
  failedOnOpen = true;
}

void ReportStream::writeText(const char* text) {
  if (state != ReportState::good) {
    return;
  }
  for (const char* byte = text; *byte != '\0'; ++byte) {
    if (*byte == '\n') {
      addByte('\r');
    }
    addByte(*byte);
  }
}

void ReportStream::writeInt(std::int32_t value) {
  if (state != ReportState::good) {
    return;
  }
  // The magnitude in unsigned arithmetic, so that -2147483648 needs no
  // negation of a signed value.
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    addByte('-');
    // Unsigned wraparound gives the magnitude: -5 converts to 4294967291, and 0 minus that is 5.
    magnitude = 0U - magnitude;
  }
  // Ten digits hold the largest magnitude, 2147483648.
  char digits[10];
  std::size_t digitCount = 0;
  // Digits come out lowest first, so 305 is stored as 5, 0, 3 and read backwards below; testing
  // last makes 0 yield one digit.
  do {
    digits[digitCount++] = static_cast<char>('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0U);
  while (digitCount > 0) {
    addByte(digits[--digitCount]);
  }
}

void ReportStream::endLine() {
  if (state != ReportState::good) {
    return;
  }
  addByte('\r');
  addByte('\n');
  handOver();
  assert(pendingCount == 0);
}

void ReportStream::close() {
  if (state == ReportState::good) {
    handOver();
  }
  const SystemError error = closeOutputFile(file);
  // An earlier hand-over error is kept over a close error.
  if (error != 0 && state == ReportState::good) {
    state = ReportState::failed;
    failure = error;
  }
  if (state == ReportState::good) {
    state = ReportState::closed;
  }
}

void ReportStream::addByte(char byte) {
  if (pendingCount == kPendingCapacity) {
    handOver();
    if (state != ReportState::good) {
      return;
    }
  }
  assert(pendingCount < kPendingCapacity);
  pending[pendingCount++] = byte;
}

void ReportStream::handOver() {
  const SystemError error = writeOutputFile(file, pending, pendingCount);
  // Reset on failure too, so endLine()'s assertion holds.
  pendingCount = 0;
  if (error != 0) {
    state = ReportState::failed;
    failure = error;
  }
}

}  // namespace trovik

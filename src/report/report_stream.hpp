// The report: the tool's only output.
//
// Invariant: between two lines nothing is pending. Bytes collect in
// `pending` and every endLine() hands them all to the file, so a reader of
// the file sees the report grow line by line. Each line feed is stored as
// CR LF. Once a hand-over fails the stream is failed for good: later writes
// add nothing, and the error that caused it stays in `failure` so the run
// can say why the report is incomplete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_system.hpp"

namespace trovik {

enum class ReportState { notOpen, good, failed, closed };

struct ReportStream {
  // Big enough for every line the tool writes (the longest, the echo line,
  // is under 420 bytes), so a line normally reaches the file in one write.
  static constexpr std::size_t kPendingCapacity = 4096;

  OutputFile file;
  ReportState state = ReportState::notOpen;
  SystemError failure = 0;       // why the stream failed; 0 while it has not
  bool failedOnOpen = false;     // the file was never created or emptied
  std::size_t pendingCount = 0;  // bytes in pending[0, pendingCount)
  char pending[kPendingCapacity] = {};

  // Creates or empties `name`; good on success, failed otherwise.
  void open(const char* name);
  // Adds the bytes of `text` up to its NUL; a failed stream adds nothing.
  void writeText(const char* text);
  // Adds the plain decimal form of `value`, "-" before a negative one.
  void writeInt(std::int32_t value);
  // Ends the line and hands everything pending to the file.
  void endLine();
  // Hands over anything pending and closes the file; a failure here also
  // leaves the stream failed, with `failure` set.
  void close();

 private:
  void addByte(char byte);
  void handOver();
};

}  // namespace trovik

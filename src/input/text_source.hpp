// The text of one input file, served out of a fixed read buffer.
//
// The text of a file is its bytes up to, and without, the first Ctrl-Z
// (0x1A); nothing behind a Ctrl-Z is ever read from the file. A failure to
// read counts as the end of the text and is kept in `readError`.
//
// Invariant: buffer->bytes[next, end) are text bytes not yet handed out, and
// none of them is a Ctrl-Z. Once `textEnded` is set the file is not read
// again, so asking for more after the end is cheap and always says "no".
#pragma once

#include <cstddef>

#include "platform/file_system.hpp"

namespace trovik {

struct ReadBuffer {
  // 128 KiB: one read call per couple of thousand lines. On a page-cached
  // 1 GiB set (bench/run.sh, 2026-12) 64 KiB was a few percent slower and
  // 256 KiB no faster; measured again after a run had become a tenth
  // faster, 16, 32 and 64 KiB were no faster, nor was 32 KiB once lines
  // were read in place. Worth measuring again if the tables grow past the
  // second-level cache.
  static constexpr std::size_t kCapacity = std::size_t{128} * 1024;
  // Bytes behind the text that a line's scan may read, as the line
  // reader's contract allows (see LineText); never read from the file.
  static constexpr std::size_t kSlack = 64;
  char bytes[kCapacity + kSlack] = {};
};

struct TextSource {
  InputFile file;
  ReadBuffer* buffer = nullptr;
  std::size_t next = 0;
  std::size_t end = 0;
  bool textEnded = false;
  SystemError readError = 0;  // the failure that ended the text, if one did

  // Opens `name` (see openInputFile) and starts at its first byte, with an
  // empty buffer. On failure the source stays closed and `error` is set.
  bool open(const char* name, ReadBuffer& readBuffer, SystemError& error);

  // Call only when next == end. Reads the next block of text into the
  // buffer; false when the text has ended (end of file, Ctrl-Z, failure).
  bool refill();

  void close();
};

}  // namespace trovik

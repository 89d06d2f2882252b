// One log, read as a sequence of line pieces.
//
// A piece is what one readLine() leaves in the LineBuffer: the text up to the
// next LF (consumed, not stored) or 199 bytes, whichever comes first, with
// every CR that stands directly before an LF dropped. A lone CR, and a CR
// that is the last byte of the text, stay. The end flag is set only by a
// read that meets the end of the text, so the read after a final LF, or
// after a last piece of exactly 199 bytes, delivers the empty string with
// the flag. Each log, and each chunk of one, is read by a reader started
// afresh on it; nothing of one reading carries over to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/byte_classes.hpp"
#include "input/text_source.hpp"

namespace trovik {

inline constexpr std::size_t kLinePieceLimit = 199;
inline constexpr std::size_t kLineBufferBytes = kLinePieceLimit + 1;

// How many bytes past the end of a LineText may be read. A line's scan
// reads whole blocks of 64 bytes, and two bytes more, and lanes of 16, so
// it may read beyond the line; it never lets what it finds there count.
inline constexpr std::size_t kLineTextSlack = 80;

// One piece: a NUL-terminated string of 0 to 199 bytes; byte 199 is NUL
// after every read. Bytes behind the string's NUL are left over from
// earlier reads and belong to no line; so are the slack bytes behind the
// piece's 200, which are there only to be read past a line's end.
struct LineBuffer {
  char bytes[kLineBufferBytes + kLineTextSlack] = {};
};

// A line as text: the bytes of a piece up to its first NUL, or all of
// them. `bytes` points into the read buffer or a LineBuffer, and stays
// valid until the next read; bytes[0, length + kLineTextSlack) may be read,
// but only bytes[0, length) belong to the line, and length is at most 199.
struct LineText {
  const char* bytes = nullptr;
  std::size_t length = 0;
};

class LogReader {
 public:
  // Reads `file`, opened and closed by the caller, from byte `offset` on,
  // as TextSource::startOn() says.
  void startOn(const InputFile& file, ReadBuffer& readBuffer, std::uint64_t offset, bool positioned,
               std::uint64_t aimEnd) {
    endFlag = false;
    lineFeedTaken = false;
    source.startOn(file, readBuffer, offset, positioned, aimEnd);
  }

  // True once a read has met the end of the text.
  bool atEnd() const { return endFlag; }

  // Whether the last read consumed the LF that ends its line, so that the
  // next read starts a line, and that line starts at or past byte `at` of
  // the file. The test of how far the file has been read comes first: it
  // moves only when the buffer is filled, so it settles nearly every line
  // of a chunk with one compare, where the line's own offset takes a few
  // loads and a subtraction.
  bool endedLineAtOrPast(std::uint64_t at) const {
    return source.readTo() >= at && lineFeedTaken && source.offset() >= at;
  }

  // The offset in the file of the next byte a read takes.
  std::uint64_t offset() const { return source.offset(); }

  // The text source under the reader, for skipping to a line start.
  TextSource& text() { return source; }

  // Reads the next piece into `line`; on meeting the end of the text, ends
  // the piece there and sets the end flag. Always consumes at least one byte
  // or sets the flag, so a loop until atEnd() ends. Returns the number of
  // bytes stored before the terminating NUL (a NUL in the text among them).
  std::size_t readLine(LineBuffer& line);

  // Reads the next piece as readLine() does, and returns its text: where
  // the piece lies whole in the read buffer, in place, without copying it;
  // otherwise as read into `spare`. The same pieces in the same order, and
  // the same end flag, as readLine() gives, in every form of the byte
  // classes (`Bytes`, see input/line_loop.hpp).
  template <typename Bytes>
  LineText readLineTextAs(LineBuffer& spare);

  // The failed read that ended the text early, or 0.
  SystemError readError() const { return source.readError(); }

 private:
  // True when the byte after a piece-ending CR is an LF, which then drops
  // the CR and ends the line. May read the next block of the file.
  bool consumeLineFeedAfterCarriageReturn();

  TextSource source;
  bool endFlag = false;
  bool lineFeedTaken = false;
};

extern template LineText LogReader::readLineTextAs<ByteClasses>(LineBuffer& spare);
#ifdef TROVIK_HAS_AVX2_FORM
extern template LineText LogReader::readLineTextAs<Avx2Bytes>(LineBuffer& spare);
#endif
#ifdef TROVIK_HAS_AVX512_FORM
extern template LineText LogReader::readLineTextAs<Avx512Bytes>(LineBuffer& spare);
#endif

}  // namespace trovik

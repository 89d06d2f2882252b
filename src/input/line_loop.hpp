// The one loop over a log's lines: each line read, tested as a sale line,
// and its sale handed to a sink, written once over the byte classes and
// over the sink, and run in the form chosen for the run.
//
// A sink is what takes the sales of the loop, in file and line order:
//   void take(const SaleInLine& sale);  its names valid only until the
//                                       next line is read
//   bool full() const;                  true when it can take no more
//                                       until its caller empties it
// The tallies in place (tally/sale_tallies.hpp) are one, never full; the
// record writer of the workers (tally/sale_record.hpp) is the other.
//
// Each form has its own copy of the loop, flattened, so that the reader,
// extraction, the sink and the form's vector code all inline into it:
// link-time optimisation alone leaves some of them as calls, whose saved
// registers and sales passed through memory cost more than the work of a
// short line. The copies for the wider forms are built for AVX2 or AVX-512
// as a whole, which is what lets their vector code inline at all, and so
// run only where bestByteClassForm() said so.
#pragma once

#include <cassert>
#include <cstdint>

#include "common/sale_line.hpp"
#include "input/byte_classes.hpp"
#include "input/log_reader.hpp"
#include "input/sale_extraction.hpp"

namespace trovik {

// Why a line loop returned.
enum class LineLoopStop : std::uint8_t {
  reachedEnd,  // a line ended at or past the offset the loop was to stop at
  textEnded,   // the text ended (end of file, Ctrl-Z or a failed read)
  sinkFull,    // the sink is full; the loop may go on once it is emptied
};

// A `stopAt` that no line reaches: the loop reads to the end of the text.
inline constexpr std::uint64_t kNeverStop = UINT64_MAX;

namespace detail {

// The loop itself, for one form: reads lines from `reader` until one ends
// at or past byte `stopAt` of the file, the text ends or `sink` is full
// with lines left to read. Unless `Stops`, stopAt is kNeverStop, and the
// test for it, a few loads and a branch a line, is left out.
template <typename Bytes, bool Stops, typename Sink>
LineLoopStop readSaleLinesAs(LogReader& reader, LineBuffer& spare, std::uint64_t stopAt,
                             Sink& sink) {
  assert(Stops || stopAt == kNeverStop);
  SaleFields fields;
  // Whether the sink is full. Only a take fills it, so full() is asked
  // after a take, and once on entry, not for every line. The answer stops
  // the loop before the next line, not after the sale: a sink that the
  // last line of a chunk filled is handed on with the chunk, or, by a
  // caller that keeps it for the next chunk, emptied before that chunk's
  // first line.
  bool filled = sink.full();
  while (!reader.atEnd()) {
    if (filled) {
      return LineLoopStop::sinkFull;
    }
    const LineText line = reader.readLineTextAs<Bytes>(spare);
    if (findSaleFieldsAs<Bytes>(line, fields)) {
      sink.take(saleInLine(line, fields));
      filled = sink.full();
    }
    if (Stops && reader.endedLineAtOrPast(stopAt)) {
      return LineLoopStop::reachedEnd;
    }
  }
  return LineLoopStop::textEnded;
}

// One copy of the loop for each form, with and without the stop test,
// each flattened in a function of its own, so that no copy shares its
// registers with another.
template <bool Stops, typename Sink>
[[gnu::flatten]] LineLoopStop readSaleLinesAsBase(LogReader& reader, LineBuffer& spare,
                                                  std::uint64_t stopAt, Sink& sink) {
  return readSaleLinesAs<ByteClasses, Stops>(reader, spare, stopAt, sink);
}

#ifdef TROVIK_HAS_AVX2_FORM
template <bool Stops, typename Sink>
[[gnu::flatten, TROVIK_BUILT_FOR_AVX2]] LineLoopStop readSaleLinesAsAvx2(LogReader& reader,
                                                                         LineBuffer& spare,
                                                                         std::uint64_t stopAt,
                                                                         Sink& sink) {
  return readSaleLinesAs<Avx2Bytes, Stops>(reader, spare, stopAt, sink);
}
#endif

#ifdef TROVIK_HAS_AVX512_FORM
template <bool Stops, typename Sink>
[[gnu::flatten, TROVIK_BUILT_FOR_AVX512]] LineLoopStop readSaleLinesAsAvx512(LogReader& reader,
                                                                             LineBuffer& spare,
                                                                             std::uint64_t stopAt,
                                                                             Sink& sink) {
  return readSaleLinesAs<Avx512Bytes, Stops>(reader, spare, stopAt, sink);
}
#endif

template <bool Stops, typename Sink>
LineLoopStop readSaleLinesIn(ByteClassForm form, LogReader& reader, LineBuffer& spare,
                             std::uint64_t stopAt, Sink& sink) {
#ifdef TROVIK_HAS_AVX512_FORM
  if (form == ByteClassForm::widest) {
    return readSaleLinesAsAvx512<Stops>(reader, spare, stopAt, sink);
  }
#endif
#ifdef TROVIK_HAS_AVX2_FORM
  if (form == ByteClassForm::wide) {
    return readSaleLinesAsAvx2<Stops>(reader, spare, stopAt, sink);
  }
#endif
  static_cast<void>(form);
  return readSaleLinesAsBase<Stops>(reader, spare, stopAt, sink);
}

}  // namespace detail

// Reads the lines of `reader` in `form`, handing every sale line among
// them to `sink`, until a line ends at or past byte `stopAt` of the file,
// the text ends, or the sink is full; says which. A piece that cannot be
// handed out where it lies is read into `spare`. `form` must be one that
// this processor runs.
template <typename Sink>
LineLoopStop readSaleLines(ByteClassForm form, LogReader& reader, LineBuffer& spare,
                           std::uint64_t stopAt, Sink& sink) {
  assert(form <= bestByteClassForm() && "a form this processor does not run");
  return stopAt == kNeverStop ? detail::readSaleLinesIn<false>(form, reader, spare, stopAt, sink)
                              : detail::readSaleLinesIn<true>(form, reader, spare, stopAt, sink);
}

}  // namespace trovik

// A loop over a log's lines, written once over the byte classes and run in
// the form chosen for the run.
//
// `loop` is a callable with a template call operator that takes the form's
// class (Sse2Bytes, Avx2Bytes, Avx512Bytes) as its parameter and passes it
// on to every line function it calls (LogReader::readLineTextAs,
// extractSaleLineAs). Each form has its own copy of the loop, flattened, so
// that those functions, and the form's vector code in them, inline into it;
// the copies for the wider forms are built for AVX2 or AVX-512 as a whole,
// which is what lets their vector code inline at all, and so run only where
// bestByteClassForm() said so.
// Flattened, too, because link-time optimisation alone stopped inlining the
// reader, extraction and the tallies once two loops called them: the
// calls, their saved registers and the sale passed through memory cost a
// tenth of the instructions (0.90 of the time on one processor, 2026-12).
#pragma once

#include "input/byte_classes.hpp"

namespace trovik {
namespace detail {

template <typename Loop>
[[gnu::flatten]] auto runLineLoopAsBase(Loop& loop) {
  return loop.template operator()<ByteClasses>();
}

#ifdef TROVIK_HAS_AVX2_FORM
template <typename Loop>
[[gnu::flatten, TROVIK_BUILT_FOR_AVX2]] auto runLineLoopAsAvx2(Loop& loop) {
  return loop.template operator()<Avx2Bytes>();
}
#endif

#ifdef TROVIK_HAS_AVX512_FORM
template <typename Loop>
[[gnu::flatten, TROVIK_BUILT_FOR_AVX512]] auto runLineLoopAsAvx512(Loop& loop) {
  return loop.template operator()<Avx512Bytes>();
}
#endif

}  // namespace detail

// Runs `loop` in `form`, which must be one that bestByteClassForm() allows
// on this processor, and returns what it returns.
template <typename Loop>
auto runLineLoop(ByteClassForm form, Loop&& loop) {
#ifdef TROVIK_HAS_AVX512_FORM
  if (form == ByteClassForm::widest) {
    return detail::runLineLoopAsAvx512(loop);
  }
#endif
#ifdef TROVIK_HAS_AVX2_FORM
  if (form == ByteClassForm::wide) {
    return detail::runLineLoopAsAvx2(loop);
  }
#else
  static_cast<void>(form);
#endif
  return detail::runLineLoopAsBase(loop);
}

}  // namespace trovik

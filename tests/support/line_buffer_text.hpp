// Lines as the copying reader leaves them, in a LineBuffer, for the tests
// and fuzzers that build lines by hand.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "common/sale_line.hpp"
#include "input/log_reader.hpp"
#include "input/sale_extraction.hpp"
#include "support/byte_class_forms.hpp"

namespace trovik::testing {

// `text` cut to a piece of 199 bytes, NUL-terminated, in a clean buffer.
inline LineBuffer lineOf(const std::string& text) {
  LineBuffer line{};
  const std::size_t length = std::min(text.size(), kLinePieceLimit);
  std::memcpy(line.bytes, text.data(), length);
  line.bytes[length] = '\0';
  return line;
}

// Extraction on the line in `line`: its bytes up to the first NUL, as the
// reader hands such a line out; nothing behind the NUL counts.
inline bool extractFromBuffer(const LineBuffer& line, SaleLine& sale,
                              ByteClassForm form = ByteClassForm::base) {
  return extractSaleLineIn(form, {line.bytes, strnlen(line.bytes, kLinePieceLimit)}, sale);
}

}  // namespace trovik::testing

// The forms of the byte classes that this processor runs, and the line
// functions in a form named at run time, for tests that hold every form to
// the same rules.
#pragma once

#include <vector>

#include "common/sale_line.hpp"
#include "input/byte_classes.hpp"
#include "input/log_reader.hpp"
#include "input/sale_extraction.hpp"
#include "support/sale_line.hpp"

namespace trovik::testing {

// The base form always, and each wider one up to the widest the processor
// runs.
inline std::vector<ByteClassForm> runnableForms() {
  std::vector<ByteClassForm> forms;
  for (const ByteClassForm form :
       {ByteClassForm::base, ByteClassForm::wide, ByteClassForm::widest}) {
    if (form <= bestByteClassForm()) {
      forms.push_back(form);
    }
  }
  return forms;
}

inline const char* nameOf(ByteClassForm form) {
  switch (form) {
    case ByteClassForm::widest:
      return "widest form";
    case ByteClassForm::wide:
      return "wide form";
    case ByteClassForm::base:
      break;
  }
  return "base form";
}

inline bool extractSaleLineIn(ByteClassForm form, LineText line, SaleLine& sale) {
#ifdef TROVIK_HAS_AVX512_FORM
  if (form == ByteClassForm::widest) {
    return extractSaleLineAs<Avx512Bytes>(line, sale);
  }
#endif
#ifdef TROVIK_HAS_AVX2_FORM
  if (form == ByteClassForm::wide) {
    return extractSaleLineAs<Avx2Bytes>(line, sale);
  }
#endif
  return extractSaleLine(line, sale);
}

inline LineText readLineTextIn(ByteClassForm form, LogReader& reader, LineBuffer& spare) {
#ifdef TROVIK_HAS_AVX512_FORM
  if (form == ByteClassForm::widest) {
    return reader.readLineTextAs<Avx512Bytes>(spare);
  }
#endif
#ifdef TROVIK_HAS_AVX2_FORM
  if (form == ByteClassForm::wide) {
    return reader.readLineTextAs<Avx2Bytes>(spare);
  }
#endif
  return reader.readLineTextAs<ByteClasses>(spare);
}

}  // namespace trovik::testing

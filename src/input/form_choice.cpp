// The one place that decides the form of the byte classes a run reads in.
// It stands in a file of its own, outside the core library, as the shape
// of the reading threads does (driver/pipeline_shape.cpp), so that a test
// build of the tool can fix the form (TROVIK_TEST_FORM) and the ordinary
// end-to-end tests run the line loop in each form this processor has. A
// normal build takes the widest form the processor runs.
#include <algorithm>

#include "input/byte_classes.hpp"

namespace trovik {

ByteClassForm byteClassFormForRun() {
#ifdef TROVIK_TEST_FORM
  // A processor without the fixed form reads in the widest it has, as
  // under an emulator that lacks the form's instructions.
  return std::min(ByteClassForm::TROVIK_TEST_FORM, bestByteClassForm());
#else
  return bestByteClassForm();
#endif
}

}  // namespace trovik

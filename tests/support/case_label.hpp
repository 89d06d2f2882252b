// Names each instance of a table-driven test after its case's `label`.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace trovik::testing {

template <typename Case>
std::string labelOf(const ::testing::TestParamInfo<Case>& instance) {
  return instance.param.label;
}

}  // namespace trovik::testing

// Prints a case as its label, so that test listings name the case instead
// of dumping its bytes. Use in the namespace that declares the case type.
#define TROVIK_PRINT_CASE_AS_LABEL(Case)                                   \
  [[maybe_unused]] void PrintTo(const Case& testCase, std::ostream* out) { \
    *out << testCase.label;                                                \
  }

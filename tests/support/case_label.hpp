// Names each instance of a table-driven test after its case's `label`.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace trovik::testing {

template <typename Case>
std::string labelOf(const ::testing::TestParamInfo<Case>& instance) {
  return instance.param.label;
}

}  // namespace trovik::testing

// The shared records compile to their contract layout natively too (the static asserts in the headers
// do the checking); this pins the values the flags and helpers derive.
#include <gtest/gtest.h>

#include "shared/camera_model.h"
#include "shared/parameter_group.h"

namespace {

TEST(ModelDescriptor, MaxBitDepthTakesTheFirstDepthFlag) {
  EXPECT_EQ(ModelMaxBitDepth(0x2209), 12);
  EXPECT_EQ(ModelMaxBitDepth(0x209), 8);
  EXPECT_EQ(ModelMaxBitDepth(MODELFLAG_BITDEPTH16 | MODELFLAG_BITDEPTH10), 10);
  EXPECT_EQ(sizeof(ModelDescriptor), 152u);
  EXPECT_EQ(sizeof(ParameterGroupEntry), 400u);
}

}   // namespace

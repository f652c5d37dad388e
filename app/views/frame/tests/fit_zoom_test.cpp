#include "app/views/frame/fit_zoom.h"

#include <gtest/gtest.h>

namespace {

using zv::fitzoom::compute;
using zv::fitzoom::Fraction;

// The space is 1028 x 828 once the margins (28 each way, and a caption of 20) are taken off a client
// of 1056 x 876.
constexpr int kW = 1056, kH = 876, kCaption = 20;

TEST(FitZoom, LadderStepsAlongTheTighterAxisWithAndWithoutANearFit) {
  struct Case {
    int image_w, image_h;
    bool allow_near;
    Fraction expected;
  } cases[] = {
      {640, 480, false, {1, 1}},     // fits: shown whole
      {1028, 828, false, {1, 1}},    // exactly the space
      {1029, 100, false, {9, 10}},   // a pixel wider: the next step down
      {2056, 828, false, {1, 2}},    // 1028 / 2056 = 1/2 exactly is allowed
      {2057, 828, false, {4, 10}},   // just below 1/2
      {100, 3312, false, {1, 4}},    // 828 / 3312 = 1/4 on the height
      {100, 3313, false, {1, 5}},    // below 1/4: 1/5
      {1100, 828, true, {1, 1}},     // 1028 / 1100 is above 9/10
      {1200, 828, true, {9, 10}},    // 0.857: the smallest step above it
      {2056, 828, true, {6, 10}},    // 1/2 exactly: the step above
      {5140, 828, true, {1, 4}},     // 1/5: space x 5 still reaches the image
      {5141, 828, true, {1, 5}},     // beyond: 1/5
      {1200, 1656, true, {6, 10}},   // width 9/10, height 6/10 (828/1656 = 1/2): the smaller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image_w << "x" << c.image_h << (c.allow_near ? " near" : ""));
    const Fraction f = compute(kW, kH, kCaption, c.image_w, c.image_h, c.allow_near);
    EXPECT_EQ(f.num, c.expected.num);
    EXPECT_EQ(f.den, c.expected.den);
  }
}

TEST(FitZoom, TooSmallASpaceOrAnEmptyImageShowsAtOneToOne) {
  EXPECT_EQ(compute(28, 900, kCaption, 5000, 5000, false), (Fraction{1, 1}));
  EXPECT_EQ(compute(900, 48, kCaption, 5000, 5000, true), (Fraction{1, 1}));
  EXPECT_EQ(compute(kW, kH, kCaption, 0, 0, true), (Fraction{1, 1}));
  EXPECT_EQ(compute(29, 900, kCaption, 2, 100, false), (Fraction{1, 2}));   // one pixel of width left
}

}   // namespace

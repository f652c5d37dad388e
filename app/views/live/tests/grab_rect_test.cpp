// The crop rule of a live grab: rounding, the edge rule, still scaling and clamping.
#include "app/views/live/grab_rect.h"

#include <gtest/gtest.h>

namespace {
using zv::live::ComputeGrabRect;
using zv::live::GrabRect;
using zv::live::GrabRequest;

// Feeds ComputeGrabRect a table of requests and compares all four edges of each result. A request
// holds the picture size, the preview size, the still and selection switches and the selection's
// corners; the text of a case is printed when an edge differs.
struct Case {
  const char* what;
  GrabRequest request;
  GrabRect expected;
};

// In the first case 10.4, 20.6, 110.5 and 80.2 become 10, 21, 111 and 80. In the scaled still the
// picture is twice the preview (2592 / 1296), so 100..300 becomes 200..600.
TEST(GrabRect, SelectionRoundingEdgesAndStills) {
  const Case cases[] = {
      {"rounded to whole pixels", {640, 480, 640, 480, false, true, 10.4, 20.6, 110.5, 80.2}, {10, 21, 111, 80}},
      {"no selection: whole picture", {640, 480, 640, 480, false, false, 10, 20, 30, 40}, {0, 0, 640, 480}},
      {"right edge at the width is used", {640, 480, 640, 480, false, true, 10, 10, 640, 100}, {10, 10, 640, 100}},
      {"bottom edge at the height is used", {640, 480, 640, 480, false, true, 0, 0, 100, 480}, {0, 0, 100, 480}},
      {"past the right edge: whole picture", {640, 480, 640, 480, false, true, 10, 10, 641, 100}, {0, 0, 640, 480}},
      {"negative corner: whole picture", {640, 480, 640, 480, false, true, -3, 10, 100, 100}, {0, 0, 640, 480}},
      {"reversed: whole picture", {640, 480, 640, 480, false, true, 100, 100, 50, 150}, {0, 0, 640, 480}},
      {"still scaled from the preview", {2592, 1944, 1296, 972, true, true, 100, 100, 300, 200}, {200, 200, 600, 400}},
      {"still without selection", {2592, 1944, 1296, 972, true, false, 0, 0, 0, 0}, {0, 0, 2592, 1944}},
  };
  for (const Case& c : cases) {
    const GrabRect g = ComputeGrabRect(c.request);
    EXPECT_EQ(g.left, c.expected.left) << c.what;
    EXPECT_EQ(g.top, c.expected.top) << c.what;
    EXPECT_EQ(g.right, c.expected.right) << c.what;
    EXPECT_EQ(g.bottom, c.expected.bottom) << c.what;
  }
}

// A zero width or a negative height must give an empty rectangle, with or without a selection.
TEST(GrabRect, NoPictureSizeGivesAnEmptyRectangle) {
  EXPECT_TRUE(ComputeGrabRect({0, 480, 640, 480, false, false, 0, 0, 0, 0}).Empty());
  EXPECT_TRUE(ComputeGrabRect({640, -1, 640, 480, false, true, 1, 1, 5, 5}).Empty());
}

}   // namespace

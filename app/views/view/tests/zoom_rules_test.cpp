// Zoom arithmetic of the image view: the clamp, the steps, the fits, the kept centre, the centred
// rectangle with its background bands and the display-copy decision.
#include "app/views/view/zoom_rules.h"

#include <gtest/gtest.h>

using namespace zv::zoom;

TEST(ZoomRules, ClampAndSteps) {
  EXPECT_EQ(clamp({1, 25}), (Ratio{1, 20}));
  EXPECT_EQ(clamp({17, 1}), (Ratio{16, 1}));
  EXPECT_EQ(clamp({2, 40}), (Ratio{2, 40}));
  EXPECT_EQ(clamp({0, 5}), (Ratio{1, 1}));
  EXPECT_EQ(steps().size(), 30u);
  struct Case {
    Ratio from, in, out;
    bool has_in, has_out;
  } cases[] = {{{1, 1}, {3, 2}, {9, 10}, true, true},
               {{5, 7}, {3, 4}, {7, 10}, true, true},
               {{16, 1}, {}, {15, 1}, false, true},
               {{1, 20}, {1, 10}, {}, true, false},
               {{8, 1}, {10, 1}, {7, 1}, true, true}};   // no 9/1 in the table
  for (const Case& c : cases) {
    Ratio r;
    EXPECT_EQ(step_in(c.from, &r), c.has_in);
    if (c.has_in) {
      EXPECT_EQ(r, c.in);
    }
    EXPECT_EQ(step_out(c.from, &r), c.has_out);
    if (c.has_out) {
      EXPECT_EQ(r, c.out);
    }
  }
}

TEST(ZoomRules, FitModes) {
  EXPECT_EQ(fit_percent(kBestFit, 4000, 3000, 1000, 700, 17, 17), 23);
  EXPECT_EQ(fit_percent(kFitWidth, 1000, 3000, 800, 600, 17, 17), 78);
  EXPECT_EQ(fit_percent(kFitWidth, 1000, 100, 800, 600, 17, 17), 80);
  EXPECT_EQ(fit_percent(kFitHeight, 3000, 1000, 800, 600, 17, 17), 58);
  EXPECT_EQ(fit_percent(kBestFit, 0, 100, 800, 600, 17, 17), 0);
}

TEST(ZoomRules, CentreKeptAndImageCentred) {
  // The middle of a 4000 x 3000 image at 100 % in a 1000 x 700 client, zoomed to 200 %.
  const Point s = centred_scroll(4000, 3000, {1, 1}, {2, 1}, 1000, 700, {1500, 1150});
  EXPECT_EQ(s, (Point{3500, 2650}));   // image point (2000, 1500) stays in the middle
  // A small image shown whole never scrolls.
  EXPECT_EQ(centred_scroll(100, 100, {1, 1}, {3, 1}, 1000, 800, {0, 0}), (Point{0, 0}));
  const Box r = image_rect(300, 200, {1, 1}, 1000, 800);
  EXPECT_EQ(r.left, 350);
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(r.right, 650);
  EXPECT_EQ(r.bottom, 500);
  const auto bands = background_bands({0, 0, 1000, 800}, r);
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands[0].right, 350);
  EXPECT_EQ(bands[1].bottom, 300);
  EXPECT_EQ(bands[2].left, 650);
  EXPECT_EQ(bands[3].top, 500);
  EXPECT_EQ(background_bands({0, 0, 100, 100}, {}).size(), 1u);
  // A huge image at 16/1 does not overflow the displayed size.
  EXPECT_EQ(displayed(100000, {16, 1}), 1600000);
}

TEST(ZoomRules, DisplayCopy) {
  EXPECT_FALSE(wants_display_copy(100, 100, 8, 50, 50));      // grey: stretched every paint
  EXPECT_TRUE(wants_display_copy(100, 100, 24, 50, 50));      // 24-bit at 50 %
  EXPECT_TRUE(wants_display_copy(100, 100, 24, 200, 200));    // exactly 200 %
  EXPECT_FALSE(wants_display_copy(100, 100, 24, 300, 300));   // 300 %
  EXPECT_FALSE(wants_display_copy(100, 100, 24, 100, 100));   // 100 %
}

// The ROI page's geometry and the cooling page's typed target.
#include <gtest/gtest.h>

#include "driver/filter/page_rules/cooling_rules.h"
#include "driver/filter/page_rules/roi_rules.h"

using namespace zv::filter;

namespace zv::filter {

// Compares and prints RoiRect for the checks below, then tests the ROI geometry and the parsing of
// a typed cooler target. The ROI tests build a view with MakeRoiView and set its flips before
// using it, since the view decides how camera pixels and screen points map to each other. Both
// operators must stay in the namespace of RoiRect, because the test macros find them through their
// argument's type.
bool operator==(const RoiRect& a, const RoiRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& os, const RoiRect& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

}   // namespace zv::filter

TEST(RoiRules, ImageReducedToFitAndCentredButNeverEnlarged) {
  const RoiView big = MakeRoiView(1920, 1200, 501, 285);
  EXPECT_DOUBLE_EQ(big.scale, 285.0 / 1200.0);
  // The smaller ratio wins: 285 / 1200 = 0.2375 against 501 / 1920 = 0.261. The image is then 456
  // wide, and the spare 45 pixels leave a margin of 22 on the left.
  EXPECT_EQ(big.display, (RoiRect{22, 0, 478, 285}));
  const RoiView small = MakeRoiView(640, 480, 800, 600);
  // The window would allow 1.25, but the scale stops at 1, which leaves margins of 80 and 60.
  EXPECT_DOUBLE_EQ(small.scale, 1.0);
  EXPECT_EQ(small.display, (RoiRect{80, 60, 720, 540}));
  const RoiView none = MakeRoiView(0, 0, 500, 300);   // the size could not be read
  RoiRect out{};
  EXPECT_FALSE(RoiDragTo(none, kRoiDragDraw, {250, 150}, {0, 0, 0, 0}, {260, 160}, &out));
}

TEST(RoiRules, DisplayRectMirrorsUnderFlipsAndHitTestFindsEdges) {
  RoiView v = MakeRoiView(640, 480, 800, 600);   // D = {80, 60, 720, 540}, s = 1
  const RoiRect cam{100, 50, 300, 150};
  EXPECT_EQ(RoiDisplayRect(v, cam), (RoiRect{180, 110, 380, 210}));
  v.hflip = v.vflip = true;
  const RoiRect shown = RoiDisplayRect(v, cam);
  // A flip swaps the two edges as well as mirroring them: 640 - 300 = 340 becomes the left and 640
  // - 100 = 540 the right, so left stays below right.
  EXPECT_EQ(shown, (RoiRect{80 + 340, 60 + 330, 80 + 540, 60 + 430}));
  // The rectangle is shown at 420, 390 to 620, 490. Points one or two pixels outside an edge still
  // hit it, and the edge is named as seen on the screen, not in the camera. Elsewhere on the image
  // a new rectangle is drawn, and off the image nothing starts.
  const struct {
    RoiPoint p;
    RoiDragMode mode;
  } hits[] = {
      {{500, 389}, kRoiDragTop},  {{500, 492}, kRoiDragBottom}, {{418, 450}, kRoiDragLeft}, {{622, 450}, kRoiDragRight},
      {{500, 450}, kRoiDragMove}, {{100, 100}, kRoiDragDraw},   {{10, 10}, kRoiDragNone},
  };
  for (const auto& h : hits) EXPECT_EQ(RoiHitTest(v, shown, h.p), h.mode) << h.p.x << "," << h.p.y;
}

TEST(RoiRules, DragsStayInsideTheImage) {
  RoiView v = MakeRoiView(1280, 960, 501, 285);   // reduced: s = 285 / 960
  const RoiRect begin{100, 100, 400, 300};
  const RoiRect shown = RoiDisplayRect(v, begin);
  const RoiPoint inside{(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
  const RoiPoint far[] = {{-5000, -5000}, {5000, 5000}, {-5000, 5000}, {5000, -5000}};
  for (bool flip : {false, true}) {
    v.hflip = v.vflip = flip;
    for (RoiDragMode mode : {kRoiDragMove, kRoiDragDraw, kRoiDragTop, kRoiDragRight, kRoiDragBottom, kRoiDragLeft}) {
      for (RoiPoint p : far) {
        RoiRect out{};
        // False means the drag gives no rectangle, so there is nothing to check.
        if (!RoiDragTo(v, mode, inside, begin, p, &out)) continue;
        EXPECT_GE(out.left, 0) << mode;
        EXPECT_GE(out.top, 0) << mode;
        // Right and bottom go up to the last pixel's index, 1280 - 1 and 960 - 1.
        EXPECT_LE(out.right, 1279) << mode;
        EXPECT_LE(out.bottom, 959) << mode;
        EXPECT_LT(out.left, out.right) << mode;
        EXPECT_LT(out.top, out.bottom) << mode;
        if (mode == kRoiDragMove) {   // a move keeps the size and stops at the border
          EXPECT_EQ(out.right - out.left, 300);
          EXPECT_EQ(out.bottom - out.top, 200);
        }
      }
    }
  }
}

TEST(RoiRules, FlippedEdgeFollowsTheMouseAndClicksChangeNothing) {
  RoiView v = MakeRoiView(640, 480, 800, 600);
  v.hflip = true;
  const RoiRect cam{100, 50, 300, 150};
  const RoiRect shown = RoiDisplayRect(v, cam);
  const RoiPoint edge{shown.left, (shown.top + shown.bottom) / 2};
  ASSERT_EQ(RoiHitTest(v, shown, edge), kRoiDragLeft);
  RoiRect out{};
  // The edge is at 420 on the screen. Mirrored, it is the camera's right edge at 300, so 40 pixels
  // to the left make that 340.
  ASSERT_TRUE(RoiDragTo(v, kRoiDragLeft, edge, cam, {edge.x - 40, edge.y}, &out));
  EXPECT_EQ(out, (RoiRect{100, 50, 340, 150}));                     // the camera's right edge moved right
  ASSERT_TRUE(RoiDragTo(v, kRoiDragLeft, edge, cam, edge, &out));   // an edge click rewrites the same
  EXPECT_EQ(out, cam);
  EXPECT_FALSE(RoiDragTo(v, kRoiDragDraw, {100, 100}, cam, {100, 100}, &out));
  // A drawn rectangle is the span between the points, mirrored like the drawing.
  ASSERT_TRUE(RoiDragTo(v, kRoiDragDraw, {180, 110}, cam, {280, 210}, &out));
  EXPECT_EQ(out, (RoiRect{640 - 200, 50, 640 - 100, 150}));
}

TEST(RoiRules, NudgeMovesOneImagePixelAndStopsAtTheBorder) {
  RoiView v = MakeRoiView(1920, 1200, 501, 285);
  // At scale 0.2375 a screen pixel covers about 4.2 image pixels, so a step counted in screen
  // pixels could not be this fine.
  EXPECT_EQ(RoiNudge(v, {10, 10, 110, 60}, 1, 0), (RoiRect{11, 10, 111, 60}));
  EXPECT_EQ(RoiNudge(v, {10, 10, 110, 60}, 0, -1), (RoiRect{10, 9, 110, 59}));
  EXPECT_EQ(RoiNudge(v, {0, 0, 100, 50}, -1, -1), (RoiRect{0, 0, 100, 50}));
  EXPECT_EQ(RoiNudge(v, {1819, 1149, 1919, 1199}, 1, 1), (RoiRect{1819, 1149, 1919, 1199}));
  v.hflip = true;   // on the screen right is the camera's left
  EXPECT_EQ(RoiNudge(v, {10, 10, 110, 60}, 1, 0), (RoiRect{9, 10, 109, 60}));
}

TEST(CoolingRules, TargetTextsAsTenths) {
  // The value is reduced to tenths before the range check, so 30.04 passes as 300 while 30.1 gives
  // 301 and fails. -0.05 is half a tenth and becomes 0.
  const struct {
    const char16_t* text;
    TecTargetStatus status;
    int tenths;
  } cases[] = {
      {u"-12.5", TecTargetStatus::Ok, -125},      {u"30.04", TecTargetStatus::Ok, 300},
      {u"-30", TecTargetStatus::Ok, -300},        {u"2.3", TecTargetStatus::Ok, 23},
      {u" 5", TecTargetStatus::Ok, 50},           {u"-0.05", TecTargetStatus::Ok, 0},
      {u"30.1", TecTargetStatus::OutOfRange, 0},  {u"-30.1", TecTargetStatus::OutOfRange, 0},
      {u"1e300", TecTargetStatus::OutOfRange, 0}, {u"", TecTargetStatus::Empty, 0},
      {u"5 ", TecTargetStatus::Invalid, 0},       {u"inf", TecTargetStatus::Invalid, 0},
      {u"nan", TecTargetStatus::Invalid, 0},      {u"0x10", TecTargetStatus::Invalid, 0},
      {u"12,5", TecTargetStatus::Invalid, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TecTarget t = ParseTecTarget(cases[i].text);
    EXPECT_EQ(t.status, cases[i].status) << "case " << i;
    if (cases[i].status == TecTargetStatus::Ok) {
      EXPECT_EQ(t.tenths, cases[i].tenths) << "case " << i;
    }
  }
}

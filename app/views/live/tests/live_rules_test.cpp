/*
 * Pins down the pure arithmetic behind the live window with hand-computed numbers:
 * region-of-interest planning, camera rectangles, length calibration, scale bars, reticule
 * figures, exposure fractions and device matching. Plain values go in and plain values come back,
 * so no window or camera is needed. The tests share no state and can run in any order; only the
 * small helper that builds an unflipped video of a given size is used by more than one check.
 * Refusals are tested beside the nearest accepted input, so a changed limit or rounding shows up
 * as a failing row.
 */
#include "app/views/live/live_rules.h"

#include <gtest/gtest.h>

namespace zv::live {
namespace {

// Sets only the capture size and leaves the rest to the defaults of RoiState. The tests rely on
// those defaults meaning no flip and no active ROI.
RoiState Video(int w, int h) {
  RoiState s;
  s.capture_width = w, s.capture_height = h;
  return s;
}

TEST(RoiPlan, DrawnRectanglesWidenToEvenBoundsAndSmallOnesAreRefused) {
  struct Case {
    // Drawn rectangles are left, top, right, bottom, while the expected plan below is left, top,
    // width, height. In the first row 15 goes down to 14 and 48 is already even, so the width is
    // 48 - 14 = 34.
    RectF drawn;
    RoiPlan::Kind kind;
    int left, top, width, height;
  } cases[] = {
      {{15, 9, 48, 40}, RoiPlan::kSet, 14, 8, 34, 32},
      {{15, 9, 46, 40}, RoiPlan::kSet, 14, 8, 32, 32},                // 31 wide until widened
      {{16.5f, 10.2f, 47.9f, 200}, RoiPlan::kSet, 16, 10, 32, 190},   // an odd end widens 31 to 32
      {{16, 10, 46.9f, 200}, RoiPlan::kTooSmall, 0, 0, 0, 0},         // 16..46: 30 wide
      {{10, 10, 200, 40}, RoiPlan::kTooSmall, 0, 0, 0, 0},
      {{0, 0, 1920, 1080}, RoiPlan::kClear, 0, 0, 1920, 1080},   // the whole video clears it
  };
  for (const Case& c : cases) {
    const RoiPlan p = PlanRoi(c.drawn, Video(1920, 1080));
    EXPECT_EQ(p.kind, c.kind) << c.drawn.left << "," << c.drawn.top;
    // A refused plan has no bounds to compare; the zeros in those rows are only fillers.
    if (c.kind == RoiPlan::kTooSmall) continue;
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
  }
}

TEST(RoiPlan, FlipsMirrorTheRectangleInTheFullVideoAndAnActiveRoiMovesIt) {
  RoiState s = Video(1920, 1080);
  s.hflip = true;
  RoiPlan p = PlanRoi({100, 100, 500, 300}, s);
  ASSERT_EQ(p.kind, RoiPlan::kSet);
  // Mirroring swaps the edges: the drawn right edge gives the new left, 1920 - 500 = 1420, and the
  // drawn left gives the new right, 1920 - 100 = 1820. The top stays at 100 because only hflip is
  // set.
  EXPECT_EQ(p.left, 1420);
  EXPECT_EQ(p.left + p.width, 1820);
  EXPECT_EQ(p.top, 100);

  // Inside an active ROI at (200, 100) of 800 x 600, unflipped: offsets add.
  s = Video(1920, 1080);
  s.active = true, s.left = 200, s.top = 100, s.width = 800, s.height = 600;
  p = PlanRoi({10, 20, 110, 120}, s);
  EXPECT_EQ(p.left, 210);
  EXPECT_EQ(p.top, 120);
  EXPECT_EQ(p.width, 100);
  // The same while flipped both ways: the live image shows the ROI mirrored, and the result is the
  // same sensor area as mirroring twice gives.
  s.hflip = s.vflip = true;
  p = PlanRoi({10, 20, 110, 120}, s);
  // Offset from the flipped side (1920 - 800 - 200 = 920), then mirrored: 1920 - (920 + 110).
  EXPECT_EQ(p.left, 1920 - (920 + 110));
  // The vertical axis works the same way: 1080 - 600 - 100 = 380 is the ROI's offset from the
  // flipped side, so the top is 1080 - 500 = 580.
  EXPECT_EQ(p.top, 1080 - (380 + 120));
  EXPECT_EQ(p.width, 100);
  EXPECT_EQ(p.height, 100);
}

TEST(CameraRects, MirrorMarginsAndWhatTheCameraIsSent) {
  // The result must stay ordered with left below right, so each mirrored edge comes from the
  // opposite one. The vertical case below gives 1080 - 50 = 1030 and 1080 - 10 = 1070.
  EXPECT_EQ(MirrorRect({100, 10, 500, 50}, 1920, 1080, true, false), (RectF{1420, 10, 1820, 50}));
  EXPECT_EQ(MirrorRect({100, 10, 500, 50}, 1920, 1080, false, true), (RectF{100, 1030, 500, 1070}));
  EXPECT_EQ(MirrorRect({100, 10, 500, 50}, 1920, 1080, false, false), (RectF{100, 10, 500, 50}));

  EXPECT_DOUBLE_EQ(DefaultBoxMargin(100, 50), 0.1);
  EXPECT_DOUBLE_EQ(DefaultBoxMargin(100, 300), 0.2);
  EXPECT_DOUBLE_EQ(DefaultBoxMargin(200, 300), 0.3);
  EXPECT_DOUBLE_EQ(DefaultBoxMargin(300, 300), 0.4);
  // The margin is a fraction of each side, taken off both ends: 0.1 of 100 x 50 leaves 10..90 by
  // 5..45. For 300 x 300 the fraction is 0.4, which leaves 120..180.
  EXPECT_EQ(DefaultCameraBox({0, 0, 100, 50}, 0, 0), (RectI{10, 5, 90, 45}));
  EXPECT_EQ(DefaultCameraBox({0, 0, 300, 300}, 0, 0), (RectI{120, 120, 180, 180}));
  // The last two arguments are an origin that is subtracted, so the same 300 x 300 rectangle gives
  // the same box wherever it lies.
  EXPECT_EQ(DefaultCameraBox({200, 100, 500, 400}, 200, 100), (RectI{120, 120, 180, 180}));

  // A rectangle dragged to the right and bottom edges is pulled one pixel in, not dropped.
  EXPECT_EQ(ClampForCamera({1800, 1000, 1920, 1080}, 1920, 1080), (RectI{1800, 1000, 1919, 1079}));
  EXPECT_EQ(ClampForCamera({-5, 10, 60, 70}, 1920, 1080), (RectI{0, 10, 60, 70}));

  EXPECT_TRUE(FbsRectAcceptable({0, 0, 48, 32}, 640, 480));
  EXPECT_TRUE(FbsRectAcceptable({592, 448, 640, 480}, 640, 480));   // right = width is inside
  // One pixel narrower than the accepted 48. The next rectangle is large enough but ends at 660,
  // beyond the width of 640.
  EXPECT_FALSE(FbsRectAcceptable({0, 0, 47, 32}, 640, 480));
  EXPECT_FALSE(FbsRectAcceptable({600, 0, 660, 40}, 640, 480));
  // Shared edges count as inside; one pixel beyond does not.
  EXPECT_TRUE(RectInside({10, 10, 20, 20}, {0, 0, 20, 20}));
  EXPECT_FALSE(RectInside({10, 10, 21, 20}, {0, 0, 20, 20}));
}

TEST(Calibration, LengthTextsGiveTheResultOrTheirMessage) {
  const double um = 1e6;
  struct Case {
    // The result is pixels / length * units per metre: 500 / 100 * 1e6 = 5e6. A zero length counts
    // as too big a result, and so does nan. Text that is not wholly a number, or is empty, gives
    // -1 without a message, though trailing spaces are allowed.
    double pixels;
    const char16_t* text;
    double ppm;   // -1: none
    const char* message;
  } cases[] = {
      {500, u"100", 5e6, nullptr},
      {500, u"100  ", 5e6, nullptr},
      {500, u"0", -1, "ids_zoltview_calibratedlg_toobig"},
      {500, u"-1", -1, "ids_zoltview_calibratedlg_toosmall"},
      {500, u"12abc", -1, nullptr},
      {500, u"", -1, nullptr},
      {0, u"100", -1, "ids_zoltview_calibratedlg_toobig"},   // a zero-length line
      {500, u"1e-40", -1, "ids_zoltview_calibratedlg_toobig"},
      {1, u"1e50", -1, "ids_zoltview_calibratedlg_toosmall"},
      {500, u"nan", -1, "ids_zoltview_calibratedlg_toobig"},
  };
  for (const Case& c : cases) {
    const CalibrationResult r = ComputeCalibration(c.pixels, c.text, um);
    EXPECT_DOUBLE_EQ(r.pixels_per_metre, c.ppm)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    if (c.message)
      EXPECT_STREQ(r.message, c.message);
    else
      EXPECT_EQ(r.message, nullptr);
  }
  EXPECT_DOUBLE_EQ(LineLength(0, 0, 300, 400), 500);
}

TEST(Calibration, MagnificationNamesAreNormalisedAndLimited) {
  EXPECT_EQ(NormaliseMagnName(u"40"), u"40X");
  EXPECT_EQ(NormaliseMagnName(u"40 "), u"40X");
  EXPECT_EQ(NormaliseMagnName(u"40x"), u"40X");
  EXPECT_EQ(NormaliseMagnName(u"4.5x"), u"4.5X");
  // Only a number, with or without its x, is rewritten. A lone x or a word ending in x keeps its
  // spelling.
  EXPECT_EQ(NormaliseMagnName(u"x"), u"x");
  EXPECT_EQ(NormaliseMagnName(u"Objective A"), u"Objective A");
  EXPECT_EQ(NormaliseMagnName(u"Box"), u"Box");
  // Accepted names have 1 to 31 characters.
  EXPECT_TRUE(MagnNameLengthOk(std::u16string(31, u'a')));
  EXPECT_FALSE(MagnNameLengthOk(std::u16string(32, u'a')));
  EXPECT_FALSE(MagnNameLengthOk(u""));
}

TEST(VideoScale, TextsAndLengthsFollowTheCalibration) {
  // A negative power of ten is written as a fraction with the unit in brackets; otherwise the step
  // is multiplied out, 2 * 10^2 = 200.
  EXPECT_EQ(ScaleLabel(5, -2, u"mm"), u"5/100(mm)");
  EXPECT_EQ(ScaleLabel(2, 2, u"\u00b5m"), u"200\u00b5m");
  EXPECT_EQ(ScaleLabel(20, 0, u"\u00b5m"), u"20\u00b5m");
  EXPECT_EQ(ScaleLabel(1, -60, u"m"), u"1/1000000000000000000(m)") << "the power of ten stays inside 64 bits";

  ScaleInputs in;
  in.units_per_metre = 1e6;
  in.unit_name = u"\u00b5m";
  in.max_video_width = 1024, in.max_video_height = 768;
  in.capture_width = 1024, in.capture_height = 768;
  in.pixels_per_metre = 5e6;   // 5 px per um: 180 px cover 36 um, the step is 20 um = 100 px
  ScaleTexts t = ComputeVideoScaleTexts(in);
  EXPECT_EQ(t.preview_text, u"20\u00b5m");
  EXPECT_NEAR(t.preview_length, 100.0, 1e-9);
  EXPECT_EQ(t.still_length, 0u) << "no still size: no still scale";
  EXPECT_TRUE(t.still_text.empty());

  // Half the sensor width: 180 px cover 72 um, the step 50 um is 125 px; the full-size still keeps 20 um.
  in.capture_width = 512, in.capture_height = 384;
  // The still scale uses the still's own width ratio, here 1, so it keeps 5 px per um while the
  // preview drops to 2.5.
  in.still_width = 1024, in.still_height = 768, in.max_still_width = 1024, in.max_still_height = 768;
  t = ComputeVideoScaleTexts(in);
  EXPECT_EQ(t.preview_text, u"50\u00b5m");
  EXPECT_NEAR(t.preview_length, 125.0, 1e-9);
  EXPECT_EQ(t.still_text, u"20\u00b5m");
  EXPECT_EQ(t.still_length, 100u);
  // A tall video weighs the step up (1080 / 768): 36 um x 1.4 rounds to the 50 um step.
  in.capture_width = in.max_video_width = 1920, in.capture_height = in.max_video_height = 1080;
  EXPECT_EQ(ComputeVideoScaleTexts(in).preview_text, u"50\u00b5m");

  // The unary plus turns each lambda into a plain function pointer; without it the list would hold
  // four different closure types and auto could not deduce one.
  for (auto change :
       {+[](ScaleInputs& i) { i.astronomy = true; }, +[](ScaleInputs& i) { i.units_per_metre = 0; },
        +[](ScaleInputs& i) { i.pixels_per_metre = 0; }, +[](ScaleInputs& i) { i.max_video_width = 0; }}) {
    // A fresh copy each time, so every condition is shown to switch the scales off by itself.
    ScaleInputs off = in;
    change(off);
    const ScaleTexts none = ComputeVideoScaleTexts(off);
    EXPECT_EQ(none.preview_length, 0);
    EXPECT_TRUE(none.preview_text.empty());
    EXPECT_EQ(none.still_length, 0u);
  }
}

TEST(Reticule, FiguresOfTheThreeStyles) {
  // 400 x 300 at (10, 20), centre (210, 170), gaps 3.
  ReticuleFigure cross = BuildReticule(1, 210, 170, 10, 20, 400, 300, 3, 3);
  // Stops the test here, since the checks below index into the lines.
  ASSERT_EQ(cross.lines.size(), 4u);
  for (const auto& l : cross.lines) {
    EXPECT_EQ(l.y1, 20);
    EXPECT_EQ(l.y2, 320);
    EXPECT_EQ(std::abs(l.x2 - l.x1), 300) << "45 degrees";
  }
  // The first pair runs down to the right through (207, 170) and (213, 170).
  EXPECT_EQ(cross.lines[0].x1 + 150, 207);
  EXPECT_EQ(cross.lines[2].x1 + 150, 213);

  ReticuleFigure circle = BuildReticule(2, 210, 170, 10, 20, 400, 300, 3, 3);
  ASSERT_EQ(circle.lines.size(), 2u);
  // The horizontal line reaches 100 to each side of the centre, a quarter of the width 400; the
  // vertical one starts 75 above it, a quarter of the height 300.
  EXPECT_EQ(circle.lines[0].x1, 110);
  EXPECT_EQ(circle.lines[0].x2, 310);
  EXPECT_EQ(circle.lines[1].y1, 95);
  EXPECT_EQ(circle.circle_radii, (std::vector<int>{18, 25}));

  ReticuleFigure hole = BuildReticule(3, 210, 170, 10, 20, 400, 300, 3, 3);
  ASSERT_EQ(hole.lines.size(), 4u);
  // The third style breaks its lines around the centre, leaving the gap of 3 on each side, and
  // keeps the circles of the second.
  EXPECT_EQ(hole.lines[0].x2, 207);
  EXPECT_EQ(hole.lines[1].x1, 213);
  EXPECT_EQ(hole.circle_radii, circle.circle_radii);
  EXPECT_TRUE(BuildReticule(0, 0, 0, 0, 0, 10, 10, 3, 3).lines.empty());
}

TEST(Exposure, ExponentsOutsideTheRangeAndZeroDenominatorsGiveNoExposure) {
  // Starts from values no check expects, so a call that leaves its outputs untouched fails.
  uint32_t n = 7, d = 7;
  EXPECT_TRUE(ExposureFromExponent(-3, &n, &d));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(d, 8u);
  EXPECT_TRUE(ExposureFromExponent(30, &n, &d));
  EXPECT_EQ(n, 1u << 30);
  EXPECT_EQ(d, 1u);
  EXPECT_TRUE(ExposureFromExponent(-30, &n, &d));
  EXPECT_EQ(d, 1u << 30);
  for (int bad : {31, -31, 64, -1000}) {
    EXPECT_FALSE(ExposureFromExponent(bad, &n, &d)) << bad;
    // The numerator is cleared on refusal, so a value from an earlier call cannot linger.
    EXPECT_EQ(n, 0u);
  }
  EXPECT_DOUBLE_EQ(ExposureSeconds(1, 8), 0.125);
  EXPECT_DOUBLE_EQ(ExposureSeconds(5, 0), 0.0);
}

}   // namespace
TEST(LiveRules, TheFirstPidvidInTheDevicePathNamesItsConfigurationEntry) {
  // Entries 1 and 2 both occur in the path, so the answer 1 shows that the lowest matching index
  // wins and that the empty entry 0 is passed over.
  const std::vector<std::string> pidvids = {"", "vid_0547&pid_1002", "VID_0547", "pid_9"};
  const std::string path = "\\\\?\\usb#Vid_0547&Pid_1002#5&1#{65e8773d}\\global";
  EXPECT_EQ(zv::live::FirstPidvidMatch(pidvids, path), 1) << "letters without case; an empty text matches nothing";
  EXPECT_EQ(zv::live::FirstPidvidMatch({"pid_9", "vid_0547"}, path), 1);
  EXPECT_EQ(zv::live::FirstPidvidMatch({"pid_9"}, path), -1);
  EXPECT_EQ(zv::live::FirstPidvidMatch({}, path), -1);
  EXPECT_EQ(zv::live::FirstPidvidMatch({"vid"}, ""), -1);
}

}   // namespace zv::live

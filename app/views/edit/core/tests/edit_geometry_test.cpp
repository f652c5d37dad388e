/*
 * Checks the arithmetic behind the edit view: ruler ticks and labels, guides and grid, status
 * texts, zoom steps, selection handles and typed resolutions. The tests call plain functions with
 * literal inputs and compare the results with values that can be worked out by hand. They share no
 * state, so they can run in any order. MapProfile takes the place of the settings store where grid
 * settings are read and written, and U8 makes the UTF-16 results comparable with ordinary string
 * literals.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/common/settings/app_settings.h"
#include "app/views/edit/core/resolution_rules.h"
#include "app/views/edit/core/ruler_math.h"
#include "app/views/edit/core/selection_edit.h"
#include "app/views/edit/core/view_readouts.h"

namespace {

using namespace zv::edit;

std::string U8(const std::u16string& s) {
  return std::string(s.begin(), s.end());   // the texts here are ASCII
}

TEST(Rulers, PixelScaleAtFullSizeTicksEveryTenAndLabelsEveryHundred) {
  RulerScale s;
  s.origin = 0;
  s.length = 400;
  const RulerTicks t = ComputeRulerTicks(s);
  // Both ends carry a tick: 400 / 10 steps plus the one at 0 makes 41.
  ASSERT_EQ(t.ticks.size(), 41u);
  for (size_t k = 0; k < t.ticks.size(); ++k) {
    EXPECT_EQ(t.ticks[k].pos, static_cast<int>(k * 10));
    EXPECT_EQ(t.ticks[k].major, k % 10 == 0);
  }
  EXPECT_EQ(U8(t.ticks[10].label), "100");
  EXPECT_EQ(U8(t.ticks[30].label), "300");
  // the horizontal ruler's client area starts with the corner square; a scrolled image moves the ticks
  s.offset = 20;
  s.origin = -35;
  // The origin -35 plus the offset 20 gives -15, so the first tick may lie before the start of the
  // client area.
  EXPECT_EQ(ComputeRulerTicks(s).ticks[0].pos, -15);
  // 200 %: a tick every 5 image pixels, 10 screen pixels apart
  s = RulerScale{2, 1, 0, 0, 100};
  const RulerTicks z = ComputeRulerTicks(s);
  EXPECT_EQ(z.ticks[1].pos, 10);
  // Ten ticks of 10 screen pixels are 100 screen pixels, which at 200 % are 50 image pixels;
  // labels count image pixels.
  EXPECT_EQ(U8(z.ticks[10].label), "50");
}

TEST(Rulers, NoScaleBeforeTheOriginIsReported) {
  RulerScale s;
  s.length = 400;
  // The length is set but the origin still has its default, so the empty result comes from the
  // origin. Setting it to 0 next leaves the zero denominator as the reason for the second empty
  // result.
  EXPECT_TRUE(ComputeRulerTicks(s).ticks.empty());
  s.origin = 0;
  s.zoom_den = 0;   // a damaged zoom draws nothing rather than dividing by zero
  EXPECT_TRUE(ComputeRulerTicks(s).ticks.empty());
}

TEST(Rulers, CalibratedScaleLabelsAndUnitText) {
  // 1 pixel = 1 micrometre, unit micrometre (1e6 units per metre) at 100 %: 180 px cover 180 um,
  // so exponent 2 and mantissa 1: minor ticks every 10 um = 10 px, labels 0, 100, 200
  RulerScale s;
  s.origin = 0;
  s.length = 250;
  s.pixels_per_metre = 1e6;
  s.units_per_metre = 1e6;
  RulerTicks t = ComputeRulerTicks(s);
  EXPECT_EQ(t.exponent, 2);
  EXPECT_EQ(t.ticks[1].pos, 10);
  EXPECT_EQ(U8(t.ticks[10].label), "100");
  EXPECT_EQ(U8(t.ticks[20].label), "200");
  struct Case {
    int b, m;
    const char* text;
  };
  // The first number is the mantissa and the second a power of ten. Powers 3 and -3 are written
  // out, as 2000 and 0.012, while 4 and -4 leave the bare mantissa because the unit text then
  // carries the factor.
  for (const Case& c : {Case{1, 0, "1"}, Case{2, 3, "2000"}, Case{5, 4, "5"}, Case{3, -4, "3"}, Case{5, -1, "0.5"},
                        Case{12, -3, "0.012"}, Case{0, -2, "0"}})
    EXPECT_EQ(U8(RulerLabelText(c.b, c.m)), c.text) << c.b << " e" << c.m;
  // unit text: metres at 1e6 px/m: 180 px = 1.8e-4 m, exponent -4
  EXPECT_EQ(U8(RulerUnitText(u"m", u"pixel", 1.0, 1e6, 1, 1, 96)), "m 1/10000");
  // exponent 4: 180 px at 1e-2 px per nm... 1 px = 100 nm at 1e9 nm/m: 18000 nm
  EXPECT_EQ(U8(RulerUnitText(u"nm", u"pixel", 1e9, 1e7, 1, 1, 96)), "nm x10000");
  // Here 180 px cover 180 um, exponent 2, which the labels can write out themselves, so the unit
  // has no factor. A zero resolution or a zero unit ratio, as in the next two lines, falls back to
  // the pixel text.
  EXPECT_EQ(U8(RulerUnitText(u"um", u"pixel", 1e6, 1e6, 1, 1, 96)), "um");
  EXPECT_EQ(U8(RulerUnitText(u"um", u"pixel", 1e6, 0, 1, 1, 96)), "pixel");
  EXPECT_EQ(U8(RulerUnitText(u"um", u"pixel", 0, 1e6, 1, 1, 96)), "pixel");
}

TEST(Rulers, LiveWindowsUseUnitsOnlyWithEverythingKnown) {
  // This call has everything needed for real units. The calls below spoil one argument at a time,
  // so a failure points at the input that was ignored.
  EXPECT_FALSE(LiveRulerUsesPixels(true, 1e6, 1280, 640, 2e6));
  EXPECT_TRUE(LiveRulerUsesPixels(false, 1e6, 1280, 640, 2e6));   // astronomy mode
  EXPECT_TRUE(LiveRulerUsesPixels(true, 0, 1280, 640, 2e6));      // the pixel unit
  EXPECT_TRUE(LiveRulerUsesPixels(true, 1e6, 0, 640, 2e6));       // device size not known yet
  EXPECT_TRUE(LiveRulerUsesPixels(true, 1e6, 1280, 640, 0));
  // The sizes 640 and 1280 halve the zoom, so 180 px cover 360 um; that is still exponent 2 and
  // needs no factor.
  EXPECT_EQ(U8(LiveRulerUnitText(u"um", u"pixel", 1e6, true, 1e6, 1, 1, 640, 1280, 96)), "um");
  EXPECT_EQ(U8(LiveRulerUnitText(u"um", u"pixel", 1e6, false, 1e6, 1, 1, 640, 1280, 96)), "pixel");
  EXPECT_EQ(U8(LiveRulerUnitText(u"m", u"pixel", 1.0, true, 1e6, 1, 1, 640, 1280, 96)),
            "m 1/10000");   // zoom 1/2: 180 px cover 3.6e-4 m
}

TEST(Rulers, AutomaticGridEveryHundredPixelsNoneAtTheOrigin) {
  // Lines start one step after the origin 5, and the next after 305 would be 405, past the end. In
  // the second call the line at 100 would fall exactly on the end and is left out.
  EXPECT_EQ(AutoGridLines(5, 350, 1, 1, 96, 0, 0), (std::vector<int>{105, 205, 305}));
  EXPECT_TRUE(AutoGridLines(0, 100, 1, 1, 96, 0, 0).empty());
}

TEST(Guides, DropAddMoveAndRemove) {
  std::vector<Guide> g{{1, 10}, {0, 50}, {1, 300}, {0, 199}, {0, 200}};
  // The first field selects the limit: 1 is checked against 300 and 0 against 200. The limit
  // itself is outside, so {0, 200} goes while {0, 199} stays.
  DropGuidesOutsideImage(g, 300, 200);
  EXPECT_EQ(g, (std::vector<Guide>{{1, 10}, {0, 50}, {0, 199}}));
  // Index -1 means that the drag created a guide, which is appended if it is released inside the
  // image.
  EndGuideDrag(g, 1, -1, 120, 300, 200);   // new guide from the handle
  EXPECT_EQ(g.back(), (Guide{1, 120}));
  EndGuideDrag(g, 1, -1, 400, 300, 200);   // released outside: nothing new
  EXPECT_EQ(g.size(), 4u);
  // Translates a position among guides of one kind into a position in the mixed list: the second
  // guide of kind 0 is entry 2, after {1, 10} and {0, 50}.
  EXPECT_EQ(GuideListIndex(g, 0, 1), 2);
  EndGuideDrag(g, 0, GuideListIndex(g, 0, 1), 20, 300, 200);   // moved
  EXPECT_EQ(g[2], (Guide{0, 20}));
  EndGuideDrag(g, 1, 0, -5, 300, 200);   // dropped off the image: removed
  EXPECT_EQ(g, (std::vector<Guide>{{0, 50}, {0, 20}, {1, 120}}));
}

// Settings kept in memory, with integers stored under "section/key". A missing key returns the
// caller's default, so an empty map shows what the reading code falls back to. Strings are not
// stored: writes are dropped and reads give the default.
struct MapProfile : zv::ProfileReader, zv::ProfileWriter {
  std::map<std::string, int32_t> ints;
  int32_t GetInt(const char* s, const char* k, int32_t def) const override {
    auto it = ints.find(std::string(s) + "/" + k);
    return it == ints.end() ? def : it->second;
  }
  std::u16string GetString(const char*, const char*, const std::u16string& def) const override { return def; }
  void WriteInt(const char* s, const char* k, int32_t v) override { ints[std::string(s) + "/" + k] = v; }
  void WriteString(const char*, const char*, const std::u16string&) override {}
};

TEST(Guides, GridSettingsAreStoredAndClamped) {
  MapProfile p;
  EXPECT_EQ(ReadGridSettings(p).mode, 0);
  EXPECT_EQ(ReadGridSettings(p).color, 255u);
  WriteGridSettings(p, {2, 3, 0x00FF00});
  const GridSettings s = ReadGridSettings(p);
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.style, 3);
  EXPECT_EQ(s.color, 0x00FF00u);
  // Put straight into the map, past WriteGridSettings, so the clamping has to happen on reading: 7
  // becomes 2 and -2 becomes 0.
  p.ints["Ruler/Grid"] = 7;
  p.ints["Ruler/GridStyle"] = -2;
  EXPECT_EQ(ReadGridSettings(p).mode, 2);
  EXPECT_EQ(ReadGridSettings(p).style, 0);
}

TEST(Readouts, StatusPaneTexts) {
  EXPECT_EQ(U8(SelectionPaneText(u"%d,%d %dx%d", {10, 10, 110, 60})), "10,10 100x50");
  // The size is the difference of the rounded edges, 21 - 10 = 11, and not the rounded difference
  // of 10.2, which would give 10. This matches RoundedSelection.
  EXPECT_EQ(U8(SelectionPaneText(u"Selection: %d, %d, %d x %d", {10.4f, 9.6f, 20.6f, 20.4f})),
            "Selection: 10, 10, 11 x 10");
  EXPECT_EQ(U8(ZoomPaneText(u"Zoom: %d%%", 2, 3)), "Zoom: 67%");
  EXPECT_EQ(U8(SizePaneText(640, 480)), "640 x 480");
  EXPECT_EQ(U8(TitlePaneText(u"", 7)), "0007");
  EXPECT_EQ(U8(TitlePaneText(u"C:\\a.bmp", 7)), "C:\\a.bmp");
  EXPECT_EQ(U8(ResolutionText(0, 3780, 0, u"", 1)), "3780 p/m");
  EXPECT_EQ(U8(ResolutionText(0, 0, 0, u"", 1)), "NA");
  // A first value above zero takes precedence over the second: 2e6 pixels per metre over 1e6 units
  // per metre is 2.00, and 3780 is ignored. With a first value of 0 the second is used, as in 5000
  // / 1000 = 5.000.
  EXPECT_EQ(U8(ResolutionText(2e6, 3780, 1e6, u"um", 1)), "2.00 p/um");
  EXPECT_EQ(U8(ResolutionText(1234.5, 0, 0, u"", 0)), "1234.5 p/m");
  EXPECT_EQ(U8(ResolutionText(0, 5000, 1000, u"mm", 2)), "5.000 p/mm");
  EXPECT_EQ(U8(BppPaneText(u"%d bpp", 24, u"3780 p/m")), "24 bpp 3780 p/m");
  // The unit's words come from the table: a translated "p/%s" names every case.
  EXPECT_EQ(U8(ResolutionText(0, 3780, 0, u"", 1, u"NA", u"px/%s")), "3780 px/m");
  EXPECT_EQ(U8(ResolutionText(2e6, 0, 1e6, u"um", 1, u"NA", u"px/%s")), "2.00 px/um");
  EXPECT_EQ(U8(ResolutionText(1234.5, 0, 0, u"", 0, u"NA", u"px/%s")), "1234.5 px/m");
}

TEST(Readouts, LiveZoomStepsStopAtTheEnds) {
  // At either end of the range there is no next step, and the result is empty rather than the same
  // zoom again.
  EXPECT_EQ(NextLiveZoom(400, true), std::nullopt);
  EXPECT_EQ(NextLiveZoom(10, false), std::nullopt);
  EXPECT_EQ(NextLiveZoom(100, true), 150);
  EXPECT_EQ(NextLiveZoom(100, false), 90);
  EXPECT_EQ(NextLiveZoom(34, false), 33);
  // A zoom of 0/0 counts as 100 % instead of being divided.
  EXPECT_EQ(LiveZoomPercent(0, 0), 100);
  EXPECT_EQ(LiveZoomPercent(1, 3), 33);
}

TEST(Selection, HitTestFindsHandlesInOrderAndInsideOnlyWhenSmaller) {
  const IRect sel{100, 100, 200, 160}, image{0, 0, 400, 300};
  struct Case {
    int x, y, code;
  };
  // Handle boxes reach from 5 below to 4 above each point. The point (102, 120) misses the
  // left-middle box, which covers y 125 to 134, and the interior starts only at x 103, so it hits
  // nothing.
  for (const Case& c :
       {Case{100, 100, 1}, Case{150, 98, 2}, Case{203, 100, 3}, Case{200, 130, 4}, Case{199, 161, 5}, Case{150, 160, 6},
        Case{100, 160, 7}, Case{96, 130, 8}, Case{150, 130, 0}, Case{102, 120, -1}, Case{300, 250, -1}})
    EXPECT_EQ(HitTestSelection(c.x, c.y, sel, image, 5), c.code) << c.x << "," << c.y;
  EXPECT_EQ(HitTestSelection(150, 130, {0, 0, 400, 300}, image, 5), -1);   // whole image: no move
}

TEST(Selection, ResizeFlipsHandlesAndClamps) {
  SelectionF r{10, 10, 110, 60};
  int handle = 1;
  ASSERT_EQ(ResizeSelection(150, 100, handle, r, 400, 300), 1);   // handle 1 past handle 5
  EXPECT_EQ(handle, 5);
  EXPECT_FLOAT_EQ(r.left, 110);
  EXPECT_FLOAT_EQ(r.top, 60);
  EXPECT_FLOAT_EQ(r.right, 160);
  EXPECT_FLOAT_EQ(r.bottom, 110);
  handle = 3;
  r = {10, 10, 110, 60};
  // Right goes from 110 to -40 and is clamped to 0. The swap with left gives 0..10, and handle 3
  // becomes 1 because the vertical edges have not crossed.
  ResizeSelection(-150, 0, handle, r, 400, 300);   // crosses horizontally only, clamped at 0
  EXPECT_EQ(handle, 1);
  EXPECT_FLOAT_EQ(r.left, 0);
  EXPECT_FLOAT_EQ(r.right, 10);
  handle = 6;
  r = {10, 10, 110, 60};
  ResizeSelection(0, 500, handle, r, 400, 300);
  EXPECT_FLOAT_EQ(r.bottom, 300);
  EXPECT_EQ(handle, 6);
  EXPECT_EQ(ResizeSelection(1, 1, handle, r, 0, 300), 0);
}

TEST(Selection, MinimumSizeMoveAndCalibrationLine) {
  SelectionF r{100, 100, 200, 200};
  // The dragged corner stops at 200 - 48 = 152 and 200 - 32 = 168, while the opposite corner stays
  // at 200.
  ResizeSelectionMin(90, 90, 1, r, 400, 300);
  EXPECT_FLOAT_EQ(r.left, 152);
  EXPECT_FLOAT_EQ(r.top, 168);
  r = {10, 10, 100, 100};
  ResizeSelectionMin(-80, -80, 5, r, 30, 20);   // a frame smaller than the minimum: the whole frame
  EXPECT_FLOAT_EQ(r.left, 0);
  EXPECT_FLOAT_EQ(r.right, 30);
  EXPECT_FLOAT_EQ(r.top, 0);
  EXPECT_FLOAT_EQ(r.bottom, 20);
  r = {300, 10, 400, 50};
  // The right edge already touches the frame, so dx is cut to 0 and the call reports no movement.
  // In the next call dy is cut from -30 to -10, which still counts as a move.
  EXPECT_EQ(MoveSelection(20, 0, r, 400, 300), 0);
  EXPECT_EQ(MoveSelection(20, -30, r, 400, 300), 1);
  EXPECT_FLOAT_EQ(r.top, 0);
  EXPECT_FLOAT_EQ(r.left, 300);
  CalibrationLine l{10, 10, 90, 50};
  MoveCalibrationLine(2, 50, 0, l, 100, 100);
  EXPECT_DOUBLE_EQ(l.x1, 20);
  EXPECT_DOUBLE_EQ(l.x2, 100);
  // Moving one end clamps that end alone, so unlike a move of the whole line it may change the
  // length: x1 goes from 20 to 0 and y1 from 10 to 100.
  MoveCalibrationLine(0, -500, 500, l, 100, 100);
  EXPECT_DOUBLE_EQ(l.x1, 0);
  EXPECT_DOUBLE_EQ(l.y1, 100);
  // 1 x 1 frame: everything stays inside
  SelectionF one{0, 0, 1, 1};
  // The selection fills the frame, so the allowed shift is 0 in both directions.
  EXPECT_EQ(MoveSelection(3, 3, one, 1, 1), 0);
}

TEST(Selection, CopyAreaRoundsEachCoordinateAndStaysInsideTheImage) {
  struct Case {
    SelectionF sel;
    int w, h;
    IRect area;
  };
  for (const Case& c :
       {Case{{10.4f, 2.f, 20.6f, 8.f}, 100, 100, {10, 2, 21, 8}},   // 11 px from 10
        Case{{-3.f, -1.f, 500.f, 50.f}, 100, 40, {0, 0, 100, 40}}, Case{{0.f, 0.f, 1.f, 1.f}, 1, 1, {0, 0, 1, 1}},
        Case{{0.f, 0.f, 1.f, 700.f}, 1, 640, {0, 0, 1, 640}}}) {
    // In the second case -3 and -1 become 0 while 500 and 50 are cut to 100 and 40, so the area
    // never reaches outside the image.
    const IRect r = RoundedSelection(c.sel, c.w, c.h);
    EXPECT_EQ(r.left, c.area.left);
    EXPECT_EQ(r.top, c.area.top);
    EXPECT_EQ(r.right - r.left, c.area.right - c.area.left);
    EXPECT_EQ(r.bottom - r.top, c.area.bottom - c.area.top);
  }
  EXPECT_EQ(GetHandleCursor(0), HandleCursor::kMove);
  EXPECT_EQ(GetHandleCursor(5), HandleCursor::kDiagonalNwSe);
  EXPECT_EQ(GetHandleCursor(7), HandleCursor::kDiagonalNeSw);
  EXPECT_EQ(GetHandleCursor(6), HandleCursor::kVertical);
  EXPECT_EQ(GetHandleCursor(8), HandleCursor::kHorizontal);
  EXPECT_EQ(GetHandleCursor(9), HandleCursor::kNone);
  EXPECT_EQ(GetHandleCursor(-1), HandleCursor::kNone);
}

TEST(ResolutionRules, TypedValues) {
  double r = -1;
  struct Case {
    const char16_t* text;
    double ratio;
    ResolutionInput result;
    double value;
  };
  // Blank, zero and negative texts are accepted and give 0. The range is checked for the value
  // after scaling: 1e-43 times 1000 is 1e-40, below the smallest normal float, and 1e39 is above
  // the largest. The text "inf" counts as out of range, but "nan" as no number.
  for (const Case& c :
       {Case{u"", 1e3, ResolutionInput::kOk, 0}, Case{u"   ", 1e3, ResolutionInput::kOk, 0},
        Case{u"-1", 1e3, ResolutionInput::kOk, 0}, Case{u"0", 1e3, ResolutionInput::kOk, 0},
        Case{u" 2.5 ", 1e3, ResolutionInput::kOk, 2500}, Case{u"12abc", 1e3, ResolutionInput::kInvalidNumber, -1},
        Case{u"nan", 1e3, ResolutionInput::kInvalidNumber, -1}, Case{u"1e-40", 1, ResolutionInput::kOutOfRange, -1},
        Case{u"1e-43", 1e3, ResolutionInput::kOutOfRange, -1}, Case{u"1e39", 1, ResolutionInput::kOutOfRange, -1},
        Case{u"inf", 1, ResolutionInput::kOutOfRange, -1}}) {
    // Reset for each case, so that -1 afterwards shows that a rejected text left the output
    // untouched.
    r = -1;
    EXPECT_EQ(ParseResolutionInput(c.text, c.ratio, &r), c.result) << U8(c.text);
    EXPECT_EQ(r, c.value) << U8(c.text);
  }
  EXPECT_EQ(ClampUnitChoice(9, 5), 4);
  EXPECT_EQ(ClampUnitChoice(-3, 5), 0);
  // With no units to choose from there is no valid index, hence -1 instead of a clamped 0.
  EXPECT_EQ(ClampUnitChoice(2, 0), -1);
}

}   // namespace

/*
 * Tests the object counter from end to end on small synthetic pictures whose objects are known
 * exactly. An engine is created for a source image and a mode, a render or a cut-line change
 * computes the objects, and Results reads the records of the latest computation. A render must
 * therefore come before its results are read. Colour modes add range stacks, previews and
 * histograms. Colours in matrices are in blue, green, red order, while the engine's parameter
 * arrays start with red.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/processing/cv/count_engine.h"
#include "app/processing/cv/processing.h"
#include "app/processing/cv/tests/test_images.h"

namespace {

struct EngineDeleter {
  void operator()(CObjCount* e) const { ObjCountDestroy(e); }
};
using EnginePtr = std::unique_ptr<CObjCount, EngineDeleter>;

struct Disc {
  int x, y, r;
};

// Dark discs on a light background.
cv::Mat DiscPicture(const std::vector<Disc>& discs, int w = 200, int h = 160) {
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(230, 230, 230));
  // Filled and drawn without smoothing, so the picture holds just two grey values and the
  // threshold has no in-between pixels to decide on.
  for (const Disc& d : discs) cv::circle(m, cv::Point(d.x, d.y), d.r, cv::Scalar(30, 30, 30), -1, cv::LINE_8);
  return m;
}

// Copies the engine's records into a vector and frees the block. A negative count, which reports
// failure, also comes out as an empty vector, so a test that cares about the difference must call
// ObjCountGetResults itself.
std::vector<CountObjectInfo> Results(const CObjCount* e) {
  CountObjectInfo* block = nullptr;
  const int32_t n = ObjCountGetResults(&block, e);
  std::vector<CountObjectInfo> out(block, block + (n > 0 ? n : 0));
  dib_free(block);
  return out;
}

// Different radii and wide spacing ensure that each disc is a separate object with its own area.
const std::vector<Disc> kDiscs = {{40, 40, 12}, {120, 50, 20}, {70, 115, 16}, {160, 120, 8}};

TEST(CountEngine, OtsuDarkFindsEveryDiscWithItsArea) {
  DibPtr src = DibOf(DiscPicture(kDiscs));
  for (int32_t shape : {0, 1, 2}) {
    EnginePtr e(ObjCountCreate(src.get(), kCountOtsuDark));
    ASSERT_TRUE(e);
    CountRenderParams p = CountDefaultParams();
    p.shape = shape;
    DibPtr out(ObjCountRender(e.get(), &p));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->biWidth, 200);
    EXPECT_EQ(out->biXPelsPerMeter, 0);
    const auto objects = Results(e.get());
    ASSERT_EQ(objects.size(), kDiscs.size()) << "shape " << shape;
    for (const Disc& d : kDiscs) {
      bool found = false;
      for (const auto& o : objects) {
        // Objects may come in any order, so each disc is looked up by its centre, within 1.5
        // pixels.
        if (std::hypot(o.centre_x - d.x, o.centre_y - d.y) > 1.5) continue;
        found = true;
        // The contour runs through the centres of the edge pixels: half a pixel inside the disc.
        const double inner = M_PI * (d.r - 0.5) * (d.r - 0.5);
        // For radius 20 the expected area is pi * 19.5 * 19.5, about 1195, with 4 percent or about
        // 48 allowed either way.
        EXPECT_NEAR(o.area, inner, 0.04 * inner);
        EXPECT_NEAR(o.half_width, d.r, 1.5);
        EXPECT_NEAR(o.perimeter, 2 * M_PI * (d.r - 0.5), 0.15 * 2 * M_PI * (d.r - 0.5));   // staircase edges
      }
      EXPECT_TRUE(found) << d.x << "," << d.y;
    }
    // The index is the one-based position in the results, without gaps.
    for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i].index, int32_t(i + 1));
  }
}

TEST(CountEngine, OtsuBrightSelectsTheComplement) {
  DibPtr src = DibOf(DiscPicture(kDiscs));
  EnginePtr e(ObjCountCreate(src.get(), kCountOtsuBright));
  CountRenderParams p = CountDefaultParams();
  p.with_holes = 1;   // the background and the holes the discs leave in it
  DibPtr out(ObjCountRender(e.get(), &p));
  // One background region plus four holes makes five.
  EXPECT_EQ(Results(e.get()).size(), kDiscs.size() + 1);
  p.with_holes = 0;
  out.reset(ObjCountRender(e.get(), &p));
  EXPECT_EQ(Results(e.get()).size(), 1u);
}

TEST(CountEngine, WatershedSeparatesTouchingDiscs) {
  // The centres are 50 apart and the radii add up to 50, so the discs meet at x = 95. Thresholding
  // alone sees one shape, while the watershed splits it.
  DibPtr src = DibOf(DiscPicture({{70, 80, 25}, {120, 80, 25}}));
  EnginePtr otsu(ObjCountCreate(src.get(), kCountOtsuDark)), ws(ObjCountCreate(src.get(), kCountWatershed));
  const CountRenderParams p = CountDefaultParams();
  DibPtr a(ObjCountRender(otsu.get(), &p)), b(ObjCountRender(ws.get(), &p));
  EXPECT_EQ(Results(otsu.get()).size(), 1u);
  EXPECT_EQ(Results(ws.get()).size(), 2u);
}

TEST(CountEngine, LimitsAreStrictAndSinglePixelsNeverCount) {
  cv::Mat m = DiscPicture({{50, 50, 15}});
  m.at<cv::Vec3b>(120, 150) = cv::Vec3b(0, 0, 0);   // an isolated dark pixel
  DibPtr src = DibOf(m);
  EnginePtr e(ObjCountCreate(src.get(), kCountOtsuDark));
  CountRenderParams p = CountDefaultParams();
  DibPtr out(ObjCountRender(e.get(), &p));
  const auto all = Results(e.get());
  ASSERT_EQ(all.size(), 1u);
  // An object counts only if its area lies strictly between the limits, so setting either one to
  // the exact area removes it. Each limit is restored afterwards so that the other is tested
  // alone.
  for (double* limit : {&p.area_min, &p.area_max}) {
    const double saved = *limit;
    *limit = all[0].area;
    out.reset(ObjCountRender(e.get(), &p));
    EXPECT_TRUE(Results(e.get()).empty());
    *limit = saved;
  }
  // This limit stays in place for the ellipse check below, which would otherwise prove nothing.
  p.perimeter_max = all[0].perimeter;
  out.reset(ObjCountRender(e.get(), &p));
  EXPECT_TRUE(Results(e.get()).empty());
  p.shape = 2;   // the ellipse ignores perimeter limits
  out.reset(ObjCountRender(e.get(), &p));
  EXPECT_EQ(Results(e.get()).size(), 1u);
  p = CountDefaultParams();
  p.outline_style = 2;   // nothing drawn, still numbered
  out.reset(ObjCountRender(e.get(), &p));
  EXPECT_EQ(Results(e.get()).size(), 1u);
  // Column 65 is the disc's rightmost pixel, 50 + 15, where an outline would show; it still has
  // the disc's own colour.
  EXPECT_EQ(MatFromDib(out.get()).at<cv::Vec3b>(50, 65), cv::Vec3b(30, 30, 30));
}

TEST(CountEngine, ColourCubeRangesAndStack) {
  const int32_t rgb[3] = {5, 250, 128}, tol[3] = {10, 10, 10};
  // Value plus and minus tolerance, clamped to 0 to 255: 5 gives -5 to 15, cut to 0 to 15, and 250
  // gives 240 to 260, cut to 240 to 255.
  const CountColorRange r = CountMakeColorRange(1, rgb, tol);
  EXPECT_EQ(r.lower_r, 0);
  EXPECT_EQ(r.upper_r, 15);
  EXPECT_EQ(r.lower_g, 240);
  EXPECT_EQ(r.upper_g, 255);
  EXPECT_EQ(r.lower_b, 118);
  EXPECT_EQ(r.upper_b, 138);

  // Red and blue squares; pick red, exclude nothing first.
  cv::Mat m(60, 80, CV_8UC3, cv::Scalar(200, 200, 200));
  cv::rectangle(m, cv::Rect(5, 5, 20, 20), cv::Scalar(0, 0, 250), -1);
  cv::rectangle(m, cv::Rect(40, 30, 20, 20), cv::Scalar(250, 0, 0), -1);
  DibPtr src = DibOf(m);
  DibPtr target = DibOf(m);
  EnginePtr e(ObjCountCreate(src.get(), kCountColorCube));
  CountRenderParams p = CountDefaultParams();
  p.spreads[0] = p.spreads[1] = p.spreads[2] = 10;
  p.display_colour[0] = 0;
  p.display_colour[1] = 255;
  p.display_colour[2] = 0;
  p.operation = kCubeExclude;
  ObjCountUpdateColorCube(e.get(), &p, target.get());
  // With no range included yet there is nothing to exclude from, so nothing is put on the stack.
  EXPECT_EQ(ObjCountColorRangeCount(e.get()), 0);

  p.operation = kCubeInclude;
  p.values[0] = 250;   // red
  ObjCountUpdateColorCube(e.get(), &p, target.get());
  EXPECT_EQ(MatFromDib(target.get()).at<cv::Vec3b>(10, 10), cv::Vec3b(1, 255, 1));   // 0 shows as 1
  EXPECT_EQ(MatFromDib(target.get()).at<cv::Vec3b>(40, 50), cv::Vec3b(250, 0, 0));
  p.values[0] = 0;
  p.values[2] = 250;   // blue
  ObjCountUpdateColorCube(e.get(), &p, target.get());
  DibPtr out(ObjCountRender(e.get(), &p));
  EXPECT_EQ(Results(e.get()).size(), 2u);

  // Marks the two ranges so far, red and blue, as the state a later roll back returns to. No
  // target is needed for this.
  p.operation = kCubeCommit;
  ObjCountUpdateColorCube(e.get(), &p, nullptr);
  p.operation = kCubeExclude;   // exclude blue again, then one more pick
  ObjCountUpdateColorCube(e.get(), &p, target.get());
  out.reset(ObjCountRender(e.get(), &p));
  EXPECT_EQ(Results(e.get()).size(), 1u);
  p.operation = kCubeInclude;
  ObjCountUpdateColorCube(e.get(), &p, target.get());
  // Include red, include blue, exclude blue and include blue again are four separate entries; a
  // later one does not replace an earlier one. The roll back then drops the two added since the
  // commit.
  EXPECT_EQ(ObjCountColorRangeCount(e.get()), 4);
  p.operation = kCubeRollBack;
  ObjCountUpdateColorCube(e.get(), &p, target.get());
  EXPECT_EQ(ObjCountColorRangeCount(e.get()), 2);

  p.operation = kCubeShow;   // restores the view's pixels
  ObjCountUpdateColorCube(e.get(), &p, target.get());
  EXPECT_EQ(MatFromDib(target.get()).at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 250));
  DibPtr small(dib_create(10, 10, 24));   // a target of another size is never written
  ObjCountUpdateColorCube(e.get(), &p, small.get());
}

TEST(CountEngine, CutLinesUndoRedoAndRemoval) {
  DibPtr src = DibOf(DiscPicture({{100, 80, 40}}));
  EnginePtr e(ObjCountCreate(src.get(), kCountOtsuDark));
  const CountRenderParams p = CountDefaultParams();
  DibPtr out(ObjCountRender(e.get(), &p));
  ASSERT_EQ(Results(e.get()).size(), 1u);
  // Points are x, y pairs and the last argument counts points, not numbers. Both long lines run
  // past the disc, which spans 60 to 140 across and 40 to 120 down.
  const int32_t vertical[] = {100, 30, 100, 130};
  const int32_t horizontal[] = {50, 80, 150, 80};
  const int32_t outside[] = {5, 5, 10, 5};
  out.reset(ObjCountAddCutLine(e.get(), vertical, 2));
  EXPECT_EQ(Results(e.get()).size(), 2u);
  out.reset(ObjCountAddCutLine(e.get(), horizontal, 2));
  EXPECT_EQ(Results(e.get()).size(), 4u);
  // A line that touches no object is still stored and counted, which the undo checks below rely
  // on.
  out.reset(ObjCountAddCutLine(e.get(), outside, 2));

  EXPECT_EQ(ObjCountSetObjectCount(e.get(), 3), nullptr);   // already in effect
  EXPECT_EQ(ObjCountSetObjectCount(e.get(), 4), nullptr);   // more than stored
  // Undo lowers the number of lines in effect but keeps the rest stored: only the vertical cut
  // applies, leaving two halves.
  out.reset(ObjCountSetObjectCount(e.get(), 1));
  ASSERT_TRUE(out);
  EXPECT_EQ(Results(e.get()).size(), 2u);
  // A negative number acts as 0, so no cut applies and the disc is whole again.
  out.reset(ObjCountSetObjectCount(e.get(), -5));
  EXPECT_EQ(Results(e.get()).size(), 1u);
  out.reset(ObjCountSetObjectCount(e.get(), 2));   // redo
  EXPECT_EQ(Results(e.get()).size(), 4u);
  out.reset(ObjCountSetObjectCount(e.get(), 1));
  out.reset(ObjCountAddCutLine(e.get(), horizontal, 2));   // drops the redo tail
  EXPECT_EQ(ObjCountCutLinesStored(e.get()), 2);
  EXPECT_EQ(ObjCountCutLinesInEffect(e.get()), 2);

  out.reset(ObjCountAddCutLine(e.get(), outside, 2));
  out.reset(ObjCountAddCutLine(e.get(), outside, 2));
  // Four lines are now stored and three are in effect.
  out.reset(ObjCountSetObjectCount(e.get(), 3));
  // Positions may be unsorted, and 9, beyond the end, is ignored. Removing 0 and 2 from four
  // stored lines leaves two; both were among the three in effect, so one remains in effect.
  const int32_t positions[] = {2, 0, 9};
  out.reset(ObjCountRemoveObjects(e.get(), positions, 3));
  ASSERT_TRUE(out);
  EXPECT_EQ(ObjCountCutLinesStored(e.get()), 2);
  EXPECT_EQ(ObjCountCutLinesInEffect(e.get()), 1);

  out.reset(ObjCountSetSplitLines(e.get(), 1));
  ASSERT_TRUE(out);
  // Row 80, column 60 lies on the horizontal cut, the line still in effect after the removal.
  EXPECT_EQ(MatFromDib(out.get()).at<cv::Vec3b>(80, 60), cv::Vec3b(0, 0, 255));   // the red cut line
}

TEST(CountEngine, HistogramsSamplingAndPreview) {
  cv::Mat m(20, 30, CV_8UC3, cv::Scalar(0, 0, 0));
  m(cv::Rect(0, 0, 30, 5)).setTo(cv::Scalar(40, 40, 40));
  m(cv::Rect(0, 5, 30, 5)).setTo(cv::Scalar(200, 200, 200));
  m.at<cv::Vec3b>(19, 0) = cv::Vec3b(9, 18, 27);   // stored bottom row = top of the picture
  DibPtr src = DibOf(m);
  EnginePtr e(ObjCountCreate(src.get(), kCountRgbHistogram));
  // Room for three channels of 256 entries each.
  std::vector<float> table(768, -1);
  int32_t p0 = -1, p1 = -1, p2 = -1;
  ObjCountGetHistogramRgb(e.get(), table.data(), &p0, &p1, &p2);
  EXPECT_EQ(p0, 0);   // 10 rows of 0 beat the 5-row ties at 40 and 200
  // Five rows of 30 pixels make 150, so the table holds plain pixel counts rather than fractions.
  EXPECT_FLOAT_EQ(table[40], 150);
  EXPECT_FLOAT_EQ(table[200], 150);

  m(cv::Rect(0, 10, 30, 10)).setTo(cv::Scalar(90, 90, 90));
  src = DibOf(m);
  e.reset(ObjCountCreate(src.get(), kCountRgbHistogram));
  ObjCountGetHistogramRgb(e.get(), table.data(), &p0, &p1, &p2);
  // The 90 band now covers 300 pixels against 150 each for 40 and 200.
  EXPECT_EQ(p0, 90);
  int32_t r = -1, g = -1, b = -1;
  ObjCountGetHistogramHsv(e.get(), table.data(), &r, &g, &b);   // no HSV image outside mode 4
  EXPECT_EQ(r, -1);

  cv::Mat corner(20, 30, CV_8UC3, cv::Scalar(0, 0, 0));
  // Blue runs from 0 to 8 over the nine pixels, while green and red are constant.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) corner.at<cv::Vec3b>(19 - y, x) = cv::Vec3b(uint8_t(y * 3 + x), 10, 100);
  src = DibOf(corner);
  e.reset(ObjCountCreate(src.get(), kCountRgbHistogram));
  // Position 0, 0 reads the picture's top-left corner, which is the last matrix row. The nine blue
  // values add up to 36, so their mean is 4, and a red of exactly 100 shows that no black
  // neighbour was sampled.
  ObjCountSampleColor(e.get(), 0, 0, 2, &r, &g, &b);
  EXPECT_EQ(r, 100);
  EXPECT_EQ(g, 10);
  EXPECT_EQ(b, 4);
  ObjCountSampleColor(e.get(), 0, 0, -1, &r, &g, &b);
  // A negative size leaves no sample, and red reads -1.
  EXPECT_EQ(r, -1);

  DibPtr target = DibOf(corner);
  CountRenderParams p = CountDefaultParams();
  p.values[0] = 90;   // R 90..110 selects the nine corner pixels
  p.spreads[0] = 20;
  // A spread of 255 lets the corner's green and blue values through, so red alone decides what is
  // selected.
  p.spreads[1] = p.spreads[2] = 255;
  ObjCountPreviewHistogram(e.get(), &p, target.get());
  // The selection is painted into the target, with 0 shown as 1 as in the colour cube; the
  // unselected pixel checked next stays black.
  EXPECT_EQ(MatFromDib(target.get()).at<cv::Vec3b>(19, 0), cv::Vec3b(1, 1, 255));
  EXPECT_EQ(MatFromDib(target.get()).at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  DibPtr counted(ObjCountRender(e.get(), &p));
  // The nine selected pixels touch each other and form one object.
  EXPECT_EQ(Results(e.get()).size(), 1u);
}

TEST(CountEngine, NullAndBadInputs) {
  EXPECT_EQ(ObjCountCreate(nullptr, kCountOtsuDark), nullptr);
  DibPtr src = DibOf(DiscPicture(kDiscs));
  // A mode number outside the known ones is refused even with a good source.
  EXPECT_EQ(ObjCountCreate(src.get(), 6), nullptr);
  DibPtr four(dib_create(8, 8, 4));
  EXPECT_EQ(ObjCountCreate(four.get(), kCountOtsuDark), nullptr);
  const CountRenderParams p = CountDefaultParams();
  EXPECT_EQ(ObjCountRender(nullptr, &p), nullptr);
  EXPECT_EQ(ObjCountSetSplitLines(nullptr, 1), nullptr);
  // A missing engine or output pointer gives 0, unlike the -1 that reports a failed allocation.
  EXPECT_EQ(ObjCountGetResults(nullptr, nullptr), 0);
  EnginePtr cube(ObjCountCreate(src.get(), kCountColorCube));
  DibPtr out(ObjCountRender(cube.get(), &p));   // no ranges yet: nothing selected
  EXPECT_TRUE(out);
  EXPECT_TRUE(Results(cube.get()).empty());
  // No cut line is stored, so asking for one is refused.
  EXPECT_EQ(ObjCountSetObjectCount(cube.get(), 1), nullptr);
  DibPtr line = DibOf(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(255)));
  DrawLineOnDib(line.get(), 0, 5, 9, 5);
  EXPECT_EQ(MatFromDib(line.get()).at<cv::Vec3b>(5, 4), cv::Vec3b(0, 0, 0));
  // Four-bit pixels cannot be viewed as a matrix, so the call has to return without drawing.
  DrawLineOnDib(four.get(), 0, 0, 7, 7);
}

}   // namespace

// Objects whose records cannot be allocated are an allocation failure, not an empty count.
TEST(CountEngine, AFailedResultBlockIsReportedAsSuchNotAsNoObjects) {
  DibPtr src = DibOf(DiscPicture(kDiscs));
  EnginePtr e(ObjCountCreate(src.get(), kCountOtsuDark));
  const CountRenderParams p = CountDefaultParams();
  DibPtr out(ObjCountRender(e.get(), &p));
  // Reading the results once with the normal allocator proves that the objects exist, so the
  // failure below can come only from the block.
  ASSERT_EQ(Results(e.get()).size(), kDiscs.size());
  struct : DibAllocator {
    void* Allocate(size_t) override { return nullptr; }
  } failing;
  // Installed after the render so that only the record block fails to allocate, and removed at the
  // end because the hook would affect every later test.
  SetDibAllocator(&failing);
  CountObjectInfo* block = nullptr;
  EXPECT_EQ(ObjCountGetResults(&block, e.get()), -1);
  EXPECT_EQ(block, nullptr);
  SetDibAllocator(nullptr);
}

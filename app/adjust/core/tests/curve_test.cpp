// The curve spline and the curve editor's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/adjust/core/curve_params.h"
#include "app/adjust/core/curve_spline.h"

namespace {

std::vector<CurvePoint> Fit(std::vector<CurvePoint> points) {
  if (!FitCurveSpline(points.data(), static_cast<int>(points.size()))) return {};
  return {CurveSplineSamples(), CurveSplineSamples() + CurveSplineSampleCount()};
}

void ExpectConnected(const std::vector<CurvePoint>& s) {
  for (size_t i = 1; i < s.size(); ++i) {
    EXPECT_LE(std::abs(s[i].x - s[i - 1].x), 1) << "sample " << i;
    EXPECT_LE(std::abs(s[i].y - s[i - 1].y), 1) << "sample " << i;
  }
}

bool Contains(const std::vector<CurvePoint>& s, CurvePoint p) {
  for (const CurvePoint& q : s)
    if (q.x == p.x && q.y == p.y) return true;
  return false;
}

TEST(CurveSpline, DiagonalLineIsTheIdentityOfTheEditor) {
  const auto s = Fit({{0, 255}, {255, 0}});
  ASSERT_EQ(s.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(s[i].x, i);
    EXPECT_EQ(s[i].y, 255 - i);
  }
}

TEST(CurveSpline, SinglePointsAndRepeatsMerge) {
  EXPECT_EQ(Fit({{7, 9}}).size(), 1u);
  EXPECT_EQ(Fit({{7, 9}, {7, 9}, {7, 9}}).size(), 1u);
  const auto merged = Fit({{10, 20}, {10, 20}, {100, 100}});
  const auto plain = Fit({{10, 20}, {100, 100}});
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(merged.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(merged[i].x == plain[i].x && merged[i].y == plain[i].y);
}

TEST(CurveSpline, SteepAndShallowLinesAreConnectedAndEndAtTheirPoints) {
  for (const auto& pts : std::vector<std::vector<CurvePoint>>{
           {{0, 0}, {3, 200}}, {{0, 200}, {250, 190}}, {{5, 5}, {5, 100}}, {{100, 10}, {0, 12}}}) {
    const auto s = Fit(pts);
    ASSERT_FALSE(s.empty());
    ExpectConnected(s);
    EXPECT_TRUE(s.front().x == pts[0].x && s.front().y == pts[0].y);
    EXPECT_TRUE(s.back().x == pts[1].x && s.back().y == pts[1].y);
  }
}

TEST(CurveSpline, SplinesPassThroughTheirPointsConnected) {
  const std::vector<std::vector<CurvePoint>> cases = {
      {{0, 255}, {128, 60}, {255, 0}},
      {{0, 255}, {60, 200}, {120, 90}, {200, 40}, {255, 0}},
      {{0, 0}, {100, 255}, {105, 0}, {255, 255}},   // overshoots
      {{0, 128}, {30, 0}, {60, 255}, {90, 0}, {120, 255}, {150, 0}, {255, 128}},
  };
  for (const auto& pts : cases) {
    const auto s = Fit(pts);
    ASSERT_FALSE(s.empty());
    ExpectConnected(s);
    for (const CurvePoint& p : pts) EXPECT_TRUE(Contains(s, p)) << p.x << "," << p.y;
  }
  // The overshooting curve leaves 0..255 and the routine does not clamp it.
  const auto over = Fit(cases[2]);
  bool outside = false;
  for (const CurvePoint& p : over) outside |= p.y < 0 || p.y > 255;
  EXPECT_TRUE(outside);
}

TEST(CurveSpline, RandomEditorCurvesAreConnectedThroughTheirPoints) {
  srand(11);
  int fitted = 0;
  for (int run = 0; run < 3000; ++run) {
    std::vector<CurvePoint> pts;
    int x = rand() % 20 - 2;
    const int n = 2 + rand() % 9;
    for (int i = 0; i < n && x <= 257; ++i) {
      pts.push_back({x, rand() % 262 - 4});
      x += 1 + rand() % 60;
    }
    const auto s = Fit(pts);
    if (s.empty()) continue;   // an unsolvable span is reported, not rasterised wrongly
    ++fitted;
    ExpectConnected(s);
    for (const CurvePoint& p : pts) ASSERT_TRUE(Contains(s, p)) << "run " << run << " point " << p.x << "," << p.y;
  }
  EXPECT_GT(fitted, 2900);
}

TEST(CurveSpline, ThreePointsGiveOneParabola) {
  // y = x^2 / 100 through (0,0), (50,25), (100,100): every sample lies on it within rasterising.
  const auto s = Fit({{0, 0}, {50, 25}, {100, 100}});
  ASSERT_FALSE(s.empty());
  for (const CurvePoint& p : s) EXPECT_NEAR(p.y, p.x * p.x / 100.0, 1.5) << p.x;
}

TEST(CurveSpline, BadInputIsRefusedWithoutSamples) {
  CurvePoint many[65] = {};
  for (int i = 0; i < 65; ++i) many[i] = {i * 3, i};
  EXPECT_FALSE(FitCurveSpline(nullptr, 2));
  EXPECT_FALSE(FitCurveSpline(many, 0));
  EXPECT_FALSE(FitCurveSpline(many, -3));
  EXPECT_FALSE(FitCurveSpline(many, 65));
  EXPECT_EQ(CurveSplineSampleCount(), 0);
  EXPECT_TRUE(FitCurveSpline(many, 64));
  // A line too long for the sample buffer fails as a full buffer.
  const CurvePoint huge[2] = {{0, 0}, {100000, 0}};
  EXPECT_FALSE(FitCurveSpline(huge, 2));
  EXPECT_EQ(CurveSplineSampleCount(), 0);
  // Wild overshoots stop at the buffer's end; coordinates beyond the contract are refused.
  const CurvePoint wild[3] = {{0, 0}, {1, 1000000}, {2, -1000000}};
  EXPECT_FALSE(FitCurveSpline(wild, 3));
  const CurvePoint beyond[2] = {{0, 0}, {1, 2000000000}};
  EXPECT_FALSE(FitCurveSpline(beyond, 2));
  EXPECT_EQ(CurveSplineSampleCount(), 0);
}

class CurveEditing : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CurveParamsInit(&p)); }
  void TearDown() override { CurveParamsFreePoints(&p); }
  CurveParams p;
};

TEST_F(CurveEditing, FreshRecordIsTheIdentityInEveryTable) {
  ASSERT_TRUE(CurveComputeTables(&p));
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(p.table[c][i], i);
      EXPECT_EQ(p.freehand[c][i], i);
    }
}

TEST_F(CurveEditing, InvertedPointsGiveTheInvertedTable) {
  p.points[0][0] = {0, 255};
  p.points[0][1] = {255, 0};
  ASSERT_TRUE(CurveComputeTables(&p));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p.table[0][i], 255 - i);
}

TEST_F(CurveEditing, ClicksHitsMovesAndDeletes) {
  bool hit = false;
  // A click within 4 columns of a point but more than 4 levels away: a hit that selects nothing.
  EXPECT_EQ(CurveHitTest(&p, {2, 50}, &hit), -1);
  EXPECT_TRUE(hit);
  EXPECT_EQ(CurveHitTest(&p, {253, 252}, &hit), 1);
  // Outside the span moves an end point instead of adding one.
  p.points[0][0] = {20, 0};
  EXPECT_EQ(CurveClick(&p, {5, 30}), -1);
  EXPECT_EQ(p.pointCount[0], 2);
  EXPECT_EQ(p.points[0][0].x, 5);
  // Inside the span inserts, sorted.
  EXPECT_EQ(CurveClick(&p, {128, 100}), 1);
  EXPECT_EQ(CurveClick(&p, {200, 180}), 2);
  ASSERT_EQ(p.pointCount[0], 4);
  EXPECT_EQ(p.points[0][2].x, 200);
  // Drags stop at the neighbours' columns; within 8 columns of another point the point goes.
  EXPECT_EQ(CurveMovePoint(&p, 1, {150, 300}), 1);
  EXPECT_EQ(p.points[0][1].y, 255);
  EXPECT_EQ(CurveMovePoint(&p, 1, {195, 100}), -1);
  EXPECT_EQ(p.pointCount[0], 3);
  EXPECT_TRUE(CurveDeletePoint(&p, 1));
  // Two points always remain: neither a delete nor a drag onto the neighbour removes one.
  EXPECT_FALSE(CurveDeletePoint(&p, 0));
  EXPECT_EQ(CurveMovePoint(&p, 0, {250, 250}), 0);
  EXPECT_EQ(p.pointCount[0], 2);
  EXPECT_EQ(p.points[0][0].x, 5);
}

TEST_F(CurveEditing, FreehandStrokeFillsTheColumnsBetween) {
  p.mode = 1;
  CurvePoint last{10, 255 - 10};
  CurveFreehandStroke(&p, &last, {20, 255 - 110});
  for (int k = 10; k < 20; ++k) EXPECT_EQ(p.freehand[0][k], 10 + 10 * (k - 10));
  EXPECT_EQ(p.freehand[0][20], 20);   // the end column itself is left for the next step
  CurveFreehandStroke(&p, &last, {20, 255 - 200});
  EXPECT_EQ(p.freehand[0][20], 200);
  // Positions outside the plot are clamped.
  CurveFreehandStroke(&p, &last, {-40, 900});
  EXPECT_EQ(p.freehand[0][0], 0);
  EXPECT_EQ(p.freehand[0][19], 190);
  EXPECT_EQ(CurveCurrentTables(&p), p.freehand);
  CurveResetFreehand(&p);
  EXPECT_EQ(p.freehand[0][5], 5);
}

}   // namespace

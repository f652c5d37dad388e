// The property grid's line-style and arrow samples drawn into a memory bitmap.
#include "app/layers/gdi/samples.h"

#include <windows.h>

#include <vector>

#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// kTip is kW - 4, the right edge once a sample has narrowed its rectangle, and kBase lies 16
// pixels to its left.
constexpr int kW = 80, kH = 20, kMid = 10, kTip = 76, kBase = 60;
// The three colours differ so that a pixel tells whether it was drawn by the pen, filled or left
// untouched.
constexpr COLORREF kPen = RGB(255, 0, 0), kBack = RGB(0, 0, 255), kOld = RGB(0, 255, 0);

class SamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BITMAPINFO bi{};
    // The negative height stores the top row first and 32-bit pixels need no row padding, so (x,
    // y) is simply bits_[y * kW + x].
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap_, nullptr);
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
  }
  void TearDown() override {
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  void Clear() {
    // GDI may batch its calls; without the flush a pending one could still draw over the cleared
    // pixels.
    GdiFlush();
    for (int i = 0; i < kW * kH; ++i) bits_[i] = Pixel(kOld);
  }
  // COLORREF keeps red in the low byte and the bitmap keeps blue there, so kPen, 0x0000FF, becomes
  // 0xFF0000.
  static uint32_t Pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
  COLORREF At(int x, int y) {
    GdiFlush();
    uint32_t p = bits_[y * kW + x] & 0xFFFFFF;
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  int PenPixelsOnMidRow(int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x) n += At(x, kMid) == kPen;
    return n;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

TEST_F(SamplesTest, LineStylesFillNarrowAndDrawTheirPattern) {
  const struct {
    int32_t style;
    bool drawn;
    bool solid;
  } cases[] = {{0, true, true},  {1, true, false},  {2, true, false},  {3, true, false},
               {4, true, false}, {5, false, false}, {-1, false, false}};
  for (const auto& c : cases) {
    Clear();
    // The sample narrows the rectangle it is given, so each case needs a fresh one.
    RECT r{0, 0, kW, kH};
    DrawLineStyleSample(dc_, r, kPen, kBack, c.style);
    if (!c.drawn) {
      EXPECT_EQ(r.right, kW) << c.style;
      EXPECT_EQ(At(kW - 1, 0), kOld) << c.style;   // not even the background
      EXPECT_EQ(PenPixelsOnMidRow(0, kW), 0) << c.style;
      continue;
    }
    EXPECT_EQ(r.right, kW - 4) << c.style;
    EXPECT_EQ(At(kW - 1, 0), kBack) << c.style;   // the whole rectangle is filled
    EXPECT_EQ(At(0, kMid), kPen) << c.style;
    EXPECT_EQ(PenPixelsOnMidRow(kTip, kW), 0) << c.style;   // the line stops at the narrowed edge
    int drawn = PenPixelsOnMidRow(0, kTip);
    if (c.solid)
      EXPECT_EQ(drawn, kTip) << c.style;
    else
      EXPECT_TRUE(drawn > 10 && drawn < kTip - 10) << c.style << ": " << drawn;
    EXPECT_EQ(At(5, kMid - 2), kBack) << c.style;
  }
}

// Unlike an unknown line style, an unknown arrow style such as 9 still fills the background and
// draws the line, only without an end.
TEST_F(SamplesTest, ArrowEndsByStyle) {
  const struct {
    int32_t style;
    bool strokes, filled, bar;
  } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false}, {3, false, false, true},
               {4, true, false, true},   {5, false, true, true},  {9, false, false, false}};
  for (const auto& c : cases) {
    Clear();
    RECT r{0, 0, kW, kH};
    DrawArrowSample(dc_, r, kPen, kBack, c.style);
    EXPECT_EQ(r.right, kTip);
    EXPECT_EQ(At(kW - 1, 0), kBack);
    EXPECT_EQ(At(10, kMid), kPen) << c.style;
    // the strokes and the triangle's edges start at the base, 16 pixels before the tip
    EXPECT_EQ(At(kBase, kMid - 4) == kPen, c.strokes || c.filled) << c.style;
    // An edge from (60, 6) to the tip at (76, 10) passes x = 62 at about y = 6.5, so (62, 8) is
    // coloured only when the triangle is filled.
    EXPECT_EQ(At(kBase + 2, kMid - 2) == kPen, c.filled) << c.style;   // inside the triangle
    EXPECT_EQ(At(kTip, kMid - 3) == kPen, c.bar) << c.style;
  }
}

}   // namespace
}   // namespace zv::layers

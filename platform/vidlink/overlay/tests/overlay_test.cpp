// The overlay compositor on small frames: marker shapes where the record puts them, the watermark
// blended by its transparency, the texts and the scale bar in the chosen corner.
#include "platform/vidlink/overlay/overlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Frame {
  Frame(int w, int h) : width(w), height(h), stride((w * 3 + 3) & ~3), rows(static_cast<size_t>(stride) * h, 0) {}
  // Pixel (x, y) counted from the top, as blue, green, red.
  const uint8_t* At(int x, int y) const { return &rows[static_cast<size_t>(stride) * (height - 1 - y) + 3 * x]; }
  bool Red(int x, int y) const { return At(x, y)[2] == 255 && At(x, y)[0] == 0; }
  int Coloured(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y)[0] != 0 || At(x, y)[1] != 0 || At(x, y)[2] != 0;
    return n;
  }
  int width, height, stride;
  std::vector<uint8_t> rows;
};

TEST(Overlay, MarkersFollowTheirTypeOffsetAndRotation) {
  vidlink::OverlayState s;
  s.geo.colour = 0x0000FF;   // red
  struct Case {
    int type, x, y, rotation;
    int px, py;   // a pixel the shape covers (from the top)
    int qx, qy;   // a pixel it leaves alone
  } cases[] = {
      {1, 0, 0, 0, 100 + 15, 50, 100, 50 - 30},       // cross 40 % wide, 20 % high: arm right of centre
      {1, 10, -20, 0, 110, 30 + 5, 100, 50},          // moved by the offset (y up is smaller)
      {1, 0, 0, 90000, 100, 50 + 30, 100 + 30, 50},   // turned 90 degrees: the arms swap
      {2, 0, 0, 0, 100 - 40, 50, 100, 50},            // rectangle 40 % x 20 %: left side
      {3, 0, 0, 0, 100 + 10, 50, 100, 50},            // circle 20 % of the shorter side across: radius 10 px
  };
  for (const Case& c : cases) {
    Frame f(200, 100);
    s.geo.type = c.type;
    s.geo.value1 = c.type == 3 ? 20 : 40;
    s.geo.value2 = 20;
    s.geo.x = c.x;
    s.geo.y = c.y;
    s.geo.rotation = c.rotation;
    vidlink::ComposeOverlay(f.rows.data(), f.width, f.height, 24, s, false);
    EXPECT_TRUE(f.Red(c.px, c.py)) << "type " << c.type << " rotation " << c.rotation;
    EXPECT_FALSE(f.Red(c.qx, c.qy)) << "type " << c.type << " rotation " << c.rotation;
  }
}

TEST(Overlay, WatermarkBlendsByItsTransparencyAroundItsPlace) {
  Frame f(64, 64);
  for (auto& b : f.rows) b = 200;
  vidlink::OverlayState s;
  s.water.width = s.water.height = 8;
  s.water.rows.assign(8 * 24, 0);   // black
  s.water.transparency = 25;
  s.water.x = -20;   // centre at (12, 32)
  vidlink::ComposeOverlay(f.rows.data(), f.width, f.height, 24, s, false);
  EXPECT_EQ(f.At(12, 32)[1], 50);    // 25 % of the frame kept
  EXPECT_EQ(f.At(32, 32)[1], 200);   // outside the picture
}

TEST(Overlay, TextsAndScaleBarInTheChosenCornerOnly) {
  for (int position : {1, 4}) {
    Frame f(320, 240);
    vidlink::OverlayState s;
    s.txt.position = position;
    s.txt.scale_shown = 1;
    s.preview.length = 100;
    s.preview.text = "5/100(mm)";
    s.date_text = "2026-12-15 18:00:00";
    s.txt.date_type = 3;
    vidlink::ComposeOverlay(f.rows.data(), f.width, f.height, 24, s, false);
    const int top_left = f.Coloured(0, 0, 160, 120), bottom_right = f.Coloured(160, 120, 320, 240);
    if (position == 1) {
      EXPECT_GT(top_left, 100);
      EXPECT_EQ(bottom_right, 0);
    } else {
      EXPECT_EQ(top_left, 0);
      EXPECT_GT(bottom_right, 100);
    }
    // Astronomy mode shows no scale: only the date remains.
    Frame g(320, 240);
    s.astronomy = true;
    vidlink::ComposeOverlay(g.rows.data(), g.width, g.height, 24, s, false);
    EXPECT_LT(g.Coloured(0, 0, 320, 240), f.Coloured(0, 0, 320, 240));
  }
}

TEST(Overlay, OtherDepthsAndEmptyFramesAreLeftAlone) {
  std::vector<uint8_t> rows(64, 7);
  vidlink::OverlayState s;
  s.geo.type = 1;
  vidlink::ComposeOverlay(rows.data(), 8, 8, 8, s, false);
  vidlink::ComposeOverlay(nullptr, 8, 8, 24, s, false);
  vidlink::ComposeOverlay(rows.data(), 0, 8, 24, s, false);
  EXPECT_EQ(rows, std::vector<uint8_t>(64, 7));
  EXPECT_EQ(vidlink::ClarityFactor(rows.data(), 8, 8, 8), 0.0);
}

}   // namespace

// The module's cursors from layers.rc: loaded, with their hot spots and pictures, and picked by kind
// and by the cursor style.
#include <windows.h>

#include <vector>

#include "app/layers/core/layer_state.h"
#include "app/layers/ui/layer_cursors.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// The AND and XOR masks of a monochrome cursor (top-down rows, 1 = bit set) and its hot spot.
struct CursorPicture {
  POINT hot{};
  std::vector<int> and_mask, xor_mask;   // 32 x 32 each
};

CursorPicture Picture(HCURSOR c) {
  CursorPicture p;
  ICONINFO info{};
  if (!c || !GetIconInfo(c, &info)) return p;
  p.hot = {LONG(info.xHotspot), LONG(info.yHotspot)};
  HDC dc = GetDC(nullptr);
  // a monochrome cursor keeps AND over XOR in its mask; a converted one has a colour bitmap for XOR
  int rows = info.hbmColor ? 32 : 64;
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } bi{};
  bi.h = {sizeof(BITMAPINFOHEADER), 32, -rows, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> bits(size_t(rows) * 4);
  GetDIBits(dc, info.hbmMask, 0, UINT(rows), bits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 32; ++x) {
      int bit = (bits[size_t(y * 4 + x / 8)] >> (7 - x % 8)) & 1;
      (y < 32 ? p.and_mask : p.xor_mask).push_back(bit);
    }
  if (info.hbmColor) {
    BITMAPINFO ci{};
    ci.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> px(1024);
    GetDIBits(dc, info.hbmColor, 0, 32, px.data(), &ci, DIB_RGB_COLORS);
    for (uint32_t v : px) p.xor_mask.push_back((v & 0xFFFFFF) != 0);
    DeleteObject(info.hbmColor);
  }
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmMask);
  return p;
}

int Count(const std::vector<int>& v, int value) {
  int n = 0;
  for (int b : v) n += b == value;
  return n;
}

TEST(LayerCursors, LoadWithTheirHotSpotsAndPictures) {
  ASSERT_TRUE(LoadLayerCursors());
  CursorPicture move = Picture(LayerCursor(CursorId::kShapeMove));
  CursorPicture label = Picture(LayerCursor(CursorId::kLabelMove));
  ASSERT_EQ(move.and_mask.size(), 1024u);
  EXPECT_EQ(move.hot.x, 9);
  EXPECT_EQ(move.hot.y, 9);
  EXPECT_EQ(label.hot.x, 9);
  EXPECT_EQ(label.hot.y, 9);
  // the same outline, the cross's colours swapped: black (AND 0, XOR 0) becomes white (XOR 1)
  EXPECT_EQ(move.and_mask, label.and_mask);
  EXPECT_NE(move.xor_mask, label.xor_mask);
  EXPECT_EQ(move.and_mask[9 * 32 + 1], 0);    // the end of the cross's left arm is drawn
  EXPECT_EQ(move.xor_mask[9 * 32 + 1], 0);    // black
  EXPECT_EQ(label.xor_mask[9 * 32 + 1], 1);   // white

  LayerState().settings.cursor_style = 1;
  CursorPicture dot = Picture(DrawingCursor());
  ASSERT_EQ(dot.and_mask.size(), 1024u);
  EXPECT_EQ(dot.hot.x, 0);
  EXPECT_EQ(dot.and_mask[0], 0);   // one black pixel at the hot spot
  EXPECT_EQ(dot.xor_mask[0], 0);
  EXPECT_EQ(Count(dot.and_mask, 1), 1023);   // the rest transparent
  LayerState().settings.cursor_style = 2;
  CursorPicture invisible = Picture(DrawingCursor());
  ASSERT_EQ(invisible.and_mask.size(), 1024u);
  EXPECT_EQ(Count(invisible.and_mask, 1), 1024);
  EXPECT_EQ(Count(invisible.xor_mask, 1), 0);
  LayerState().settings.cursor_style = 0;
  EXPECT_EQ(DrawingCursor(), LoadCursorW(nullptr, IDC_CROSS));
  EXPECT_EQ(LayerCursor(CursorId::kSizeNS), LoadCursorW(nullptr, IDC_SIZENS));
  EXPECT_EQ(LayerCursor(CursorId::kArrow), LoadCursorW(nullptr, IDC_ARROW));
}

}   // namespace
}   // namespace zv::layers

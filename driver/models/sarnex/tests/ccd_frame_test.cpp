/*
 * Checks how five USB packets become one interlaced frame and how a colour frame becomes an "RGGB"
 * mosaic. The assembly tests feed synthetic wire data through CcdCopyPacket, whose CcdFieldState
 * carries the field and line from packet to packet, so packets must be given in order. The
 * remosaic tests compare RemosaicCcdFrame with a flat image and with the formula evaluated
 * directly.
 */
#include "driver/models/sarnex/ccd_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/core/transport/frame_helpers.h"

using namespace zv::models::sarnex;

namespace {

// The board sends the first field's lines, then the second's; each line is filled with a value that
// names the frame row it belongs to, so a seam or a misplaced line shows as a wrong row value.
std::vector<uint8_t> WireFrame(const CcdGeometry& g) {
  std::vector<uint8_t> wire(g.FrameBytes());
  size_t k = 0;
  // Field 1 is the odd rows and goes first, so the wire order is rows 1, 3, 5 and so on, then 0,
  // 2, 4.
  for (uint32_t field : {1u, 0u})
    for (uint32_t line = 0; line < g.linesPerField; ++line, ++k) {
      uint32_t row = field + 2 * line;
      // Since 7 is odd, two rows get equal bytes only when they lie a multiple of 256 rows apart.
      for (uint32_t x = 0; x < g.width; ++x) wire[k * g.width + x] = uint8_t(row * 7 + x);
    }
  return wire;
}

uint8_t Expected(uint32_t row, uint32_t x) {
  return uint8_t(row * 7 + x);
}

// Four packets of 128 lines take 382976 bytes; the rest is 66 lines of 748 bytes for mono and 64
// for colour.
TEST(CcdFrameGeometry, PacketSizes) {
  EXPECT_EQ(kMonoGeometry.FrameBytes(), 432344u);
  EXPECT_EQ(kMonoGeometry.LastPacketBytes(), 49368u);
  EXPECT_EQ(kColourGeometry.FrameBytes(), 430848u);
  EXPECT_EQ(kColourGeometry.LastPacketBytes(), 47872u);
  EXPECT_EQ(kMonoGeometry.packetBytes, kTransferBytes);
}

TEST(CcdFrameAssembly, FivePacketsWithoutSeams) {
  for (const CcdGeometry* g : {&kMonoGeometry, &kColourGeometry}) {
    SCOPED_TRACE(g->height);
    std::vector<uint8_t> wire = WireFrame(*g), frame(g->FrameBytes(), 0xEE);
    CcdFieldState state;
    size_t offset = 0;
    // The third packet crosses the fields. A mono field has 289 lines, and two packets bring 256,
    // so the third holds the last 33 lines of the odd field and the first 95 of the even one.
    for (uint32_t p = 0; p < g->packetsPerFrame; ++p) {
      uint32_t len = g->ExpectedBytes(p);
      ASSERT_TRUE(CcdCopyPacket(*g, state, p, wire.data() + offset, len, frame.data()));
      offset += len;
    }
    EXPECT_EQ(offset, wire.size());
    // A complete frame leaves the state where it began, ready for the next frame without a reset.
    EXPECT_EQ(state.field, 1u);
    EXPECT_EQ(state.line, 0u);
    // Every row is checked, but only every 97th column, which is enough to show a misplaced line.
    for (uint32_t row = 0; row < g->height; ++row)
      for (uint32_t x = 0; x < g->width; x += 97)
        ASSERT_EQ(frame[row * g->width + x], Expected(row, x)) << row << "," << x;
    // the first line on the wire is row 1, the first of the second field row 0
    EXPECT_EQ(frame[g->width], wire[0]);
    EXPECT_EQ(frame[0], wire[size_t(g->linesPerField) * g->width]);
  }
}

TEST(CcdFrameAssembly, WrongLastPacketRestartsTheFields) {
  const CcdGeometry& g = kColourGeometry;
  std::vector<uint8_t> wire = WireFrame(kMonoGeometry), frame(kMonoGeometry.FrameBytes());
  CcdFieldState state;
  for (uint32_t p = 0; p < 4; ++p)
    ASSERT_TRUE(CcdCopyPacket(g, state, p, wire.data() + p * g.packetBytes, g.packetBytes, frame.data()));
  // After 512 lines the state stands inside the second field, so the reset checked below is a real
  // change.
  EXPECT_NE(state.line, 0u);
  // the monochrome board's last packet is a wrong packet for the colour board
  EXPECT_FALSE(CcdCopyPacket(g, state, 4, wire.data(), kMonoGeometry.LastPacketBytes(), frame.data()));
  EXPECT_EQ(state.field, 1u);
  EXPECT_EQ(state.line, 0u);
  EXPECT_FALSE(CcdCopyPacket(g, state, 0, wire.data(), 100, frame.data()));
  EXPECT_FALSE(CcdCopyPacket(g, state, 0, wire.data(), 0, frame.data()));
}

// Index 4 is skipped because a full packet has the wrong size there. The other 19 packets bring
// 2432 lines, over four times the frame's 578, and the write position must still name a row inside
// it.
TEST(CcdFrameAssembly, TooManyPacketsStayInsideTheFrame) {
  const CcdGeometry& g = kMonoGeometry;
  std::vector<uint8_t> packet(g.packetBytes, 1), frame(g.FrameBytes());
  CcdFieldState state;
  for (uint32_t p = 0; p < 20; ++p)
    if (p + 1 != g.packetsPerFrame) {
      EXPECT_TRUE(CcdCopyPacket(g, state, p, packet.data(), packet.size(), frame.data()));
    }
  EXPECT_LT(state.field + 2 * state.line, g.height);
}

// Equal samples make both colour differences 0, leaving red and blue at c and green at 2c, limited
// to 255: 40 gives 80, 200 gives 255.
TEST(Remosaic, FlatFrameGivesDoubledGreen) {
  const uint32_t w = 12, h = 10;
  for (int c : {0, 40, 200}) {
    std::vector<uint8_t> src(w * h, uint8_t(c)), dst(w * h, 0xAA);
    ASSERT_TRUE(RemosaicCcdFrame(src.data(), dst.data(), w, h));
    for (uint32_t i = 0; i < h; ++i)
      for (uint32_t j = 0; j < w; ++j) {
        bool green = (i + j) % 2 == 1;
        ASSERT_EQ(dst[i * w + j], green ? std::min(2 * c, 255) : c) << i << "," << j;
      }
  }
}

TEST(Remosaic, FormulaAndBorders) {
  const uint32_t w = 8, h = 8;
  std::vector<uint8_t> src(w * h), dst(w * h);
  for (uint32_t k = 0; k < w * h; ++k) src[k] = uint8_t((k * 37 + (k / w) * 11) % 256);
  ASSERT_TRUE(RemosaicCcdFrame(src.data(), dst.data(), w, h));
  auto S = [&](int i, int j) { return int(src[i * w + j]); };
  auto D = [&](int i, int j) { return int(dst[i * w + j]); };
  // direct evaluation at an interior point of each kind, rows 2..5 (not overwritten by the borders)
  for (int i = 2; i <= 5; ++i)
    for (int j = 1; j <= 6; ++j) {
      // The luminance averages two columns of rows i and i + 2, because one of these rows carries
      // the U pair and the other the V pair.
      int y = (S(i, j) + S(i, j + 1) + S(i + 2, j) + S(i + 2, j + 1)) >> 2;
      int h1 = ((S(i, j - 1) + S(i, j + 1)) >> 1) - S(i, j);
      int h2 = ((S(i + 2, j - 1) + S(i + 2, j + 1)) >> 1) - S(i + 2, j);
      // Rows 0 and 3 of every four carry V themselves and take U from two rows below; rows 1 and 2
      // do the reverse.
      int u = (i % 4 == 0 || i % 4 == 3) ? h2 : h1, v = (i % 4 == 0 || i % 4 == 3) ? h1 : h2;
      // In odd columns the sample and its neighbours change places, so both differences come out
      // with the opposite sign.
      if (j % 2) u = -u, v = -v;
      // The shifts round down, which matters for negative differences: -3 >> 1 is -2, while -3 / 2
      // is -1.
      int p = y + (v >> 1) + 2 * u, q = 2 * y - u + v, r = y - 2 * v - (u >> 1);
      int want = (i % 2 == 0 && j % 2 == 0) ? p : (i % 2 == 1 && j % 2 == 1) ? r : q;
      EXPECT_EQ(D(i, j), std::clamp(want, 0, 255)) << i << "," << j;
    }
  // Borders are copied from two columns or rows away, not one, so each pixel keeps its colour in
  // the mosaic.
  for (uint32_t i = 0; i < h; ++i) {
    EXPECT_EQ(D(i, 0), D(i, 2));
    EXPECT_EQ(D(i, w - 1), D(i, w - 3));
  }
  for (uint32_t j = 0; j < w; ++j) {
    EXPECT_EQ(D(0, j), D(2, j));
    EXPECT_EQ(D(1, j), D(3, j));
    EXPECT_EQ(D(h - 2, j), D(h - 4, j));
    EXPECT_EQ(D(h - 1, j), D(h - 3, j));
  }
}

// The 8 x 3 case needs 24 bytes but has 16, so the size must be refused before any pixel is read;
// 4 x 4 is accepted.
TEST(Remosaic, TooSmallFramesAreRefused) {
  std::vector<uint8_t> src(16), dst(16, 7);
  EXPECT_FALSE(RemosaicCcdFrame(src.data(), dst.data(), 2, 8));
  EXPECT_FALSE(RemosaicCcdFrame(src.data(), dst.data(), 8, 3));
  EXPECT_EQ(dst[0], 7);
  EXPECT_TRUE(RemosaicCcdFrame(src.data(), dst.data(), 4, 4));
}

}   // namespace

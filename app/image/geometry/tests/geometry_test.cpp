/*
 * Checks exact turns, flips, crops, scaling, free rotation and the library resize against small
 * pictures whose expected pixels can be worked out by hand. The parameterised tests repeat their
 * checks at several bit depths, while the single ones pin down sizes, edge handling and refusals.
 * Pictures are written top row first and read back the same way. Operations that replace an image
 * take the address of its pointer, so where success is expected a test gives the pointer to a
 * DibPtr only after the call, or frees it itself.
 */
#include "app/image/geometry/geometry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/image/core/tests/dib_test_util.h"
#include "app/image/geometry/resample.h"
#include "app/image/geometry/resize.h"

namespace {

// A small picture of distinct values at each depth, top row first.
PackedDib* sample_image(uint16_t bits, int w, int h) {
  std::vector<uint32_t> rgb;
  std::vector<unsigned> idx;
  const unsigned levels = bits == 1 ? 2 : bits == 4 ? 16 : 256;
  for (int i = 0; i < w * h; ++i) {
    rgb.push_back(static_cast<uint32_t>(i + 1) * 0x030507u & 0xffffff);
    // The i / 3 term keeps the 1-bit picture from merely alternating: its values run 1, 0, 1, 1,
    // 0, 1. Indices repeat at the low depths, so there a single matching pixel proves little and
    // whole pictures are compared.
    idx.push_back(static_cast<unsigned>(i * 7 + i / 3 + 3) % levels);
  }
  return bits == 24 ? make_rgb(w, h, rgb) : make_indexed(bits, w, h, idx);
}

// The parameter is the bit count, which also decides whether a test compares colours (24) or table
// indices.
class EachDepth : public ::testing::TestWithParam<uint16_t> {};

TEST_P(EachDepth, QuarterTurnsMovePixelsExactly) {
  const uint16_t bits = GetParam();
  const int w = 11, h = 5;   // odd sizes: rows with padding, bits and nibbles across bytes
  DibPtr src(sample_image(bits, w, h));
  const auto old = pixels_of(src.get());
  auto at = [&](int x, int y) { return old[static_cast<size_t>(y * w + x)]; };
  struct Turn {
    int (*fn)(PackedDib**);
    bool swaps;
    int kind;
  };
  for (const Turn t : {Turn{pd_rotate_90, true, 90}, Turn{pd_rotate_180, false, 180}, Turn{pd_rotate_270, true, 270}}) {
    PackedDib* dib = dib_duplicate(src.get());
    ASSERT_EQ(t.fn(&dib), 1);
    // Ownership starts here because a successful turn frees the block it was given and stores a
    // new one in `dib`; an owner made earlier would hold a freed pointer.
    DibPtr owned(dib);
    ASSERT_EQ(dib->biWidth, t.swaps ? h : w);
    ASSERT_EQ(dib->biHeight, t.swaps ? w : h);
    for (int y = 0; y < dib->biHeight; ++y) {
      for (int x = 0; x < dib->biWidth; ++x) {
        // Each formula maps a new pixel back to its old place, with y counted from the top. For
        // the 11 x 5 picture, new (0, 0) comes from old (0, 4) after 90, (10, 4) after 180 and
        // (10, 0) after 270.
        const uint32_t expected = t.kind == 90    ? at(y, h - 1 - x)
                                  : t.kind == 180 ? at(w - 1 - x, h - 1 - y)
                                                  : at(w - 1 - y, x);
        const uint32_t got = bits == 24 ? rgb_at(dib, x, y) : index_at(dib, x, y);
        ASSERT_EQ(got, expected) << t.kind << " at " << x << "," << y;
      }
    }
  }
}

TEST_P(EachDepth, RoundTripsAreIdentities) {
  const uint16_t bits = GetParam();
  DibPtr src(sample_image(bits, 13, 7));
  const auto old = pixels_of(src.get());
  PackedDib* dib = dib_duplicate(src.get());
  // Four quarter turns pass through 7 x 13 and back twice, so row padding and part-filled bytes
  // left by one turn must not leak into the next.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pd_rotate_90(&dib), 1);
  EXPECT_EQ(pixels_of(dib), old);
  ASSERT_EQ(pd_rotate_90(&dib), 1);
  ASSERT_EQ(pd_rotate_270(&dib), 1);
  EXPECT_EQ(pixels_of(dib), old);
  ASSERT_EQ(pd_rotate_180(&dib), 1);
  ASSERT_EQ(pd_rotate_180(&dib), 1);
  EXPECT_EQ(pixels_of(dib), old);
  ASSERT_EQ(pd_flip_horizontal(dib), 1);
  // One flip has to change the picture, otherwise a flip that did nothing would pass the round
  // trip below.
  EXPECT_NE(pixels_of(dib), old);
  ASSERT_EQ(pd_flip_horizontal(dib), 1);
  EXPECT_EQ(pixels_of(dib), old);
  ASSERT_EQ(pd_flip_vertical(dib), 1);
  ASSERT_EQ(pd_flip_vertical(dib), 1);
  EXPECT_EQ(pixels_of(dib), old);
  // Both flips are the half turn.
  PackedDib* half = dib_duplicate(src.get());
  ASSERT_EQ(pd_rotate_180(&half), 1);
  ASSERT_EQ(pd_flip_horizontal(dib), 1);
  ASSERT_EQ(pd_flip_vertical(dib), 1);
  EXPECT_EQ(pixels_of(dib), pixels_of(half));
  dib_free(half);
  dib_free(dib);
}

TEST_P(EachDepth, CropAndCopyRectTakeTheRectangle) {
  const uint16_t bits = GetParam();
  const int w = 12, h = 6;
  DibPtr src(sample_image(bits, w, h));
  // A marker value that tells the two operations apart: the rectangle copy resets this field, the
  // crop carries it over.
  src->biSizeImage = 999;
  const auto old = pixels_of(src.get());
  DibPtr copy(dib_copy_rect(src.get(), 3, 1, 7, 4));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->biSizeImage, 0u);
  PackedDib* cropped = dib_duplicate(src.get());
  // The crop's rectangle includes its right and bottom edges, while the copy above takes a width
  // and height: columns 3 to 9 are 7 wide and rows 1 to 4 are 4 high, so both calls name the same
  // area.
  ASSERT_EQ(pd_crop(&cropped, PdRect{3, 1, 9, 4}), 1);
  DibPtr owned(cropped);
  EXPECT_EQ(cropped->biSizeImage, 999u);   // crop keeps the other header fields
  for (PackedDib* dib : {copy.get(), cropped}) {
    ASSERT_EQ(dib->biWidth, 7);
    ASSERT_EQ(dib->biHeight, 4);
    const auto got = pixels_of(dib);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(got[y * 7 + x], old[(y + 1) * w + x + 3]) << x << "," << y;
  }
  DibPtr whole(dib_copy_rect(src.get(), 0, 0, w, h));
  EXPECT_EQ(pixels_of(whole.get()), old);
}

TEST_P(EachDepth, RotationByAQuarterTurnOffTheExactOnesUsesTheSampler) {
  const uint16_t bits = GetParam();
  DibPtr src(sample_image(bits, 10, 6));
  PackedDib* dib = dib_duplicate(src.get());
  ASSERT_EQ(pd_rotate(&dib, -90.0f, 1), 1);
  DibPtr owned(dib);
  EXPECT_EQ(dib->biWidth, 6);
  EXPECT_EQ(dib->biHeight, 10);
  // The sampler's whole-pixel centres leave the left column as fill, which the exact turn never does.
  const uint32_t fill = bits == 24 ? 0xffffffu : bits == 1 ? 1u : bits == 4 ? 15u : 255u;
  for (int y = 0; y < 10; ++y) EXPECT_EQ(pixels_of(dib)[y * 6], fill);
  // The exact turn would read source (6, 2) here. The sampler's result lies one source row higher,
  // which is also why column 0 has no source row and keeps the fill.
  EXPECT_EQ(pixels_of(dib)[3 * 6 + 2], pixels_of(src.get())[1 * 10 + 6]);   // dst (2, 3) is src (6, 1)
}

// These are the depths the exact turns accept; 16 bits is tested separately as a refusal.
INSTANTIATE_TEST_SUITE_P(Depths, EachDepth, ::testing::Values(1, 4, 8, 24));

TEST(QuarterTurn, ThreeByTwoPutsOldBottomLeftAtNewTopLeft) {
  PackedDib* dib = make_rgb(3, 2, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(pd_rotate_90(&dib), 1);
  DibPtr owned(dib);
  EXPECT_EQ(dib->biWidth, 2);
  EXPECT_EQ(dib->biHeight, 3);
  EXPECT_EQ(pixels_of(dib), (std::vector<uint32_t>{4, 1, 5, 2, 6, 3}));
}

TEST(QuarterTurn, HalfTurnOfNinePixelWideOneBitImage) {
  // Nine pixels need a second byte that holds a single pixel in its high bit, so the turn cannot
  // be done by reversing whole bytes. The one set pixel goes from (0, 0) to (8, 1).
  std::vector<unsigned> idx(18, 0);
  idx[0] = 1;   // top row, column 0
  PackedDib* dib = make_indexed(1, 9, 2, idx);
  ASSERT_EQ(pd_rotate_180(&dib), 1);
  DibPtr owned(dib);
  EXPECT_EQ(index_at(dib, 8, 1), 1u);
  EXPECT_EQ(index_at(dib, 0, 0), 0u);
}

TEST(QuarterTurn, OtherDepthsAndNullAreRefused) {
  DibPtr sixteen(dib_create(3, 2, 16));
  PackedDib* p = sixteen.get();
  EXPECT_EQ(pd_rotate_270(&p), 0);
  EXPECT_EQ(p, sixteen.get());
  EXPECT_EQ(pd_rotate_90(nullptr), 0);
  PackedDib* none = nullptr;
  EXPECT_EQ(pd_rotate_180(&none), 0);
  EXPECT_EQ(pd_flip_horizontal(sixteen.get()), 0);
  // With two rows a vertical flip swaps them, so the marked byte moves from row 0 to row 1.
  dib_row(sixteen.get(), 0)[0] = 9;
  EXPECT_EQ(pd_flip_vertical(sixteen.get()), 1);   // any depth
  EXPECT_EQ(dib_row(sixteen.get(), 1)[0], 9);
}

TEST(CopyRect, OneBitCropShiftsColumnThreeToTheHighBit) {
  PackedDib* dib = make_indexed(1, 12, 1, {0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1});
  ASSERT_EQ(pd_crop(&dib, PdRect{3, 0, 11, 0}), 1);
  DibPtr owned(dib);
  EXPECT_EQ(dib->biWidth, 9);
  EXPECT_EQ(dib_bits(dib)[0], 0xb0);   // 1 0 1 1 0 0 0 0
  // The ninth pixel, old column 11, is the high bit of the second byte. The other bits are
  // padding, so they are masked out.
  EXPECT_EQ(dib_bits(dib)[1] & 0x80, 0x80);
}

TEST(CopyRect, RectanglesOutsideTheImageAreRefused) {
  DibPtr src(sample_image(8, 4, 4));
  // Columns 2 to 4 would be needed, but the last one is 3. The calls after it try a negative
  // start, an empty width and a null image.
  EXPECT_EQ(dib_copy_rect(src.get(), 2, 0, 3, 1), nullptr);
  EXPECT_EQ(dib_copy_rect(src.get(), -1, 0, 1, 1), nullptr);
  EXPECT_EQ(dib_copy_rect(src.get(), 0, 0, 0, 1), nullptr);
  EXPECT_EQ(dib_copy_rect(nullptr, 0, 0, 1, 1), nullptr);
  PackedDib* p = src.get();
  // The edges are inclusive, so right 0 before left 1 is empty and bottom 4 is one past the last
  // row. In the third rectangle, right - left + 1 would not fit a 32-bit int.
  EXPECT_EQ(pd_crop(&p, PdRect{1, 1, 0, 2}), 0);
  EXPECT_EQ(pd_crop(&p, PdRect{0, 0, 3, 4}), 0);
  EXPECT_EQ(pd_crop(&p, PdRect{0, 0, 0x7fffffff, 0}), 0);
  EXPECT_EQ(p, src.get());
}

TEST(Scale, KeepsThePhysicalSize) {
  PackedDib* dib = dib_create(1000, 10, 24);
  dib->biXPelsPerMeter = 10000;
  dib->biYPelsPerMeter = 3;
  ASSERT_EQ(pd_scale(&dib, 500, 5, 1), 1);
  DibPtr owned(dib);
  EXPECT_EQ(dib->biWidth, 500);
  // Pixels per metre shrink with the pixel count: 10000 * 500 / 1000 = 5000, and vertically 3 * 5
  // / 10 = 1.5.
  EXPECT_EQ(dib->biXPelsPerMeter, 5000);
  EXPECT_EQ(dib->biYPelsPerMeter, 2);   // 1.5 rounds away from zero
  EXPECT_EQ(dib->biSizeImage, 1500u * 5);
  // A second copy of the pointer, so that the final comparison shows whether a refused call
  // replaced the image.
  PackedDib* p = dib;
  EXPECT_EQ(pd_scale(&p, 500, 5, 1), 0);   // same size
  EXPECT_EQ(pd_scale(&p, 0, 5, 1), 0);
  EXPECT_EQ(pd_scale(&p, 0x80000000u, 5, 1), 0);
  EXPECT_EQ(p, dib);
}

TEST(Scale, FlatColourStaysFlatAtEveryDepthAndMode) {
  for (uint16_t bits : {1, 4, 8, 24}) {
    for (int quality : {1, 2}) {
      PackedDib* dib = bits == 24 ? make_rgb(4, 3, std::vector<uint32_t>(12, 0x336699))
                                  : make_indexed(bits, 4, 3, std::vector<unsigned>(12, 1));
      // Enlarging 4 columns to 9 puts the last sample at 8 * 4 / 9 = 3.56, beyond the last
      // column's start, so this also checks that the edges blend in no other colour.
      ASSERT_EQ(pd_scale(&dib, 9, 7, quality), 1);
      DibPtr owned(dib);
      for (uint32_t v : pixels_of(dib))
        ASSERT_EQ(v, bits == 24 ? 0x336699u : 1u)
            << bits << " " << quality << " " << ::testing::PrintToString(pixels_of(dib));
    }
  }
}

TEST(Scale, TableImagesWithAnUnknownModeStayZeroFilled) {
  // The source holds 200 throughout, so zeros in the result can only be the destination's initial
  // fill: the sampler writes nothing for mode 0, yet the call still succeeds.
  PackedDib* dib = make_indexed(8, 4, 4, std::vector<unsigned>(16, 200));
  ASSERT_EQ(pd_scale(&dib, 2, 2, 0), 1);
  DibPtr owned(dib);
  EXPECT_EQ(pixels_of(dib), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(Scale, BilinearSamplesAtTheScaledPosition) {
  // 8-bit grey ramp 0, 100, 200 doubled in width: x' = 1 samples 0.5 -> 50.
  PackedDib* dib = make_indexed(8, 3, 1, {0, 100, 200});
  // Entry i is grey level i, so the index found for an interpolated colour is the interpolated
  // value itself and can be compared directly.
  for (int i = 0; i < 256; ++i)
    dib_colors(dib)[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  ASSERT_EQ(pd_scale(&dib, 6, 1, 1), 1);
  DibPtr owned(dib);
  EXPECT_EQ(pixels_of(dib), (std::vector<uint32_t>{0, 50, 100, 150, 100, 150}));
}

TEST(Rotate, NearlyWholeTurnsDoNothingAndNearlyQuarterTurnsAreExact) {
  DibPtr src(sample_image(24, 5, 3));
  PackedDib* p = src.get();
  EXPECT_EQ(pd_rotate(&p, 360.005f, 0), 0);
  EXPECT_EQ(pd_rotate(&p, -720.0f, 0), 0);
  EXPECT_EQ(pd_rotate(&p, 0.001f, 0), 0);
  EXPECT_EQ(p, src.get());
  PackedDib* exact = dib_duplicate(src.get());
  ASSERT_EQ(pd_rotate_90(&exact), 1);
  PackedDib* dib = dib_duplicate(src.get());
  ASSERT_EQ(pd_rotate(&dib, 89.995f, 0), 1);
  EXPECT_EQ(pixels_of(dib), pixels_of(exact));
  // 450 is a whole turn plus a quarter. `dib` has already been turned once, so `exact` gets its
  // second quarter turn before the comparison.
  ASSERT_EQ(pd_rotate(&dib, 450.0f, 0), 1);
  ASSERT_EQ(pd_rotate_90(&exact), 1);
  EXPECT_EQ(pixels_of(dib), pixels_of(exact));
  dib_free(dib);
  dib_free(exact);
}

TEST(Rotate, SizeFormula) {
  struct Case {
    int w, h;
    float angle;
    int nw, nh;
  };
  // new width = max(|W c - H s|, |H s + W c|) + 0.5 truncated; new height likewise with W and H swapped.
  for (const Case c : {Case{100, 50, 30, 112, 93}, Case{100, 50, 45, 106, 106}, Case{100, 50, -90, 50, 100},
                       Case{100, 50, 150, 112, 93}, Case{4096, 4096, 17, 5115, 5115}, Case{1, 1, 45, 1, 1}}) {
    int32_t nw = 0, nh = 0;
    ASSERT_TRUE(pd_rotated_size(c.w, c.h, c.angle, &nw, &nh));
    EXPECT_EQ(nw, c.nw) << c.angle;
    EXPECT_EQ(nh, c.nh) << c.angle;
  }
  PackedDib* dib = dib_create(100, 50, 8);
  ASSERT_EQ(pd_rotate(&dib, 30.0f, 0), 1);
  EXPECT_EQ(dib->biWidth, 112);
  EXPECT_EQ(dib->biHeight, 93);
  dib_free(dib);
}

TEST(Rotate, FortyFiveDegreesLeavesWhiteCorners) {
  for (int quality : {0, 1}) {
    PackedDib* dib = make_rgb(20, 20, std::vector<uint32_t>(400, 0x204060));
    ASSERT_EQ(pd_rotate(&dib, 45.0f, quality), 1);
    DibPtr owned(dib);
    const int w = dib->biWidth, h = dib->biHeight;
    EXPECT_EQ(w, 28);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
      EXPECT_EQ(rgb_at(dib, x, y), 0xffffffu);
    EXPECT_EQ(rgb_at(dib, w / 2, h / 2), 0x204060u);
  }
}

// The fill is the last index the depth allows, 15 at 4 bits, and the flat index 3 makes it easy to
// tell from sampled pixels.
TEST(Rotate, TableImagesAreFilledWithTheLastEntry) {
  PackedDib* dib = make_indexed(4, 8, 8, std::vector<unsigned>(64, 3));
  ASSERT_EQ(pd_rotate(&dib, 30.0f, 0), 1);
  DibPtr owned(dib);
  EXPECT_EQ(index_at(dib, 0, 0), 15u);
  EXPECT_EQ(index_at(dib, dib->biWidth / 2, dib->biHeight / 2), 3u);
}

TEST(Rotate, ShortColourTablesOnlyOfferTheirOwnEntries) {
  // An 8-bit image with a two-entry table: interpolated colours must map to entry 0 or 1 only.
  PackedDib* full = make_indexed(8, 6, 6, {0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1,
                                           1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0});
  const size_t rows = dib_stride(6, 8) * 6;
  // Laid out by hand: a 40-byte header, two 4-byte colours, then the pixels at offset 48.
  auto* raw = static_cast<uint8_t*>(dib_alloc(40 + 8 + rows));
  std::memcpy(raw, full, 40);
  const DibRgbQuad two[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  std::memcpy(raw + 40, two, 8);
  std::memcpy(raw + 48, dib_bits(full), rows);
  dib_free(full);
  auto* dib = reinterpret_cast<PackedDib*>(raw);
  // The copied header describes the longer table. Without this count the pixels would be looked
  // for beyond their real place and the bytes at 48 taken for colours.
  dib->biClrUsed = 2;
  ASSERT_EQ(pd_rotate(&dib, 20.0f, 1), 1);
  DibPtr owned(dib);
  for (int y = 0; y < dib->biHeight; ++y)
    for (int x = 0; x < dib->biWidth; ++x) {
      const unsigned v = index_at(dib, x, y);
      ASSERT_TRUE(v <= 1 || v == 255) << v;   // 255 is the fill
    }
}

TEST(MulDiv, RoundsHalfAwayFromZero) {
  EXPECT_EQ(dib_mul_div(10000, 500, 1000), 5000);
  EXPECT_EQ(dib_mul_div(3, 1, 2), 2);
  EXPECT_EQ(dib_mul_div(-3, 1, 2), -2);
  EXPECT_EQ(dib_mul_div(5, 1, -2), -3);
  // -1 reports both a zero divisor and a result too large for 32 bits, as 0x40000000 * 4 is.
  EXPECT_EQ(dib_mul_div(7, 1, 0), -1);
  EXPECT_EQ(dib_mul_div(0x40000000, 4, 1), -1);
}

TEST(ResizeDibTo, ResizesTwentyFourBitsAndLeavesOtherDepthsAlone) {
  DibPtr src(make_rgb(4, 4, std::vector<uint32_t>(16, 0x10e080)));
  // Going from 16 pixels to 6 takes the area branch, and the 81-pixel destination below takes the
  // bicubic one; a flat colour must survive both.
  DibPtr dst(dib_create(2, 3, 24));
  EXPECT_EQ(ResizeDibTo(src.get(), dst.get()), 0);
  for (uint32_t v : pixels_of(dst.get())) EXPECT_EQ(v, 0x10e080u);
  DibPtr grow(dib_create(9, 9, 24));
  EXPECT_EQ(ResizeDibTo(src.get(), grow.get()), 0);
  EXPECT_EQ(rgb_at(grow.get(), 4, 4), 0x10e080u);

  DibPtr grey_src(make_indexed(8, 4, 4, std::vector<unsigned>(16, 7)));
  DibPtr grey_dst(dib_create(2, 2, 8));
  // A marker byte: the 8-bit call returns 0 without touching the destination.
  dib_row(grey_dst.get(), 0)[0] = 99;
  EXPECT_EQ(ResizeDibTo(grey_src.get(), grey_dst.get()), 0);
  EXPECT_EQ(dib_row(grey_dst.get(), 0)[0], 99);
  // Here the source depth is supported but the destination's differs, which is an error rather
  // than a call that does nothing.
  EXPECT_EQ(ResizeDibTo(src.get(), grey_dst.get()), -1);
  EXPECT_EQ(ResizeDibTo(nullptr, dst.get()), -1);
}

}   // namespace

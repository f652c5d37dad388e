/*
 * Checks the point operations on small images built in memory, comparing pixels, indices and table
 * entries with values worked out by hand or by a plain formula. Colours are written as 0xRRGGBB,
 * while table entries list blue first. DibPtr owns the blocks; where an operation may replace a
 * block, the test passes the address of a raw pointer and gives the result an owner afterwards.
 * The last test uses a picture large enough for the path with byte pairs.
 */
#include "app/image/point/point.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/image/core/tests/dib_test_util.h"

namespace {

// The multiplication copies v into all three colour bytes: 0x40 becomes 0x404040.
uint32_t grey(uint8_t v) {
  return uint32_t{v} * 0x010101u;
}

// One look-up operation applied to the value v, both through a 24-bit pixel and through the colour
// table of an 8-bit image (whose pixel index must stay as it was).
struct LutCase {
  // Becomes the test's name in the suite, so it must be unique and consist of letters, digits or
  // underscores.
  std::string name;
  std::function<int(PackedDib*)> op;
  // Serves as grey value and as pixel index, which works because entry i of the 8-bit test table
  // is the grey i.
  uint8_t in;
  uint8_t out;
};

class LookupTables : public ::testing::TestWithParam<LutCase> {};

// Both routes have to give the same output for the same input, and the operation has to report 1
// on each.
TEST_P(LookupTables, PixelsAndTableEntriesMapAlike) {
  const LutCase& c = GetParam();
  DibPtr rgb(make_rgb(1, 1, {grey(c.in)}));
  EXPECT_EQ(c.op(rgb.get()), 1);
  EXPECT_EQ(rgb_at(rgb.get(), 0, 0), grey(c.out));

  DibPtr table(make_indexed(8, 1, 1, {c.in}));
  EXPECT_EQ(c.op(table.get()), 1);
  const DibRgbQuad e = dib_colors(table.get())[c.in];
  EXPECT_EQ(e.rgbRed, c.out);
  EXPECT_EQ(e.rgbGreen, c.out);
  EXPECT_EQ(e.rgbBlue, c.out);
  // The index must survive, since a table image changes its look through the table alone.
  EXPECT_EQ(index_at(table.get(), 0, 0), c.in);
}

// The amount is captured by value because the returned function is called long after this one has
// ended.
auto brightness(int c) {
  return [c](PackedDib* d) { return pd_brightness(d, c); };
}
auto contrast(int c) {
  return [c](PackedDib* d) { return pd_contrast(d, c); };
}
auto gamma(double g) {
  return [g](PackedDib* d) { return pd_gamma(d, g); };
}

// The values sit at the edges of the formulas. Contrast 255 moves 100 by -28 to 72; gamma 2 gives
// 128 x 128 / 255 = 64.25, hence 64; gamma 0.5 takes 64 to 127.75, which rounds to 128.
INSTANTIATE_TEST_SUITE_P(
    Values, LookupTables,
    ::testing::Values(
        LutCase{"Brightness100Saturates", brightness(100), 200, 255},
        LutCase{"Brightness100Mid", brightness(100), 100, 164},   // 25500 / 155 rounded down
        LutCase{"BrightnessMinus255IsBlack", brightness(-255), 200, 0},
        LutCase{"BrightnessMinus100", brightness(-100), 255, 155},
        LutCase{"Brightness255IsWhite", brightness(255), 10, 255},
        LutCase{"Brightness300IsWhite", brightness(300), 0, 255}, LutCase{"Contrast255KeepsBlack", contrast(255), 0, 0},
        LutCase{"Contrast255KeepsMid", contrast(255), 128, 128},
        LutCase{"Contrast255KeepsWhite", contrast(255), 255, 255},
        LutCase{"Contrast255Spreads", contrast(255), 100, 72}, LutCase{"ContrastMinus255Black", contrast(-255), 0, 128},
        LutCase{"ContrastMinus255White", contrast(-255), 255, 128}, LutCase{"Gamma2Mid", gamma(2.0), 128, 64},
        LutCase{"Gamma2Black", gamma(2.0), 0, 0}, LutCase{"Gamma2White", gamma(2.0), 255, 255},
        LutCase{"GammaHalf", gamma(0.5), 64, 128}, LutCase{"GammaNegativeBlackIsWhite", gamma(-1.0), 0, 255},
        LutCase{"Invert", [](PackedDib* d) { return pd_invert(d); }, 200, 55}),
    [](const auto& info) { return info.param.name; });

// The calls run one after another on the same image, so a single comparison with the saved pixels
// covers them together.
TEST(PointOps, NoOpAmountsAndRefusedImagesReturnZeroAndChangeNothing) {
  DibPtr rgb(make_rgb(2, 1, {0x102030, 0x405060}));
  const auto before = pixels_of(rgb.get());
  EXPECT_EQ(pd_brightness(rgb.get(), 0), 0);
  EXPECT_EQ(pd_contrast(rgb.get(), 0), 0);
  // The exponent is 1e-9 away from 1, below the limit of 1e-8, and counts as no change.
  EXPECT_EQ(pd_gamma(rgb.get(), 1.000000001), 0);
  EXPECT_EQ(pd_adjust_hms(rgb.get(), 0, 0, 0), 0);
  EXPECT_EQ(pd_adjust_color(rgb.get(), 4, 10, 10, 10), 0);
  EXPECT_EQ(pd_filter_channel(rgb.get(), 0), 0);
  EXPECT_EQ(pd_adjust_color(rgb.get(), 2, 0, 0, 0), 1);   // accepted, and changes nothing
  EXPECT_EQ(pixels_of(rgb.get()), before);

  EXPECT_EQ(pd_brightness(nullptr, 10), 0);
  EXPECT_EQ(pd_invert(nullptr), 0);
  EXPECT_EQ(pd_gamma(nullptr, 2.0), 0);
  EXPECT_EQ(pd_apply_curve(nullptr, nullptr), 0);
  // Two kinds of null are tried: a valid slot that holds a null image, and a null slot.
  PackedDib* none = nullptr;
  EXPECT_EQ(pd_gray(&none), 0);
  EXPECT_EQ(pd_gray(nullptr), 0);

  // Sixteen bits fall outside both rules, so the operations return 0 and the marker byte 77 must
  // still be there.
  DibPtr sixteen(dib_create(3, 2, 16));
  dib_row(sixteen.get(), 0)[0] = 77;
  EXPECT_EQ(pd_invert(sixteen.get()), 0);
  EXPECT_EQ(pd_brightness(sixteen.get(), 50), 0);
  EXPECT_EQ(pd_gamma(sixteen.get(), 2.0), 0);
  PackedDib* s = sixteen.get();
  EXPECT_EQ(pd_gray(&s), 0);
  // A refused image must leave the caller's pointer as it was.
  EXPECT_EQ(s, sixteen.get());
  EXPECT_EQ(dib_row(sixteen.get(), 0)[0], 77);
}

// Each broken field is set back before the next one is broken, so a refusal can have one cause
// only.
TEST(PointOps, HeadersThatLieAreRefused) {
  // An 8-bit image whose biClrUsed claims more entries than the block holds.
  DibPtr lying(make_indexed(8, 2, 2, {1, 2, 3, 4}));
  lying->biClrUsed = 300;   // 300 entries would end beyond the block
  EXPECT_EQ(pd_invert(lying.get()), 0);
  lying->biClrUsed = 0;
  lying->biSize = 108;   // a header the helpers do not know
  EXPECT_EQ(pd_invert(lying.get()), 0);
  lying->biSize = 40;
  lying->biWidth = 0;
  EXPECT_EQ(pd_invert(lying.get()), 0);
  lying->biWidth = -2;
  EXPECT_EQ(pd_invert(lying.get()), 0);
  lying->biWidth = 2;
  lying->biCompression = 0x42474752;   // a raw Bayer frame is no table image
  EXPECT_EQ(pd_invert(lying.get()), 0);
  lying->biCompression = 0;
  // Entry 1 would read 254 if one of the refused calls had inverted the table after all.
  EXPECT_EQ(dib_colors(lying.get())[1].rgbRed, 1);
}

// The 16 x 16 ramp holds each byte value once, so the combined table is compared with the two
// steps over its whole range.
TEST(PointOps, BrightnessContrastIsBrightnessThenContrast) {
  std::vector<uint32_t> ramp;
  for (int v = 0; v < 256; ++v) ramp.push_back(grey(static_cast<uint8_t>(v)));
  // The pairs with a 0 test the identity table against a step that does nothing; 150 and 150
  // saturate in the first step and show that the clamp between the steps is kept.
  for (auto [b, c] : {std::pair{40, 30}, std::pair{-60, 0}, std::pair{0, -90}, std::pair{150, 150}}) {
    DibPtr both(make_rgb(16, 16, ramp)), steps(make_rgb(16, 16, ramp));
    EXPECT_EQ(pd_brightness_contrast(both.get(), b, c), 1);
    pd_brightness(steps.get(), b);
    pd_contrast(steps.get(), c);
    EXPECT_EQ(pixels_of(both.get()), pixels_of(steps.get())) << b << " " << c;
  }
}

TEST(PointOps, InvertOfOneBitImageChangesOnlyItsTable) {
  // Nine pixels at one bit each spill into a second byte of the row.
  DibPtr dib(make_indexed(1, 9, 1, {0, 1, 0, 1, 1, 0, 0, 0, 1}));
  const auto before = pixels_of(dib.get());
  EXPECT_EQ(pd_invert(dib.get()), 1);
  EXPECT_EQ(dib_colors(dib.get())[0].rgbRed, 255);
  EXPECT_EQ(dib_colors(dib.get())[1].rgbGreen, 0);
  EXPECT_EQ(pixels_of(dib.get()), before);
}

TEST(PointOps, DepthRuleAndTableRuleDifferOnTwentyFourBitImagesWithATable) {
  // A 24-bit block that carries three table entries ahead of its pixels.
  PackedDib* plain = make_rgb(1, 1, {0x808080});
  // 40 bytes of header, 12 for three four-byte entries and 4 for one pixel padded to a full row.
  auto* raw = static_cast<uint8_t*>(dib_alloc(40 + 12 + 4));
  std::memcpy(raw, plain, 40);
  // The pixels go to offset 52, behind the table, which is where they are looked for once
  // biClrUsed is 3.
  std::memcpy(raw + 52, dib_bits(plain), 4);
  dib_free(plain);
  DibPtr dib(reinterpret_cast<PackedDib*>(raw));
  dib->biClrUsed = 3;
  for (int i = 0; i < 3; ++i) dib_colors(dib.get())[i] = {128, 128, 128, 0};

  EXPECT_EQ(pd_gamma(dib.get(), 2.0), 1);   // table rule: the table changes
  EXPECT_EQ(dib_colors(dib.get())[2].rgbRed, 64);
  EXPECT_EQ(rgb_at(dib.get(), 0, 0), 0x808080u);
  EXPECT_EQ(pd_invert(dib.get()), 1);   // depth rule: the pixels change
  EXPECT_EQ(rgb_at(dib.get(), 0, 0), 0x7f7f7fu);
  // Still 64 from the gamma call, so the inversion passed the table by.
  EXPECT_EQ(dib_colors(dib.get())[2].rgbRed, 64);
}

TEST(PointOps, CoreHeaderTableIsRgbTriples) {
  // 12 bytes of core header, two entries of three bytes and one padded row.
  const size_t total = 12 + 6 + 4;
  auto* raw = static_cast<uint8_t*>(dib_calloc(total));
  const DibCoreHeader h{12, 3, 1, 1, 1};
  std::memcpy(raw, &h, sizeof h);
  const uint8_t table[6] = {10, 20, 30, 200, 210, 220};
  std::memcpy(raw + 12, table, 6);
  raw[18] = 0xa0;   // pixels 1, 0, 1
  auto* dib = reinterpret_cast<PackedDib*>(raw);
  EXPECT_EQ(pd_invert(dib), 1);
  // Each byte is 255 minus the one above. Stepping by four bytes instead of three would miss the
  // second entry's colours.
  const uint8_t expected[6] = {245, 235, 225, 55, 45, 35};
  EXPECT_EQ(std::memcmp(raw + 12, expected, 6), 0);
  EXPECT_EQ(raw[18], 0xa0);
  dib_free(dib);
}

// The other header fields must survive the change of depth, which the resolution value 1234 stands
// for.
TEST(Grey, TwentyFourBitsBecomeEightBitsWithAGreyRamp) {
  PackedDib* dib = make_rgb(2, 2, {0x1e140a, 0xffffff, 0x000000, 0xff0000});   // (B10, G20, R30) first
  dib->biXPelsPerMeter = 1234;
  PackedDib* before = dib;
  ASSERT_EQ(pd_gray(&dib), 1);
  // Ownership is taken after the call, because pd_gray frees the old block and stores a new
  // address in dib.
  DibPtr owned(dib);
  EXPECT_NE(dib, before);
  EXPECT_EQ(dib->biBitCount, 8);
  EXPECT_EQ(dib->biClrUsed, 0u);
  EXPECT_EQ(dib->biXPelsPerMeter, 1234);
  EXPECT_FALSE(dib_is_color(dib));
  EXPECT_EQ(dib_colors(dib)[77].rgbGreen, 77);
  // The first colour gives (900 + 1180 + 110) / 100 = 21, and pure red gives 7650 / 100 = 76.
  EXPECT_EQ(pixels_of(dib), (std::vector<uint32_t>{21, 255, 0, 76}));
}

// Compares the multiply-and-shift with a true division. Rows of 64 pixels are four full steps of
// sixteen, so where SSSE3 is present the vector code does them without a scalar tail.
TEST(Grey, MatchesTheIntegerFormulaForManyColours) {
  std::vector<uint32_t> colours;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      colours.push_back(uint32_t(y * 4 + 3) << 16 | uint32_t(x * 4 + 1) << 8 | ((x * 7 + y * 13) & 255));
  PackedDib* dib = make_rgb(64, 64, colours);
  ASSERT_EQ(pd_gray(&dib), 1);
  DibPtr owned(dib);
  const auto grey_values = pixels_of(dib);
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t c = colours[i];
    const uint32_t expected = (30 * (c >> 16) + 59 * ((c >> 8) & 255) + 11 * (c & 255)) / 100;
    ASSERT_EQ(grey_values[i], expected) << i;
  }
}

// With a table there is nothing to reallocate: the address and the indices 3 and 5 stay, and only
// the entries turn grey.
TEST(Grey, TableImagesChangeTheirTableInPlace) {
  PackedDib* dib = make_indexed(4, 2, 1, {3, 5});
  dib_colors(dib)[3] = {10, 20, 30, 0};
  PackedDib* before = dib;
  ASSERT_EQ(pd_gray(&dib), 1);
  DibPtr owned(dib);
  EXPECT_EQ(dib, before);
  EXPECT_EQ(dib_colors(dib)[3].rgbRed, 21);
  EXPECT_EQ(dib_colors(dib)[3].rgbBlue, 21);
  EXPECT_EQ(pixels_of(dib), (std::vector<uint32_t>{3, 5}));
}

TEST(Channels, ExtractAndFilterEachChannel) {
  struct Case {
    int channel;
    uint8_t kept;        // value extracted from 0x302010
    uint32_t filtered;   // 0x302010 with that channel removed
    int ramp_offset;     // byte of a table entry that holds the ramp
  };
  // The channel numbers count from red while the bytes start with blue, so channels 1, 2, 3 go
  // with offsets 2, 1, 0.
  for (const Case c : {Case{1, 0x30, 0x002010, 2}, Case{2, 0x20, 0x300010, 1}, Case{3, 0x10, 0x302000, 0}}) {
    PackedDib* dib = make_rgb(1, 1, {0x302010});
    ASSERT_EQ(pd_extract_channel(&dib, c.channel), 1);
    DibPtr owned(dib);
    EXPECT_EQ(dib->biBitCount, 8);
    EXPECT_EQ(index_at(dib, 0, 0), c.kept);
    // Entry 200 is read as raw bytes to show which of them carries the ramp.
    const auto* e = reinterpret_cast<const uint8_t*>(&dib_colors(dib)[200]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e[k], k == c.ramp_offset ? 200 : 0);

    DibPtr rgb(make_rgb(1, 1, {0x302010}));
    EXPECT_EQ(pd_filter_channel(rgb.get(), c.channel), 1);
    EXPECT_EQ(rgb_at(rgb.get(), 0, 0), c.filtered);
  }
  PackedDib* dib = make_rgb(1, 1, {0x302010});
  PackedDib* before = dib;
  // Channel 4 does not exist; the pointer must stay the same, and the test frees the block itself.
  EXPECT_EQ(pd_extract_channel(&dib, 4), 0);
  EXPECT_EQ(dib, before);
  dib_free(dib);

  DibPtr table(make_indexed(8, 1, 1, {9}));
  dib_colors(table.get())[9] = {1, 2, 3, 0};
  // t is a second pointer to a block that table still owns, which is fine because a table image is
  // changed in place.
  PackedDib* t = table.get();
  EXPECT_EQ(pd_extract_channel(&t, 2), 1);
  EXPECT_EQ(t, table.get());
  EXPECT_EQ(dib_colors(t)[9].rgbGreen, 2);
  EXPECT_EQ(dib_colors(t)[9].rgbRed, 0);
  EXPECT_EQ(dib_colors(t)[9].rgbBlue, 0);
}

TEST(PseudoColor, GreyTablesTakeTheMapByPosition) {
  DibRgbQuad map[256];
  // Blue rises and red falls with the position, so a wrong index shows up in both; the 9 must not
  // reach the image.
  for (int i = 0; i < 256; ++i) map[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 9};
  DibPtr four(make_indexed(4, 1, 1, {0}));
  EXPECT_EQ(pd_pseudo_color(four.get(), map), 1);
  EXPECT_EQ(dib_colors(four.get())[15].rgbBlue, 15);   // entry 15, not the map entry of its grey 255
  EXPECT_EQ(dib_colors(four.get())[15].rgbRed, 240);
  EXPECT_EQ(dib_colors(four.get())[15].rgbReserved, 0);
  EXPECT_EQ(pd_pseudo_color(four.get(), map), 0);   // now it has colour
  DibPtr rgb(make_rgb(1, 1, {0x808080}));
  EXPECT_EQ(pd_pseudo_color(rgb.get(), map), 0);
  EXPECT_EQ(pd_pseudo_color(nullptr, map), 0);
}

// Shows that the sum is taken anew before each pass, and on which side the limits 255 and 510
// fall.
TEST(ToneAdjustment, PassesSelectBySumAndSeeEachOthersResults) {
  struct Case {
    uint32_t in;
    int h, m, s;
    uint32_t out;
  };
  // Two of the rows traced: 85 three times is a midtone, -10 makes it 75 and the sum 225, so the
  // shadow pass adds 1 and gives 76, or 0x4c. The last row clamps to a sum of 765, which the
  // midtone pass skips.
  const Case cases[] = {
      {0x463c32, 0, 0, 10, 0x50463c},     // shadow +10 on (B50, G60, R70)
      {0x555555, 0, 10, 0, 0x5f5f5f},     // sum 255 is a midtone
      {0xff00ff, 0, 10, 0, 0xff0aff},     // sum 510 is a midtone
      {0xff01ff, 10, 0, 0, 0xff0bff},     // sum 511 is a highlight
      {0xff01ff, 0, 10, 0, 0xff01ff},     // and not a midtone
      {0x505050, 0, 0, -100, 0x000000},   // clamped
      {0xaaaaab, -10, 5, 0, 0xa5a5a6},    // the highlight pass makes it a midtone for the next pass
      {0x555555, 0, -10, 1, 0x4c4c4c},    // the midtone pass makes it a shadow
      {0xfffffe, 10, -10, 0, 0xffffff},   // clamped white is no midtone
  };
  for (const Case& c : cases) {
    DibPtr dib(make_rgb(1, 1, {c.in}));
    EXPECT_EQ(pd_adjust_hms(dib.get(), c.h, c.m, c.s), 1);
    EXPECT_EQ(rgb_at(dib.get(), 0, 0), c.out) << std::hex << c.in;
  }
}

TEST(ColourAdjustment, FourModes) {
  struct Case {
    int mode;
    double a, b, c;
    uint32_t in, out;
  };
  // In the first row red is 16 + 10 = 26, green 32 - 20 = 12, and blue 48 + 300 clamps to 255. In
  // the third, subtracting -1 raises blue to 0x31. Pure red has the intensity 255 / 3 = 85, or
  // 0x55, but the lightness 0.5, so removing saturation gives different greys in the two models.
  const Case cases[] = {
      {0, 10.9, -20, 300, 0x102030, 0x1a0cff},   // add: truncated amounts, clamped
      {1, 50, 0, 0, 0x1e0000, 0x000000},         // subtract 50 from red 30
      {1, 0, 16, -1, 0x102030, 0x101031},
      {2, 0, -100, 0, 0xff0000, 0x555555},   // no saturation: grey with the intensity kept
      {2, 120, 0, 0, 0xff0000, 0x00ff00},    // hue +120: red turns green
      {2, -120, 0, 0, 0xff0000, 0x0000ff},   // -120 is +240: blue
      {3, 0, -50, 0, 0xff0000, 0x800000},    // half the lightness
      {3, 240, 0, 0, 0xff0000, 0x0000ff},    // hue +240 in the lightness model: blue
      {3, 0, 0, -100, 0x00ff00, 0x808080},   // no saturation
  };
  for (const Case& c : cases) {
    DibPtr dib(make_rgb(1, 1, {c.in}));
    EXPECT_EQ(pd_adjust_color(dib.get(), c.mode, c.a, c.b, c.c), 1);
    EXPECT_EQ(rgb_at(dib.get(), 0, 0), c.out) << "mode " << c.mode << " a " << c.a;
  }
}

// The pixels go through the colour cache and the table entries straight through shift_colour, so a
// slot that returned another colour's result would show as a difference.
TEST(ColourAdjustment, PixelsAndTableEntriesAgreeOnEveryColourOfAPicture) {
  std::vector<uint32_t> colours;
  // Blue is i itself, so the 256 colours are all different.
  for (int i = 0; i < 256; ++i) colours.push_back(uint32_t(i * 37 & 255) << 16 | uint32_t(i * 91 & 255) << 8 | i);
  for (int mode = 2; mode <= 3; ++mode) {
    DibPtr rgb(make_rgb(16, 16, colours));
    DibPtr table(make_indexed(8, 1, 1, {0}));
    for (int i = 0; i < 256; ++i)
      dib_colors(table.get())[i] = {static_cast<uint8_t>(colours[i]), static_cast<uint8_t>(colours[i] >> 8),
                                    static_cast<uint8_t>(colours[i] >> 16), 0};
    EXPECT_EQ(pd_adjust_color(rgb.get(), mode, 33, 20, -15), 1);
    EXPECT_EQ(pd_adjust_color(table.get(), mode, 33, 20, -15), 1);
    const auto out = pixels_of(rgb.get());
    for (int i = 0; i < 256; ++i) {
      const DibRgbQuad e = dib_colors(table.get())[i];
      ASSERT_EQ(out[i], uint32_t{e.rgbRed} << 16 | uint32_t{e.rgbGreen} << 8 | e.rgbBlue) << mode << " " << i;
    }
  }
}

TEST(Curves, EachDepthUsesItsCurves) {
  // The four curves differ enough for a wrong curve or a swapped order to change the result.
  static int curves[4][256];
  for (int v = 0; v < 256; ++v) {
    curves[0][v] = 255 - v;             // master: negative
    curves[1][v] = 0x100 + v / 2;       // red: halves (only the low byte counts)
    curves[2][v] = v;                   // green: identity
    curves[3][v] = v < 128 ? 0 : 255;   // blue: threshold
  }
  DibPtr rgb(make_rgb(1, 1, {0x6040c8}));   // R 0x60, G 0x40, B 0xc8
  EXPECT_EQ(pd_apply_curve(rgb.get(), curves), 1);
  // Red: 255 - 96 = 159, halved to 79. Blue: 255 - 200 = 55, which is below the threshold and
  // becomes 0; without the master curve first it would be 255.
  EXPECT_EQ(rgb_at(rgb.get(), 0, 0), uint32_t{(255 - 0x60) / 2} << 16 | uint32_t{255 - 0x40} << 8 | 0u);

  DibPtr grey(make_indexed(8, 1, 1, {0}));   // grey table: rebuilt from the master curve alone
  EXPECT_EQ(pd_apply_curve(grey.get(), curves), 1);
  EXPECT_EQ(dib_colors(grey.get())[10].rgbRed, 245);
  EXPECT_EQ(dib_colors(grey.get())[10].rgbBlue, 245);

  DibPtr colour(make_indexed(8, 1, 1, {0}));
  // One entry with unequal colours is enough to make this a colour table, so all four curves
  // apply.
  dib_colors(colour.get())[10] = {0xc8, 0x40, 0x60, 7};
  EXPECT_EQ(pd_apply_curve(colour.get(), curves), 1);
  const DibRgbQuad e = dib_colors(colour.get())[10];
  EXPECT_EQ(e.rgbRed, (255 - 0x60) / 2);
  EXPECT_EQ(e.rgbGreen, 255 - 0x40);
  EXPECT_EQ(e.rgbBlue, 0);
  EXPECT_EQ(e.rgbReserved, 0);

  DibPtr short_table(make_indexed(8, 1, 1, {0}));
  // With 200 entries the table is not the full size the 8-bit case asks for: the call returns 1
  // and entry 10 keeps its red of 3.
  short_table->biClrUsed = 200;
  dib_colors(short_table.get())[10] = {1, 2, 3, 0};
  EXPECT_EQ(pd_apply_curve(short_table.get(), curves), 1);
  EXPECT_EQ(dib_colors(short_table.get())[10].rgbRed, 3);

  // The inverting master curve swaps the black and white entries.
  DibPtr one(make_indexed(1, 1, 1, {0}));   // master only
  EXPECT_EQ(pd_apply_curve(one.get(), curves), 1);
  EXPECT_EQ(dib_colors(one.get())[0].rgbBlue, 255);
  EXPECT_EQ(dib_colors(one.get())[1].rgbRed, 0);
}

TEST(PointOps, LargeImagesSplitAcrossThreadsGiveTheSameResult) {
  // A row has 3093 bytes in a stride of 3096: three bytes of padding, and five pixel bytes left
  // after the steps of eight. The 2165100 pixel bytes are above the limit for the pair table.
  const int w = 1031, h = 700;   // odd width: rows carry padding
  std::vector<uint32_t> colours(static_cast<size_t>(w) * h);
  // The multiplier scatters the colours, so neighbouring pixels differ and a misplaced byte or row
  // is noticed.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
  DibPtr dib(make_rgb(w, h, colours));
  const uint8_t pad = dib_row(dib.get(), 5)[3 * w];
  EXPECT_EQ(pd_invert(dib.get()), 1);
  const auto out = pixels_of(dib.get());
  for (size_t i = 0; i < colours.size(); i += 97) ASSERT_EQ(out[i], ~colours[i] & 0xffffff);
  // The first padding byte of a row must come through unchanged, here and again after the gamma
  // call.
  EXPECT_EQ(dib_row(dib.get(), 5)[3 * w], pad);

  // Large pictures take the table of byte pairs; the result must be the byte table's.
  DibPtr ramp(make_indexed(8, 1, 1, {0}));
  // Applying the gamma to a grey ramp turns its table into the plain byte table: entry v then
  // holds the result for v.
  ASSERT_EQ(pd_gamma(ramp.get(), 0.7), 1);
  ASSERT_EQ(pd_gamma(dib.get(), 0.7), 1);
  const auto table = dib_colors(ramp.get());
  const auto gamma_out = pixels_of(dib.get());
  for (size_t i = 0; i < colours.size(); i += 89) {
    // The picture was inverted before, so the input of the gamma step is the inverted colour.
    const uint32_t v = ~colours[i] & 0xffffff;
    const uint32_t expected =
        uint32_t{table[v >> 16].rgbRed} << 16 | uint32_t{table[(v >> 8) & 255].rgbRed} << 8 | table[v & 255].rgbRed;
    ASSERT_EQ(gamma_out[i], expected) << i;
  }
  EXPECT_EQ(dib_row(dib.get(), 5)[3 * w], pad);
}

}   // namespace

// HSL colour, the numeric edit's rules, the colour ramp, the histogram dialog's counts, the scale
// sizes and the command records.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "app/adjust/core/adjust_rules.h"
#include "app/adjust/core/hsl_color.h"

namespace {

// Red goes in the low byte, then green, then blue. The parts are not masked, so an argument
// outside 0 to 255 would spill into its neighbours.
uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r | (g << 8) | (b << 16));
}

TEST(HslColor, HuesOfThePrimariesAndMixes) {
  struct Case {
    uint32_t rgb;
    float hue, saturation, lightness;
  } cases[] = {
      {Rgb(255, 0, 0), 360, 1, 0.5f},  {Rgb(0, 255, 0), 120, 1, 0.5f},   {Rgb(0, 0, 255), 240, 1, 0.5f},
      {Rgb(255, 255, 0), 60, 1, 0.5f}, {Rgb(255, 0, 255), 300, 1, 0.5f},
  };
  // Pure red is expected at hue 360, not 0, while the greys in the next test report hue 0.
  for (const Case& c : cases) {
    HslColor h(c.rgb);
    EXPECT_FLOAT_EQ(h.GetHue(), c.hue) << std::hex << c.rgb;
    EXPECT_FLOAT_EQ(h.GetSaturation(), c.saturation);
    EXPECT_FLOAT_EQ(h.GetLightness(), c.lightness);
    EXPECT_EQ(h.GetRgb(), c.rgb);
    h.SetHue(h.GetHue());   // a round trip through HSL
    EXPECT_EQ(h.GetRgb(), c.rgb) << std::hex << c.rgb;
  }
}

TEST(HslColor, GreysRoundTripAndHueWraps) {
  for (int v = 0; v < 256; ++v) {
    HslColor h(Rgb(v, v, v));
    EXPECT_EQ(h.GetSaturation(), 0.0f);
    EXPECT_EQ(h.GetHue(), 0.0f);
    EXPECT_FLOAT_EQ(h.GetLightness(), v / 255.0f);
    // Setting a grey's own lightness sends it through HSL and back. Any rounding down on the way
    // would show here as a value one too low.
    h.SetLightness(h.GetLightness());
    EXPECT_EQ(h.GetRed(), v);
    EXPECT_EQ(h.GetBlue(), v);
  }
  HslColor a(Rgb(200, 30, 30)), b(Rgb(200, 30, 30));
  // A hue of 400 is one full turn past 40, so both colours must come out equal.
  a.SetHue(400);
  b.SetHue(40);
  EXPECT_EQ(a.GetRgb(), b.GetRgb());
}

TEST(NumEditRules, ChecksOfTexts) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"0.05", kNumOk},           {"0.0999", kNumOk},  {" 0.01 ", kNumOk},     {"0.1", kNumOutOfRange},
               {"-0.001", kNumOutOfRange}, {"", kNumNotNumber}, {"abc", kNumNotNumber}, {"0.0x", kNumNotNumber},
               {"-a", kNumNotNumber},      {"-", kNumSignOnly}, {"+", kNumSignOnly},    {"nan", kNumNotNumber},
               {"1e400", kNumOutOfRange}};
  // The range includes both ends: "0.0999" passes and "0.1" does not. A lone sign has its own code
  // because CNumEdit leaves it standing as the start of a number.
  for (const Case& c : cases) EXPECT_EQ(NumCheckText(c.text, 0.0f, 0.0999f), c.code) << '"' << c.text << '"';
}

TEST(NumEditRules, DecimalsAndFormats) {
  EXPECT_EQ(NumDecimalsOf(0.005f), 3);
  EXPECT_EQ(NumDecimalsOf(0.0001f), 4);
  EXPECT_EQ(NumDecimalsOf(12.0f), 0);
  EXPECT_EQ(NumFormat(0.1f, 3), "0.100");
  EXPECT_EQ(NumFormat(0.0999f, 4), "0.0999");
  // the longest text: the lowest float with 30 decimals, whole (a sign, 39 digits, the point, 30 zeros)
  const std::string lowest = NumFormat(-std::numeric_limits<float>::max(), 30);
  EXPECT_EQ(lowest.size(), 1u + 39 + 1 + 30);
  EXPECT_EQ(lowest.substr(lowest.size() - 31), "." + std::string(30, '0'));
  // The argument counts tenths and is held to 0 to 30, so 25 gives "2.5", -4 gives "0.0" and 99
  // gives "3.0".
  EXPECT_EQ(GammaText(25), "2.5");
  EXPECT_EQ(GammaText(-4), "0.0");
  EXPECT_EQ(GammaText(0), "0.0");
  EXPECT_EQ(GammaText(10), "1.0");
  EXPECT_EQ(GammaText(30), "3.0");
  EXPECT_EQ(GammaText(99), "3.0");
}

TEST(ColorRamp, TablesRunFromStartToEnd) {
  DibRgbQuad t[256];
  BuildColorRamp(Rgb(255, 0, 0), Rgb(255, 128, 64), 2, t);
  EXPECT_EQ(t[0].rgbRed, 255);
  EXPECT_EQ(t[0].rgbGreen, 0);
  EXPECT_EQ(t[1].rgbRed, 255);
  EXPECT_NEAR(t[1].rgbGreen, 128, 1);
  EXPECT_NEAR(t[1].rgbBlue, 64, 1);
  EXPECT_EQ(t[2].rgbRed, 0);   // only two entries filled
  // A count of 0 fills the whole table, so the last entry reaches the end colour, give or take
  // one.
  BuildColorRamp(Rgb(0, 0, 0), Rgb(255, 255, 255), 0, t);
  EXPECT_EQ(t[0].rgbRed, 0);
  EXPECT_GE(t[255].rgbRed, 254);
  // The table still holds the full ramp from the call before, so a zero in the last entry proves
  // that a negative count clears it.
  BuildColorRamp(Rgb(0, 0, 0), Rgb(255, 255, 255), -1, t);
  EXPECT_EQ(t[255].rgbRed, 0);
}

TEST(HisCounts, WhiteGreyAndPaletteImages) {
  HisCounts h;
  PackedDib* white = dib_create(10, 7, 24);
  // Rows are padded to four bytes, so 10 pixels take 32 bytes, not 30. The padding is white too,
  // and the expected 70 (10 x 7) shows that it is not counted.
  std::memset(dib_bits(white), 255, dib_stride(10, 24) * 7);
  ASSERT_TRUE(ComputeHisCounts(white, &h));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(h.hist[c][255], 70) << c;
    EXPECT_EQ(h.cumulative[c][255], 70);
    EXPECT_EQ(h.maximum[c], 70);
  }
  dib_free(white);

  // Grey pixels count at v, except the four levels whose weighted sum falls just below.
  PackedDib* grey = dib_create(256, 1, 24);
  for (int v = 0; v < 256; ++v) std::memset(dib_bits(grey) + 3 * v, v, 3);
  ASSERT_TRUE(ComputeHisCounts(grey, &h));
  for (int v : {107, 189, 214, 239}) EXPECT_EQ(h.hist[3][v], 0) << v;
  EXPECT_EQ(h.hist[3][100], 1);
  dib_free(grey);

  // An 8-bit image with a short table: pixels read from the right offset.
  PackedDib* pal = dib_create(4, 2, 8);
  pal->biClrUsed = 3;
  // The header takes 40 bytes, the three colours 12 and the pixels 8, so the pixels start at
  // offset 52 and not behind a full table of 256 colours.
  PackedDib* small = static_cast<PackedDib*>(dib_alloc(40 + 3 * 4 + 8));
  std::memcpy(small, pal, 40);
  DibRgbQuad* colours = dib_colors(small);
  // The fields run blue, green, red, reserved, so 10, 20 and 30 are red levels.
  colours[0] = {0, 0, 10, 0};
  colours[1] = {0, 0, 20, 0};
  colours[2] = {0, 0, 30, 0};
  uint8_t* px = reinterpret_cast<uint8_t*>(colours + 3);
  const uint8_t indices[8] = {0, 1, 2, 2, 2, 2, 1, 9};   // 9 lies beyond the table
  std::memcpy(px, indices, 8);
  ASSERT_TRUE(ComputeHisCounts(small, &h));
  EXPECT_EQ(h.hist[0][10], 1);
  EXPECT_EQ(h.hist[0][20], 2);
  EXPECT_EQ(h.hist[0][30], 4);
  // The index beyond the table counts as level 0.
  EXPECT_EQ(h.hist[0][0], 1);
  dib_free(small);
  dib_free(pal);

  PackedDib* deep = dib_create(4, 4, 16);
  if (deep != nullptr) {
    EXPECT_FALSE(ComputeHisCounts(deep, &h));
    // The counts still held the palette image, so the zero shows that a refused image clears them.
    EXPECT_EQ(h.maximum[3], 0);
    dib_free(deep);
  }
  EXPECT_FALSE(ComputeHisCounts(nullptr, &h));
  EXPECT_EQ(HisLevelAt(-5, 200), 0);
  EXPECT_EQ(HisLevelAt(200, 200), 255);
  // A width of 0 gives level 0 instead of a division by zero.
  EXPECT_EQ(HisLevelAt(5, 0), 0);
}

TEST(ScaleRules, ProportionsAndLimits) {
  const double ratio = 480.0 / 640.0;
  EXPECT_EQ(ScaleHeightFor(320, ratio), 240u);
  // 100 / 0.75 is 133.33, and the fraction is dropped.
  EXPECT_EQ(ScaleWidthFor(100, ratio), 133u);
  uint32_t v = 0;
  EXPECT_TRUE(ScaleSizeValid(u"65534", &v));
  EXPECT_EQ(v, 65534u);
  for (const char16_t* bad : {u"65535", u"0", u"", u"12a", u"-4", u"99999999999"})
    EXPECT_FALSE(ScaleSizeValid(bad, nullptr)) << std::u16string(bad).size();
}

TEST(CommandRecords, InitAndHistograms) {
  RangeParams r;
  RangeParamsInit(&r);
  EXPECT_EQ(r.low, 0);
  EXPECT_EQ(r.high, 255);
  ThresholdParams t;
  ThresholdParamsInit(&t);
  EXPECT_EQ(t.threshold, 255);
  PackedDib* img = dib_create(3, 3, 24);
  std::memset(dib_bits(img), 0, dib_stride(3, 24) * 3);
  // Pixels are stored blue, green, red, so offset 2 is the first pixel's red byte.
  dib_bits(img)[2] = 255;   // one red pixel
  FillHistograms(img, r.histogram, &r.grey);
  EXPECT_EQ(r.grey, 0);
  // Here row 1 is red, whereas in HisCounts row 0 is.
  EXPECT_EQ(r.histogram[1][255], 1u);
  EXPECT_EQ(r.histogram[1][0], 8u);
  EXPECT_EQ(r.histogram[3][0], 9u);
  dib_free(img);
  PackedDib* g = dib_create(3, 3, 8);
  FillHistograms(g, r.histogram, &r.grey);
  EXPECT_EQ(r.grey, 1);
  EXPECT_EQ(r.histogram[0][0], 9u);
  // This row held 8 after the colour image, so a grey image must clear the colour rows.
  EXPECT_EQ(r.histogram[1][0], 0u);
  dib_free(g);
}

}   // namespace

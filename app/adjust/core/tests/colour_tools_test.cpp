// The line profile's series and export, the dye file, the hue table, the colour composite and the
// 3-D surface's samples.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/adjust/core/composite.h"
#include "app/adjust/core/dye_file.h"
#include "app/adjust/core/hue_table.h"
#include "app/adjust/core/profile_data.h"
#include "app/adjust/core/surface_model.h"

namespace {

// Packs red into the low byte. Nothing is masked, so each part must already lie in 0..255 or it
// would spill into its neighbour.
uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r | (g << 8) | (b << 16));
}
// Lets the smart pointer release each test image through dib_free, also when a failed ASSERT
// leaves the test early.
struct DibFree {
  void operator()(PackedDib* d) const { dib_free(d); }
};
using Dib = std::unique_ptr<PackedDib, DibFree>;

// Takes w * h values without padding and places each row at its stride, which may be wider than w.
// The first row given is the first row in memory.
Dib Grey(int w, int h, std::vector<uint8_t> values) {
  Dib d(dib_create(w, h, 8));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib_bits(d.get())[y * dib_stride(w, 8) + x] = values[y * w + x];
  return d;
}
// Points at the pixel's blue byte, with green and red after it, which is why the checks read p[2],
// p[1], p[0] to get red first. The image must have 24 bits, since the stride is worked out for
// that depth.
const uint8_t* Px24(const PackedDib* d, int x, int y) {
  return dib_bits(d) + y * dib_stride(d->biWidth, 24) + x * 3;
}

// ---- line profile ----

TEST(LineProfile, SeriesLabelsAndLabelStep) {
  std::vector<uint32_t> samples;
  // Sample 9 becomes (9, 18, 30), whose sum of 57 gives a mean of 19, so each channel has a
  // different value and a swapped one would show.
  for (int i = 0; i < 10; ++i) samples.push_back(Rgb(i, 2 * i, 30));
  const ProfileSeries s = BuildProfileSeries(samples);
  ASSERT_EQ(s.labels.size(), 10u);
  EXPECT_EQ(s.labels.front(), "0");
  EXPECT_EQ(s.labels.back(), "9");
  EXPECT_EQ(s.channel[1][9], 18.0);
  EXPECT_EQ(s.channel[3][9], (9 + 18 + 30) / 3);
  EXPECT_EQ(s.label_step, 1);
  for (auto [count, step] : std::vector<std::pair<size_t, int>>{{0, 1}, {9, 1}, {19, 1}, {20, 2}, {250, 25}})
    EXPECT_EQ(ProfileLabelStep(count), step) << count;
}

TEST(LineProfile, ExportWritesTheChosenColumnsWithCrLf) {
  const std::vector<uint32_t> grey{Rgb(100, 100, 100)};
  EXPECT_EQ(ProfileExportText(grey, {}), "100\t100\t100\t100\r\n");
  // The first colour's mean is 764 / 3, truncated to 254, so rounding up would fail here.
  const std::vector<uint32_t> two{Rgb(255, 255, 254), Rgb(1, 2, 3)};
  EXPECT_EQ(ProfileExportText(two, {false, false, false, true}), "254\r\n2\r\n");
  EXPECT_EQ(ProfileExportText(two, {true, false, true, false}), "255\t254\r\n1\t3\r\n");
  EXPECT_EQ(ProfileExportText(two, {false, false, false, false}), "\r\n\r\n");
}

// ---- dye file ----

TEST(DyeFile, ANewRedDyeWritesItsLineAndSavingSortsByName) {
  // Only the name is set, so the expected line with 647, 546 and pure red checks the record's
  // default values.
  DyeRecord red;
  red.name = "New Dye 1";
  // The record holds extraction before emission, while the file writes emission first: 488, 520
  // here becomes 520, 488 in the text. The lower-case name also shows that sorting ignores case,
  // as plain byte order would put "DAPI" before "alexa 488".
  DyeRecord b{488, 520, Rgb(0, 255, 0), "alexa 488"};
  DyeRecord c{350, 461, Rgb(0, 0, 255), "DAPI"};
  const std::string text = WriteDyeFile("my dyes", SortedDyes({red, c, b}));
  EXPECT_EQ(text,
            "my dyes\n"
            "520\t488\t0\t255\t0\talexa 488\n"
            "461\t350\t0\t0\t255\tDAPI\n"
            "647\t546\t255\t0\t0\tNew Dye 1\n"
            "-1\t-1\t-1\t-1\t-1");
  const DyeFile back = ParseDyeFile(text, true);
  EXPECT_EQ(back.header, "my dyes");
  ASSERT_EQ(back.dyes.size(), 3u);
  EXPECT_EQ(back.dyes[2].name, "New Dye 1");
  EXPECT_EQ(back.dyes[2].extraction, 546);
  EXPECT_EQ(back.dyes[2].emission, 647);
  EXPECT_EQ(back.dyes[2].colour, 0x0000FFu);
  EXPECT_TRUE(DyeNamesEqual("dapi", "DAPI"));
  EXPECT_FALSE(DyeNamesEqual("DAPI 2", "DAPI"));
}

TEST(DyeFile, NamesOfEveryAcceptedLengthAndCrLfReadBackWhole) {
  // The lengths lie just below, at and beyond the 200 characters a name keeps; the longest must
  // come back cut to 200 without its rest being taken for another line.
  const std::string n199(199, 'a'), n200(200, 'b'), n250(250, 'c');
  const std::string text =
      "header\r\n"
      "500\t400\t1\t2\t3\t" +
      n199 + "\r\n" + "500\t400\t1\t2\t3\t" + n200 + "\n" + "\n" +
      "  510 \t410\t260\t5\t6\t  last\r\n"
      "500\t400\t1\t2\t3\t" +
      n250 + "\n" + "-1\t-1\t-1\t-1\t-1";
  // The text mixes CR LF with bare LF and holds a blank line and padded fields. The blank line is
  // skipped and does not end the reading, so four dyes are expected.
  const DyeFile editor = ParseDyeFile(text, true);
  EXPECT_EQ(editor.header, "header");
  std::vector<std::string> names;
  for (const auto& d : editor.dyes) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{n199, n200, "last", n250.substr(0, 200)}));
  ASSERT_EQ(editor.dyes.size(), 4u);
  EXPECT_EQ(editor.dyes[2].emission, 510);
  EXPECT_EQ(editor.dyes[2].extraction, 410);
  // 260 is 0x104, so its low byte leaves a red of 4.
  EXPECT_EQ(editor.dyes[2].colour, Rgb(260 & 0xFF, 5, 6));   // the low byte of each colour number
  // Written and read again, nothing changes: a 200-character name does not end the reading.
  const DyeFile again = ParseDyeFile(WriteDyeFile(editor.header, editor.dyes), true);
  ASSERT_EQ(again.dyes.size(), 4u);
  EXPECT_EQ(again.dyes[1].name, n200);
  EXPECT_EQ(again.dyes[3].name, n250.substr(0, 200));
}

// A malformed or out-of-range line ends the reading: the dyes before it stay, those after it are not
// read. The colour dialog's reading does not test the wavelengths.
TEST(DyeFile, AMalformedLineEndsTheReading) {
  const struct {
    const char* line;
    size_t editor, select;   // dyes read by the editor and by the colour dialog
  } cases[] = {
      {"850\t400\t1\t2\t3\tout of range", 1, 3},
      {"500\t299\t1\t2\t3\tout of range", 1, 3},
      {"garbage line", 1, 1},
      {"500\t400\t1\t2", 1, 1},
      {"500\t400\t1\t-1\t3\tend", 1, 1},
      {"500\t400\t1\t2\t3\t", 1, 1},
      {"500\t400\t1\t2\t3\tfine", 3, 3},
  };
  for (const auto& c : cases) {
    // Each tested line stands between two good ones, so a count of 1 means that reading stopped
    // there and 3 that it went on. The dye behind the -1 line would raise the count to 4 if the
    // end mark were ignored.
    const std::string text = std::string("header\n500\t400\t1\t2\t3\tfirst\n") + c.line +
                             "\n510\t410\t4\t5\t6\tafter\n-1\t-1\t-1\t-1\t-1\n520\t420\t7\t8\t9\tafter the end\n";
    EXPECT_EQ(ParseDyeFile(text, true).dyes.size(), c.editor) << c.line;
    const DyeFile select = ParseDyeFile(text, false);
    EXPECT_EQ(select.dyes.size(), c.select) << c.line;
    EXPECT_EQ(select.dyes.front().name, "first") << c.line;
    if (c.select == 3) EXPECT_EQ(select.dyes.back().name, "after") << c.line;
  }
  EXPECT_TRUE(ParseDyeFile("only a header\n-1\t-1\t-1\t-1\t-1", true).dyes.empty());
  EXPECT_TRUE(ParseDyeFile("", true).dyes.empty());
}

// ---- hue table ----

TEST(HueTable, RedBaseRunsThroughTheHuesAndNearestFindsTheFirst) {
  uint32_t t[360];
  // The base is pure red as 0x00BBGGRR. The entries are one degree apart, so green is at 120 and
  // blue at 240; at 30 green is halfway up, 127.5 cut to 127.
  BuildHueTable(0x0000FF, t);
  EXPECT_EQ(t[0], Rgb(255, 0, 0));
  EXPECT_EQ(t[30], Rgb(255, 127, 0));
  EXPECT_EQ(t[60], Rgb(255, 255, 0));
  EXPECT_EQ(t[120], Rgb(0, 255, 0));
  EXPECT_EQ(t[240], Rgb(0, 0, 255));
  EXPECT_EQ(NearestHue(Rgb(0, 255, 0), t), 120);
  EXPECT_EQ(NearestHue(Rgb(255, 0, 255), t), 300);
  // Grey is equally far from the pure hues: the first of equals.
  const int grey = NearestHue(Rgb(128, 128, 128), t);
  // Each entry before the answer must be strictly farther away; one at the same distance would
  // mean that a later equal had been returned.
  for (int i = 0; i < grey; ++i) {
    // The squared distance over the three colour bytes, computed here apart from the code under
    // test.
    const auto d = [](uint32_t a, uint32_t b) {
      int s = 0;
      for (int k = 0; k < 24; k += 8)
        s += (int((a >> k) & 255) - int((b >> k) & 255)) * (int((a >> k) & 255) - int((b >> k) & 255));
      return s;
    };
    EXPECT_GT(d(Rgb(128, 128, 128), t[i]), d(Rgb(128, 128, 128), t[grey]));
  }
  // From (10, 0, 0) the squared distance is 65125 to blue, 60025 to red and 100 to black. Black
  // stands at 2 and 3, and the first one wins.
  EXPECT_EQ(NearestColour(Rgb(10, 0, 0), {Rgb(0, 0, 255), Rgb(255, 0, 0), Rgb(0, 0, 0), Rgb(0, 0, 0)}), 2);
  EXPECT_EQ(NearestColour(1, {}), -1);
  // A bar position maps to position * 360 / width, truncated: 1 of 720 gives 0, 2 gives 1, and 179
  // of 180 gives 358.
  EXPECT_EQ(HueBarEntry(1, 720), 0);
  EXPECT_EQ(HueBarEntry(2, 720), 1);
  EXPECT_EQ(HueBarEntry(1, 180), 2);
  EXPECT_EQ(HueBarEntry(179, 180), 358);
}

// ---- colour composite ----

TEST(Composite, RedAndGreenSourcesAddAndWhiteSaturates) {
  CompositeModel m;
  Dib a = Grey(1, 1, {200}), b = Grey(1, 1, {100});
  ASSERT_TRUE(m.Offer(u"C:\\pics\\a.bmp", a.get()));
  ASSERT_TRUE(m.Offer(u"b", b.get()));
  // Only the part after the last backslash is kept as the source's name.
  EXPECT_EQ(m.sources[0].name, u"a.bmp");
  ASSERT_TRUE(m.CreateResult(100, 200));
  EXPECT_EQ(m.result->biXPelsPerMeter, 100);
  m.sources[0].in_composite = m.sources[1].in_composite = true;
  m.sources[0].colour = Rgb(255, 0, 0);
  m.sources[1].colour = Rgb(0, 255, 0);
  m.Recompose();
  const uint8_t* p = Px24(m.result, 0, 0);
  // Grey 200 tinted red and grey 100 tinted green fill separate channels, so the sum shows each
  // source's share unchanged and blue stays 0.
  EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{200, 100, 0}));
  // White at 255 twice saturates.
  Dib w = Grey(1, 1, {255});
  CompositeModel n;
  // The same image is accepted twice under different names. No colour is set, so both sources add
  // their default white, and 255 + 255 has to stop at 255 instead of wrapping.
  n.Offer(u"w1", w.get());
  n.Offer(u"w2", w.get());
  n.CreateResult(0, 0);
  for (auto& s : n.sources) s.in_composite = true;
  n.Recompose();
  p = Px24(n.result, 0, 0);
  EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{255, 255, 255}));
}

TEST(Composite, SourcesAreCopiedShiftedAndSizeChecked) {
  CompositeModel m;
  Dib a = Grey(3, 1, {10, 20, 30});
  Dib other = Grey(2, 1, {1, 2});
  ASSERT_TRUE(m.Offer(u"a", a.get()));
  // The first source fixes the size at 3 x 1, so a 2 x 1 image is refused; an empty name is
  // refused even when the size fits.
  EXPECT_FALSE(m.Offer(u"other size", other.get()));
  EXPECT_FALSE(m.Offer(u"", a.get()));
  a.reset();   // the offering window went away: the copy stays readable
  m.CreateResult(0, 0);
  m.sources[0].in_composite = true;
  m.sources[0].dx = 1;
  m.Recompose();
  // With dx = 1 each pixel lands one column to the right: column 0 receives nothing, and the 30
  // falls off the edge.
  EXPECT_EQ((std::vector<int>{Px24(m.result, 0, 0)[0], Px24(m.result, 1, 0)[0], Px24(m.result, 2, 0)[0]}),
            (std::vector<int>{0, 10, 20}));
  // The second Recompose must also clear what the first one drew, or column 2 would still hold 20.
  m.sources[0].dx = 5;   // farther than the image: nothing lands
  m.Recompose();
  EXPECT_EQ(Px24(m.result, 2, 0)[0], 0);
  // A 24-bit source becomes its luminance.
  Dib colour(dib_create(3, 1, 24));
  dib_bits(colour.get())[2] = 255;   // red
  CompositeModel c;
  ASSERT_TRUE(c.Offer(u"c", colour.get()));
  EXPECT_TRUE(IsGrayPaletteDib(c.sources[0].image));
  // Pure red gives 0.3 * 255 = 76.5, truncated to 76.
  EXPECT_EQ(dib_bits(c.sources[0].image)[0], 76);
}

TEST(Composite, BackgroundFillsOnlyTheDarkAndToneCurveAndBestFit) {
  CompositeModel m;
  // The foreground has one black and one white pixel over an even background of 200, so any
  // difference in the result comes from the foreground's brightness.
  Dib fg = Grey(2, 1, {0, 255}), bg = Grey(2, 1, {200, 200});
  m.Offer(u"fg", fg.get());
  m.Offer(u"bg", bg.get());
  m.CreateResult(0, 0);
  for (auto& s : m.sources) s.in_composite = true;
  m.sources[1].background = true;
  m.Recompose();
  EXPECT_EQ(Px24(m.result, 0, 0)[0], 200);   // dark: full colour
  EXPECT_EQ(Px24(m.result, 1, 0)[0], 255);   // bright: hardly touched (and saturated)
  // Neutral values: the curve is the identity.
  uint8_t t[256];
  ToneCurveTable(50, 50, 50, t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  // A narrow image fits to neutral values; a spread one stretches.
  Dib narrow = Grey(10, 10, std::vector<uint8_t>(100, 120));
  const ToneValues n = BestFitValues(narrow.get());
  EXPECT_EQ(n.brightness, 50);
  EXPECT_EQ(n.contrast, 50);
  std::vector<uint8_t> spread(100);
  // The values run evenly from 50 to 149. After the fit, 51 near the low end must map close to 0
  // and 148 near the high end close to 255, with a slack of 8 levels.
  for (int i = 0; i < 100; ++i) spread[i] = static_cast<uint8_t>(50 + i);
  // The temporary image lives until the end of this full expression, long enough for the call to
  // read it.
  const ToneValues s = BestFitValues(Grey(10, 10, spread).get());
  ToneCurveTable(s.brightness, s.contrast, s.gamma, t);
  EXPECT_LE(t[51], 8);
  EXPECT_GE(t[148], 247);
}

// ---- 3-D surface ----

TEST(Surface, SamplesTurnsAndVertices) {
  Dib img(dib_create(2, 2, 24));
  uint8_t* px = dib_bits(img.get());
  // The first bytes in memory belong to the bottom row, stored blue, green, red, so this pixel
  // becomes column[0][0] with luminance 76.
  px[0] = 0, px[1] = 0, px[2] = 255;   // bottom-left red
  SurfaceSamples s;
  ASSERT_TRUE(SampleSurface(img.get(), &s));
  EXPECT_EQ(s.levels, 256);
  EXPECT_EQ(s.column[0][0], 76);
  EXPECT_TRUE(s.Drawable());
  SurfaceVertex v[2];
  // Half the width and half the height are both 1, so column 0 gives x = -1 / 2 and the second
  // vertex, on row 1, gives z = 0. The height is 76 of 256 levels, lowered by the offset of 0.5.
  SurfaceStripVertices(s, 0, 0, 1.0f, -0.5f, v);
  EXPECT_FLOAT_EQ(v[0].x, -0.5f);
  EXPECT_FLOAT_EQ(v[0].y, 76 / 256.0f - 0.5f);
  EXPECT_FLOAT_EQ(v[1].z, 0.0f);
  // A 1 x 1 image has nothing to draw; a 4-bit one has 16 levels.
  Dib one(dib_create(1, 1, 24)), four(dib_create(4, 2, 4));
  // The samples object is reused; each call replaces the size, levels and columns of the image
  // before.
  ASSERT_TRUE(SampleSurface(one.get(), &s));
  EXPECT_FALSE(s.Drawable());
  ASSERT_TRUE(SampleSurface(four.get(), &s));
  EXPECT_EQ(s.levels, 16);
  SurfaceTurn turn;
  turn.Press(100, 100);
  // Ten pixels to the right turn by (100 - 110) / 5 = -2 about y, and ten up by (100 - 90) / 5 = 2
  // about x.
  EXPECT_TRUE(turn.Move(110, 90));
  EXPECT_DOUBLE_EQ(turn.about_y, -303.3 - 2);
  EXPECT_DOUBLE_EQ(turn.about_x, -66.8 + 2);
  turn.Release();
  // Without a press in force the move is refused and the angles stay as they are.
  EXPECT_FALSE(turn.Move(0, 0));
}

}   // namespace

/*
 * Holds the calculations behind several image dialogs as free functions that keep no state between
 * calls: text checks and number formats, colour ramps, histogram counts, proportional sizes and
 * start values for two parameter records. Both ramp builders drive the same HSL walker, reading
 * its colour and then stepping it on. The histogram functions clear their output before they look
 * at the image, so a refused image leaves zeros behind.
 */
#include "app/adjust/core/adjust_rules.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/adjust/core/hsl_color.h"
#include "app/image/filters/histogram.h"

int NumCheckText(const std::string& text, float min, float max) {
  if (text == "+" || text == "-") return kNumSignOnly;
  float value = 0;
  char rest[2];
  // The one-character field catches trailing text: "12 " gives one conversion and goes on, while
  // "12a" gives two and empty text gives none, so both are refused.
  if (std::sscanf(text.c_str(), "%f%1s", &value, rest) != 1) return kNumNotNumber;
  // NaN fails both range comparisons below and would otherwise come out as kNumOk.
  if (std::isnan(value)) return kNumNotNumber;
  return value > max || value < min ? kNumOutOfRange : kNumOk;
}

// "%G" keeps six significant digits and drops trailing zeros, so 0.25 gives 2, and 1234.5678,
// shown as 1234.57, also gives 2.
int NumDecimalsOf(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%G", static_cast<double>(value));
  const char* dot = std::strchr(buf, '.');
  if (dot == nullptr) return 0;
  return static_cast<int>(std::strlen(dot + 1));
}

std::string NumFormat(float value, int decimals) {
  char buf[80];   // the largest float has 39 digits: a sign, 39 digits, the point, 30 decimals
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 30), static_cast<double>(value));
  return buf;
}

std::string GammaText(int position) {
  position = std::clamp(position, 0, 30);
  // Integer division and remainder supply the digits, so position 23 becomes "2.3" without any
  // float rounding.
  return std::to_string(position / 10) + '.' + static_cast<char>('0' + position % 10);
}

namespace {

// Keeps the current colour and a fixed change per step. Hue runs straight between the two numbers
// and does not wrap at 360, so a walk from 350 to 10 goes down through the hues between. steps is
// a divisor and must not be zero.
struct RampWalk {
  HslColor colour;
  float dh, dl, ds;
  RampWalk(uint32_t start, uint32_t end, float steps) : colour(start) {
    HslColor e(end);
    dh = (e.GetHue() - colour.GetHue()) / steps;
    dl = (e.GetLightness() - colour.GetLightness()) / steps;
    ds = (e.GetSaturation() - colour.GetSaturation()) / steps;
  }
  void Step() {
    // All three values are read before the first setter runs, so each derives from the colour as
    // it stood before this step. The clamps absorb float drift past the ends.
    const float h = std::clamp(colour.GetHue() + dh, 0.0f, 360.0f);
    const float l = std::clamp(colour.GetLightness() + dl, 0.0f, 1.0f);
    const float s = std::clamp(colour.GetSaturation() + ds, 0.0f, 1.0f);
    colour.SetHue(h);
    colour.SetLightness(l);
    colour.SetSaturation(s);
  }
};

}   // namespace

void BuildColorRamp(uint32_t start_rgb, uint32_t end_rgb, int count, DibRgbQuad table[256]) {
  std::memset(table, 0, 256 * sizeof(DibRgbQuad));
  if (count < 0) return;
  const int n = count == 0 ? 256 : std::min(count, 256);
  // Five entries have four gaps, so count 5 divides by 4 and the fifth entry lands on the end
  // colour, up to rounding. A count of 1 divides by 1 to avoid a zero divisor.
  const float steps = count == 0 ? 255.0f : (count > 1 ? static_cast<float>(count - 1) : 1.0f);
  RampWalk walk(start_rgb, end_rgb, steps);
  for (int i = 0; i < n; ++i) {
    table[i] = {walk.colour.GetBlue(), walk.colour.GetGreen(), walk.colour.GetRed(), 0};
    walk.Step();
  }
}

void PaintColorRamp(uint32_t start_rgb, uint32_t end_rgb, uint32_t lines[256]) {
  RampWalk walk(start_rgb, end_rgb, 255.0f);
  for (int i = 0; i < 256; ++i) {
    lines[i] = walk.colour.GetRgb();
    walk.Step();
  }
}

int PseudoColorCount(const PackedDib* dib) {
  if (dib == nullptr) return 0;
  // The limit is applied while the value is still unsigned, so a huge biClrUsed cannot turn
  // negative in the cast.
  if (dib->biClrUsed != 0) return static_cast<int>(std::min<uint32_t>(dib->biClrUsed, 256));
  switch (dib->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

bool ComputeHisCounts(const PackedDib* dib, HisCounts* out) {
  std::memset(out, 0, sizeof *out);
  DibLayout lay;
  if (dib == nullptr || !dib_layout(dib, &lay) || !lay.info) return false;
  if (lay.bits != 1 && lay.bits != 4 && lay.bits != 8 && lay.bits != 24) return false;
  const auto* table = reinterpret_cast<const DibRgbQuad*>(lay.table);
  const unsigned colours = lay.colors;
  auto count = [out](int r, int g, int b) {
    ++out->hist[0][r];
    ++out->hist[1][g];
    ++out->hist[2][b];
    // The weights add up to 1, which keeps the index within 0..255.
    ++out->hist[3][static_cast<int>(0.36 * r + 0.53 * g + 0.11 * b)];
  };
  for (int32_t y = 0; y < lay.height; ++y) {
    const uint8_t* row = lay.pixels + lay.stride * static_cast<size_t>(y);
    for (int32_t x = 0; x < lay.width; ++x) {
      if (lay.bits == 24) {
        count(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        continue;
      }
      // Pixels fill each byte from its high end: at 4 bits an even x is the high nibble, and at 1
      // bit x = 10 is bit 5 of byte 1.
      unsigned index;
      if (lay.bits == 8)
        index = row[x];
      else if (lay.bits == 4)
        index = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
      else
        index = (row[x / 8] >> (7 - (x & 7))) & 1;
      // An index beyond a short table reads as black rather than beyond the block.
      const DibRgbQuad q = index < colours ? table[index] : DibRgbQuad{0, 0, 0, 0};
      count(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  }
  for (int c = 0; c < 4; ++c) {
    int sum = 0;
    for (int i = 0; i < 256; ++i) {
      sum += out->hist[c][i];
      out->cumulative[c][i] = sum;
      out->maximum[c] = std::max(out->maximum[c], out->hist[c][i]);
    }
  }
  return true;
}

int HisLevelAt(int x, int w) {
  if (w <= 0) return 0;
  // With w = 200, x = 50 gives 63.75 and so level 63; positions outside the graph land on 0 or
  // 255.
  return std::clamp(static_cast<int>(static_cast<double>(x) / w * 255.0), 0, 255);
}

uint32_t ScaleHeightFor(uint32_t width, double ratio) {
  const double v = width * ratio;
  // Converting an out-of-range double to an integer is undefined, so negative, NaN and oversized
  // results become 0 instead.
  return v >= 0 && v < 4294967295.0 ? static_cast<uint32_t>(v) : 0;
}
uint32_t ScaleWidthFor(uint32_t height, double ratio) {
  if (!(ratio > 0)) return 0;
  const double v = height / ratio;
  return v >= 0 && v < 4294967295.0 ? static_cast<uint32_t>(v) : 0;
}

bool ScaleSizeValid(const std::u16string& text, uint32_t* value) {
  // Nine digits stay below 2^32, so the sum cannot overflow before the range check.
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + static_cast<uint32_t>(c - u'0');
  }
  if (v < 1 || v > 65534) return false;
  if (value != nullptr) *value = v;
  return true;
}

void RangeParamsInit(RangeParams* params) {
  std::memset(params, 0, sizeof *params);
  params->low = 0;
  params->high = 255;
}

void ThresholdParamsInit(ThresholdParams* params) {
  std::memset(params, 0, sizeof *params);
  params->threshold = 255;
}

void FillHistograms(const PackedDib* dib, unsigned histogram[4][256], int* grey) {
  // The array parameter is really a pointer, so its size has to be spelled out here.
  std::memset(histogram, 0, 4 * 256 * sizeof(unsigned));
  const bool colour = dib != nullptr && dib_is_color(dib);
  if (grey != nullptr) *grey = colour ? 0 : 1;
  // This order fixes the meaning of the four rows, with luminance first, unlike HisCounts where it
  // comes last.
  static const int kChannels[4] = {kHistLuminance, kHistRed, kHistGreen, kHistBlue};
  for (int c = 0; c < (colour ? 4 : 1); ++c) {
    int h[256];
    if (dib_histogram(dib, h, kChannels[c]) == 0) continue;
    for (int i = 0; i < 256; ++i) histogram[c][i] = static_cast<unsigned>(h[i]);
  }
}

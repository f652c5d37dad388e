// Rules of the adjustment dialogs that need no window: the numeric edit's checks and formats, the
// gamma table, the colour ramp's tables, the histogram dialog's counts, the scale dialog's sizes, and
// the records of the Range and Binary commands.
#pragma once

#include <cstdint>
#include <string>

#include "app/image/core/dib.h"

// ---- numeric edit ----
enum NumCheck : int { kNumOk = 0, kNumOutOfRange = 1, kNumNotNumber = 2, kNumSignOnly = 3 };
// The check of a text against [min, max]: a lone "+" or "-" is unfinished input; otherwise only a
// number followed by nothing but white space counts.
int NumCheckText(const std::string& text, float min, float max);
// The decimals a value shows with "%G" (0 without a "."); the edit keeps the largest seen.
int NumDecimalsOf(float value);
// value formatted with the given decimals ("%.<d>f").
std::string NumFormat(float value, int decimals);

// ---- gamma ----
// The text of slider position 0..30 ("0.0" .. "3.0"); positions outside are clamped.
std::string GammaText(int position);

// ---- colour ramp ----
// 256 entries (blue, green, red, 0) walking from start to end in hue, lightness and saturation; the
// first count filled (0: all 256, negative: none), the rest zero.
void BuildColorRamp(uint32_t start_rgb, uint32_t end_rgb, int count, DibRgbQuad table[256]);
// The colour of each of the 256 lines the ramp control paints.
void PaintColorRamp(uint32_t start_rgb, uint32_t end_rgb, uint32_t lines[256]);
// Entries of the grey table a pseudo-colour map is built for: biClrUsed, else 2, 16, 256 by depth,
// else 0 (a full table).
int PseudoColorCount(const PackedDib* dib);

// ---- histogram dialog ----
struct HisCounts {
  int hist[4][256];   // red, green, blue, luminance
  int cumulative[4][256];
  int maximum[4];
};
// Counts a 1-, 4-, 8- or 24-bit image (luminance 0.36 R + 0.53 G + 0.11 B truncated); other depths and
// damaged blocks give all zeros (false).
bool ComputeHisCounts(const PackedDib* dib, HisCounts* out);
// The level under x of a graph w pixels wide, 0..255.
int HisLevelAt(int x, int w);

// ---- scale dialog ----
// The other side of a proportional size: trunc(width x ratio) or trunc(height / ratio).
uint32_t ScaleHeightFor(uint32_t width, double ratio);
uint32_t ScaleWidthFor(uint32_t height, double ratio);
// A size text as the dialog reads it: digits only, 1..65534. False for anything else.
bool ScaleSizeValid(const std::u16string& text, uint32_t* value);

// ---- Range and Binary records ----
struct RangeParams;
using RangeCallback = void (*)(RangeParams*);
struct RangeParams {
  PackedDib* image;
  int low;
  int high;
  int grey;
  unsigned histogram[4][256];   // luminance, red, green, blue
  RangeCallback onChange;
  RangeCallback onBestFit;
  RangeCallback onInvert;
  RangeCallback onUpdate;
  void* context;   // the command's own data for its callbacks
};
struct ThresholdParams;
using ThresholdCallback = void (*)(ThresholdParams*);
struct ThresholdParams {
  PackedDib** slot;
  int threshold;
  int grey;
  unsigned histogram[4][256];
  ThresholdCallback onChange;
  ThresholdCallback onBestFit;
  void* context;
};
void RangeParamsInit(RangeParams* params);
void ThresholdParamsInit(ThresholdParams* params);
// Luminance into histogram 0 and, for a colour image, red, green, blue into 1..3; grey flag set for
// an image without colour.
void FillHistograms(const PackedDib* dib, unsigned histogram[4][256], int* grey);

/*
 * Computes what the rulers, the grid and the unit text show, without drawing anything.
 * UsesPixelScale picks the branch: whole image pixels, or a calibrated step from ComputeScaleStep
 * given as a mantissa and a decimal exponent m. Ruler, unit text and grid ask for that step with
 * the same kinds of arguments, so they agree when given the same zoom, dpi and calibration. The
 * rest edits the guide list in place and reads or writes the grid settings through a profile.
 */
#include "app/views/edit/core/ruler_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/common/helpers/scale_steps.h"
#include "app/common/settings/app_settings.h"
#include "app/views/edit/core/text_format.h"

namespace zv::edit {

namespace {
// Enough for every pixel of the widest screen at the finest scale; a scale finer than that is
// damaged and draws nothing more.
constexpr int kMaxTicks = 200000;

std::u16string Int(long long v) {
  return FormatText(u"%d", {v});
}
}   // namespace

// The comparisons are negated so that NaN also falls back to pixels.
bool UsesPixelScale(double pixels_per_metre, double units_per_metre) {
  return !(pixels_per_metre > 0) || !(units_per_metre > 0);
}

// Writes b x 10^m: b = 3, m = 2 gives "300", and b = 25, m = -1 gives "2.5" through the format
// "%.1f". From |m| = 4 on, b stands alone and RulerUnitText puts the power beside the unit name
// instead.
std::u16string RulerLabelText(int b, int m) {
  if (m == 0 || b == 0 || m >= 4 || m <= -4) return Int(b);
  // Adding 0.5 before the cast keeps a power that comes out slightly low from losing a whole unit.
  if (m >= 1) return Int(static_cast<long long>(b) * static_cast<long long>(std::pow(10.0, m) + 0.5));
  char fmt[16], buf[64];
  std::snprintf(fmt, sizeof fmt, "%%.%df", -m);
  std::snprintf(buf, sizeof buf, fmt, b / std::pow(10.0, -m));
  return AsciiText(buf);
}

RulerTicks ComputeRulerTicks(const RulerScale& s) {
  RulerTicks out;
  if (s.origin == kOriginNotReported || s.zoom_num <= 0 || s.zoom_den <= 0 || s.length <= 0) return out;
  if (UsesPixelScale(s.pixels_per_metre, s.units_per_metre)) {
    const int g = ComputeRulerTickStep(s.zoom_num, s.zoom_den, s.dpi);
    for (long long k = 0; k < kMaxTicks; ++k) {
      // Each position is computed from k, not from the previous tick, so rounding does not add up
      // along the ruler. The product is capped before it is narrowed to 32 bits.
      const long long pos =
          MulDivRound(static_cast<int32_t>(std::min<long long>(k * g, INT32_MAX)), s.zoom_num, s.zoom_den) +
          static_cast<long long>(s.origin) + s.offset;
      if (pos > s.length) break;
      const bool major = k % 10 == 0;
      out.ticks.push_back({static_cast<int>(pos), major, major ? Int(k * g) : std::u16string()});
    }
    return out;
  }
  int m = 0;
  const double l = ComputeScaleStep(s.units_per_metre, &m, s.pixels_per_metre, s.zoom_num, s.zoom_den, 1.0, s.dpi);
  out.exponent = m;
  // A tenth of the labelled step, in screen pixels. With l = 5, m = 1, zoom 1/1, 2000 pixels and
  // 1000 units per metre it is 0.5 x 10 x 2 = 10 pixels; tick 10 then lies 100 pixels from the
  // start and is labelled 50.
  const double minor =
      (l / 10.0) * std::pow(10.0, m) * s.zoom_num / s.zoom_den * s.pixels_per_metre / s.units_per_metre;
  // A zero or non-finite distance would pile the ticks on one spot or give positions that cannot
  // be cast to int.
  if (!std::isfinite(minor) || minor <= 0) return out;
  const int li = static_cast<int>(l);
  for (long long k = 0; k < kMaxTicks; ++k) {
    // The added 0.5 and the floor below round to the nearest pixel, also for negative positions
    // when the image is scrolled.
    const double p = k * minor + s.origin + s.offset + 0.5;
    if (!(p <= s.length)) break;
    const bool major = k % 10 == 0;
    // Labels are made only where k is a multiple of 10, so k * li / 10 divides exactly.
    out.ticks.push_back({static_cast<int>(std::floor(p)), major,
                         major ? RulerLabelText(static_cast<int>(k * li / 10), m) : std::u16string()});
  }
  return out;
}

std::u16string RulerUnitText(const std::u16string& unit_name, const std::u16string& pixel_name, double units_per_metre,
                             double pixels_per_metre, int zoom_num, int zoom_den, int dpi) {
  if (UsesPixelScale(pixels_per_metre, units_per_metre) || zoom_num <= 0 || zoom_den <= 0) return pixel_name;
  int m = 0;
  ComputeScaleStep(units_per_metre, &m, pixels_per_metre, zoom_num, zoom_den, 1.0, dpi);
  if (m < 4 && m > -4) return unit_name;
  // The exponent is capped at 18 because 10^19 does not fit a long long.
  const long long power = static_cast<long long>(std::pow(10.0, std::min(std::abs(m), 18)) + 0.5);
  return FormatText(m > 0 ? u"%s x%d" : u"%s 1/%d", {unit_name, power});
}

bool LiveRulerUsesPixels(bool microscope_mode, double units_per_metre, int largest_device_width, int video_width,
                         double live_pixels_per_metre) {
  return !(microscope_mode && units_per_metre > 0 && largest_device_width > 0 && video_width > 0 &&
           live_pixels_per_metre > 0);
}

std::u16string LiveRulerUnitText(const std::u16string& unit_name, const std::u16string& pixel_name,
                                 double units_per_metre, bool microscope_mode, double live_pixels_per_metre,
                                 int live_num, int live_den, int video_width, int largest_device_width, int dpi) {
  if (LiveRulerUsesPixels(microscope_mode, units_per_metre, largest_device_width, video_width, live_pixels_per_metre))
    return pixel_name;
  const long long num = static_cast<long long>(live_num) * video_width;
  const long long den = static_cast<long long>(live_den) * largest_device_width;
  // RulerUnitText takes the zoom as ints, so a product that is not positive or does not fit falls
  // back to the pixel name. A live zoom of 1/1 with a 640-pixel video on a 1280-pixel device
  // becomes 640/1280.
  if (num <= 0 || den <= 0 || num > INT32_MAX || den > INT32_MAX) return pixel_name;
  return RulerUnitText(unit_name, pixel_name, units_per_metre, live_pixels_per_metre, static_cast<int>(num),
                       static_cast<int>(den), dpi);
}

std::vector<int> AutoGridLines(int rect_start, int rect_end, int zoom_num, int zoom_den, int dpi,
                               double pixels_per_metre, double units_per_metre) {
  std::vector<int> out;
  if (zoom_num <= 0 || zoom_den <= 0) return out;
  if (UsesPixelScale(pixels_per_metre, units_per_metre)) {
    // Ten ruler ticks, so the grid lines keep the spacing of the labelled ticks.
    const int step = 10 * ComputeRulerTickStep(zoom_num, zoom_den, dpi);
    for (long long k = 1; k < kMaxTicks; ++k) {
      const long long v =
          static_cast<long long>(rect_start) +
          MulDivRound(static_cast<int32_t>(std::min<long long>(k * step, INT32_MAX)), zoom_num, zoom_den);
      if (v >= rect_end) break;
      out.push_back(static_cast<int>(v));
    }
    return out;
  }
  int m = 0;
  const double l = ComputeScaleStep(units_per_metre, &m, pixels_per_metre, zoom_num, zoom_den, 1.0, dpi);
  // The full labelled step, ten times the minor distance in ComputeRulerTicks.
  const double step = l * std::pow(10.0, m) * zoom_num / zoom_den * pixels_per_metre / units_per_metre;
  if (!std::isfinite(step) || step <= 0) return out;
  for (long long k = 1; k < kMaxTicks; ++k) {
    const double v = rect_start + k * step + 0.5;
    if (!(v < rect_end)) break;
    out.push_back(static_cast<int>(v));
  }
  return out;
}

void DropGuidesOutsideImage(std::vector<Guide>& guides, int width, int height) {
  guides.erase(std::remove_if(guides.begin(), guides.end(),
                              [&](const Guide& g) {
                                // A vertical guide is placed along x, so the width limits it. At
                                // width 640, position 639 stays and 640 goes.
                                const int extent = g.orientation == 1 ? width : height;
                                return g.position < 0 || g.position >= extent;
                              }),
               guides.end());
}

void EndGuideDrag(std::vector<Guide>& guides, int orientation, int index, int pos, int width, int height) {
  const int extent = orientation == 1 ? width : height;
  const bool inside = pos >= 0 && pos < extent;
  if (index < 0) {
    if (inside) guides.push_back({orientation, pos});
    return;
  }
  // Negative indexes have returned above, so the cast is exact; an index past the end changes
  // nothing.
  if (static_cast<size_t>(index) >= guides.size()) return;
  if (inside)
    guides[index].position = pos;
  else
    guides.erase(guides.begin() + index);
}

// nth counts down only on guides of the wanted orientation, since && skips the decrement for
// others. With orientations 1, 0, 1, asking for orientation 1 and nth = 1 gives index 2, the kind
// of index EndGuideDrag takes.
int GuideListIndex(const std::vector<Guide>& guides, int orientation, int nth) {
  for (size_t i = 0; i < guides.size(); ++i)
    if (guides[i].orientation == orientation && nth-- == 0) return static_cast<int>(i);
  return -1;
}

int ClampGridMode(int mode) {
  return std::clamp(mode, 0, 2);
}
int ClampGridStyle(int style) {
  return std::clamp(style, 0, 3);
}

// Mode and style are clamped here and again on writing, so an out-of-range stored number does not
// reach the caller.
GridSettings ReadGridSettings(const ProfileReader& profile) {
  GridSettings s;
  s.mode = ClampGridMode(profile.GetInt("Ruler", "Grid", 0));
  s.style = ClampGridStyle(profile.GetInt("Ruler", "GridStyle", 0));
  s.color = static_cast<uint32_t>(profile.GetInt("Ruler", "clrGrid", 255));
  return s;
}

void WriteGridSettings(ProfileWriter& profile, const GridSettings& s) {
  profile.WriteInt("Ruler", "Grid", ClampGridMode(s.mode));
  profile.WriteInt("Ruler", "GridStyle", ClampGridStyle(s.style));
  // The colour is stored as a signed number; the cast back in ReadGridSettings restores the same
  // 32 bits.
  profile.WriteInt("Ruler", "clrGrid", static_cast<int32_t>(s.color));
}

}   // namespace zv::edit

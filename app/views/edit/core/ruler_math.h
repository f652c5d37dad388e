// What the rulers and the grid show: tick positions and labels (image pixels or a calibrated unit),
// the unit text of the status bar, the guide-line list and the grid settings.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {
class ProfileReader;
class ProfileWriter;
}   // namespace zv

namespace zv::edit {

// The origin a ruler holds until the view first reports it; no scale is drawn from it.
constexpr int kOriginNotReported = INT_MIN;

struct RulerScale {
  int zoom_num = 1;
  int zoom_den = 1;
  int origin = kOriginNotReported;   // along the ruler
  int offset = 0;                    // T on the horizontal ruler (its client area holds the corner)
  int length = 0;                    // client length along the ruler
  int dpi = 96;
  double pixels_per_metre = 0;   // 0: not calibrated
  double units_per_metre = 0;    // of the current unit; 0 or less: the pixel
};

struct RulerTick {
  int pos;      // ruler client coordinate
  bool major;   // every tenth tick, with a label
  std::u16string label;
};

struct RulerTicks {
  std::vector<RulerTick> ticks;
  int exponent = 0;   // the decimal exponent of a calibrated scale (0 for pixels)
};

bool UsesPixelScale(double pixels_per_metre, double units_per_metre);
// Ticks from the origin to the end of the client length (none before the origin is reported).
RulerTicks ComputeRulerTicks(const RulerScale& s);
// The label of value b at decimal exponent m.
std::u16string RulerLabelText(int b, int m);
// The status pane's unit text: name, "name x10^|m|" or "name 1/10^|m|" when |m| >= 4.
std::u16string RulerUnitText(const std::u16string& unit_name, const std::u16string& pixel_name, double units_per_metre,
                             double pixels_per_metre, int zoom_num, int zoom_den, int dpi);

// Live and video windows: their rulers stay in plain pixels unless the program is in microscope mode,
// the current unit is a length unit, the largest device width and the video width are known and the
// live pixel size (pixels per metre) is positive.
bool LiveRulerUsesPixels(bool microscope_mode, double units_per_metre, int largest_device_width, int video_width,
                         double live_pixels_per_metre);
// The unit text of a live window: the still rule with the live pixel size and a zoom of
// (live numerator x video width) / (live denominator x largest device width).
std::u16string LiveRulerUnitText(const std::u16string& unit_name, const std::u16string& pixel_name,
                                 double units_per_metre, bool microscope_mode, double live_pixels_per_metre,
                                 int live_num, int live_den, int video_width, int largest_device_width, int dpi);

// Positions of the automatic grid lines from rect_start (exclusive) up to rect_end (exclusive).
std::vector<int> AutoGridLines(int rect_start, int rect_end, int zoom_num, int zoom_den, int dpi,
                               double pixels_per_metre, double units_per_metre);

// Guide lines: orientation 1 a vertical line at x, 0 a horizontal line at y; position in image pixels.
struct Guide {
  int orientation;
  int position;
  friend bool operator==(const Guide&, const Guide&) = default;
};

// Removes every guide not below the extent along its axis (width for vertical, height for
// horizontal ones), keeping the order.
void DropGuidesOutsideImage(std::vector<Guide>& guides, int width, int height);
// The end of a guide drag at image position pos along the guide's axis: index -1 adds a new guide,
// another index moves that guide; a drop outside [0, extent) creates nothing, or removes the guide.
void EndGuideDrag(std::vector<Guide>& guides, int orientation, int index, int pos, int width, int height);
// The index in the list of the index-th guide of this orientation, or -1.
int GuideListIndex(const std::vector<Guide>& guides, int orientation, int nth);

// Process-wide grid settings, section "Ruler".
struct GridSettings {
  int mode = 0;    // 0 none, 1 automatic, 2 manual
  int style = 0;   // 0 solid, 1 dash, 2 dot, 3 dash-dot
  uint32_t color = 255;
};
GridSettings ReadGridSettings(const ProfileReader& profile);
// Stores the settings at once, so that a changed mode or style is there after a restart.
void WriteGridSettings(ProfileWriter& profile, const GridSettings& settings);
int ClampGridMode(int mode);
int ClampGridStyle(int style);

}   // namespace zv::edit

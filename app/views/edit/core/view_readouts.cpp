/*
 * Builds the status-pane texts by feeding numbers into formats through FormatText, and finds the
 * next live zoom step in a fixed table. The functions keep no state of their own. BppPaneText
 * takes a finished resolution text, so ResolutionText has to run before it.
 */
#include "app/views/edit/core/view_readouts.h"

#include <algorithm>
#include <cstdio>

#include "app/common/helpers/scale_steps.h"
#include "app/views/edit/core/text_format.h"

namespace zv::edit {

// Has to stay in rising order, since NextLiveZoom takes the first match from either end.
const int kLiveZoomSteps[18] = {10, 20, 25, 30, 33, 40, 50, 60, 67, 70, 75, 80, 90, 100, 150, 200, 300, 400};

std::u16string TitlePaneText(const std::u16string& path, unsigned title_number) {
  if (!path.empty()) return path;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u", title_number);
  return AsciiText(buf);
}

std::u16string ZoomPaneText(const std::u16string& format, int zoom_num, int zoom_den) {
  return FormatText(format, {static_cast<long long>(MulDivRound(zoom_num, 100, zoom_den))});
}

std::u16string SizePaneText(int width, int height, const std::u16string& format) {
  return FormatText(format, {static_cast<long long>(width), static_cast<long long>(height)});
}

std::u16string SelectionPaneText(const std::u16string& format, const SelectionF& sel) {
  const auto round = [](float v) { return static_cast<long long>(v + 0.5f); };
  const long long l = round(sel.left), t = round(sel.top);
  // Width and height are differences of rounded edges, so left plus width is the rounded right
  // edge: 10.4 to 20.6 gives 10 and 21, hence width 11.
  return FormatText(format, {l, t, round(sel.right) - l, round(sel.bottom) - t});
}

std::u16string ResolutionText(double calibrated_ppm, int header_ppm, double units_per_metre,
                              const std::u16string& unit_abbreviation, int decimals_setting, const std::u16string& none,
                              const std::u16string& per_unit) {
  // Gives 1 to 16 decimals. The number format is itself built by FormatText: a setting of 2 makes
  // 3 here, and %%.%uf turns into %.3f.
  const long long decimals = std::clamp(decimals_setting, 0, 15) + 1;
  // The negated test makes NaN count as the pixel unit too.
  const bool pixel_unit = !(units_per_metre > 0);
  const std::u16string unit = u" " + FormatText(per_unit, {pixel_unit ? std::u16string(u"m") : unit_abbreviation});
  if (calibrated_ppm > 0)
    return FormatText(FormatText(u"%%.%uf", {decimals}),
                      {pixel_unit ? calibrated_ppm : calibrated_ppm / units_per_metre}) +
           unit;
  if (header_ppm > 0) {
    if (pixel_unit) return FormatText(u"%d", {static_cast<long long>(header_ppm)}) + unit;
    return FormatText(FormatText(u"%%.%uf", {decimals}), {header_ppm / units_per_metre}) + unit;
  }
  return none;
}

std::u16string BppPaneText(const std::u16string& bpp_format, int bit_count, const std::u16string& resolution) {
  return FormatText(u"%s %s", {FormatText(bpp_format, {static_cast<long long>(bit_count)}), resolution});
}

int LiveZoomPercent(int live_num, int live_den) {
  return live_num == 0 ? 100 : MulDivRound(live_num, 100, live_den);
}

// Both searches are strict, so a zoom between two steps moves to its neighbour: 65 goes in to 67
// and out to 60, while 400 has no step further in.
std::optional<int> NextLiveZoom(int current_percent, bool zoom_in) {
  if (zoom_in) {
    for (int s : kLiveZoomSteps)
      if (s > current_percent) return s;
    return std::nullopt;
  }
  for (int i = 17; i >= 0; --i)
    if (kLiveZoomSteps[i] < current_percent) return kLiveZoomSteps[i];
  return std::nullopt;
}

}   // namespace zv::edit

// The status-pane texts of the active image view and the zoom steps.
#pragma once

#include <optional>
#include <string>

namespace zv::edit {

struct SelectionF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Pane 149: the view's path, or its "%04u" title number while it has no file.
std::u16string TitlePaneText(const std::u16string& path, unsigned title_number);
// Pane 152: the zoom format (one %d) with MulDiv(numerator, 100, denominator).
std::u16string ZoomPaneText(const std::u16string& format, int zoom_num, int zoom_den);
// Pane 154: the size format (two %d, "%d x %d" by default) with the width and height.
std::u16string SizePaneText(int width, int height, const std::u16string& format = u"%d x %d");
// Pane 156: the selection format (four %d: left, top, width, height, each coordinate rounded).
std::u16string SelectionPaneText(const std::u16string& format, const SelectionF& sel);
// The resolution part of pane 158; decimals_setting p gives p + 1 decimals. units_per_metre <= 0
// (or no abbreviation) means the pixel unit; `none` is the text without any resolution. `per_unit`
// (one %s, "p/%s") names the value's unit: the abbreviation, or "m" for the pixel unit.
std::u16string ResolutionText(double calibrated_ppm, int header_ppm, double units_per_metre,
                              const std::u16string& unit_abbreviation, int decimals_setting,
                              const std::u16string& none = u"NA", const std::u16string& per_unit = u"p/%s");
// Pane 158: "%s %s" of the bpp format (one %d) and the resolution text.
std::u16string BppPaneText(const std::u16string& bpp_format, int bit_count, const std::u16string& resolution);

// The live windows' zoom steps in percent, and the step that zooming in or out from the current zoom
// takes (nothing at either end).
extern const int kLiveZoomSteps[18];
int LiveZoomPercent(int live_num, int live_den);
std::optional<int> NextLiveZoom(int current_percent, bool zoom_in);

}   // namespace zv::edit

// What the tool bar's zoom box understands: a percentage such as " 150 % " or one of the three fit-mode
// names (giving -1, -2, -3), and the items it lists.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace zv {

// The fixed percentages of the zoom box, before the three fit-mode names.
inline constexpr std::array<const char16_t*, 12> kZoomItems = {u"10%", u"20%",  u"25%",  u"33%",  u"50%",  u"67%",
                                                               u"75%", u"100%", u"150%", u"200%", u"300%", u"400%"};
// The translation keys of the fit-mode names ("ids_zoltview_zoom_%u" of 0, 1 and 2).
inline constexpr std::array<const char*, 3> kZoomFitKeys = {"ids_zoltview_zoom_0", "ids_zoltview_zoom_1",
                                                            "ids_zoltview_zoom_2"};

// The zoom the text asks for: -1 - k for fit-mode name k; else a whole number of percent, optionally
// followed by one '%', with spaces and tabs around. Anything else, a number too large for an int, and
// percentages below 1 give nothing.
std::optional<int> ParseZoomText(const std::u16string& text, const std::array<std::u16string, 3>& fit_names);

// "%u%%" of numerator x 100 / denominator (MulDiv rounding), as the zoom box shows a view's zoom.
std::u16string ZoomText(int numerator, int denominator);

}   // namespace zv

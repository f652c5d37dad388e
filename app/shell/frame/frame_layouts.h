// The status-bar arrangements of the main frame: pane ids, widths per 1024 of the maximised width,
// and the icon of each pane (0: none).
#pragma once

#include <windows.h>

#include <span>

namespace zv {

struct StatusPane {
  UINT id;
  int width_per_1024;
  UINT icon;
};

// Layout 1 still image, 2 live or video, 3 browser; empty for 0 (the single application pane).
std::span<const StatusPane> StatusArrangement(int layout, bool astro);

}   // namespace zv

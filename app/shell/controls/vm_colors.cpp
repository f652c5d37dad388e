/*
 * Holds one override for the background and one for the text; each getter uses the system colour
 * while its override is CLR_INVALID.
 */
#include "app/shell/controls/vm_colors.h"

namespace {
COLORREF g_background = CLR_INVALID, g_text = CLR_INVALID;
}

COLORREF VmBackgroundColor() {
  return g_background != CLR_INVALID ? g_background : ::GetSysColor(COLOR_WINDOW);
}

COLORREF VmTextColor() {
  return g_text != CLR_INVALID ? g_text : ::GetSysColor(COLOR_WINDOWTEXT);
}

void SetVmColors(COLORREF background, COLORREF text) {
  g_background = background;
  g_text = text;
}

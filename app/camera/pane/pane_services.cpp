/*
 * Text lookup and small Win32 wrappers shared by the pane's sections. Translations come from
 * functions found at run time in i18n.dll; without it, PaneText falls back to the English table
 * and at last to the key itself, while dialogs and controls keep the text they have. Narrow
 * strings are UTF-8 and are widened to UTF-16 before they reach a window.
 */
#include "app/camera/pane/pane_services.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "platform/i18n/i18n.h"

namespace zv::pane {

namespace {

// Both strings are UTF-8, so signs outside ASCII are written as byte escapes. The degree entries
// are split into two literals because a hex escape would otherwise swallow the following C or F as
// another digit.
struct English {
  const char* key;
  const char* text;
};
// The pane's own keys in English, for a process without the translation library.
const English kEnglish[] = {
    {"ids_bits", "%d Bits"},
    {"ids_bitdepthrecording", "The bit depth of raw frames cannot change while a recording runs."},
    {"ids_zoltview_camerapane_camera", "Camera"},
    {"ids_zoltview_camerapane_cameralist", "Camera List"},
    {"ids_zoltview_camerapane_resolution", "Resolution"},
    {"ids_zoltview_camerapane_exposureandgain", "Exposure & Gain"},
    {"ids_zoltview_camerapane_white", "White Balance"},
    {"ids_zoltview_camerapane_colorbalance", "Color Balance"},
    {"ids_zoltview_camerapane_coloradjust", "Color Adjustment"},
    {"ids_zoltview_camerapane_power", "Power Frequency (Anti-flicker)"},
    {"ids_zoltview_camerapane_framerate", "Frame Rate"},
    {"ids_zoltview_camerapane_bps", "Bandwidth"},
    {"ids_zoltview_camerapane_color", "Color/Gray"},
    {"ids_zoltview_camerapane_flip", "Flip"},
    {"ids_zoltview_camerapane_sampling", "Sampling"},
    {"ids_zoltview_camerapane_bitdepth", "Bit Depth"},
    {"ids_roi", "ROI"},
    {"ids_zoltview_camerapane_histogram", "Histogram"},
    {"ids_zoltview_camerapane_dfc", "Dark Field Correction"},
    {"ids_zoltview_camerapane_cool", "Cooling"},
    {"ids_zoltview_preferences_misc", "Miscellaneous"},
    {"ids_zoltview_camerapane_pgt", "Parameter Group"},
    {"ids_zoltview_camerapane_format", "Format"},
    {"ids_zoltview_nodevice", "No device"},
    {"ids_zoltview_camerapane_collapseall", "Collapse All"},
    {"ids_zoltview_camerapane_expandall", "Expand All"},
    {"ids_zoltview_camerapane_range", "Range"},
    {"ids_zoltview_camerapane_timeempty", "Please enter the exposure time."},
    {"ids_zoltview_camerapane_timeinvalid", "The exposure time is not a valid number."},
    {"ids_zoltview_camerapane_timeinoutofrange", "The exposure time must lie between %s and %s."},
    {"ids_zoltview_camerapane_gray", "Gray"},
    {"ids_zoltview_camerapane_red", "Red"},
    {"ids_zoltview_camerapane_green", "Green"},
    {"ids_zoltview_camerapane_blue", "Blue"},
    {"ids_zoltview_camerapane_rgb", "RGB"},
    {"ids_us", "us"},
    {"ids_mul", "\xc3\x97"},
    {"ids_roitosmall", "The region of interest is too small: it must be at least 32 pixels wide and high."},
    {"ids_capture", "Capture"},
    {"ids_index", "Index"},
    {"ids_name", "Name"},
    {"ids_pgt_msg_nullname", "Name cannot be empty."},
    {"ids_pgt_msg_samename", "Same name exist."},
    {"ids_pgt_msg_openfile", "Failed to open file."},
    {"ids_pgt_msg_fileformat", "Bad file format."},
    {"ids_pgt_msg_product", "Product model mismatch."},
    {"ids_pgt_msg_generic", "Generic error."},
    {"ids_stop", "Stop"},
    {"ids_ucelsius",
     "\xc2\xb0"
     "C"},
    {"ids_ufahrenheit",
     "\xc2\xb0"
     "F"},
    {"ids_tecoutofrange", "The input value is out of range [%.1f, %.1f]."},
    {"ids_layerdll_invalidnumber", "Please enter a valid number."},
    {"ids_zoltview_dfcimport_fail", "The dark field correction could not be imported."},
    {"ids_zoltview_dfcexport_fail", "The dark field correction could not be exported."},
};

// GetModuleHandleW neither loads the library nor holds a reference, so somebody else must have
// loaded it and must keep it loaded. The lookup is repeated on each call, and a library loaded
// later is used from then on.
template <class Fn>
Fn I18nEntry(const char* name) {
  HMODULE module = ::GetModuleHandleW(L"i18n.dll");
  return module ? reinterpret_cast<Fn>(::GetProcAddress(module, name)) : nullptr;
}

std::u16string Widen(const char* text) {
  std::u16string out;
  // With a length of -1 the count includes the terminating null: "Red" gives n = 4 and a string of
  // 3. A result of 0 (failure) or 1 (empty text) returns an empty string.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 1) return out;
  out.resize(static_cast<size_t>(n - 1));
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<WCHAR*>(out.data()), n);
  return out;
}

}   // namespace

std::u16string PaneText(const char* key) {
  if (auto lookup = I18nEntry<decltype(&i18n_string)>("i18n_string")) {
    const std::u16string wide = Widen(key);
    const WCHAR* text = lookup(reinterpret_cast<const WCHAR*>(wide.c_str()));
    // A lookup that hands back the key itself counts as untranslated, so the English table still
    // gets its turn.
    if (text && std::u16string(reinterpret_cast<const char16_t*>(text)) != wide)
      return reinterpret_cast<const char16_t*>(text);
  }
  for (const English& e : kEnglish)
    if (std::strcmp(e.key, key) == 0) return Widen(e.text);
  // An unknown key is shown as it stands, which makes a missing entry visible in the dialog.
  return Widen(key);
}

void TranslateDialog(HWND dialog, const WCHAR* key) {
  if (auto fn = I18nEntry<decltype(&i18n_dialog)>("i18n_dialog")) fn(dialog, key);
}

void TranslateControl(HWND control, const WCHAR* key) {
  if (auto fn = I18nEntry<decltype(&i18n_dlgtext)>("i18n_dlgtext")) fn(control, key);
}

std::string IntText(int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

void SetDlgText(HWND dialog, int id, const std::string& text) {
  SetDlgText(dialog, id, Widen(text.c_str()));
}

// Writes only when the text differs, which spares the control a repaint and an edit field its
// change notification. The comparison buffer holds 511 characters, so a longer text always counts
// as different.
void SetDlgText(HWND dialog, int id, const std::u16string& text) {
  HWND item = ::GetDlgItem(dialog, id);
  if (!item) return;
  WCHAR old[512] = {};
  ::GetWindowTextW(item, old, 512);
  if (text != reinterpret_cast<const char16_t*>(old))
    ::SetWindowTextW(item, reinterpret_cast<const WCHAR*>(text.c_str()));
}

void EnableDlgItem(HWND dialog, int id, bool enable) {
  if (HWND item = ::GetDlgItem(dialog, id)) ::EnableWindow(item, enable);
}

void CheckDlgItem(HWND dialog, int id, bool checked) {
  ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool IsDlgItemChecked(HWND dialog, int id) {
  // The third, indeterminate state of a box counts as not checked.
  return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The first message suppresses the redraw and the second asks for it, so the slider is painted
// once with both limits in place.
void SetSliderRange(HWND dialog, int id, int min, int max) {
  ::SendDlgItemMessageW(dialog, id, TBM_SETRANGEMIN, FALSE, min);
  ::SendDlgItemMessageW(dialog, id, TBM_SETRANGEMAX, TRUE, max);
}

// TBM_SETPOS sends no scroll notification, so showing a device value this way does not come back
// as a user's change.
void SetSliderPos(HWND dialog, int id, int pos) {
  ::SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, pos);
}

int SliderPos(HWND dialog, int id) {
  return static_cast<int>(::SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}

// Posted, so this returns before the main frame has handled the message; anything that lParam
// points to must live until then. Without a main frame the message is dropped.
void PostToMainFrame(const PaneHost& host, UINT message, WPARAM wParam, LPARAM lParam) {
  if (host.mainFrame) ::PostMessageW(host.mainFrame, message, wParam, lParam);
}

}   // namespace zv::pane

/*
 * Brings the measurement module up and down on Win32. Start-up fills the shared layer state in a
 * fixed order: DPI, units, default face and services first, then the values stored in the
 * registry, then the label font and cursors. The open key and the unit file's path stay in
 * file-level variables, so that exit saves to the places start-up chose.
 */
#include "app/layers/ui/layer_module.h"

#include <cstring>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_settings.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/gdi/gdi_surface.h"
#include "app/layers/ui/layer_clipboard.h"
#include "app/layers/ui/layer_cursors.h"
#include "app/layers/ui/layer_dialogs.h"
#include "app/layers/ui/layer_registry.h"
#include "platform/afx/afxwin.h"

namespace zv::layers {

namespace {

HKEY g_key = nullptr;
HFONT g_label_font = nullptr;
std::u16string g_unit_file;   // Windows path; empty when the executable's path is unknown

// A key without a translation is shown as itself, so a message box is not left blank. The widening
// is byte by byte and suits ASCII keys.
std::u16string TextOf(const char* key) {
  std::u16string t = LayerText(key);
  return t.empty() ? std::u16string(key, key + std::strlen(key)) : t;
}
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// Sets both the default face and the current text face; if the query fails, both stay as they
// were. It has to run before LoadLayerSettings, or it would overwrite a face loaded from the
// registry.
void ReadMenuFace() {
  NONCLIENTMETRICSW m{};
  m.cbSize = 500;   // the layout without the padded border width
  LayerSettings& st = LayerState().settings;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0)) return;
  for (int i = 0; i < 31 && m.lfMenuFont.lfFaceName[i]; ++i) st.default_face[i] = char16_t(m.lfMenuFont.lfFaceName[i]);
  st.default_face[31] = 0;
  std::copy(std::begin(st.default_face), std::end(st.default_face), st.text.font.face);
}

int ScreenDpiY() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The portable code knows windows only as void pointers; these lambdas turn them back into HWND.
void InstallServices() {
  LayerServices& st = LayerState().services;
  st.message = [](const char* key) { AfxMessageBox(W(TextOf(key)), MB_OK | MB_ICONERROR); };
  st.warning = [](const char* key) { AfxMessageBox(W(TextOf(key)), MB_OK | MB_ICONWARNING); };
  st.ask = [](const char* key) { return AfxMessageBox(W(TextOf(key)), MB_YESNO | MB_ICONQUESTION) == IDYES; };
  st.edit_text = [](void* parent, std::u16string& text) { return RunTextEditor(HWND(parent), text); };
  st.edit_bar_length = [](void* parent, double& m) { return RunScalebarLengthDialog(HWND(parent), m); };
  st.edit_bar_pixels = [](void* parent, int32_t& px) { return RunScalebarPixelDialog(HWND(parent), px); };
  st.copy_selection = [](CLayerSet& set) { CopyShapesToClipboard(set, HWND(set.view_window_)); };
}

}   // namespace

bool InitLayerModule(const UnitEntry* presets, int count, const std::u16string& company,
                     const std::u16string& application) {
  LayerSettings& st = LayerState().settings;
  LookUpLayerTexts(LayerState());
  HDC screen = GetDC(nullptr);
  st.SetDpi(screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96);
  if (screen) ReleaseDC(nullptr, screen);
  g_unit_file = UnitFilePath(company, application);
  LoadUnitFile(presets, count, UnixPathOf(g_unit_file));
  ReadMenuFace();
  InstallServices();
  bool ok = RegisterShapeClipboardFormat() != 0;
  if (ok) {
    // A repeated start-up would otherwise leak the handle of the earlier one.
    if (g_key) RegCloseKey(g_key);
    g_key = OpenLayerSettingsKey(company, application);
    ok = g_key != nullptr;
  }
  if (g_key) {
    // The store only borrows the handle and does not close it, so g_key is still open for the save
    // at exit.
    RegistrySettingsStore store(g_key);
    LoadLayerSettings(store);
  }
  // labels are drawn and the tools have their cursors even when the registry could not be had
  RecreateLabelFont();
  bool cursors = LoadLayerCursors();
  return ok && cursors;
}

void ExitLayerModule() {
  if (!g_unit_file.empty() && !SaveUnitFile(UnixPathOf(g_unit_file))) {
    // The program's "could not be saved" message, with the unit file's path.
    std::u16string text = LayerText("ids_zoltview_savefilefail2");
    if (text.empty()) text = u"The file \"%s\" could not be saved.";
    // A plain replacement, not a format call: a translation without the placeholder is shown
    // unchanged.
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, g_unit_file);
    AfxMessageBox(W(text), MB_OK | MB_ICONERROR);
  }
  if (g_key) {
    RegistrySettingsStore store(g_key);
    SaveLayerSettings(store);
  }
}

HKEY LayerSettingsKey() {
  return g_key;
}

HFONT LayerLabelFont() {
  return g_label_font;
}

// The old font is deleted first, so a handle obtained earlier from LayerLabelFont is invalid after
// this call and must be fetched again.
void RecreateLabelFont() {
  if (g_label_font) DeleteObject(g_label_font);
  g_label_font = CreateLabelFont(ScreenDpiY());
}

}   // namespace zv::layers

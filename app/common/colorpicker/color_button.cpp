/*
 * Derives each stage of the framework's colour picker so that the button makes this program's
 * popup, the popup its bar, the bar its dialog and the dialog its custom page. Their texts come
 * through one global pair of callbacks. The button looks its two texts up once, in its
 * constructor, so the callbacks must be set before a button is made; the dialog and its pages ask
 * again at each opening. Wherever a translation is missing or empty, the framework's own text
 * stays.
 */
#include "app/common/colorpicker/color_button.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CColorButton, CMFCColorButton)
IMPLEMENT_DYNAMIC(CMFCColorPopupMenuEx, CMFCColorPopupMenu)
IMPLEMENT_DYNAMIC(CMFCColorBarEx, CMFCColorBar)
IMPLEMENT_DYNAMIC(CMFCColorDialogEx, CMFCColorDialog)
IMPLEMENT_DYNAMIC(CMFCCustomColorsPropertyPageEx, CMFCCustomColorsPropertyPage)

namespace {

// Shared by all pickers. Until SetColorPickerTexts fills it both callbacks are null, which gives
// the built-in texts and counts as English.
ColorPickerTexts g_texts;

// The translation of key, or null when there is none or it is empty.
const WCHAR* Translation(const char* key) {
  const WCHAR* text = g_texts.lookup != nullptr ? g_texts.lookup(key) : nullptr;
  return text != nullptr && text[0] != 0 ? text : nullptr;
}

CString Text(const char* key, const WCHAR* built_in) {
  const WCHAR* text = Translation(key);
  return CString(text != nullptr ? text : built_in);
}

// The code must be exactly "en": "en-US" would count as another language and have the dialog
// translated.
bool English() {
  const char* language = g_texts.language != nullptr ? g_texts.language() : nullptr;
  return language == nullptr || std::strcmp(language, "en") == 0;
}

void SetItemText(CWnd* parent, int id, const char* key) {
  const WCHAR* text = Translation(key);
  CWnd* item = parent->GetDlgItem(id);
  if (text != nullptr && item != nullptr) item->SetWindowText(text);
}

// The static labels (id 65535) of parent whose whole text is one of from[i] take the translation of
// keys[i].
void TranslateLabels(CWnd* parent, const WCHAR* const* from, const char* const* keys, int count) {
  // Walks direct children only, so labels on a page are not reached from the dialog; each page
  // needs its own pass.
  for (CWnd* child = parent->GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
    if (child->GetDlgCtrlID() != 0xFFFF) continue;
    CString label;
    child->GetWindowText(label);
    for (int i = 0; i < count; ++i) {
      // These labels share one id, so only the text tells them apart. Ampersand and colon take
      // part in the comparison: "Hue:" would not match "H&ue:".
      if (::lstrcmpW(label, from[i]) != 0) continue;
      if (const WCHAR* text = Translation(keys[i])) child->SetWindowText(text);
      break;
    }
  }
}

}   // namespace

void SetColorPickerTexts(const ColorPickerTexts& texts) {
  g_texts = texts;
}

// ---- the button ----

CColorButton::CColorButton(COLORREF automatic, int columns) {
  EnableAutomaticButton(Text("ids_colorbutton_default", L"Automatic"), automatic);
  EnableOtherButton(Text("ids_colorbutton_other", L"Other..."));
  SetColumnsNumber(columns);
}

CMFCColorPopupMenu* CColorButton::CreateColorPopup() {
  return new CMFCColorPopupMenuEx(this, m_Colors, m_Color,
                                  m_bAutomatic ? static_cast<LPCWSTR>(m_strAutoColorText) : nullptr,
                                  m_bOther ? static_cast<LPCWSTR>(m_strOtherText) : nullptr, m_strDocColorsText,
                                  m_DocColors, m_nColumns, m_ColorAutomatic);
}

CMFCColorBar* CMFCColorPopupMenuEx::CreateColorBar() {
  // The popup holds an absent button's text as an empty string; it is turned back into null here,
  // the form CreateColorPopup uses for a button that is switched off.
  auto* bar = new CMFCColorBarEx(m_colors, m_color, m_strAuto.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strAuto),
                                 m_strOther.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strOther), m_strDoc,
                                 m_docColors, m_nColumns, m_automatic);
  // A button that asks for the system's colour dialog gets it.
  if (m_pButton != nullptr) bar->m_bStdColorDlg = !m_pButton->m_bAltColorDlg;
  return bar;
}

CMFCColorDialog* CMFCColorBarEx::CreateColorDialog(COLORREF initial) {
  return new CMFCColorDialogEx(initial, 0, GetTopLevelParent());
}

// ---- the dialog ----

CMFCCustomColorsPropertyPage* CMFCColorDialogEx::CreateCustomPage() {
  return new CMFCCustomColorsPropertyPageEx(this);
}

BOOL CMFCColorDialogEx::OnInitDialog() {
  // Runs first, since the steps below work on the controls and pages the framework sets up.
  const BOOL result = CMFCColorDialog::OnInitDialog();
  TranslateColorDialog();
  AdjustColorDialogHeight();
  if (!English() && m_pStandardPage != nullptr && m_pStandardPage->m_hWnd != nullptr)
    SetItemText(m_pStandardPage, 0xFFFF, "ids_color_colorscolon");
  return result;
}

void CMFCColorDialogEx::TranslateColorDialog() {
  if (English()) return;
  if (const WCHAR* title = Translation("ids_color_colors")) SetWindowText(title);
  SetItemText(this, IDOK, "ids_ok");
  SetItemText(this, IDCANCEL, "ids_color_cancel");
  SetItemText(this, IDC_SELECT, "ids_color_select");
  if (m_wndTabs.m_hWnd != nullptr) {
    const char* const tabs[2] = {"ids_color_standard", "ids_color_custom"};
    for (int i = 0; i < 2; ++i) {
      const WCHAR* text = Translation(tabs[i]);
      if (text == nullptr) continue;
      TCITEMW item{};
      // With the text flag alone, the tab's other attributes stay as they are.
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<LPWSTR>(text);
      m_wndTabs.SendMessage(TCM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
  }
  static const WCHAR* const kFrom[] = {L"New", L"Current"};
  static const char* const kKeys[] = {"ids_color_new", "ids_color_current"};
  TranslateLabels(this, kFrom, kKeys, 2);
}

void CMFCColorDialogEx::AdjustColorDialogHeight() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!::GetVersionExW(&version)) return;
  // Windows 7 reports 6.1 and stops here; 6.2 and 10.0 go on.
  if (version.dwMajorVersion < 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion <= 1)) return;
  if (m_pStandardPage == nullptr || m_pStandardPage->m_hWnd == nullptr || m_pStandardPage->m_pBar == nullptr ||
      m_pStandardPage->m_pBar->m_hWnd == nullptr)
    return;
  CRect page, cells;
  m_pStandardPage->GetWindowRect(&page);
  m_pStandardPage->m_pBar->GetWindowRect(&cells);
  // Both rectangles are in screen coordinates, so their bottoms compare directly: cells ending at
  // 412 on a page ending at 400 give 12. Zero or less means the cells already fit.
  const int grow = cells.bottom - page.bottom;
  if (grow <= 0) return;
  // Keeps the top left corner, so the added height appears at the bottom.
  auto taller = [grow](CWnd* wnd) {
    if (wnd == nullptr || wnd->m_hWnd == nullptr) return;
    CRect r;
    wnd->GetWindowRect(&r);
    wnd->SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  taller(this);
  taller(&m_wndTabs);
  // The pages lie over the tab control: they grow with it, so that the cells show whole.
  taller(m_pStandardPage);
  taller(m_pCustomPage);
}

BOOL CMFCCustomColorsPropertyPageEx::OnInitDialog() {
  const BOOL result = CMFCCustomColorsPropertyPage::OnInitDialog();
  // Must equal the framework's labels letter for letter, "Luminence" included, or the label stays
  // untranslated. Entry i pairs with key i, and the count passed below covers both arrays.
  static const WCHAR* const kFrom[] = {L"H&ue:",   L"&Saturation:", L"&Luminence:", L"&Red:",
                                       L"&Green:", L"&Blue:",       L"Colors:"};
  static const char* const kKeys[] = {"ids_color_hue",        "ids_color_saturation", "ids_color_luminence",
                                      "ids_color_red",        "ids_color_green",      "ids_color_blue",
                                      "ids_color_colorscolon"};
  TranslateLabels(this, kFrom, kKeys, 7);
  return result;
}

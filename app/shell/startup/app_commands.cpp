// The application object's commands (print set-up, preferences, layout reset, about, visual style,
// language) and the helpers the rulers, scale bars, printing and frames share.
#include "app/shell/startup/app_commands.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/common/helpers/format_check.h"
#include "app/common/settings/app_settings.h"
#include "app/common/styles/ui_styles.h"
#include "app/layers/core/units.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/app_command_ids.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/shell/startup/wide_text.h"
#include "app/views/edit/ui/ruler_res.h"
#include "app/views/image_views.h"
#include "app/views/magn/magn_dlg.h"
#include "app/views/view/scope_view.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/ext/dockingmanager.h"
#include "resources/frame/menu_ids.h"
#include "resources/zoltview_res.h"

namespace zv {

namespace {

using wide::Ascii;
using wide::U16;
using wide::W;
// A menu text shows "&" only when it is doubled.
std::u16string MenuText(std::u16string text) {
  // The search resumes two places on, past both ampersands, so an inserted one is never found
  // again and doubled without end: "A & B" becomes "A && B".
  for (size_t at = text.find(u'&'); at != std::u16string::npos; at = text.find(u'&', at + 2)) text.insert(at, 1, u'&');
  return text;
}
// Menu texts fall back to the built-in English when no translation is found, so an item never gets
// an empty label through a null text.
std::u16string Translated(const char* key, const char16_t* built_in) {
  const WCHAR* text = TranslatedText(key);
  return text != nullptr ? U16(text) : std::u16string(built_in);
}
// Without the translation library, or when it names no language, the answer is "en", which makes
// TranslatePaneMenuItems leave the framework's texts alone.
const char* CurrentLanguage() {
  const char* language = g_Libs.i18n_current != nullptr ? g_Libs.i18n_current() : nullptr;
  return language != nullptr ? language : "en";
}

// The code a language command stands for: "auto", a listed language's code, or null.
const char* LanguageOfCommand(UINT id) {
  // IDM_LANGUAGE_AUTO is answered before the library is asked, so the system's language can be
  // chosen even when no list exists.
  if (id == IDM_LANGUAGE_AUTO) return "auto";
  const I18nLanguage* list = g_Libs.i18n_list != nullptr ? g_Libs.i18n_list() : nullptr;
  if (list == nullptr || id < ID_LANGUAGE_FIRST || id > ID_LANGUAGE_LAST) return nullptr;
  // The list ends at the entry with a null code. Entry n belongs to ID_LANGUAGE_FIRST + n, the
  // numbering BuildLanguageMenu uses: 32423 is entry 2, the third language. An id beyond the end
  // of the list gives null.
  for (UINT n = 0; list[n].code != nullptr; ++n)
    if (ID_LANGUAGE_FIRST + n == id) return list[n].code;
  return nullptr;
}

// EnumThreadWindows callback of ApplyUiStyle. The thread's windows include ones the frame does not
// own, so the owner is compared, and hidden ones are passed over.
BOOL CALLBACK RedrawOwned(HWND wnd, LPARAM frame) {
  if (::GetWindow(wnd, GW_OWNER) == reinterpret_cast<HWND>(frame) && ::IsWindowVisible(wnd))
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
  // TRUE keeps the enumeration going; FALSE would stop it at this window.
  return TRUE;
}

}   // namespace

// Only texts can be inserted, as the arguments are passed on as string pointers: the formats may
// use %s and no number fields. At most four are used.
std::u16string FormatTranslated(const char* key, const std::u16string& built_in,
                                std::initializer_list<std::u16string> args) {
  const WCHAR* translated = TranslatedText(key);
  const std::u16string format = translated != nullptr ? ChooseFormat(U16(translated), built_in) : built_in;
  // Places without an argument hold an empty text, so a format with up to four %s never reads a
  // null or missing pointer. The pointers refer to the strings in args, which live until the call
  // returns.
  LPCWSTR a[4] = {L"", L"", L"", L""};
  int n = 0;
  for (const std::u16string& arg : args)
    if (n < 4) a[n++] = W(arg);
  std::vector<WCHAR> buffer(4096);
  // wnsprintfW gets the buffer's size and cuts a longer result, ending it with a NUL, so the text
  // has at most 4095 characters.
  wnsprintfW(buffer.data(), static_cast<int>(buffer.size()), W(format), a[0], a[1], a[2], a[3]);
  return U16(buffer.data());
}

}   // namespace zv

using namespace zv;

// ---- shared helpers ----

CSize ScaleToPrinterDpi(CSize size, CDC* printer_dc) {
  // Without a printer context there is nothing to scale to, and the screen size comes back
  // unchanged.
  if (printer_dc == nullptr || printer_dc->m_hDC == nullptr) return size;
  HDC screen = ::GetDC(nullptr);
  const int screen_x = ::GetDeviceCaps(screen, LOGPIXELSX), screen_y = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  const int printer_x = ::GetDeviceCaps(printer_dc->m_hDC, LOGPIXELSX);
  const int printer_y = ::GetDeviceCaps(printer_dc->m_hDC, LOGPIXELSY);
  // MulDiv answers -1 for a zero divisor, so a device that reports no resolution leaves the size
  // as it is. Otherwise, with a 96 dpi screen and a printer of 600 by 300 dpi, 192 x 96 becomes
  // 1200 x 300.
  if (screen_x <= 0 || screen_y <= 0 || printer_x <= 0 || printer_y <= 0) return size;
  // Widths follow the horizontal resolutions and heights the vertical ones, so that a printer with
  // unequal resolutions keeps the picture's proportions.
  return CSize(::MulDiv(size.cx, printer_x, screen_x), ::MulDiv(size.cy, printer_y, screen_y));
}

// The framework's font is only read as a description; a new font is made from it, so deleting the
// result leaves the framework's own untouched.
CFont* CreateRulerFont(int height, int escapement) {
  LOGFONTW font{};
  HGDIOBJ regular = afxGlobalData.fontRegular.m_hObject;
  // GetObject returns the number of bytes it stored. Anything but a whole LOGFONTW means the
  // description cannot be used.
  if (regular == nullptr || ::GetObjectW(regular, sizeof font, &font) != static_cast<int>(sizeof font)) return nullptr;
  if (height != 0) font.lfHeight = height;
  // The escapement is in tenths of a degree: 900 makes text run upwards.
  if (escapement != 0) font.lfEscapement = escapement;
  auto* made = new CFont;
  if (!made->CreateFontIndirect(&font)) {
    // A CFont without a font handle is of no use to the caller, so it is deleted here and null is
    // the one sign of failure.
    delete made;
    return nullptr;
  }
  return made;
}

// The menu is emptied and filled anew, so it can be built again after the units or the current
// unit change. The check mark is set here, from the unit current at this moment.
void BuildUnitMenu(CMenu* menu) {
  if (menu == nullptr || menu->m_hMenu == nullptr) return;
  // Deleting at position 0 moves the rest up until none is left. A failed count is -1, which as an
  // unsigned number is above 0 and would keep the loop running without the second test.
  while (menu->GetMenuItemCount() > 0 && menu->GetMenuItemCount() != static_cast<UINT>(-1))
    menu->DeleteMenu(0, MF_BYPOSITION);
  const layers::UnitTable& units = layers::Units();
  const int count = units.Count();
  menu->AppendMenu(MF_STRING | (units.current == 0 ? MF_CHECKED : 0), ID_RULER_UNIT_FIRST,
                   W(MenuText(std::u16string(units.slots[0].name))));
  menu->AppendMenu(MF_SEPARATOR);
  // The ids allow i up to 31173 - 31162 = 11, so a longer table cannot run into the ids of the
  // items that follow.
  for (int i = 1; i < count && i <= ID_UNIT_LAST - ID_RULER_UNIT_FIRST && i < 12; ++i) {
    const layers::UnitEntry& unit = units.slots[i];
    // A unit without a positive factor is left out; written this way, the test also rejects a NaN.
    // The id still comes from the slot, so with slot 3 skipped, slot 4 keeps 31166 and the command
    // still finds its unit.
    if (!(unit.factor > 0)) continue;
    const std::u16string text = std::u16string(unit.name) + u" (" + std::u16string(unit.symbol) + u")";
    menu->AppendMenu(MF_STRING | (units.current == i ? MF_CHECKED : 0), ID_RULER_UNIT_FIRST + i, W(MenuText(text)));
  }
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, ID_UNIT_CUSTOMIZE, W(Translated("ids_angle_customize_menu", u"Customize...")));
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, ID_RULER_ANGLE_UNIT, W(Translated("ids_angle_unit_menu", u"Angle Unit")));
}

// The items are numbered by their place in the library's list, which LanguageOfCommand reads back;
// the two must count alike.
void BuildLanguageMenu(CMenu* menu) {
  if (menu == nullptr || menu->m_hMenu == nullptr) return;
  while (menu->GetMenuItemCount() > 0 && menu->GetMenuItemCount() != static_cast<UINT>(-1))
    menu->DeleteMenu(0, MF_BYPOSITION);
  menu->AppendMenu(MF_STRING, IDM_LANGUAGE_AUTO,
                   W(MenuText(Translated("ids_zoltview_misc_langdefault", u"Default (system language)"))));
  const I18nLanguage* list = g_Libs.i18n_list != nullptr ? g_Libs.i18n_list() : nullptr;
  // Without any language the menu ends after the system's language, with no separator left hanging
  // below it.
  if (list == nullptr || list[0].code == nullptr) return;
  menu->AppendMenu(MF_SEPARATOR);
  // The id range has room for 32 languages (32421 to 32452). Further entries get no item, since
  // their ids would fall outside the message map's range.
  for (UINT n = 0; list[n].code != nullptr && ID_LANGUAGE_FIRST + n <= ID_LANGUAGE_LAST; ++n) {
    std::u16string text = U16(list[n].name);
    // A language without a name appears under its code, so that it can still be told apart and
    // chosen.
    if (text.empty()) text = Ascii(list[n].code);
    const std::u16string second = U16(list[n].secondName);
    if (!second.empty()) text += u" (" + second + u")";
    menu->AppendMenu(MF_STRING, ID_LANGUAGE_FIRST + n, W(MenuText(text)));
  }
}

void TranslatePaneMenuItems(CMenu& menu, const char* language) {
  static const struct {
    UINT command;
    const char* key;
  } kItems[] = {{AFX_IDM_PANE_FLOATING, "ids_pane_floating"},
                {AFX_IDM_PANE_DOCKING, "ids_pane_docking"},
                {AFX_IDM_PANE_AUTOHIDE, "ids_pane_autohide"},
                {AFX_IDM_PANE_HIDE, "ids_pane_hide"}};
  // The third item is the tabbed-document item where the framework offers one; ours has none, and
  // removing whatever stands third would take Auto Hide away.
  const UINT third = menu.GetMenuItemCount() > 2 ? menu.GetMenuItemID(2) : 0;
  // A third item that is one of our four commands stays. A separator has id 0 and stays too. The
  // menu can therefore be passed through here twice without losing an item the second time.
  if (third != 0 &&
      std::none_of(std::begin(kItems), std::end(kItems), [&](const auto& i) { return i.command == third; }))
    menu.DeleteMenu(2, MF_BYPOSITION);
  // The removal above applies to every language; only the texts are skipped for English, where the
  // framework's own serve.
  if (language == nullptr || std::strcmp(language, "en") == 0) return;
  for (const auto& item : kItems) {
    const WCHAR* text = TranslatedText(item.key);
    // A missing translation skips just this item, and the others are still translated.
    if (text == nullptr) continue;
    // Only the text changes: the check mark and the grey state stay.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<LPWSTR>(text);
    ::SetMenuItemInfoW(menu.m_hMenu, item.command, FALSE, &info);
  }
}

// Runtime class information lets the framework create the pane from its class alone, as it does
// when it groups panes into tabs.
IMPLEMENT_DYNCREATE(CTabbedPaneEx, CTabbedPane)

CTabbedPaneEx::~CTabbedPaneEx() = default;

// The framework calls this with the finished menu just before showing it; TRUE lets the menu
// appear.
BOOL CTabbedPaneEx::OnBeforeShowPaneMenu(CMenu& menu) {
  TranslatePaneMenuItems(menu, CurrentLanguage());
  return TRUE;
}

// ---- the application's commands ----

BEGIN_MESSAGE_MAP(CScopeApp, CWinAppEx)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_PREFERENCES, OnPreferences)
ON_UPDATE_COMMAND_UI(ID_PREFERENCES, OnUpdatePreferences)
ON_COMMAND(ID_MAGNIFICATION, OnMagnification)
ON_UPDATE_COMMAND_UI(ID_MAGNIFICATION, OnUpdateMagnification)
ON_COMMAND(ID_RESET_LAYOUT, OnResetLayout)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
ON_COMMAND_RANGE(ID_VIEW_STYLE_FIRST, ID_VIEW_STYLE_LAST, OnViewStyle)
ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_STYLE_FIRST, ID_VIEW_STYLE_LAST, OnUpdateViewStyle)
ON_COMMAND_RANGE(IDM_LANGUAGE_AUTO, ID_LANGUAGE_LAST, OnLanguage)
ON_UPDATE_COMMAND_UI_RANGE(IDM_LANGUAGE_AUTO, ID_LANGUAGE_LAST, OnUpdateLanguage)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_RULER_SETTINGS, OnRulerSettings)
ON_COMMAND(ID_BROWSE, OnBrowse)
ON_COMMAND(ID_EDIT_PASTE_NEWFILE, OnPasteAsNewFile)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE_NEWFILE, OnUpdatePasteAsNewFile)
ON_COMMAND(ID_FILE_BATCHSAVE, OnBatchSave)
ON_UPDATE_COMMAND_UI(ID_FILE_BATCHSAVE, OnUpdateBatchSave)
ON_COMMAND(IDM_MOSAIC, OnMosaic)
ON_UPDATE_COMMAND_UI(IDM_MOSAIC, OnUpdateMosaic)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace {

// The main frame re-colours its panes, bars and tabs after a style change; another frame (a test's)
// is laid out again.
void MainFrameVisualStyleChanged(CWnd* frame) {
  if (auto* main = dynamic_cast<CMainFrame*>(frame))
    main->OnVisualStyleChanged();
  else if (auto* frame_wnd = dynamic_cast<CFrameWnd*>(frame))
    frame_wnd->RecalcLayout();
}

}   // namespace

// Stores the style and puts it to use at once. The new visual manager has to be installed before
// the colours are read and the frame is told, or both would still work with the old style.
void CScopeApp::ApplyUiStyle(int style) {
  g_UiStyleApplied = ClampUiStyle(style);
  WriteProfileInt(L"Settings", L"UIStyle", g_UiStyleApplied);
  // The style can be applied before the main window exists or after it is gone. It is then stored
  // and installed, and the steps on the frame are skipped.
  CWnd* frame = m_pMainWnd != nullptr && ::IsWindow(m_pMainWnd->m_hWnd) ? m_pMainWnd : nullptr;
  // Painting is held back so the half-changed frame does not flicker. From here on each path with
  // a frame must reach the WM_SETREDRAW with TRUE below; the early return is taken only without
  // one.
  if (frame != nullptr) ::SendMessageW(frame->m_hWnd, WM_SETREDRAW, FALSE, 0);
  InstallUiStyle(g_UiStyleApplied);
  if (frame == nullptr) return;
  CDockingManager::SetDockingMode(DT_SMART, AFX_SDT_DEFAULT);
  // The layer panes are given their colours explicitly, so these are passed on again after each
  // change of style.
  zv::layers::SetLayerPaneColors(VmTextColor(), VmBackgroundColor(),
                                 CMFCVisualManager::GetInstance()->GetCustomPropertyGridAccentColor());
  MainFrameVisualStyleChanged(frame);
  ::SendMessageW(frame->m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::RedrawWindow(frame->m_hWnd, nullptr, nullptr,
                 RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
  // Floating panes are windows of their own, owned by the frame.
  ::EnumThreadWindows(::GetCurrentThreadId(), RedrawOwned, reinterpret_cast<LPARAM>(frame->m_hWnd));
}

// The first argument TRUE asks for the set-up dialog instead of the print dialog.
void CScopeApp::OnFilePrintSetup() {
  CPrintDialog dialog(TRUE,
                      PD_ALLPAGES | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                      m_pMainWnd);
  // The application's current printer and settings are lent to the dialog, so it opens on the last
  // choice.
  dialog.m_pd.hDevMode = m_hDevMode;
  dialog.m_pd.hDevNames = m_hDevNames;
  const INT_PTR result = dialog.DoModal();
  // The dialog may have replaced the blocks it was handed (freeing those): keep the ones it holds.
  m_hDevMode = dialog.m_pd.hDevMode;
  // Both handles are taken back even after Cancel, because the old values may refer to freed
  // memory by then.
  m_hDevNames = dialog.m_pd.hDevNames;
  // Only a confirmed choice reaches the stored settings.
  if (result != IDOK) return;
  const CString device = dialog.GetDeviceName();
  if (!device.IsEmpty()) WriteProfileString(L"Printer", L"DevName", device);
}

void CScopeApp::OnPreferences() {
  CPreferencesSheet sheet(m_pMainWnd, CameraPaneCapturesToFile(), 0);
  sheet.DoModal();
}

// A ruler's "Settings...": the sheet on its grids page.
void CScopeApp::OnRulerSettings() {
  CPreferencesSheet sheet(m_pMainWnd, CameraPaneCapturesToFile(), CPreferencesSheet::GridsPageIndex());
  sheet.DoModal();
}

void CScopeApp::OnUpdatePreferences(CCmdUI* ui) {
  ui->Enable(CPreferencesSheet::kBuilt);
}

void CScopeApp::OnMagnification() {
  // The mode is tested here as well as in the update handler, so the command does nothing in
  // astronomy mode even if it arrives without the menu item.
  if (!zv::g_Product.astro_mode) RunMagnificationCommand(m_pMainWnd);
}

// Astronomy mode keeps no magnification table.
void CScopeApp::OnUpdateMagnification(CCmdUI* ui) {
  ui->Enable(!zv::g_Product.astro_mode);
}

// Only a request is stored; the windows keep their present layout for the rest of this run.
void CScopeApp::OnResetLayout() {
  WriteProfileInt(L"Ui", L"ResetLayout", kResetLayoutRequest);
  const std::u16string app = U16(m_pszAppName);
  const std::u16string text = FormatTranslated(
      "ids_resetlayout", u"The window layout of %s will be reset the next time the program starts.", {app});
  ::MessageBoxW(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr, W(text), W(app), MB_OK);
}

void CScopeApp::OnAbout() {
  CAboutDlg dialog(m_pMainWnd);
  dialog.DoModal();
}

void CScopeApp::OnViewStyle(UINT id) {
  // The offset in the id range is the style's number: 32400 gives 0 and 32410 gives 10.
  ApplyUiStyle(static_cast<int>(id - ID_VIEW_STYLE_FIRST));
}

void CScopeApp::OnUpdateViewStyle(CCmdUI* ui) {
  // The comparison uses the style after clamping, so the mark shows what is applied and not what
  // was asked for.
  ui->SetCheck(static_cast<int>(ui->m_nID - ID_VIEW_STYLE_FIRST) == g_UiStyleApplied);
}

void CScopeApp::OnLanguage(UINT id) {
  const char* code = LanguageOfCommand(id);
  // The command range starts at IDM_LANGUAGE_AUTO and reaches to the last possible language, so it
  // can hold ids no language stands for; those are ignored.
  if (code == nullptr) return;
  const std::u16string chosen = Ascii(code);
  // Choosing the stored language again writes nothing and shows no message. A missing setting
  // reads as "auto", so this holds for the system's language on a first run as well.
  if (U16(GetProfileString(L"Settings", L"LanguageName", L"auto")) == chosen) return;
  WriteProfileString(L"Settings", L"LanguageName", W(chosen));
  const std::u16string app = U16(m_pszAppName);
  const std::u16string text = FormatTranslated("ids_zoltview_lang_nextstart",
                                               u"%s will show the chosen language the next time it starts.", {app});
  ::MessageBoxW(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr, W(text), W(app), MB_OK | MB_ICONINFORMATION);
}

// Runs for one item at a time and reads the stored setting, not the language in use, so the mark
// moves as soon as a choice is made although the texts wait for the next start.
void CScopeApp::OnUpdateLanguage(CCmdUI* ui) {
  const char* code = LanguageOfCommand(ui->m_nID);
  if (code == nullptr) {
    ui->Enable(FALSE);
    return;
  }
  const std::u16string stored = U16(GetProfileString(L"Settings", L"LanguageName", L"auto"));
  // As on the preferences page: a stored code no language has counts as the system's language.
  bool listed = stored == u"auto";
  for (UINT id = ID_LANGUAGE_FIRST; !listed && id <= ID_LANGUAGE_LAST; ++id) {
    const char* other = LanguageOfCommand(id);
    // Languages fill their ids without gaps, so the first id without one ends the search.
    if (other == nullptr) break;
    listed = stored == Ascii(other);
  }
  // With "xx" stored and no such language listed, the system's language gets the mark and every
  // other item loses it.
  ui->SetCheck(listed ? stored == Ascii(code) : ui->m_nID == IDM_LANGUAGE_AUTO);
}

// ---- file commands ----

void CScopeApp::OnBatchSave() {
  BatchSave();
}

void CScopeApp::OnUpdateBatchSave(CCmdUI* ui) {
  bool any = false;
  // One modified image is enough; with no image window open the command stays grey.
  for (CScopeView* view : g_ImageViews) any = any || view->m_Doc.IsModified();
  ui->Enable(any);
}

void CScopeApp::OnOpenRecentFile(UINT id) {
  // The cast is unchecked: the application's recent file list has to be created as a
  // CRecentFileListEx.
  auto* recent = static_cast<CRecentFileListEx*>(m_pRecentFileList);
  const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  // The map covers sixteen ids, while the list may hold or display fewer, so both limits are
  // tested before the entry is read.
  if (recent == nullptr || index < 0 || index >= recent->GetDisplayCount() || index >= recent->GetSize()) return;
  // The path is copied before Remove, which changes the list and would leave the index pointing at
  // another file.
  const CString path = (*recent)[index];
  if (path.IsEmpty()) return;
  // A file that is gone leaves the list (the open reports it).
  if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) recent->Remove(index);
  OpenDocumentFile(path);
}

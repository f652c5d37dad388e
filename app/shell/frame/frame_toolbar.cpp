// The main frame's bars: their creation, the tool bar's combo boxes and drop-down tools, tool tips,
// the tool-bar menu and the MDI tab colours.
#include <algorithm>
#include <string>

#include "app/common/helpers/zoom_text.h"
#include "app/common/scope_messages.h"
#include "app/common/styles/ui_styles.h"
#include "app/layers/core/units.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/magn/magn_file.h"
#include "resources/zoltview_res.h"

namespace {

// The translated text of a key, or the fallback when there is none.
CString Tr(const char* key, LPCWSTR fallback = L"") {
  const WCHAR* text = zv::TranslatedText(key);
  return CString(text && *text ? text : fallback);
}

// The function is looked up once, on the first call, and the result is kept even if null. The
// library must therefore be loaded by then, or menus keep their resource text for the rest of the
// run.
void TranslateMenu(HMENU menu) {
  static auto translate =
      reinterpret_cast<void(WINAPI*)(HMENU)>(::GetProcAddress(::GetModuleHandleW(L"i18n.dll"), "i18n_menu"));
  if (menu && translate) translate(menu);
}

// A unit's combo text: name (abbreviation).
CString UnitText(const zv::layers::UnitEntry& e) {
  CString s(reinterpret_cast<LPCWSTR>(e.name));
  s += L" (";
  s += reinterpret_cast<LPCWSTR>(e.symbol);
  s += L")";
  return s;
}

// The result depends on the font selected into the device context, so callers select the tool
// bar's font first.
int TextWidth(CDC& dc, const CString& text) {
  return dc.GetTextExtent(text).cx;
}

const UINT kPaneIndicator[] = {ID_INDICATOR_APP};

}   // namespace

// Stops at the first bar that cannot be created and returns FALSE, leaving earlier bars in place.
// Docking is enabled on the frame before the bars are docked to it.
BOOL CMainFrame::CreateBars() {
  // 6. Menu bar.
  if (!m_wndMenuBar.Create(this,
                           WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_HIDE_INPLACE | CBRS_BORDER_BOTTOM,
                           AFX_IDW_MENUBAR))
    return FALSE;
  m_wndMenuBar.SetPaneStyle(m_wndMenuBar.GetPaneStyle() | CBRS_SIZE_DYNAMIC | CBRS_TOOLTIPS | CBRS_FLYBY);
  // 7. Status bar with the one application pane.
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return FALSE;
  ResetLayout();
  m_nLayout = 0;
  // 8. Tool bar.
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                             WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS |
                                 CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                             CRect(1, 1, 1, 1), AFX_IDW_TOOLBAR))
    return FALSE;
  if (!m_wndToolBar.LoadToolBar(zv::g_Product.astro_mode ? IDR_ASTROFRAME : IDR_MAINFRAME)) return FALSE;
  m_wndToolBar.SetWindowText(Tr("ids_zoltview_toolbar", L"Standard"));
  // 9. Images of commands that only menus show.
  CMFCToolBar::AddToolBarForImageCollection(IDR_MENU_IMAGES);
  // 10. Smart docking; auto-hidden panes hide their contents.
  CDockingManager::SetDockingMode(DT_SMART);
  // This is a static member, so it applies to every docking pane in the process.
  CDockablePane::m_bHideInAutoHideMode = TRUE;
  // 11. Docking on every side; the bars at the top only.
  EnableDocking(CBRS_ALIGN_ANY);
  EnableAutoHidePanes(CBRS_ALIGN_ANY);
  m_wndMenuBar.EnableDocking(CBRS_ALIGN_TOP);
  m_wndToolBar.EnableDocking(CBRS_ALIGN_TOP);
  // The menu bar is docked first so that it takes the row above the tool bar.
  DockPane(&m_wndMenuBar);
  DockPane(&m_wndToolBar);
  return TRUE;
}

// The wParam is the resource id of the bar being reset. Only the two main bars hold the buttons
// replaced here, so other ids are ignored.
LRESULT CMainFrame::OnResetToolBar(WPARAM wParam, LPARAM) {
  const UINT id = static_cast<UINT>(wParam);
  if (id != IDR_MAINFRAME && id != IDR_ASTROFRAME) return 0;
  ResetToolBarCombos();
  return 0;
}

// Swaps the plain buttons loaded from the resource for combo boxes and menu buttons. ReplaceButton
// stores a copy, so the local objects may go out of scope, and the unit and magnification combos
// are filled only after the swap, through the copy on the bar.
void CMainFrame::ResetToolBarCombos() {
  EnsureScreenDpi();
  CClientDC dc(this);
  // Widths must be measured in the font the combos draw with; the old font is put back before the
  // device context is released.
  CFont* old_font = dc.SelectObject(&afxGlobalData.fontRegular);
  const int arrow = CMenuImages::Size().cx;

  // Zoom combo: editable, wide enough for the fit-mode names.
  int width = MulDiv(80, zv::g_ScreenDpiX, 96);
  CString fit[3];
  for (int k = 0; k < 3; ++k) {
    // Translated names vary in length, hence the measuring. At 96 DPI, a 70-pixel name with a
    // 9-pixel arrow image needs 70 + 18 + 12 = 100, which replaces the minimum of 80.
    fit[k] = Tr(zv::kZoomFitKeys[static_cast<size_t>(k)]);
    // The text field, the drop arrow and the field's margins.
    width = std::max(width, TextWidth(dc, fit[k]) + 2 * arrow + 12);
  }
  // The image of the button being replaced is carried over; -1 stands for no image when the bar
  // lacks the command.
  const int zoom_index = m_wndToolBar.CommandToIndex(ID_ZOOM_COMBO);
  CMFCToolBarComboBoxButtonTooltip zoom(
      ID_ZOOM_COMBO, zoom_index >= 0 ? m_wndToolBar.GetButton(zoom_index)->GetImage() : -1, CBS_DROPDOWN, width);
  for (const char16_t* item : zv::kZoomItems) zoom.AddItem(reinterpret_cast<LPCWSTR>(item));
  for (const CString& name : fit) zoom.AddItem(name);
  zoom.SetText(L"100%");
  // Kept equal to the text on display, so that UpdateZoomCombo can tell whether anything changed.
  m_strZoomText = L"100%";
  m_wndToolBar.ReplaceButton(ID_ZOOM_COMBO, zoom);

  if (!zv::g_Product.astro_mode) {
    // Unit combo.
    const zv::layers::UnitTable& units = zv::layers::Units();
    width = MulDiv(90, zv::g_ScreenDpiX, 96);
    // Used slots are contiguous and end at the first empty name. Slot 0 is not measured here.
    for (int i = 1; i < 12 && units.slots[i].name[0]; ++i)
      width = std::max(width, TextWidth(dc, UnitText(units.slots[i])) + 2 * arrow + 12);
    CMFCToolBarComboBoxButtonTooltip unit(ID_UNIT_COMBO, -1, CBS_DROPDOWNLIST, width);
    m_wndToolBar.ReplaceButton(ID_UNIT_COMBO, unit);
    FillUnitCombo(TRUE);

    // Magnification combo.
    const zv::magn::MagnTable& table = zv::magn::AppMagnTable();
    width = MulDiv(80, zv::g_ScreenDpiX, 96);
    for (const zv::magn::MagnEntry& e : table.entries) {
      if (!e.name[0]) break;
      width = std::max(width, TextWidth(dc, CString(reinterpret_cast<LPCWSTR>(e.name))) + 2 * arrow + 12);
    }
    // The extra last item of the list has to fit as well, even when the table is empty.
    width = std::max(width, TextWidth(dc, Tr("ids_zoltview_beilvna", L"Not available")) + 2 * arrow + 12);
    CMFCToolBarComboBoxButtonTooltip magn(ID_MAGN_COMBO, -1, CBS_DROPDOWNLIST, width);
    m_wndToolBar.ReplaceButton(ID_MAGN_COMBO, magn);
    FillMagnificationCombo(TRUE);

    // The drop-down tools (the circle's replacement is made twice, as the resource layout asks).
    static const struct {
      UINT cmd, menu;
    } kDropDowns[] = {{ID_TOOL_CIRCLE, IDR_MENU_CIRCLE},
                      {ID_TOOL_CIRCLE, IDR_MENU_CIRCLE},
                      {ID_TOOL_TWOCIRCLE, IDR_MENU_TWOCIRCLE},
                      {ID_TOOL_VERTICAL, IDR_MENU_VERTICAL},
                      {ID_TOOL_ANGLE, IDR_MENU_ANGLE}};
    for (const auto& d : kDropDowns) {
      HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(d.menu));
      if (!menu) continue;
      TranslateMenu(menu);
      // Read before the replacement, so the new drop-down button keeps the picture of the old one.
      const int index = m_wndToolBar.CommandToIndex(d.cmd);
      const int image = index >= 0 ? m_wndToolBar.GetButton(index)->GetImage() : -1;
      // The button copies the items of the popup into its own list, so the loaded menu can be
      // destroyed afterwards.
      CMFCToolBarMenuButton button(d.cmd, ::GetSubMenu(menu, 0), image);
      m_wndToolBar.ReplaceButton(d.cmd, button);
      ::DestroyMenu(menu);
    }
  }
  dc.SelectObject(old_font);
}

// Returns early when the text is unchanged, so repeated calls at the same zoom do not disturb the
// field or what is being typed in it.
void CMainFrame::UpdateZoomCombo(int numerator, int denominator) {
  const std::u16string text = zv::ZoomText(numerator, denominator);
  CString s(reinterpret_cast<LPCWSTR>(text.c_str()));
  CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
  if (!zoom || s == m_strZoomText) return;
  m_strZoomText = s;
  zoom->SetText(s);
}

// With rebuild FALSE only the selection moves, which is enough while the unit table is unchanged.
void CMainFrame::FillUnitCombo(BOOL rebuild) {
  CMFCToolBarComboBoxButton* combo = CMFCToolBarComboBoxButton::GetByCmd(ID_UNIT_COMBO);
  if (!combo) return;
  const zv::layers::UnitTable& units = zv::layers::Units();
  if (rebuild) {
    combo->RemoveAllItems();
    combo->AddItem(reinterpret_cast<LPCWSTR>(units.slots[0].name));
    for (int i = 1; i < 12 && units.slots[i].name[0]; ++i) combo->AddItem(UnitText(units.slots[i]));
  }
  // Item positions equal slot numbers because slot 0 is added first, so the current unit is used
  // directly as the index. FALSE suppresses the selection notification.
  combo->SelectItem(units.current, FALSE);
  if (CMFCToolBar* bar = combo->GetParentToolBar()) bar->Invalidate();
}

void CMainFrame::FillMagnificationCombo(BOOL rebuild) {
  CMFCToolBarComboBoxButton* combo = CMFCToolBarComboBoxButton::GetByCmd(ID_MAGN_COMBO);
  if (!combo) return;
  const zv::magn::MagnTable& table = zv::magn::AppMagnTable();
  int filled = 0;
  while (filled < zv::magn::kMagnEntries && table.entries[static_cast<size_t>(filled)].name[0]) ++filled;
  if (rebuild) {
    combo->RemoveAllItems();
    for (int i = 0; i < filled; ++i)
      combo->AddItem(reinterpret_cast<LPCWSTR>(table.entries[static_cast<size_t>(i)].name));
    combo->AddItem(Tr("ids_zoltview_beilvna", L"Not available"));
  }
  const int current = table.current;
  // The last item is "Not available", so a valid index must lie below it; this also guards against
  // a list not rebuilt since the table grew. With three magnifications the list has four items:
  // current 2 selects item 2, and current -1 selects item 3.
  const bool named = current >= 0 && current < zv::magn::kMagnEntries &&
                     table.entries[static_cast<size_t>(current)].name[0] && current < combo->GetCount() - 1;
  // Unlike the unit combo, this selection does send its notification.
  combo->SelectItem(named ? current : static_cast<int>(combo->GetCount()) - 1, TRUE);
  if (CMFCToolBar* bar = combo->GetParentToolBar()) bar->Invalidate();
}

// Typed text is read from the edit field, a picked entry from the list. With no list selection the
// edit field is used in both cases.
void CMainFrame::ApplyZoomComboText(BOOL typed) {
  CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
  if (!zoom) return;
  CString text;
  if (typed || zoom->GetCurSel() < 0) {
    // The combo's window may not exist, in which case the button's own stored text is used.
    CComboBox* box = zoom->GetComboBox();
    if (box && box->m_hWnd)
      box->GetWindowText(text);
    else
      text = zoom->GetText();
  } else {
    text = zoom->GetItem();
  }
  // Stored as entered, so the next UpdateZoomCombo rewrites the field if its own text for the zoom
  // differs.
  m_strZoomText = text;
  std::array<std::u16string, 3> fit;
  for (size_t k = 0; k < 3; ++k) {
    // These are the same translated names, in the same order, as ResetToolBarCombos put in the
    // list, so a picked fit mode can be recognised.
    const CString name = Tr(zv::kZoomFitKeys[k]);
    fit[k] = std::u16string(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(name)));
  }
  const std::optional<int> value =
      zv::ParseZoomText(std::u16string(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(text))), fit);
  // Text that does not parse changes no zoom.
  if (value) {
    CMDIChildWnd* child = MDIGetActive();
    if (child) ZoomActiveImage(child, *value);
  }
  // After a pick from the list the keyboard goes back to the active child window; after typing the
  // focus is left where it is.
  if (!typed) {
    if (CMDIChildWnd* child = MDIGetActive()) child->SetFocus();
  }
}

// Returns FALSE for a command without a key and also for an empty translation, since Tr has no
// fallback here.
BOOL CMainFrame::GetToolbarButtonToolTipText(CMFCToolBarButton* button, CString& text) {
  if (!button) return FALSE;
  const auto it = m_mapToolTipKeys.find(button->m_nID);
  if (it == m_mapToolTipKeys.end()) return FALSE;
  text = Tr(it->second);
  return !text.IsEmpty();
}

void CMainFrame::ShowDropDownOf(UINT cmd) {
  const int index = m_wndToolBar.CommandToIndex(cmd);
  if (index < 0) return;
  // The cast fails for a button that was not replaced by a menu button, and then nothing opens.
  if (auto* button = dynamic_cast<CMFCToolBarMenuButton*>(m_wndToolBar.GetButton(index)))
    button->OnClick(&m_wndToolBar, FALSE);
}

LRESULT CMainFrame::OnToolBarMenu(WPARAM, LPARAM lParam) {
  // The halves are signed: on a monitor left of the primary one, a low word of 0xFF38 means x =
  // -200, not 65336.
  const CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
  HMENU menu = ::LoadMenuW(AfxGetResourceHandle(),
                           MAKEINTRESOURCEW(zv::g_Product.astro_mode ? IDR_MENU_PANES_ASTRO : IDR_MENU_PANES_MICRO));
  if (!menu) return 0;
  // The popup belongs to the loaded menu, so destroying the latter after display frees both.
  HMENU popup = ::GetSubMenu(menu, 0);
  TranslateMenu(popup);
  auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
  if (app && app->GetContextMenuManager())
    app->GetContextMenuManager()->ShowPopupMenu(popup, point.x, point.y, this, TRUE);
  else
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
  return 0;
}

void CMainFrame::ApplyMDITabColors() {
  if (!AreMDITabs() || !GetMDITabs().m_hWnd) return;
  // The tab strip draws its arrows in the look's text colour; it only needs repainting here.
  GetMDITabs().Invalidate();
}

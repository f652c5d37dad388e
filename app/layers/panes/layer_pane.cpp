/*
 * Shows the active layer set as an owner-drawn list with a tool bar, creates the three dockable
 * panes and passes layer changes on to them and to the application. Row 0 of the list is the
 * background and row r is layer r - 1, a shift that nearly every method here applies. The rows
 * hold no layer data: drawing and commands read ActiveLayerSet() at the time they run. Menu and
 * tool bar commands meet in RunCommand, which changes the set; changes come back through
 * NotifyLayerChange, which updates the panes first and the application's sink last.
 */
#include "app/layers/panes/layer_pane.h"

#include <algorithm>
#include <string>

#include "app/layers/panes/measure_pane.h"
#include "app/layers/panes/name_dlg.h"
#include "app/layers/panes/pane_menus.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/property_pane.h"
#include "app/layers/ui/layer_module.h"
#include "platform/afx/ext/tabbedpane.h"

namespace zv::layers {

namespace {

LayerEventSink* g_sink = nullptr;

int LayerCount() {
  CLayerSet* set = ActiveLayerSet();
  return set ? static_cast<int>(set->layers_.size()) : 0;
}

// Also false without an active set or for an empty slot, so callers may pass r - 1 for row 0 or
// for a missed hit.
bool HasLayer(int index) {
  CLayerSet* set = ActiveLayerSet();
  return set && index >= 0 && index < LayerCount() && set->layers_[static_cast<size_t>(index)];
}

// -1 stands for the background and also for no set, so callers that must tell them apart test the
// set first.
int CurrentIndex() {
  CLayerSet* set = ActiveLayerSet();
  return set ? set->current_index_ : -1;
}

// Row 0 is the background; row r is layer r - 1.
std::u16string RowName(int row) {
  CLayerSet* set = ActiveLayerSet();
  if (!set) return {};
  if (row == 0) return GetBackgroundLayerName(LayerState());
  if (!HasLayer(row - 1)) return {};
  std::u16string name(set->layers_[static_cast<size_t>(row - 1)]->name_);
  return name.empty() ? LayerText("ids_layerdll_noname") : name;
}

// Zero means the id is not one of the tool bar's, and the pane's WM_COMMAND handler relies on that
// to let other commands through.
UINT ToolToMenu(UINT id) {
  switch (id) {
    case ID_LAYER_TB_NEW: return IDM_VIEW_LAYER_NEW;
    case ID_LAYER_TB_REMOVE: return IDM_VIEW_LAYER_REMOVE;
    case ID_LAYER_TB_RENAME: return IDM_VIEW_LAYER_RENAME;
    case ID_LAYER_TB_SHOW: return ID_LAYER_SHOW;
    case ID_LAYER_TB_CURRENT: return IDM_VIEW_LAYER_CURRENT;
    default: return 0;
  }
}

// Column widths at 96 dpi; at 144 dpi the first becomes 87.
const int kWidths[3] = {58, 62, 132};

}   // namespace

// Returned by reference so that CreatePanes can set and clear it. It is null before the pane is
// created, so users test it first.
CLayerPane*& LayerPane() {
  static CLayerPane* pane = nullptr;
  return pane;
}

// ---- CLayerList ----

CLayerList::CLayerList() = default;

CLayerList::~CLayerList() {
  // The menu is loaded by handle and attached to no window, so nothing else destroys it.
  if (menu_) ::DestroyMenu(menu_);
}

bool CLayerList::Init() {
  if (!menu_) menu_ = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_LAYER_MENU));
  if (!menu_) return false;
  TranslateLayerMenu(::GetSubMenu(menu_, 0), L"IDD_LAYER");
  SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  const int formats[3] = {LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_LEFT};
  for (int i = 0; i < 3; ++i) {
    std::string key = "ids_layerdll_layer" + std::to_string(i);
    std::u16string title = LayerText(key.c_str());
    // InsertColumn returns the new column's index, so another value means failure.
    if (InsertColumn(i, reinterpret_cast<LPCWSTR>(title.c_str()), formats[i],
                     MulDiv(kWidths[i], LayerState().settings.dpi, 96)) != i)
      return false;
  }
  return true;
}

void CLayerList::Refill() {
  DeleteAllItems();
  if (!ActiveLayerSet()) return;
  // The loop runs to LayerCount() inclusive, which adds the background: two layers give rows 0, 1
  // and 2.
  for (int i = 0; i <= LayerCount(); ++i) InsertItem(i, LPSTR_TEXTCALLBACKW);
}

void CLayerList::RedrawRange(int from, int to) {
  // LVM_REDRAWITEMS only marks the rows, and UpdateWindow then paints them at once. An empty
  // range, such as 1 to 0 when only the background is listed, is skipped.
  if (to >= from && from >= 0) SendMessage(LVM_REDRAWITEMS, from, to);
  UpdateWindow();
}

void CLayerList::OnLayerEvent(const CLayerSet* set, int32_t event, const void* data) {
  // Tested before the set is compared, so these two events rebuild the list whichever set sent
  // them.
  if (event == kEventRemovedAll || event == kEventLoaded) {
    Refill();
    return;
  }
  if (set != ActiveLayerSet()) return;
  switch (event) {
    case kEventLayerAdded: {
      // a rename reports the same code with no layer: the rows stay, only the names change
      const auto* info = static_cast<const LayerAddedInfo*>(data);
      // Null data counts as an added layer. The row can go at the end wherever the layer went,
      // because rows take their content from the set when drawn.
      if (!info || info->layer) InsertItem(GetItemCount(), LPSTR_TEXTCALLBACKW);
      RedrawRange(1, GetItemCount() - 1);
      break;
    }
    case kEventLayerRemoved:
      // The last row goes, not the removed layer's own. With three layers and the first removed,
      // row 3 is deleted and rows 1 and 2 are redrawn with the layers that moved up.
      if (GetItemCount() > 1) DeleteItem(GetItemCount() - 1);
      // Selection sticks to the row number, so keeping it would leave a different layer selected.
      for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, 0, LVIS_SELECTED);
      RedrawRange(1, GetItemCount() - 1);
      break;
    case kEventVisibility:
    case kEventCurrentLayer: RedrawRange(0, GetItemCount() - 1); break;
    default: break;
  }
}

CSize CLayerList::GlyphSize() {
  // The box is 13 pixels at 96 dpi, 20 at 144 dpi. It is worked out once and kept, with 96 dpi
  // assumed if there is no screen context.
  if (!glyph_known_) {
    HDC screen = ::GetDC(nullptr);
    int dx = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96, dy = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    glyph_ = CSize(MulDiv(13, dx, 96), MulDiv(13, dy, 96));
    glyph_known_ = true;
  }
  return glyph_;
}

// In a cell 58 wide, a 13 wide glyph starts 22 from the left. If the cell is no larger than the
// glyph in one direction, the cell's own edges are kept there.
CRect CLayerList::Centered(const CRect& cell, CSize glyph) {
  CRect r = cell;
  if (cell.Width() > glyph.cx) r.left = cell.left + (cell.Width() - glyph.cx) / 2, r.right = r.left + glyph.cx;
  if (cell.Height() > glyph.cy) r.top = cell.top + (cell.Height() - glyph.cy) / 2, r.bottom = r.top + glyph.cy;
  return r;
}

CRect CLayerList::VisibleBox(int row) {
  CRect bounds;
  ListView_GetItemRect(m_hWnd, row, &bounds, LVIR_BOUNDS);
  // For a whole item LVIR_BOUNDS covers the full row, so the right edge is cut back to the first
  // column.
  bounds.right = bounds.left + GetColumnWidth(0);
  return Centered(bounds, GlyphSize());
}

CRect CLayerList::CurrentBox(int row) {
  CRect cell;
  ListView_GetSubItemRect(m_hWnd, row, 1, LVIR_BOUNDS, &cell);
  return Centered(cell, GlyphSize());
}

void CLayerList::DrawRow(const DRAWITEMSTRUCT* dis) {
  int row = static_cast<int>(dis->itemID);
  GlyphSize();
  // A row can outlive its layer until the list catches up with the set, so the row number is
  // checked before it is used as an index.
  if (!ActiveLayerSet() || row < 0 || row > LayerCount()) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  bool selected = (dis->itemState & ODS_SELECTED) != 0;
  CRect bounds = dis->rcItem;
  dc->FillSolidRect(&bounds,
                    selected ? ::GetSysColor(COLOR_HIGHLIGHT) : static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)));
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  // The background has no flag of its own and is drawn as visible.
  bool visible = row == 0 || (HasLayer(row - 1) && ActiveLayerSet()->layers_[static_cast<size_t>(row - 1)]->visible_);
  vm->OnDrawCheckBox(dc, VisibleBox(row), selected, visible ? 1 : 0, TRUE, FALSE);
  // For row 0 this compares -1 with the current index, which ticks the background when no layer is
  // current.
  vm->OnDrawCheckBox(dc, CurrentBox(row), selected, row - 1 == CurrentIndex() ? 1 : 0, TRUE, FALSE);
  std::u16string name = RowName(row);
  if (!name.empty()) {
    CRect cell;
    ListView_GetSubItemRect(m_hWnd, row, 2, LVIR_BOUNDS, &cell);
    cell.left += 2;
    COLORREF old = dc->SetTextColor(selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                             : static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)));
    // The context belongs to the list control, so its mode and text colour are put back after the
    // name is drawn.
    int mode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(reinterpret_cast<LPCWSTR>(name.c_str()), static_cast<int>(name.size()), &cell,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS);
    dc->SetBkMode(mode);
    dc->SetTextColor(old);
  }
}

// r is the row under the right click, or -1 for a miss, which leaves only New enabled. The current
// layer cannot be removed: with current index 1, Remove is grey on row 2.
bool CLayerList::MenuEnabled(UINT id, int r) const {
  int n = LayerCount();
  switch (id) {
    case IDM_VIEW_LAYER_NEW: return true;
    case IDM_VIEW_LAYER_REMOVE: return r >= 1 && r <= n && r - 1 != CurrentIndex();
    case IDM_VIEW_LAYER_RENAME:
    case ID_LAYER_SHOW: return r >= 1 && r <= n && HasLayer(r - 1);
    case IDM_VIEW_LAYER_CURRENT: return r >= 0 && r <= n;
    default: return false;
  }
}

// Static, so the tool bar can ask without holding the list; it looks at the pane's own list. Apart
// from New, a button needs exactly one selected row.
bool CLayerList::ToolEnabled(UINT id) {
  CLayerPane* pane = LayerPane();
  CLayerSet* set = ActiveLayerSet();
  if (!set || !pane || !pane->list_.m_hWnd) return false;
  if (id == ID_LAYER_TB_NEW) return true;
  CLayerList& list = pane->list_;
  if (list.GetSelectedCount() != 1) return false;
  int r = list.GetNextItem(-1, LVNI_SELECTED), n = LayerCount();
  switch (id) {
    case ID_LAYER_TB_REMOVE:
    case ID_LAYER_TB_SHOW: return n > 0 && r >= 1 && r <= n && r - 1 != CurrentIndex();
    case ID_LAYER_TB_RENAME: return n > 0 && r >= 1 && HasLayer(r - 1);
    case ID_LAYER_TB_CURRENT: return true;
    default: return false;
  }
}

// Shared by the context menu and the tool bar, with r a list row rather than a layer index. The
// cases check r again, so a row that no longer exists does nothing.
void CLayerList::RunCommand(UINT id, int r, CWnd* parent) {
  CLayerSet* set = ActiveLayerSet();
  if (!set) return;
  switch (id) {
    case IDM_VIEW_LAYER_NEW: PromptNewLayer(parent); break;
    case IDM_VIEW_LAYER_REMOVE:
      if (HasLayer(r - 1)) set->RemoveLayer(r - 1);
      break;
    case IDM_VIEW_LAYER_RENAME:
      if (HasLayer(r - 1)) RenameLayer(*set, parent, r - 1);
      break;
    case ID_LAYER_SHOW:
      // The current layer's visibility is left alone. The flag is flipped on the layer itself, so
      // this branch also calls the set's modified callback, if there is one, and sends the event.
      if (HasLayer(r - 1) && r - 1 != CurrentIndex()) {
        set->layers_[static_cast<size_t>(r - 1)]->ToggleVisible();
        if (set->modified) set->modified();
        // The event data points to this local, so a receiver may read it only during the call.
        int32_t index = r - 1;
        NotifyLayerChange(set, kEventVisibility, &index);
      }
      if (CLayerPane* pane = LayerPane(); pane && pane->list_.m_hWnd) pane->list_.RedrawRange(r, r);
      break;
    case IDM_VIEW_LAYER_CURRENT:
      // Row 0 passes -1, which makes the background current.
      if (r >= 0 && r <= LayerCount()) set->SetCurrentLayer(r - 1);
      break;
    default: break;
  }
}

BOOL CLayerList::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  // A zero lParam means the command came from a menu or accelerator, not from a child control.
  if (lParam == 0 && (id == IDM_VIEW_LAYER_NEW || id == IDM_VIEW_LAYER_REMOVE || id == IDM_VIEW_LAYER_RENAME ||
                      id == ID_LAYER_SHOW || id == IDM_VIEW_LAYER_CURRENT)) {
    // menu_row_ was stored by the right click that opened the menu. A disabled command is still
    // reported as handled, so it goes no further.
    if (MenuEnabled(id, menu_row_)) RunCommand(id, menu_row_, GetParent());
    return TRUE;
  }
  return CListCtrlCy::OnCommand(wParam, lParam);
}

// The parent gets the list's measure, draw and notify messages and MFC reflects them here, which
// keeps the list's behaviour in its own class.
BOOL CLayerList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    // Rows are at least 20 pixels high and grow with the text height.
    mis->itemHeight = static_cast<UINT>(std::max(20, afxGlobalData.m_nTextHeightHorz));
    *result = TRUE;
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    DrawRow(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return TRUE;
  }
  if (msg != WM_NOTIFY) return CListCtrlCy::OnChildNotify(msg, wParam, lParam, result);
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  CLayerSet* set = ActiveLayerSet();
  switch (nm->code) {
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
      *result = 0;
      if (!set || !(info->item.mask & LVIF_TEXT) || info->item.iSubItem != 3 || !info->item.pszText) return TRUE;
      std::u16string name = RowName(info->item.iItem);
      size_t n = std::min(name.size(), static_cast<size_t>(std::max(0, info->item.cchTextMax - 1)));
      std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n),
                reinterpret_cast<char16_t*>(info->item.pszText));
      if (info->item.cchTextMax > 0) info->item.pszText[n] = 0;
      info->item.mask |= LVIF_DI_SETITEM;
      return TRUE;
    }
    case NM_CLICK: {
      *result = 0;
      auto* a = reinterpret_cast<NMITEMACTIVATE*>(lParam);
      int r = a->iItem;
      if (!set || r < 0 || r > LayerCount()) return TRUE;
      // The hit area is the same rectangle DrawRow paints, so a click beside the box does nothing.
      // Row 0 is left out because the background cannot be hidden.
      if (a->iSubItem == 0 && r >= 1 && VisibleBox(r).PtInRect(a->ptAction)) {
        ToggleLayerVisible(r - 1);
        RedrawRange(r, r);
      } else if (a->iSubItem == 1 && CurrentBox(r).PtInRect(a->ptAction)) {
        set->SetCurrentLayer(r - 1);
      }
      return TRUE;
    }
    case NM_DBLCLK: {
      *result = 0;
      auto* a = reinterpret_cast<NMITEMACTIVATE*>(lParam);
      // Unlike a single click, a double click makes the row current from whichever column it hits.
      if (set && a->iItem >= 0 && a->iItem <= LayerCount()) set->SetCurrentLayer(a->iItem - 1);
      return TRUE;
    }
    case LVN_KEYDOWN: {
      auto* key = reinterpret_cast<NMLVKEYDOWN*>(lParam);
      *result = 0;
      if (key->wVKey == VK_DELETE) {
        int r = GetNextItem(-1, LVNI_SELECTED);
        if (set && r >= 1 && r <= LayerCount()) set->RemoveLayer(r - 1);
      } else if (key->wVKey == 'C') {
        OnLvnKeydown(nm, result);
      }
      return TRUE;
    }
    default: break;
  }
  return CListCtrlCy::OnChildNotify(msg, wParam, lParam, result);
}

LRESULT CLayerList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_RBUTTONDOWN: {
      if (!ActiveLayerSet()) return 0;
      // The casts to short keep negative coordinates negative.
      CPoint p(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      LVHITTESTINFO hit{};
      hit.pt = p;
      // Stored before the menu opens, because WM_INITMENUPOPUP and OnCommand both read it. The hit
      // test wants client coordinates, so it comes before ClientToScreen. The press is not passed
      // to the base class, so the selected row may differ from the one the menu acts on.
      menu_row_ = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      ClientToScreen(&p);
      if (menu_) ::TrackPopupMenu(::GetSubMenu(menu_, 0), TPM_LEFTBUTTON, p.x, p.y, 0, m_hWnd, nullptr);
      return 0;
    }
    case WM_INITMENUPOPUP: {
      // The base class runs first, so the enabled states set below are the ones shown.
      LRESULT r = CListCtrlCy::WindowProc(msg, wParam, lParam);
      HMENU popup = reinterpret_cast<HMENU>(wParam);
      // Other popups that open over this window keep their own item states.
      if (menu_ && popup == ::GetSubMenu(menu_, 0))
        for (UINT id :
             {IDM_VIEW_LAYER_NEW, IDM_VIEW_LAYER_REMOVE, IDM_VIEW_LAYER_CURRENT, ID_LAYER_SHOW, IDM_VIEW_LAYER_RENAME})
          ::EnableMenuItem(popup, id, MF_BYCOMMAND | (MenuEnabled(id, menu_row_) ? MF_ENABLED : MF_GRAYED));
      return r;
    }
    default: break;
  }
  return CListCtrlCy::WindowProc(msg, wParam, lParam);
}

void SetLayerListColors(COLORREF text, COLORREF background) {
  CLayerPane* pane = LayerPane();
  if (pane && pane->list_.m_hWnd) SetListColors(pane->list_, text, background);
}

void SaveLayerListWidths() {
  CLayerPane* pane = LayerPane();
  HKEY key = LayerSettingsKey();
  if (!pane || !pane->list_.m_hWnd || !key) return;
  for (int i = 0; i < 3; ++i) {
    WCHAR name[32];
    wsprintfW(name, L"layerdlg_width%d", i);
    // The width is saved in current screen pixels, not scaled back to 96 dpi.
    DWORD w = static_cast<DWORD>(pane->list_.GetColumnWidth(i));
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&w), sizeof w);
  }
}

// ---- the tool bar ----

void CLayerPaneToolBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {
  bool changed = false;
  for (int i = 0; i < GetCount(); ++i) {
    CMFCToolBarButton* b = GetButton(i);
    if (!b || (b->m_nStyle & TBBS_SEPARATOR)) continue;
    // The style is derived from ToolEnabled rather than from the frame's command routing. MFC
    // calls this repeatedly when idle, so the bar is repainted only if some button's style
    // changed.
    UINT style = CLayerList::ToolEnabled(b->m_nID) ? (b->m_nStyle & ~TBBS_DISABLED) : (b->m_nStyle | TBBS_DISABLED);
    if (style != b->m_nStyle) b->m_nStyle = style, changed = true;
  }
  if (changed && m_hWnd) Invalidate();
}

BOOL CLayerPaneToolBar::OnSendCommand(const CMFCToolBarButton* button) {
  // Tested again because the drawn state is only as fresh as the last idle update.
  if (!button || !pane_ || !CLayerList::ToolEnabled(button->m_nID)) return FALSE;
  // Posted rather than sent, so the button finishes its mouse handling before a command opens a
  // dialog.
  pane_->PostMessage(WM_COMMAND, button->m_nID, 0);
  return TRUE;
}

BOOL CLayerPaneToolBar::OnUserToolTip(CMFCToolBarButton* button, CString& tip) const {
  const char* key = nullptr;
  // A null button becomes id 0 and falls through to the base class.
  switch (button ? button->m_nID : 0) {
    case ID_LAYER_TB_NEW: key = "ids_layerdll_toolbar_new"; break;
    case ID_LAYER_TB_REMOVE: key = "ids_layerdll_toolbar_remove"; break;
    case ID_LAYER_TB_RENAME: key = "ids_layerdll_toolbar_rename"; break;
    case ID_LAYER_TB_SHOW: key = "ids_layerdll_toolbar_show"; break;
    case ID_LAYER_TB_CURRENT: key = "ids_layerdll_toolbar_current"; break;
    default: return CMFCToolBar::OnUserToolTip(button, tip);
  }
  std::u16string text = LayerText(key);
  // CString copies the characters, so the local string may go out of scope.
  tip = reinterpret_cast<LPCWSTR>(text.c_str());
  return TRUE;
}

// ---- CLayerPane ----

void CLayerPane::AdjustLayout() {
  // Sizing can happen before the list exists, and there is nothing to place then.
  if (!list_.m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  // Without a tool bar the height is 0 and the list gets the whole client area. With a 26 pixel
  // bar in a 300 pixel pane, the list runs from 26 to 300.
  int bar = toolbar_.m_hWnd ? toolbar_.CalcFixedLayout(FALSE, TRUE).cy : 0;
  if (toolbar_.m_hWnd) toolbar_.SetWindowPos(nullptr, r.left, r.top, r.Width(), bar, SWP_NOACTIVATE | SWP_NOZORDER);
  PlaceContent(CRect(r.left, r.top + bar, r.right, r.bottom));
}

void CLayerPane::PaintFrame(CDC& dc, const CRect& frame) {
  // The same colour for both edges gives a flat one-pixel line instead of a raised one.
  dc.Draw3dRect(&frame, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNSHADOW));
}

LRESULT CLayerPane::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The base class must set up the pane before children are added; returning -1 here, or when
      // the list fails, makes window creation fail.
      if (CFramedPane::WindowProc(msg, wParam, lParam) == -1) return -1;
      if (!list_.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED, CRect(0, 0, 0, 0),
                        this, 1))
        return -1;
      if (HWND h = ListView_GetHeader(list_.m_hWnd)) header_.SubclassWindow(h);
      list_.Init();
      toolbar_.pane_ = this;
      // Unlike the list, the tool bar is optional: if it cannot be created, the pane goes on
      // without it.
      if (toolbar_.Create(this, AFX_DEFAULT_TOOLBAR_STYLE | CBRS_BORDER_3D, 2)) {
        toolbar_.LoadToolBar(IDR_LAYER_TOOLBAR, 0, 0, TRUE);
        toolbar_.SetPaneStyle((toolbar_.GetPaneStyle() | CBRS_TOOLTIPS | CBRS_FLYBY) &
                              ~(CBRS_GRIPPER | CBRS_BORDER_TOP | CBRS_BORDER_BOTTOM | CBRS_BORDER_LEFT |
                                CBRS_BORDER_RIGHT | CBRS_SIZE_DYNAMIC));
      }
      AdjustLayout();
      return 0;
    }
    case WM_SETFOCUS:
      // The pane hands focus to the list, so keys such as Delete work as soon as the pane is
      // active.
      if (list_.m_hWnd) list_.SetFocus();
      return 0;
    case WM_CONTEXTMENU:
      if (ContextMenuOnContent(wParam)) return 0;
      break;
    case WM_COMMAND:
      if (lParam == 0 && ToolToMenu(LOWORD(wParam))) {
        // The selection may have changed since the tool bar posted this command, so the state is
        // checked once more before the selected row is used.
        if (CLayerList::ToolEnabled(LOWORD(wParam)))
          CLayerList::RunCommand(ToolToMenu(LOWORD(wParam)), list_.GetNextItem(-1, LVNI_SELECTED), this);
        return 0;
      }
      break;
    // Child windows still exist when the parent gets WM_DESTROY, so the column widths can be read
    // here but not later.
    case WM_DESTROY: SaveLayerListWidths(); break;
    default: break;
  }
  return CFramedPane::WindowProc(msg, wParam, lParam);
}

// ---- creation and notification ----

namespace {

// A template because the SDI and MDI frame classes each declare their own DockPane, with no common
// base that offers it.
template <class Frame>
int CreatePanes(Frame* frame, CDockablePane* tab_with, int width) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_FLOAT_MULTI;
  CRect rect(0, 0, width, 640);
  auto small_icon = [](CDockablePane* pane, UINT icon) {
    HICON h = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    if (h) pane->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(h));
  };
  auto text = [](const char* key) {
    // The returned pointer must outlive the call that made it, so the last three texts are kept in
    // turn. A fourth call would overwrite the first.
    static std::u16string keep[3];
    static int i = 0;
    std::u16string& s = keep[i++ % 3];
    s = LayerText(key);
    return reinterpret_cast<LPCWSTR>(s.c_str());
  };
  auto* measure = new CMeasurementPane;
  measure->delete_on_destroy_ = true;
  // Registered before Create so that code running during creation can find the pane, and cleared
  // again if creation fails. The other two panes follow the same pattern.
  MeasurementPane() = measure;
  if (measure->Create(text("ids_layerdll_sheet"), frame, rect, TRUE, 10, style | CBRS_BOTTOM, AFX_CBRS_REGULAR_TABS,
                      AFX_DEFAULT_DOCKING_PANE_STYLE)) {
    measure->SetTabbedPaneRTC(RUNTIME_CLASS(CTabbedPane));
    small_icon(measure, 706);
    measure->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockPane(measure);
    auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
    // With no saved workspace there is no layout to restore, so the measurement pane starts
    // auto-hidden on the side where it was docked.
    if (app && !app->IsStateExists(L"Workspace"))
      if (CPaneDivider* divider = measure->GetDefaultPaneDivider())
        measure->SetAutoHideMode(TRUE, divider->GetCurrentAlignment());
  } else {
    MeasurementPane() = nullptr;
    delete measure;
    measure = nullptr;
  }
  auto* layers = new CLayerPane;
  layers->delete_on_destroy_ = true;
  LayerPane() = layers;
  if (layers->Create(text("ids_layerdll_layer"), frame, rect, TRUE, 11, style | CBRS_LEFT, AFX_CBRS_REGULAR_TABS,
                     AFX_DEFAULT_DOCKING_PANE_STYLE)) {
    layers->SetTabbedPaneRTC(RUNTIME_CLASS(CTabbedPane));
    small_icon(layers, 612);
    layers->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockPane(layers);
  } else {
    LayerPane() = nullptr;
    delete layers;
    layers = nullptr;
  }
  auto* props = new CPropertyPane;
  props->delete_on_destroy_ = true;
  PropertyPane() = props;
  if (props->Create(text("ids_layerdll_measurement"), frame, rect, TRUE, 12, style | CBRS_LEFT, AFX_CBRS_REGULAR_TABS,
                    AFX_DEFAULT_DOCKING_PANE_STYLE)) {
    props->SetTabbedPaneRTC(RUNTIME_CLASS(CTabbedPane));
    small_icon(props, 683);
    props->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockPane(props);
  } else {
    PropertyPane() = nullptr;
    delete props;
    props = nullptr;
  }
  // The layer pane joins the caller's pane first, then the property pane joins the layer pane, so
  // all three share one tab group. If the layer pane is missing, the property pane stays docked by
  // itself.
  if (layers && tab_with && tab_with->m_hWnd) layers->AttachToTabWnd(tab_with, DM_SHOW, TRUE);
  if (props && layers) props->AttachToTabWnd(layers, DM_SHOW, TRUE);
  return 1;
}

}   // namespace

int CreateLayerPanes(CFrameWndEx* frame, CDockablePane* tab_with, int default_width) {
  return CreatePanes(frame, tab_with, default_width);
}
int CreateLayerPanes(CMDIFrameWndEx* frame, CDockablePane* tab_with, int default_width) {
  return CreatePanes(frame, tab_with, default_width);
}

void SetLayerEventSink(LayerEventSink* sink) {
  g_sink = sink;
}

void NotifyApplication(int32_t event, void* view, const void* data) {
  if (g_sink != nullptr) g_sink->OnLayerEvent(event, view, data);
}

void NotifyLayerChange(CLayerSet* set, int32_t event, const void* data) {
  if (LayerState().loading) return;   // a block being parsed reports once, at its end
  // Done before the panes are told, because they read ActiveLayerSet() while handling the event.
  if (event == kEventLoaded) ActiveLayerSet() = set;
  if (CLayerPane* pane = LayerPane(); pane && pane->m_hWnd && pane->list_.m_hWnd)
    pane->list_.OnLayerEvent(set, event, data);
  NotifyMeasurementPane(set, event, data);
  // The property pane receives only the event code, so it cannot tell from the call which set
  // changed.
  if (CPropertyPane* pane = PropertyPane(); pane && pane->m_hWnd) pane->OnLayerEvent(event);
  if (g_sink != nullptr) g_sink->OnLayerEvent(event, set ? set->view_window_ : nullptr, data);
}

void AttachLayerSet(CLayerSet& set) {
  CLayerSet* s = &set;
  // The callback holds the set's address, so the set has to stay in place as long as it can
  // report. A copy of the set would carry a callback that still names the original.
  set.notify = [s](int32_t event, const void* data) { NotifyLayerChange(s, event, data); };
}

void ActivateLayerSet(CLayerSet* set) {
  // Compared before Activate(), which itself changes the active set and would hide the difference.
  bool changed = set != ActiveLayerSet();
  if (set) set->Activate();   // also makes it the active set
  if (!changed) return;
  // Still needed for a null set, where Activate() was not called.
  ActiveLayerSet() = set;
  if (CLayerPane* pane = LayerPane(); pane && pane->list_.m_hWnd) pane->list_.Refill();
  if (CMeasurementPane* pane = MeasurementPane(); pane && pane->list_.m_hWnd) {
    // The rows are rebuilt before the selection is synchronised, since there must be rows to
    // select.
    pane->list_.Refill();
    pane->list_.RedrawAll();
    pane->list_.SyncSelection();
  }
  // The property grid is refreshed only while it is on screen; the two lists are refilled even
  // when hidden.
  if (CPropertyPane* pane = PropertyPane(); pane && pane->m_hWnd && pane->IsWindowVisible()) pane->list_.Refresh();
}

void SetLayerPaneColors(COLORREF text, COLORREF background, COLORREF accent) {
  SetLayerListColors(text, background);
  SetMeasureListColors(text, background);
  SetPropertyGridColors(text, background, accent);
}

}   // namespace zv::layers

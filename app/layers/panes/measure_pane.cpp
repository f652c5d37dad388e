/*
 * Shows the current layer's shapes as a report list whose rows hold no text of their own. The list
 * asks for each cell when it paints, and the answer comes from the shape at the row's index and
 * the column kind stored in the header item. Layer events therefore only adjust the number of rows
 * and request a repaint. Selection runs both ways while auto_highlight is on: a selected row
 * selects its shape, and a selected shape becomes the hot row. Column widths go back to the
 * settings when the list is destroyed.
 */
#include "app/layers/panes/measure_pane.h"

#include <algorithm>
#include <string>

#include "app/layers/panes/measure_export.h"
#include "app/layers/panes/measure_html.h"
#include "app/layers/panes/pane_menus.h"
#include "app/layers/panes/panes_res.h"

namespace zv::layers {

namespace {

CLayer* CurrentLayer() {
  CLayerSet* set = ActiveLayerSet();
  return set ? set->current_ : nullptr;
}

}   // namespace

// Answers a reference, so the pointer can be set through it as well as read; it is null until
// then, and the functions below check for that.
CMeasurementPane*& MeasurementPane() {
  static CMeasurementPane* pane = nullptr;
  return pane;
}

void NotifyMeasurementPane(const CLayerSet* set, int32_t event, const void* data) {
  CMeasurementPane* pane = MeasurementPane();
  if (pane && pane->m_hWnd && pane->list_.m_hWnd) pane->list_.OnLayerEvent(set, event, data);
}

void SetMeasureListColors(COLORREF text, COLORREF background) {
  CMeasurementPane* pane = MeasurementPane();
  if (pane && pane->list_.m_hWnd) SetListColors(pane->list_, text, background);
}

// ---- CMeasureList ----

bool CMeasureList::InsertColumns() {
  CHeaderCtrl* header = GetHeaderCtrl();
  if (!header) return false;
  while (header->GetItemCount() > 0) DeleteColumn(0);
  SetExtendedStyle(LVS_EX_FULLROWSELECT);
  const LayerSettings& st = LayerState().settings;
  int column = 0;
  for (int pos = 0; pos < 12; ++pos) {
    const MeasureColumn& c = st.columns[pos];
    if (!c.visible || c.kind < 0 || c.kind >= 12) continue;
    int width = std::clamp(st.widths[c.kind], 4, 1024);
    CLayerSet* set = ActiveLayerSet();
    std::u16string title = set ? ColumnTitleWithUnit(*set, c.kind) : st.column_titles[c.kind];
    // Columns hidden by the settings take no index, so column can lag behind pos. A refused
    // insertion ends the build and leaves the columns made so far.
    if (InsertColumn(column, reinterpret_cast<LPCWSTR>(title.c_str()), pos == 0 ? LVCFMT_LEFT : LVCFMT_CENTER, width) !=
        column)
      return false;
    HDITEMW item{};
    item.mask = HDI_LPARAM;
    // The kind stored here ties a column to its data. OnGetDispInfo and RedrawAll read it back, so
    // they don't depend on the order in the settings.
    item.lParam = c.kind;
    header->SendMessage(HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&item));
    ++column;
  }
  return true;
}

// Repeats the filter of InsertColumns to pair list columns with kinds, which holds only while the
// column settings are the ones the list was built from. A width of 0 is not stored, so the former
// one stays.
void CMeasureList::SaveColumnWidths() {
  LayerSettings& st = LayerState().settings;
  int column = 0;
  for (const MeasureColumn& c : st.columns) {
    if (!c.visible || c.kind < 0 || c.kind >= 12) continue;
    int w = GetColumnWidth(column++);
    if (w > 0) st.widths[c.kind] = w;
  }
}

void CMeasureList::Refill() {
  DeleteAllItems();
  CLayer* layer = CurrentLayer();
  if (!layer) return;
  // Text callbacks make the list ask through LVN_GETDISPINFOW, so changed values need only a
  // redraw. A null shape gets a row too, which keeps row and shape index equal.
  for (size_t i = 0; i < layer->shapes_.size(); ++i) InsertItem(static_cast<int>(i), LPSTR_TEXTCALLBACKW);
}

void CMeasureList::SyncSelection() {
  CLayerSet* set = ActiveLayerSet();
  if (!set) return;
  int index = set->current_ ? set->current_->GetSelectedIndex() : -1;
  if (index != -1) SendMessage(LVM_ENSUREVISIBLE, index, FALSE);
  // An index of -1 is passed on deliberately: it clears the hot row when nothing is selected.
  if (LayerState().settings.auto_highlight) SendMessage(LVM_SETHOTITEM, index, 0);
}

// Rows carry no data, so adding them at the end is right wherever the shapes went in the layer;
// the redraw then fetches the texts anew. RemoveTrailingRows works the same way.
void CMeasureList::AppendRows(const ShapeChangeInfo& info) {
  for (int i = 0; i < info.count; ++i) InsertItem(GetItemCount(), LPSTR_TEXTCALLBACKW);
  RedrawAll();
}

void CMeasureList::RemoveTrailingRows(const ShapeChangeInfo& info) {
  for (int i = 0; i < info.count && GetItemCount() > 0; ++i) DeleteItem(GetItemCount() - 1);
  RedrawAll();
}

void CMeasureList::RedrawRows(const ShapeChangeInfo& info) {
  for (int i = 0; info.indices && i < info.count; ++i) SendMessage(LVM_REDRAWITEMS, info.indices[i], info.indices[i]);
}

void CMeasureList::RedrawAll() {
  // the titles carry the current unit
  CLayerSet* set = ActiveLayerSet();
  CHeaderCtrl* header = GetHeaderCtrl();
  for (int col = 0; set && header && col < header->GetItemCount(); ++col) {
    HDITEMW item{};
    item.mask = HDI_LPARAM;
    if (!header->SendMessage(HDM_GETITEMW, col, reinterpret_cast<LPARAM>(&item))) continue;
    std::u16string title = ColumnTitleWithUnit(*set, static_cast<int32_t>(item.lParam));
    HDITEMW text{};
    text.mask = HDI_TEXT;
    text.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(title.c_str()));
    header->SendMessage(HDM_SETITEMW, col, reinterpret_cast<LPARAM>(&text));
  }
  int n = GetItemCount();
  if (n > 0) SendMessage(LVM_REDRAWITEMS, 0, n - 1);
  UpdateWindow();
}

void CMeasureList::OnLayerEvent(const CLayerSet* set, int32_t event, const void* data) {
  // These events and the next group are handled before the set is compared, so they refresh the
  // list whichever set reports them. The remaining ones count only for the active set.
  if (event >= 16 && event <= 20) {
    RedrawAll();
    return;
  }
  if (event == kEventRemovedAll || event == kEventLoaded || event == kEventCurrentLayer) {
    Refill();
    RedrawAll();
    return;
  }
  if (set != ActiveLayerSet()) return;
  // The cast holds only for the events that carry a ShapeChangeInfo; the other cases must not
  // touch info.
  const auto* info = static_cast<const ShapeChangeInfo*>(data);
  switch (event) {
    case kEventShapesRemoved:
      if (info) RemoveTrailingRows(*info);
      break;
    case kEventShapesAdded:
      if (info) AppendRows(*info);
      break;
    case kEventResolution:
    case kEventZOrder:
    case kEventShiftAll: RedrawAll(); break;
    case kEventGeometry:
      if (info) RedrawRows(*info);
      break;
    case kEventSelection: SyncSelection(); break;
    default: break;
  }
}

void CMeasureList::OnGetDispInfo(NMLVDISPINFOW* info) {
  if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
  CLayer* layer = CurrentLayer();
  if (!layer) return;
  int row = info->item.iItem;
  if (row < 0 || row >= static_cast<int>(layer->shapes_.size()) || !layer->shapes_[static_cast<size_t>(row)]) return;
  CHeaderCtrl* header = GetHeaderCtrl();
  HDITEMW item{};
  item.mask = HDI_LPARAM;
  if (!header || !header->SendMessage(HDM_GETITEMW, info->item.iSubItem, reinterpret_cast<LPARAM>(&item))) return;
  std::u16string text;
  if (item.lParam >= 0 && item.lParam < 12) {
    std::u16string cells[12];
    GetMeasureCells(*layer->shapes_[static_cast<size_t>(row)], row, cells);
    text = cells[item.lParam];
  }
  // One place is kept for the terminating zero: with cchTextMax 5, the text 123.45 is cut to 123.
  // and the zero.
  size_t n = std::min(text.size(), static_cast<size_t>(info->item.cchTextMax - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n),
            reinterpret_cast<char16_t*>(info->item.pszText));
  info->item.pszText[n] = 0;
}

void CMeasureList::OnItemChanged() {
  if (!LayerState().settings.auto_highlight || !ActiveLayerSet() || GetItemCount() == 0) return;
  // The notification also comes when a row loses its selection; the answer is then -1 if no other
  // row is selected, and the shape selection stays as it is.
  int row = GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0) SelectShapeAtIndex(row);
}

void CMeasureList::OnKeyDown(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
  if (key->wVKey == VK_DELETE) {
    CLayer* layer = CurrentLayer();
    int row = GetNextItem(-1, LVNI_SELECTED);
    // Only the shape is removed here. The list loses its row in OnLayerEvent, when
    // kEventShapesRemoved arrives.
    if (layer && GetItemCount() > 0 && row >= 0) layer->RemoveShapeAt(row);
  } else if (key->wVKey == 'C') {
    OnLvnKeydown(header, result);
  }
}

// Handles the notifications that the parent reflects to the list. TRUE marks them as done, so the
// parent doesn't process them further.
BOOL CMeasureList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    switch (nm->code) {
      case LVN_GETDISPINFOW:
        OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW*>(lParam));
        *result = 0;
        return TRUE;
      case LVN_ITEMCHANGED:
        OnItemChanged();
        *result = 0;
        return TRUE;
      case LVN_KEYDOWN: OnKeyDown(nm, result); return TRUE;
      default: break;
    }
  }
  return CListCtrlCy::OnChildNotify(msg, wParam, lParam, result);
}

// The chosen command comes back to this window as WM_COMMAND and ends in OnCommand; the states are
// set in OnInitMenu while the popup opens. Destroying the menu frees the popup with it.
void CMeasureList::ShowMenu(CPoint screen) {
  HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MEASURE_MENU));
  if (!menu) return;
  HMENU popup = ::GetSubMenu(menu, 0);
  TranslateLayerMenu(popup, L"IDR_MEASURE");
  ::TrackPopupMenu(popup, TPM_LEFTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void CMeasureList::OnInitMenu(HMENU menu) {
  // The first item identifies the popup, so other menus opening over this window are left alone.
  if (::GetMenuItemID(menu, 0) != ID_MEASURE_HTML) return;
  ::CheckMenuItem(menu, ID_MEASURE_HIGHLIGHT, MF_BYCOMMAND | (LayerState().settings.auto_highlight ? MF_CHECKED : MF_UNCHECKED));
  CLayerSet* set = ActiveLayerSet();
  bool any = set && set->GetShapeCount() > 0;
  ::EnableMenuItem(menu, ID_MEASURE_HTML, MF_BYCOMMAND | (any ? MF_ENABLED : MF_GRAYED));
}

BOOL CMeasureList::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) {
    switch (LOWORD(wParam)) {
      case ID_MEASURE_HTML:
        if (ActiveLayerSet()) ExportMeasureHtml();
        return TRUE;
      case ID_MEASURE_HIGHLIGHT:
        // The setting must flip first, because SyncSelection sets the hot row only while it is on.
        LayerState().settings.auto_highlight = !LayerState().settings.auto_highlight;
        if (LayerState().settings.auto_highlight)
          SyncSelection();
        else
          SendMessage(LVM_SETHOTITEM, static_cast<WPARAM>(-1), 0);
        return TRUE;
      case ID_MEASURE_SETTINGS: ShowMeasurementOptions(3); return TRUE;
      default: break;
    }
  }
  return CListCtrlCy::OnCommand(wParam, lParam);
}

LRESULT CMeasureList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_RBUTTONDOWN: {
      // The coordinates are signed, and the casts to short keep negative ones negative.
      CPoint p(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      ClientToScreen(&p);
      ShowMenu(p);
      return 0;
    }
    case WM_INITMENUPOPUP: {
      // The base class goes first, so the check mark and the grayed state set afterwards are the
      // ones that remain.
      LRESULT r = CListCtrlCy::WindowProc(msg, wParam, lParam);
      OnInitMenu(reinterpret_cast<HMENU>(wParam));
      return r;
    }
    // Widths are read before the base class handles the message, while the header and its columns
    // still exist.
    case WM_DESTROY: SaveColumnWidths(); break;
    default: break;
  }
  return CListCtrlCy::WindowProc(msg, wParam, lParam);
}

// ---- CMeasurementPane ----

void CMeasurementPane::PaintFrame(CDC& dc, const CRect& frame) {
  CMFCVisualManager::GetInstance()->OnFillBarBackground(&dc, this, frame, CRect(), FALSE);
}

LRESULT CMeasurementPane::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // Answering -1 to WM_CREATE cancels the window. The list has to exist before its header can
      // be subclassed and its columns inserted.
      if (CFramedPane::WindowProc(msg, wParam, lParam) == -1) return -1;
      if (!list_.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 0, 0), this, 1)) return -1;
      if (HWND h = ListView_GetHeader(list_.m_hWnd)) header_.SubclassWindow(h);
      list_.InsertColumns();
      return 0;
    }
    case WM_SETFOCUS: {
      LRESULT r = CFramedPane::WindowProc(msg, wParam, lParam);
      if (list_.m_hWnd) list_.SetFocus();
      return r;
    }
    case WM_CONTEXTMENU:
      if (ContextMenuOnContent(wParam)) return 0;
      break;
    default: break;
  }
  return CFramedPane::WindowProc(msg, wParam, lParam);
}

}   // namespace zv::layers

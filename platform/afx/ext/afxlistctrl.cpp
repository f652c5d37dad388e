/*
 * Draws header, list and spin controls through the visual manager while the Win32 base classes
 * keep handling their input. The header and spin controls track pressed and highlighted parts in
 * their window procedures, repaint on a change and then pass the message on; painting goes through
 * a shared memory-bitmap helper. The list subclasses its header as soon as one exists, and a
 * column click runs Sort, which marks the header, copies the column's texts and lets the control
 * sort through CompareProc. The copied texts are reached through g_sort, which is set just for the
 * length of that sort.
 */
#include "platform/afx/ext/afxlistctrl.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CMFCHeaderCtrl, CWnd)
IMPLEMENT_DYNCREATE(CMFCListCtrl, CWnd)
IMPLEMENT_DYNCREATE(CMFCSpinButtonCtrl, CWnd)

namespace {

// Paints through a memory bitmap into the window's paint DC.
template <class F>
void PaintBuffered(CWnd* wnd, F draw) {
  // The paint DC validates the update region, so this helper belongs in a WM_PAINT handler only.
  // The draw callback must cover the whole client area: the bitmap starts with undefined content
  // and the callers suppress background erasing.
  CPaintDC dc(wnd);
  CRect rect;
  wnd->GetClientRect(&rect);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bmp;
  // A control collapsed to zero width or height still gets a bitmap of at least one pixel each
  // way.
  bmp.CreateCompatibleBitmap(&dc, std::max<int>(1, rect.Width()), std::max<int>(1, rect.Height()));
  CBitmap* old = mem.SelectObject(&bmp);
  draw(&mem);
  dc.BitBlt(0, 0, rect.Width(), rect.Height(), &mem, 0, 0, SRCCOPY);
  // The bitmap is destroyed before the memory DC, as it was declared later, so it must be selected
  // out first; a bitmap still selected into a DC can't be deleted.
  mem.SelectObject(old);
}

}   // namespace

// ---- CMFCHeaderCtrl ----

void CMFCHeaderCtrl::SetSortColumn(int column, BOOL ascending, BOOL add) {
  // Without add, or with multiple sort off, the earlier marks go first, so a negative column then
  // simply clears the header. One direction is kept for all marked columns: adding a descending
  // column turns the others descending too.
  if (!add || !m_bMultipleSort) m_sorted.clear();
  if (column >= 0) m_sorted.insert(column);
  m_bAscending = ascending;
  if (m_hWnd) Invalidate();
}

void CMFCHeaderCtrl::RemoveSortColumn(int column) {
  m_sorted.erase(column);
  if (m_hWnd) Invalidate();
}

void CMFCHeaderCtrl::RemoveAllSortColumns() {
  m_sorted.clear();
  if (m_hWnd) Invalidate();
}

int CMFCHeaderCtrl::GetSortColumn() const {
  // The set is ordered by column index, not by the time of adding: after marking 2 and then adding
  // 0 the result is 0.
  return m_sorted.empty() ? -1 : *m_sorted.begin();
}

int CMFCHeaderCtrl::GetColumnState(int column) const {
  if (!m_sorted.count(column)) return 0;
  return m_bAscending ? 1 : -1;
}

void CMFCHeaderCtrl::OnDrawItem(CDC* dc, int item, CRect rect, BOOL pressed, BOOL highlighted) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  vm->OnDrawHeaderCtrlBorder(this, dc, rect, pressed, highlighted);
  // A negative item is the strip to the right of the last column, which gets a border and
  // background but no text.
  if (item < 0) return;
  WCHAR text[256] = {};
  HDITEMW hd = {};
  hd.mask = HDI_TEXT | HDI_FORMAT;
  hd.pszText = text;
  // One less than the buffer size, so the last element stays zero and the text is terminated.
  hd.cchTextMax = 255;
  GetItem(item, &hd);
  CRect label = rect;
  label.DeflateRect(6, 0);
  int state = GetColumnState(item);
  if (state != 0) {
    // The arrow takes 12 pixels at the label's right end and the text stops 2 pixels before it.
    // For an item from 0 to 100 the label spans 6 to 94, the arrow 82 to 94, and the text ends at
    // 80.
    CRect arrow(label.right - 12, rect.top, label.right, rect.bottom);
    vm->OnDrawHeaderCtrlSortArrow(this, dc, arrow, state > 0);
    label.right = arrow.left - 2;
  }
  UINT align = (hd.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
               : (hd.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                          : DT_LEFT;
  if (pressed) label.OffsetRect(1, 1);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  // WM_GETFONT returns null for a control that was given no font, and the shared menu font is used
  // then.
  HGDIOBJ old = dc->SelectObject(font ? font : afxGlobalData.fontRegular.m_hObject);
  COLORREF old_color = dc->SetTextColor(vm->GetHeaderCtrlTextColor(this));
  int old_mode = dc->SetBkMode(TRANSPARENT);
  dc->DrawText(text, -1, &label, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  dc->SetBkMode(old_mode);
  dc->SetTextColor(old_color);
  dc->SelectObject(old);
}

void CMFCHeaderCtrl::Paint(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  CMFCVisualManager::GetInstance()->OnFillHeaderCtrlBackground(this, dc, client);
  int n = GetItemCount();
  int right = client.left;
  for (int i = 0; i < n; ++i) {
    CRect r;
    if (!GetItemRect(i, &r)) continue;
    OnDrawItem(dc, i, r, i == m_nPressed, i == m_nHighlighted);
    // Columns can be dragged into another order, so the last index need not be the rightmost; the
    // maximum finds where the items end. With edges at 200 and 80 in a client 300 wide, the strip
    // from 200 to 300 is filled below.
    right = std::max<int>(right, r.right);
  }
  if (right < client.right) OnDrawItem(dc, -1, CRect(right, client.top, client.right, client.bottom), FALSE, FALSE);
}

LRESULT CMFCHeaderCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: PaintBuffered(this, [this](CDC* dc) { Paint(dc); }); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: {
      // A leave request is used up when WM_MOUSELEAVE arrives, so the flag is cleared there and
      // the next move asks again.
      if (!m_bTracking) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&tme);
      }
      HDHITTESTINFO hit = {};
      hit.pt = CPoint(lParam);
      int item = HitTest(&hit);
      // Dividers count as no item, so resizing a column neither highlights nor presses one.
      if (!(hit.flags & HHT_ONHEADER)) item = -1;
      if (item != m_nHighlighted) {
        m_nHighlighted = item;
        Invalidate();
      }
      break;
    }
    case WM_MOUSELEAVE:
      m_bTracking = FALSE;
      m_nHighlighted = -1;
      Invalidate();
      break;
    case WM_LBUTTONDOWN: {
      HDHITTESTINFO hit = {};
      hit.pt = CPoint(lParam);
      int item = HitTest(&hit);
      m_nPressed = (hit.flags & HHT_ONHEADER) ? item : -1;
      Invalidate();
      break;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      // A press can end by release, cancellation or loss of capture, and more than one of these
      // may arrive; the test avoids needless repaints.
      if (m_nPressed >= 0) {
        m_nPressed = -1;
        Invalidate();
      }
      break;
  }
  return CHeaderCtrl::WindowProc(msg, wParam, lParam);
}

// ---- CMFCListCtrl ----

namespace {

// The column texts of the list being sorted, by the items' positions before the sort.
struct SortRun {
  CMFCListCtrl* list;
  int column;
  // texts and data run in parallel: entry i of both belongs to the item at position i when the
  // sort began.
  std::vector<CString> texts;
  std::vector<LPARAM> data;
  int a = 0, b = 0;   // the positions being compared now
};
// Null except while Sort is running.
SortRun* g_sort = nullptr;

}   // namespace

void CMFCListCtrl::InitHeader() {
  // Cheap to call repeatedly: it returns at once when the header is already subclassed or the list
  // has no window yet.
  if (m_wndHeader.m_hWnd || !m_hWnd) return;
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (header) m_wndHeader.SubclassWindow(header);
}

LRESULT CMFCListCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The base class goes first because handling the message may be what creates the header that
  // InitHeader looks for.
  LRESULT r = CListCtrl::WindowProc(msg, wParam, lParam);
  if (msg == LVM_INSERTCOLUMNW || msg == WM_SIZE || msg == WM_PAINT || msg == WM_CREATE) InitHeader();
  return r;
}

int CMFCListCtrl::OnCompareItems(LPARAM, LPARAM, int) {
  // The default ignores its arguments and uses the positions that CompareProc stored just before
  // the call, so outside a sort it reports equality.
  if (!g_sort) return 0;
  return g_sort->texts[g_sort->a].CompareNoCase(g_sort->texts[g_sort->b]);
}

int CALLBACK CMFCListCtrl::CompareProc(LPARAM a, LPARAM b, LPARAM self) {
  auto* list = reinterpret_cast<CMFCListCtrl*>(self);
  // LVM_SORTITEMSEX passes item indices rather than item data. Any index beyond the copied texts
  // compares as equal instead of reading past the vectors.
  if (!g_sort || a < 0 || b < 0 || a >= static_cast<LPARAM>(g_sort->texts.size()) ||
      b >= static_cast<LPARAM>(g_sort->texts.size()))
    return 0;
  g_sort->a = static_cast<int>(a), g_sort->b = static_cast<int>(b);
  int c = list->OnCompareItems(g_sort->data[a], g_sort->data[b], g_sort->column);
  // Descending order just flips the sign, so overrides of OnCompareItems should compare as for
  // ascending.
  return list->m_bAscending ? c : -c;
}

void CMFCListCtrl::Sort(int column, BOOL ascending, BOOL add) {
  InitHeader();
  m_iSortedColumn = column;
  m_bAscending = ascending;
  m_wndHeader.SetSortColumn(column, ascending, add);
  // A negative column stops here: the header marks are updated but the items keep their order.
  if (column < 0 || !m_hWnd) return;
  SortRun run{this, column, {}, {}};
  int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    run.texts.push_back(GetItemText(i, column));
    run.data.push_back(static_cast<LPARAM>(GetItemData(i)));
  }
  // run lives on this stack frame, which is enough because SendMessage returns after the sort is
  // done. Restoring the former pointer lets a comparison that itself starts a sort carry on
  // afterwards.
  SortRun* outer = g_sort;
  g_sort = &run;
  SendMessage(LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&CompareProc));
  g_sort = outer;
}

BOOL CMFCListCtrl::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (nm->hwndFrom == m_hWnd && nm->code == LVN_COLUMNCLICK) {
      int column = reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem;
      // A click on the sorted column reverses it, any other column starts ascending. From the
      // initial -1, three clicks on column 2 give ascending, descending, ascending.
      Sort(column, column == m_iSortedColumn ? !m_bAscending : TRUE);
      if (result) *result = 0;
      return TRUE;
    }
  }
  return CListCtrl::OnChildNotify(msg, wParam, lParam, result);
}

// ---- CMFCSpinButtonCtrl ----

LRESULT CMFCSpinButtonCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const BOOL horz = (GetStyle() & UDS_HORZ) != 0;
  auto first_half = [&](CPoint p) {
    CRect r;
    GetClientRect(&r);
    return horz ? p.x < r.CenterPoint().x : p.y < r.CenterPoint().y;
  };
  switch (msg) {
    case WM_PAINT: PaintBuffered(this, [this](CDC* dc) { OnDraw(dc); }); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    // The second of two quick clicks arrives as a double-click message and must show as a press as
    // well.
    case WM_LBUTTONDBLCLK: {
      BOOL up = first_half(CPoint(lParam));
      m_bIsButtonPressedUp = up, m_bIsButtonPressedDown = !up;
      Invalidate();
      break;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      m_bIsButtonPressedUp = m_bIsButtonPressedDown = FALSE;
      Invalidate();
      break;
    case WM_MOUSEMOVE: {
      if (!m_bTracking) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&tme);
      }
      BOOL up = first_half(CPoint(lParam));
      // False only when the flags already match the pointer's half. On entry both are FALSE, so
      // either half passes: the first half fails the Up comparison, the second finds Down equal to
      // up.
      if (m_bIsButtonHighlightedUp != up || m_bIsButtonHighlightedDown == up) {
        m_bIsButtonHighlightedUp = up, m_bIsButtonHighlightedDown = !up;
        Invalidate();
      }
      break;
    }
    case WM_MOUSELEAVE:
      m_bTracking = FALSE;
      m_bIsButtonHighlightedUp = m_bIsButtonHighlightedDown = FALSE;
      Invalidate();
      break;
  }
  // Painting state is updated before the base class sees the message and does the actual spinning.
  return CSpinButtonCtrl::WindowProc(msg, wParam, lParam);
}

void CMFCSpinButtonCtrl::OnDraw(CDC* dc) {
  CRect rect;
  GetClientRect(&rect);
  int state = 0;
  if (m_bIsButtonPressedUp) state |= AFX_SPIN_PRESSEDUP;
  if (m_bIsButtonPressedDown) state |= AFX_SPIN_PRESSEDDOWN;
  if (m_bIsButtonHighlightedUp) state |= AFX_SPIN_HIGHLIGHTEDUP;
  if (m_bIsButtonHighlightedDown) state |= AFX_SPIN_HIGHLIGHTEDDOWN;
  if (!IsWindowEnabled()) state |= AFX_SPIN_DISABLED;
  // a horizontal spin button's first half is the left (down) one; a vertical one's top is up
  CMFCVisualManager::GetInstance()->OnDrawSpinButtons(dc, rect, state, (GetStyle() & UDS_HORZ) != 0, this);
}

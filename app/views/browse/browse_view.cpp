// The browser view: layout, painting, selection, sorting, the folder check and the status texts.
#include "app/views/browse/browse_view.h"

#include <algorithm>
#include <cstring>

#include "app/views/browse/browse_module.h"
#include "app/views/browse/core/browse_rules.h"
#include "app/views/browse/core/thumbnails.h"

// Shows a folder's pictures as a scrolling grid of cells and handles selection, sorting,
// rubber-band dragging, menu commands and status texts. A folder change ends in ReloadFolder,
// which refills the shared list g_BrowseItems, has Relayout give the items their cells and then
// lets the thumbnail worker run. Painting and hit testing only read those cells, in document
// coordinates, so whatever changes the list, its order or the icon mode has to call Relayout
// afterwards. LockBrowseItems stops the worker for such a change, and ResumeThumbnails ends it by
// leaving the lock. While g_ThumbsReady is zero, the sort commands and the periodic folder check
// do nothing.
IMPLEMENT_DYNAMIC(CBrowseView, CScrollView)

CBrowseView* g_BrowseView = nullptr;
const UINT AFX_WM_CHANGE_CURRENT_FOLDER = ::RegisterWindowMessageW(L"AFX_WM_CHANGE_CURRENT_FOLDER");

namespace {

// Command ids of the view (the main menu's and the context menu's).
constexpr UINT kSelectNone = 30777, kSelectAll = 30778;
// The message map takes kSortName to kSortHeight as one range, and the sort key is the id minus
// kSortName: 31250 gives key 2. The ids in between are therefore in use, and renumbering them
// changes the keys.
constexpr UINT kSortName = 31248, kSortHeight = 31252, kAscending = 31253, kDescending = 31254;
constexpr UINT kLargeIcons = 31255, kSmallIcons = 31256, kRefresh = 31257, kClearCache = 31258;
constexpr UINT kOpen = 31440, kCut = 0xE123, kCopy = 0xE122, kPaste = 0xE125, kPasteLink = 0xE126, kDelete = 0xE120,
               kProperties = 31243;
constexpr UINT kStitch = 32144, kHdr = 32161, kFocusStack = 31078;
// Only kCheckTimer is handled in OnTimer. kCleanTimer is set with its own callback, so Windows
// calls CleanTimerProc for it instead of sending it through the message map.
constexpr UINT_PTR kCheckTimer = 1, kCleanTimer = 2;

// Cell metrics at 96 DPI: thumbnail margin and caption, list margin, gap and text width.
struct Metrics {
  // CurrentMetrics fills these by position, so the order of the fields matters.
  int m, c, n, gap, text;
};
// Scales the 96 DPI values to the screen: at 144 DPI the thumbnail margin 8 becomes 12 and the
// caption 24 becomes 36. The 96 and 32 pixel picture boxes are not scaled by it.
Metrics CurrentMetrics() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  auto s = [dpi](int v) { return ::MulDiv(v, dpi, 96); };
  return {s(8), s(24), s(6), s(8), s(144)};
}

// WCHAR and char16_t are both 16 bits wide on Windows, so the cast keeps the text as it is. Null
// gives an empty string, which lets callers pass an item's target without testing it.
std::u16string U(const WCHAR* s) {
  return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}

// The table's text for `key`; the English text while no table answers.
std::u16string Translated(const char* key, const char16_t* english) {
  // The hook may be unset, or may answer null or an empty text; the English text is used in each
  // of these cases.
  const WCHAR* t = zv::browse::Services().hooks.translate ? zv::browse::Services().hooks.translate(key) : nullptr;
  return t != nullptr && *t != 0 ? U(t) : std::u16string(english);
}

void CALLBACK CleanTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  CleanRandomCacheShard();
}

}   // namespace

BEGIN_MESSAGE_MAP(CBrowseView, CScrollView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_MESSAGE(kMsgThumbnailReady, OnThumbnailReady)
ON_MESSAGE(kMsgDeferredDrop, OnDeferredDrop)
ON_REGISTERED_MESSAGE(AFX_WM_CHANGE_CURRENT_FOLDER, OnFolderChanged)
ON_COMMAND(kSelectAll, OnSelectAll)
ON_UPDATE_COMMAND_UI(kSelectAll, OnUpdateAlways)
ON_COMMAND(kSelectNone, OnSelectNone)
ON_UPDATE_COMMAND_UI(kSelectNone, OnUpdateSelectNone)
ON_COMMAND_RANGE(kSortName, kSortHeight, OnSortKey)
ON_UPDATE_COMMAND_UI_RANGE(kSortName, kSortHeight, OnUpdateSortKey)
ON_COMMAND_RANGE(kAscending, kDescending, OnSortDirection)
ON_UPDATE_COMMAND_UI_RANGE(kAscending, kDescending, OnUpdateSortDirection)
ON_COMMAND_RANGE(kLargeIcons, kSmallIcons, OnIconMode)
ON_UPDATE_COMMAND_UI_RANGE(kLargeIcons, kSmallIcons, OnUpdateIconMode)
ON_COMMAND(kRefresh, OnRefresh)
ON_UPDATE_COMMAND_UI(kRefresh, OnUpdateAlways)
ON_COMMAND(kClearCache, OnClearCache)
ON_UPDATE_COMMAND_UI(kClearCache, OnUpdateAlways)
ON_COMMAND(kOpen, OnOpenItems)
ON_UPDATE_COMMAND_UI(kOpen, OnUpdateAnySelected)
ON_COMMAND(kCut, OnCut)
ON_UPDATE_COMMAND_UI(kCut, OnUpdateAnySelected)
ON_COMMAND(kCopy, OnCopy)
ON_UPDATE_COMMAND_UI(kCopy, OnUpdateAnySelected)
ON_COMMAND(kPaste, OnPaste)
ON_UPDATE_COMMAND_UI(kPaste, OnUpdatePaste)
ON_COMMAND(kPasteLink, OnPasteShortcut)
ON_UPDATE_COMMAND_UI(kPasteLink, OnUpdatePasteShortcut)
ON_COMMAND(kDelete, OnDelete)
ON_UPDATE_COMMAND_UI(kDelete, OnUpdateAnySelected)
ON_COMMAND(kProperties, OnProperties)
ON_UPDATE_COMMAND_UI(kProperties, OnUpdateOneSelected)
ON_COMMAND(kStitch, OnStitch)
ON_COMMAND(kHdr, OnHdr)
ON_COMMAND(kFocusStack, OnFocusStack)
ON_UPDATE_COMMAND_UI(kStitch, OnUpdateJob)
ON_UPDATE_COMMAND_UI(kHdr, OnUpdateJob)
ON_UPDATE_COMMAND_UI(kFocusStack, OnUpdateJob)
ON_UPDATE_COMMAND_UI(kPaneItemName, OnUpdateStatusPane)
ON_UPDATE_COMMAND_UI(kPanePosition, OnUpdateStatusPane)
ON_UPDATE_COMMAND_UI(kPaneImageInfo, OnUpdateStatusPane)
END_MESSAGE_MAP()

CBrowseView::CBrowseView() {
  g_BrowseView = this;
}

CBrowseView::~CBrowseView() {
  // The pen is made once by DrawBand and kept for later bands, so it is the view's to delete.
  if (m_BandPen) ::DeleteObject(m_BandPen);
  // A newer view may have put itself in the global since; only the view that is still registered
  // clears it.
  if (g_BrowseView == this) g_BrowseView = nullptr;
}

BOOL CBrowseView::PreCreateWindow(CREATESTRUCTW& cs) {
  // CS_DBLCLKS is what makes Windows send the double-click message that opens an item. The class
  // has no background brush, so OnEraseBkgnd has to paint the background.
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return CScrollView::PreCreateWindow(cs);
}

int CBrowseView::OnCreate(LPCREATESTRUCT cs) {
  if (CScrollView::OnCreate(cs) == -1) return -1;
  m_DropTarget.Register(this);
  // The worker posts to and repaints this window, so the handle is published only once creation
  // has succeeded.
  g_BrowseViewWnd.store(m_hWnd);
  return 0;
}

void CBrowseView::OnDestroy() {
  // The worker is told to pause and loses the window handle before the items are freed, so that it
  // is not sent on to a view that is going away.
  g_ThumbState.store(kThumbPause);
  g_BrowseViewWnd.store(nullptr);
  m_DropTarget.Revoke();
  ClearBrowseItems();
  g_ThumbsReady.store(0);
  CScrollView::OnDestroy();
}

void CBrowseView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  // Has to match the period given to SetTimer below, because Relayout sets the timer again only
  // when the wanted period differs from this field.
  m_CheckPeriod = 2000;
  SetTimer(kCheckTimer, 2000, nullptr);
  ::SetTimer(m_hWnd, kCleanTimer, 300000, CleanTimerProc);
  m_FolderLoaded = 1;
  // MM_TEXT makes one logical unit one pixel, so a document point is simply the client point plus
  // the scroll position. The hit tests and the band rely on that.
  SetScrollSizes(MM_TEXT, CSize(0, 0));
  // Posted rather than called, so the first folder is loaded after the initial update has
  // returned.
  PostMessage(AFX_WM_CHANGE_CURRENT_FOLDER, 0, 0);
}

void CBrowseView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  if (activate && zv::browse::Services().hooks.activated) zv::browse::Services().hooks.activated();
  CScrollView::OnActivateView(activate, activated, deactivated);
}

LRESULT CBrowseView::OnFolderChanged(WPARAM, LPARAM) {
  // Without this service the folder stays as it is and is just listed again. When the service
  // answers FALSE the folder name is emptied, which makes ReloadFolder clear the view.
  if (auto selected_folder = zv::browse::Services().selected_folder) {
    WCHAR folder[MAX_PATH] = {};
    if (!selected_folder(folder))
      g_BrowseFolder[0] = 0;
    else if (m_hWnd != nullptr)
      lstrcpynW(g_BrowseFolder, folder, MAX_PATH);
  }
  ReloadFolder();
  return 0;
}

// Lists g_BrowseFolder anew, or empties the view when no folder is set. The order inside the lock
// matters: the sort decides the indices, Relayout turns them into cells and columns, and
// ResumeThumbnails uses the column count to find the first visible item.
void CBrowseView::ReloadFolder() {
  g_ThumbState.store(kThumbPause);
  if (g_BrowseFolder[0]) {
    LockBrowseItems();
    LoadFolderItems();
    // The keys from kBySize to kByHeight need source_size, which is not known for a fresh listing
    // until the thumbnails are made; OnThumbnailReady sorts by them later. Other keys can be
    // applied at once.
    if (g_BrowseSortKey < zv::browse::kBySize || g_BrowseSortKey > zv::browse::kByHeight) SortItems();
    Relayout();
    ResumeThumbnails();
    m_FolderLoaded = 1;
  } else {
    ClearBrowseItems();
    Relayout();
    g_ThumbsReady.store(0);
  }
}

// At 96 DPI a thumbnail cell is 112 x 136 (96 + 2 * 8 wide, plus 24 for the caption in height) and
// a list cell is 164 x 44.
CSize CBrowseView::CellSize() const {
  const Metrics mt = CurrentMetrics();
  if (g_BrowseLargeIcons) return CSize(96 + 2 * mt.m, 96 + 2 * mt.m + mt.c);
  return CSize(mt.text + 2 * mt.n + mt.gap, 32 + 2 * mt.n);
}

// Ends a change begun with LockBrowseItems: ResumeThumbnailsFrom leaves the lock, so a call
// without the lock held is an error.
void CBrowseView::ResumeThumbnails() {
  const CSize cell = CellSize();
  // First item of the top visible row: scrolled to y = 300 with cells 136 high and 5 columns, row
  // 2 gives index 10. The column count is 0 after an empty layout, hence the lower limit of 1.
  const LONG first = cell.cy > 0 ? (GetScrollPosition().y / cell.cy) * std::max(m_Columns, 1) : 0;
  ResumeThumbnailsFrom(first);
}

// Computes the grid for the current mode and window size and stores a cell in every item. It also
// adapts the folder check's timer to the number of items.
void CBrowseView::Relayout() {
  const size_t count = g_BrowseItems.size();
  const int period = zv::browse::CheckPeriodMs(count);
  if (period != m_CheckPeriod && m_hWnd) {
    m_CheckPeriod = period;
    SetTimer(kCheckTimer, static_cast<UINT>(period), nullptr);
  }
  if (count == 0) {
    // No grid exists for an empty list; returning here also keeps the divisions by m_Columns below
    // away from zero.
    m_Columns = m_Rows = 0;
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    Invalidate(TRUE);
    return;
  }
  CRect client;
  GetClientRect(&client);
  const DWORD style = static_cast<DWORD>(GetStyle());
  int available = client.Width();
  // The client width leaves out a visible scroll bar. Adding it back gives LayoutGrid the same
  // width whether the bar is showing or not; otherwise the result could depend on the previous
  // layout.
  if (style & WS_VSCROLL) available += ::GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) available += ::GetSystemMetrics(SM_CYHSCROLL);
  const CSize cell = CellSize();
  const zv::browse::Grid g =
      zv::browse::LayoutGrid(count, available, client.Height(), {cell.cx, cell.cy}, ::GetSystemMetrics(SM_CXVSCROLL));
  m_Columns = g.columns;
  m_Rows = g.rows;
  for (size_t k = 0; k < count; ++k) {
    // Items fill the grid row by row. With 5 columns, item 12 lands in column 2, row 2; with 112 x
    // 136 cells its corner is at (224, 272). Only the rectangle of the current mode is written, so
    // the other mode's may be stale.
    const int col = static_cast<int>(k % static_cast<size_t>(m_Columns));
    const int row = static_cast<int>(k / static_cast<size_t>(m_Columns));
    RECT r{col * cell.cx, row * cell.cy, (col + 1) * cell.cx, (row + 1) * cell.cy};
    (g_BrowseLargeIcons ? g_BrowseItems[k]->thumb_cell : g_BrowseItems[k]->list_cell) = r;
  }
  // The cell size is passed as the page step, so Page Up and Page Down move by one row of cells.
  SetScrollSizes(MM_TEXT, CSize(m_Columns * cell.cx, m_Rows * cell.cy), cell);
  Invalidate(TRUE);
}

BOOL CBrowseView::OnEraseBkgnd(CDC* dc) {
  CRect box;
  dc->GetClipBox(&box);
  ::FillRect(dc->m_hDC, &box, ::GetSysColorBrush(COLOR_WINDOW));
  // Nonzero tells Windows that the background is done.
  return TRUE;
}

// The scroll view has already shifted the DC's origin by the scroll position, so cells are drawn
// at their document coordinates without any correction.
void CBrowseView::OnDraw(CDC* dc) {
  HDC hdc = dc->m_hDC;
  RECT clip;
  ::GetClipBox(hdc, &clip);
  const Metrics mt = CurrentMetrics();
  const bool large = g_BrowseLargeIcons != 0;
  const int margin = large ? mt.m : mt.n;
  HGDIOBJ old_font = ::SelectObject(hdc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(hdc, TRANSPARENT);
  for (const BrowseItem* item : g_BrowseItems) {
    const RECT& cell = large ? item->thumb_cell : item->list_cell;
    RECT hit;
    // Cells outside the clip are skipped, which keeps the small repaints of RepaintCells cheap in
    // a long list.
    if (!::IntersectRect(&hit, &cell, &clip)) continue;
    const bool selected = (item->flags & kItemSelected) != 0;
    if (selected) {
      RECT r = cell;
      ::InflateRect(&r, -margin, -margin);
      ::FillRect(hdc, &r, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    ::SetTextColor(hdc, selected ? RGB(255, 255, 255) : ::GetSysColor(COLOR_WINDOWTEXT));
    const uint8_t* pixels = large ? item->large_pixels : item->small_pixels;
    const SIZE size = large ? item->large_size : item->small_size;
    const int box = large ? 96 : 32;
    // An item without a picture yet still gets its highlight and its name; the picture follows
    // with a later repaint.
    if (pixels != nullptr && size.cx > 0 && size.cy > 0) {
      BITMAPINFOHEADER h{};
      h.biSize = sizeof h;
      h.biWidth = size.cx;
      // A positive height means bottom-up rows, as the items store them. At 24 bits there is no
      // colour table, so the bare header can stand in for a BITMAPINFO.
      h.biHeight = size.cy;
      h.biPlanes = 1;
      h.biBitCount = 24;
      // Centres the picture in its box: one 64 pixels high in a 96 pixel box starts 16 pixels
      // below the margin.
      const int x = cell.left + margin + (box - size.cx) / 2;
      const int y = cell.top + margin + (box - size.cy) / 2;
      ::SetStretchBltMode(hdc, COLORONCOLOR);
      ::StretchDIBits(hdc, x, y, size.cx, size.cy, 0, 0, size.cx, size.cy, pixels,
                      reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS, SRCCOPY);
    }
    const std::u16string name = zv::browse::FileNamePart(U(item->path));
    // In thumbnail mode the name takes the caption strip at the bottom of the cell; in list mode
    // it takes the space to the right of the 32 pixel picture.
    RECT text = large ? RECT{cell.left + margin, cell.bottom - mt.c - margin, cell.right - margin, cell.bottom - margin}
                      : RECT{cell.left + 2 * margin + 32, cell.top + margin, cell.right - margin, cell.bottom - margin};
    ::DrawTextW(hdc, reinterpret_cast<const WCHAR*>(name.c_str()), static_cast<int>(name.size()), &text,
                (large ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  // An existing folder without pictures does not get the hint; only a missing folder does.
  if (g_BrowseItems.empty() && g_BrowseFolder[0] == 0) {
    // No folder chosen yet: say where one is chosen rather than show an empty window.
    const WCHAR* hint = zv::browse::Services().hooks.translate
                            ? zv::browse::Services().hooks.translate("ids_browse_hint_nofolder")
                            : nullptr;
    if (hint == nullptr || *hint == 0) hint = L"Choose a folder in the Folders pane to see its pictures.";
    RECT client;
    GetClientRect(&client);
    // GetClientRect gives window coordinates while the DC works in document coordinates, so the
    // rectangle is moved by the scroll position to stay in sight.
    const CPoint scroll = GetScrollPosition();
    ::OffsetRect(&client, scroll.x, scroll.y);
    client.top += 2 * margin + 8;
    ::SetTextColor(hdc, ::GetSysColor(COLOR_GRAYTEXT));
    ::DrawTextW(hdc, hint, -1, &client, DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  }
  ::SelectObject(hdc, old_font);
}

// The part of a cell that reacts to the mouse, in document coordinates: the cell without its
// margins, the same area that the highlight fills. The gaps between items therefore count as
// background, where a band can start.
RECT CBrowseView::ShrunkCell(size_t index) const {
  const Metrics mt = CurrentMetrics();
  RECT r = g_BrowseLargeIcons ? g_BrowseItems[index]->thumb_cell : g_BrowseItems[index]->list_cell;
  const int margin = g_BrowseLargeIcons ? mt.m : mt.n;
  ::InflateRect(&r, -margin, -margin);
  return r;
}

// Returns the index of the item under a client point, or -1 for background.
int CBrowseView::ItemAt(CPoint client) const {
  const CPoint doc = client + GetScrollPosition();
  for (size_t i = 0; i < g_BrowseItems.size(); ++i) {
    const RECT r = ShrunkCell(i);
    if (::PtInRect(&r, doc)) return static_cast<int>(i);
  }
  return -1;
}

// Takes indices into the current list, so it must run before anything reorders or shortens that
// list. Cells are moved from document to client coordinates for InvalidateRect.
void CBrowseView::RepaintCells(const std::vector<size_t>& changed) {
  const CPoint scroll = GetScrollPosition();
  for (size_t i : changed) {
    RECT r = g_BrowseLargeIcons ? g_BrowseItems[i]->thumb_cell : g_BrowseItems[i]->list_cell;
    ::OffsetRect(&r, -scroll.x, -scroll.y);
    InvalidateRect(&r, TRUE);
  }
}

// Draws the band by inverting pixels, so a second call with the same corners and scroll position
// erases it. Callers must pair the calls and change m_BandCurrent only while the band is off the
// screen.
void CBrowseView::DrawBand() {
  if (m_BandPen == nullptr) {
    LOGBRUSH brush{BS_SOLID, RGB(0, 0, 0), 0};
    m_BandPen = ::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
    // Falls back to a plain dotted pen when the alternating one cannot be made.
    if (m_BandPen == nullptr) m_BandPen = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  }
  CRect client;
  GetClientRect(&client);
  const CPoint scroll = GetScrollPosition();
  const CPoint a = m_BandAnchor - scroll;
  CPoint b = m_BandCurrent - scroll;
  // Keeps the moving corner inside the window when the mouse is dragged beyond it: with a client
  // width of 800, x stays within 1 to 799. The inner maximum keeps the upper limit from falling
  // below 1 in a tiny window.
  b.x = std::min<LONG>(std::max<LONG>(b.x, 1), std::max<LONG>(client.Width() - 1, 1));
  b.y = std::min<LONG>(std::max<LONG>(b.y, 1), std::max<LONG>(client.Height() - 1, 1));
  HDC dc = ::GetDC(m_hWnd);
  // Restoring the saved state also takes m_BandPen out of the DC before it is released, so the pen
  // can be deleted later.
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, m_BandPen);
  ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::SetROP2(dc, R2_NOTXORPEN);
  ::Rectangle(dc, a.x, a.y, b.x, b.y);
  ::RestoreDC(dc, saved);
  ::ReleaseDC(m_hWnd, dc);
}

// A press on the background starts a band. On an unselected item it selects the item, alone or
// with Ctrl in addition to the others, and offers a drag. On a selected item Ctrl deselects it;
// without Ctrl the whole selection is kept so that several items can be dragged together.
void CBrowseView::OnLButtonDown(UINT flags, CPoint point) {
  SetFocus();
  const bool ctrl = (flags & MK_CONTROL) != 0;
  const int hit = ItemAt(point);
  if (hit < 0) {
    // The anchor is kept in document coordinates, so it stays on the same spot of the grid when
    // the view scrolls.
    m_BandAnchor = m_BandCurrent = point + GetScrollPosition();
    // Holding the capture is also the sign that a band is in progress; OnMouseMove and OnLButtonUp
    // return at once without it.
    SetCapture();
    return;
  }
  BrowseItem* item = g_BrowseItems[static_cast<size_t>(hit)];
  std::vector<size_t> changed;
  if (!(item->flags & kItemSelected)) {
    if (!ctrl)
      for (size_t i = 0; i < g_BrowseItems.size(); ++i)
        if (static_cast<int>(i) != hit && (g_BrowseItems[i]->flags & kItemSelected)) {
          g_BrowseItems[i]->flags &= ~kItemSelected;
          changed.push_back(i);
        }
    item->flags |= kItemSelected;
    changed.push_back(static_cast<size_t>(hit));
    RepaintCells(changed);
    // Paints the new selection now, before BeginDragItems takes over.
    UpdateWindow();
    BeginDragItems(point);
  } else if (ctrl) {
    item->flags &= ~kItemSelected;
    changed.push_back(static_cast<size_t>(hit));
    RepaintCells(changed);
  } else {
    BeginDragItems(point);
  }
}

// Selects the items the band meets; without Ctrl the others are deselected first.
void CBrowseView::OnMouseMove(UINT flags, CPoint point) {
  if (::GetCapture() != m_hWnd) return;
  // Erases the old band. This has to come before m_BandCurrent changes, or the inverted pixels
  // would not cancel out.
  DrawBand();
  m_BandCurrent = point + GetScrollPosition();
  CRect band(m_BandAnchor, m_BandCurrent);
  band.NormalizeRect();
  const bool ctrl = (flags & MK_CONTROL) != 0;
  std::vector<size_t> changed;
  for (size_t i = 0; i < g_BrowseItems.size(); ++i) {
    RECT cell = ShrunkCell(i), meet;
    const bool inside = ::IntersectRect(&meet, &cell, &band) != FALSE;
    BrowseItem* item = g_BrowseItems[i];
    const bool was = (item->flags & kItemSelected) != 0;
    if (inside && !was) item->flags |= kItemSelected;
    // With Ctrl held, items that the band met and then left again stay selected.
    if (!inside && was && !ctrl) item->flags &= ~kItemSelected;
    if (((item->flags & kItemSelected) != 0) != was) changed.push_back(i);
  }
  if (!changed.empty()) {
    RepaintCells(changed);
    // Forces the changed cells to be painted while the band is off the screen. A later paint would
    // wipe parts of the new band, and the next erasing call would then leave traces.
    UpdateWindow();
  }
  DrawBand();
}

// Finishes the band: erases it, applies the selection for the final rectangle and repaints only
// the cells that changed.
void CBrowseView::OnLButtonUp(UINT flags, CPoint point) {
  if (::GetCapture() != m_hWnd) return;
  ::ReleaseCapture();
  DrawBand();
  m_BandCurrent = point + GetScrollPosition();
  CRect band(m_BandAnchor, m_BandCurrent);
  band.NormalizeRect();
  const bool ctrl = (flags & MK_CONTROL) != 0;
  std::vector<size_t> changed;
  // Notes an item only when its state really changes, so untouched cells are not repainted.
  auto set = [&](size_t i, bool on) {
    BrowseItem* item = g_BrowseItems[i];
    const bool was = (item->flags & kItemSelected) != 0;
    if (on == was) return;
    item->flags = on ? (item->flags | kItemSelected) : (item->flags & ~kItemSelected);
    changed.push_back(i);
  };
  // A rectangle without width or height counts as empty, so a perfectly straight drag is treated
  // like a click at the anchor.
  if (!band.IsRectEmpty()) {
    for (size_t i = 0; i < g_BrowseItems.size(); ++i) {
      RECT cell = ShrunkCell(i), meet;
      const bool inside = ::IntersectRect(&meet, &cell, &band) != FALSE;
      if (inside)
        set(i, true);
      else if (!ctrl)
        set(i, false);
    }
  } else {
    // A band starts only where ItemAt found nothing, so this normally stays -1. A plain click on
    // the background then deselects everything, and a Ctrl click changes nothing.
    int first = -1;
    for (size_t i = 0; i < g_BrowseItems.size() && first < 0; ++i) {
      RECT cell = ShrunkCell(i);
      if (::PtInRect(&cell, m_BandAnchor)) first = static_cast<int>(i);
    }
    if (ctrl) {
      if (first >= 0)
        set(static_cast<size_t>(first), !(g_BrowseItems[static_cast<size_t>(first)]->flags & kItemSelected));
    } else {
      for (size_t i = 0; i < g_BrowseItems.size(); ++i) set(i, static_cast<int>(i) == first);
    }
  }
  RepaintCells(changed);
}

void CBrowseView::OnLButtonDblClk(UINT, CPoint) {
  // The position is not looked at: with one item selected it opens, with several nothing happens.
  if (SelectedCount() == 1) OnOpenItems();
}

void CBrowseView::OnRButtonUp(UINT, CPoint point) {
  HMENU menu = ::LoadMenuW(AfxGetResourceHandle(),
                           MAKEINTRESOURCEW(zv::browse::Services().hooks.astronomy ? kBrowseMenuAstro : kBrowseMenu));
  if (menu == nullptr) return;
  HMENU popup = ::GetSubMenu(menu, 0);
  if (popup != nullptr) {
    if (zv::browse::Services().hooks.translate_menu) zv::browse::Services().hooks.translate_menu(popup);
    ClientToScreen(&point);
    // The main window owns the menu, so its commands and their enabled state go through the
    // frame's normal command routing.
    CWnd* owner = AfxGetMainWnd();
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, owner ? owner->m_hWnd : m_hWnd,
                     nullptr);
  }
  ::DestroyMenu(menu);
}

void CBrowseView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  switch (key) {
    // The low byte of the code is the horizontal action and the high byte the vertical one; 0xFF
    // matches no action, so only the vertical position moves.
    case VK_PRIOR: OnScroll(MAKEWORD(0xFF, SB_PAGEUP), 0); return;
    case VK_NEXT: OnScroll(MAKEWORD(0xFF, SB_PAGEDOWN), 0); return;
    case VK_HOME: OnScroll(MAKEWORD(0xFF, SB_TOP), 0); return;
    case VK_END: OnScroll(MAKEWORD(0xFF, SB_BOTTOM), 0); return;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    // The arrow keys are swallowed here and do not reach the base class.
    case VK_DOWN: return;
    case VK_DELETE: OnDelete(); return;
    default: CScrollView::OnKeyDown(key, repeat, flags);
  }
}

BOOL CBrowseView::OnScrollBy(CSize size, BOOL do_scroll) {
  if (!CScrollView::OnScrollBy(size, do_scroll)) return FALSE;
  // With thumbnails still outstanding, the worker is sent to the row now on top, so that visible
  // items come first. At y = 300, with cells 136 high and 5 columns, it restarts at item 10. The
  // comparison below avoids a restart while the top row stays the same.
  if (g_ThumbsReady.load() == 0) {
    const CSize cell = CellSize();
    const LONG first = std::max<LONG>(0, (GetScrollPosition().y / std::max<LONG>(cell.cy, 1)) * m_Columns);
    if (first != g_ThumbFirstIndex.load()) {
      g_ThumbState.store(kThumbRestart);
      g_ThumbFirstIndex.store(first);
      if (g_ThumbWakeEvent) ::SetEvent(g_ThumbWakeEvent);
    }
  }
  return TRUE;
}

void CBrowseView::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  Relayout();
}

// Looks for files that vanished, changed or appeared in the folder, with the worker paused for the
// whole check.
void CBrowseView::OnTimer(UINT_PTR id) {
  if (id != kCheckTimer) {
    CScrollView::OnTimer(id);
    return;
  }
  // Waits until the thumbnails are done, so that the check does not interrupt a running pass.
  if (!m_FolderLoaded || g_ThumbsReady.load() == 0) return;
  const DWORD start = ::GetTickCount();
  LockBrowseItems();
  bool removed = false, repaint = false;
  for (size_t i = 0; i < g_BrowseItems.size();) {
    const int r = CheckBrowseItem(g_BrowseItems[i]);
    if (r == 1) {
      BrowseItem* gone = g_BrowseItems[i];
      // Erasing moves the next item to index i, so the loop continues without advancing. The
      // item's buffers come from malloc and the item itself from new, so each is released its own
      // way.
      g_BrowseItems.erase(g_BrowseItems.begin() + static_cast<long>(i));
      std::free(gone->target);
      std::free(gone->large_pixels);
      std::free(gone->small_pixels);
      delete gone;
      removed = true;
      continue;
    }
    repaint = repaint || r == 2;
    ++i;
  }
  // When checking the known items took 2 seconds or more, the scan for new files is left out of
  // this round. The unsigned difference stays right when the tick counter wraps around.
  const bool appended = ::GetTickCount() - start < 2000 && ScanNewFiles();
  if (appended || removed) {
    Relayout();
    // The order is not renewed here; the flag lets OnSortKey sort again even when the user picks
    // the key already in force.
    m_ResortPending = 1;
  } else if (repaint) {
    Invalidate(FALSE);
  }
  ResumeThumbnails();
}

// Size, width and height of the sources are known now, so a sort by one of them is done here. The
// grid is laid out again only if the order changed.
LRESULT CBrowseView::OnThumbnailReady(WPARAM, LPARAM) {
  if (m_FolderLoaded && g_BrowseSortKey >= zv::browse::kBySize && g_BrowseSortKey <= zv::browse::kByHeight &&
      SortItems())
    Relayout();
  return 0;
}

// Sorts the list in place and returns TRUE only if the order changed. Cells belong to the items
// and move with them, so the caller must run Relayout after a change.
BOOL CBrowseView::SortItems() {
  const std::vector<BrowseItem*> before = g_BrowseItems;
  auto facts = [](const BrowseItem* item) {
    zv::browse::SortFacts f;
    f.path = U(item->path);
    f.width = item->source_size.cx;
    f.height = item->source_size.cy;
    if (g_BrowseSortKey == zv::browse::kByType && zv::browse::Services().hooks.type_index)
      f.type_index = zv::browse::Services().hooks.type_index(item->Source());
    return f;
  };
  // The facts are gathered once per item before sorting, rather than in each comparison. The
  // stable sort keeps items that compare equal in their present order.
  std::vector<std::pair<zv::browse::SortFacts, BrowseItem*>> keyed;
  for (BrowseItem* item : g_BrowseItems) keyed.emplace_back(facts(item), item);
  const int key = g_BrowseSortKey;
  const bool desc = g_BrowseDescending != 0;
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return zv::browse::SortsBefore(a.first, b.first, key, desc); });
  for (size_t i = 0; i < keyed.size(); ++i) g_BrowseItems[i] = keyed[i].second;
  return g_BrowseItems != before;
}

std::u16string CBrowseView::StatusText(UINT pane) const {
  switch (pane) {
    case kPaneItemName: {
      const BrowseItem* one = SingleSelected();
      if (one == nullptr) return {};
      return zv::browse::ItemNameText(U(one->path), U(one->target));
    }
    case kPanePosition: return zv::browse::PositionText(g_BrowseItems.size(), SelectedCount(), SingleSelectedIndex());
    case kPaneImageInfo: {
      std::vector<zv::browse::ItemInfo> infos;
      for (const BrowseItem* item : g_BrowseItems)
        infos.push_back({(item->flags & kItemSelected) != 0, (item->flags & kItemMade) != 0, item->source_size.cx,
                         item->source_size.cy, item->source_depth});
      return zv::browse::ImageInfoText(infos, Translated("ids_browse_waiting", u"Waiting..."),
                                       Translated("ids_browse_imageinfo", u"%d bpp  %d x %d"));
    }
    default: return {};
  }
}

void CBrowseView::OnUpdateStatusPane(CCmdUI* ui) {
  const std::u16string text = StatusText(ui->m_nID);
  ui->Enable(TRUE);
  // The pane's text is a local string, so the pointer is valid only until this handler returns.
  ui->SetText(reinterpret_cast<const WCHAR*>(text.c_str()));
}

void CBrowseView::OnUpdateAlways(CCmdUI* ui) {
  ui->Enable(TRUE);
}

void CBrowseView::OnSelectAll() {
  for (BrowseItem* item : g_BrowseItems) item->flags |= kItemSelected;
  Invalidate(TRUE);
}

void CBrowseView::OnSelectNone() {
  for (BrowseItem* item : g_BrowseItems) item->flags &= ~kItemSelected;
  Invalidate(TRUE);
}

void CBrowseView::OnUpdateSelectNone(CCmdUI* ui) {
  ui->Enable(SelectedCount() > 0);
}

void CBrowseView::OnSortKey(UINT id) {
  if (g_ThumbsReady.load() == 0) return;
  const int key = static_cast<int>(id - kSortName);
  // The same key is normally ignored, but sorts again when OnTimer has added or removed files
  // since the last sort.
  if (key != g_BrowseSortKey || m_ResortPending) {
    g_BrowseSortKey = key;
    SortItems();
    Relayout();
  }
  m_ResortPending = 0;
}

void CBrowseView::OnUpdateSortKey(CCmdUI* ui) {
  ui->Enable(g_ThumbsReady.load() != 0);
  ui->SetCheck(static_cast<int>(ui->m_nID - kSortName) == g_BrowseSortKey);
}

void CBrowseView::OnSortDirection(UINT id) {
  if (g_ThumbsReady.load() == 0) return;
  const int desc = id == kDescending ? 1 : 0;
  if (desc == g_BrowseDescending) return;
  g_BrowseDescending = desc;
  // The other direction may leave the order as it was, for instance with a single item; the layout
  // is then kept.
  if (SortItems()) Relayout();
}

void CBrowseView::OnUpdateSortDirection(CCmdUI* ui) {
  ui->Enable(g_ThumbsReady.load() != 0);
  ui->SetCheck((ui->m_nID == kDescending) == (g_BrowseDescending != 0));
}

void CBrowseView::OnIconMode(UINT id) {
  const int large = id == kLargeIcons ? 1 : 0;
  if (large == g_BrowseLargeIcons) return;
  g_BrowseLargeIcons = large;
  // The cells of the new mode may never have been set, or may date from another window size, so
  // they have to be computed before painting.
  Relayout();
}

void CBrowseView::OnUpdateIconMode(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck((ui->m_nID == kLargeIcons) == (g_BrowseLargeIcons != 0));
}

void CBrowseView::OnRefresh() {
  ReloadFolder();
}

void CBrowseView::OnClearCache() {
  ClearThumbnailCache();
}

void CBrowseView::OnOpenItems() {
  if (zv::browse::Services().hooks.open_file == nullptr) return;
  // Opens a shortcut's target rather than the shortcut. The hook must not change g_BrowseItems
  // while this loop walks it.
  for (const BrowseItem* item : g_BrowseItems)
    if (item->flags & kItemSelected) zv::browse::Services().hooks.open_file(item->Source());
}

void CBrowseView::OnUpdateAnySelected(CCmdUI* ui) {
  ui->Enable(SelectedCount() > 0);
}

void CBrowseView::OnUpdateOneSelected(CCmdUI* ui) {
  ui->Enable(SelectedCount() == 1);
}

// ---- the jobs of the selection ----

void CBrowseView::OnUpdateJob(CCmdUI* ui) {
  std::vector<bool> selected;
  for (const BrowseItem* item : g_BrowseItems) selected.push_back((item->flags & kItemSelected) != 0);
  // Uses the same choice of files as OnJob. With nothing selected all items count, so the command
  // is disabled only when there are no files to take.
  ui->Enable(!zv::browse::JobFileIndices(selected).empty());
}

void CBrowseView::OnJob(UINT id) {
  std::vector<bool> selected;
  for (const BrowseItem* item : g_BrowseItems) selected.push_back((item->flags & kItemSelected) != 0);
  const std::vector<size_t> chosen = zv::browse::JobFileIndices(selected);
  if (chosen.empty()) return;
  std::vector<std::u16string> files;
  // The paths are copied, so the list handed to the starter does not depend on the items'
  // lifetime.
  for (size_t i : chosen) files.push_back(U(g_BrowseItems[i]->Source()));
  const BrowseJob job = id == kStitch ? BrowseJob::kStitch : id == kHdr ? BrowseJob::kHdr : BrowseJob::kFocusStack;
  if (auto starter = zv::browse::Services().job_starter) {
    starter(job, files, GetParent() ? GetParent()->m_hWnd : m_hWnd);
    return;
  }
  // Reached only when no starter is set: the user gets a message instead of a command that does
  // nothing.
  const WCHAR* text = zv::browse::Services().hooks.translate
                          ? zv::browse::Services().hooks.translate("ids_browse_job_unavailable")
                          : nullptr;
  AfxMessageBox(text && *text ? text : L"This job is not available.", MB_ICONINFORMATION);
}

void CBrowseView::OnStitch() {
  OnJob(kStitch);
}
void CBrowseView::OnHdr() {
  OnJob(kHdr);
}
void CBrowseView::OnFocusStack() {
  OnJob(kFocusStack);
}

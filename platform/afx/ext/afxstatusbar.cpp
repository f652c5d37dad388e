/*
 * Keeps a row of panes, each with text, an optional image or animation and an optional progress
 * bar, and draws them through the visual manager. Setters look a pane up by index through
 * _GetPanePtr, change it, and then either repaint that pane or, when its room may change, run
 * RecalcLayout, which assigns the rectangles used by painting and hit testing. Command handlers
 * reach the panes through OnUpdateCmdUI and CStatusCmdUI, and a double click sends a pane's id
 * back as a command. Animation timers use the pane's index plus one as their id.
 */
#include "platform/afx/ext/afxstatusbar.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMFCStatusBar, CPane)

namespace {

const int kGap = 2;   // between panes

// Carries a pane's update handler to the pane: text, enabled state, pop-out for checked.
class CStatusCmdUI : public CCmdUI {
 public:
  CMFCStatusBar* bar = nullptr;
  void Enable(BOOL on) override {
    // Records that the handler has decided the enabled state itself.
    m_bEnableChanged = TRUE;
    // The old bit is cleared first and the other style bits are carried over. SetPaneStyle ignores
    // an unchanged style, so repeated updates cause no repainting.
    UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_DISABLED;
    bar->SetPaneStyle(static_cast<int>(m_nIndex), on ? style : style | SBPS_DISABLED);
  }
  void SetCheck(int check) override {
    UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_POPOUT;
    bar->SetPaneStyle(static_cast<int>(m_nIndex), check ? style | SBPS_POPOUT : style);
  }
  void SetRadio(BOOL on) override { SetCheck(on); }
  void SetText(LPCWSTR text) override { bar->SetPaneText(static_cast<int>(m_nIndex), text); }
};

}   // namespace

CMFCStatusBar::~CMFCStatusBar() {
  // The image lists belong to the panes: they are created or duplicated here and never borrowed
  // from a caller.
  for (auto& p : m_panes)
    if (p.hImage) ImageList_Destroy(p.hImage);
}

BEGIN_MESSAGE_MAP(CMFCStatusBar, CPane)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDBLCLK()
ON_WM_NCHITTEST()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CMFCStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  return CreateEx(parent, 0, style, id);
}

BOOL CMFCStatusBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id) {
  // A bar with no side given goes to the bottom.
  if (!(style & CBRS_ALIGN_ANY)) style |= CBRS_BOTTOM;
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and OnLButtonDblClk would never
  // run.
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
  return CPane::CreateEx(0, cls, nullptr, (style & ~CBRS_GRIPPER) | WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0),
                         parent, id, 0);
}

// Tries the docking frame, then the window's owner, then the parent; the first one found receives
// the pane commands.
CWnd* CMFCStatusBar::GetCommandTarget() const {
  if (CWnd* site = GetDockSiteFrameWnd()) return site;
  if (HWND owner = ::GetWindow(m_hWnd, GW_OWNER)) return CWnd::FromHandle(owner);
  return GetParent();
}

void CMFCStatusBar::OnDestroy() {
  // Done before the base call, while the window that owns the timers still exists.
  for (int i = 0; i < GetCount(); ++i) KillTimer(static_cast<UINT_PTR>(i + 1));
  CPane::OnDestroy();
}

// ---- panes ----

BOOL CMFCStatusBar::SetIndicators(const UINT* ids, int count) {
  for (auto& p : m_panes)
    if (p.hImage) ImageList_Destroy(p.hImage);
  m_panes.clear();
  // The old panes are already gone at this point, so a refused call leaves the bar empty.
  if (count < 0 || (count > 0 && !ids)) return FALSE;
  for (int i = 0; i < count; ++i) {
    CMFCStatusBarPaneInfo p;
    p.nID = ids[i];
    // Id 0 makes a borderless spacer without text; updates and double clicks pass over it.
    if (p.nID == 0) {
      p.nStyle = SBPS_NOBORDERS;
      p.cxText = 8;
    } else {
      p.strText.LoadString(p.nID);
      // The screen's device context is used because the bar may not have a window yet. The width
      // of the loaded string becomes the pane's width and later texts do not change it.
      HDC screen = ::GetDC(nullptr);
      HGDIOBJ old = ::SelectObject(screen, afxGlobalData.fontRegular.m_hObject);
      SIZE s = {};
      ::GetTextExtentPoint32W(screen, p.strText, p.strText.GetLength(), &s);
      ::SelectObject(screen, old);
      ::ReleaseDC(nullptr, screen);
      p.cxText = s.cx;
    }
    m_panes.push_back(p);
  }
  RecalcLayout();
  return TRUE;
}

// The one range check behind the index-based methods: a bad index gives null, which setters ignore
// and getters answer with zero or empty. The pointer is good only until SetIndicators rebuilds the
// panes.
CMFCStatusBarPaneInfo* CMFCStatusBar::_GetPanePtr(int index) const {
  return index >= 0 && index < GetCount() ? &m_panes[index] : nullptr;
}

int CMFCStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[i].nID == id) return i;
  return -1;
}

UINT CMFCStatusBar::GetItemID(int index) const {
  auto* p = _GetPanePtr(index);
  return p ? p->nID : 0;
}

void CMFCStatusBar::GetItemRect(int index, LPRECT rect) const {
  auto* p = _GetPanePtr(index);
  *rect = p ? p->rect : CRect();
}

void CMFCStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  auto* p = _GetPanePtr(index);
  if (!p) return;
  p->nID = id;
  p->nStyle = style;
  p->cxText = std::max(0, width);
  RecalcLayout();
}

void CMFCStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  auto* p = _GetPanePtr(index);
  id = p ? p->nID : 0;
  style = p ? p->nStyle : 0;
  width = p ? p->cxText : 0;
}

int CMFCStatusBar::GetPaneWidth(int index) const {
  auto* p = _GetPanePtr(index);
  return p ? p->cxText : 0;
}

void CMFCStatusBar::SetPaneWidth(int index, int width) {
  if (auto* p = _GetPanePtr(index)) {
    p->cxText = std::max(0, width);
    RecalcLayout();
  }
}

UINT CMFCStatusBar::GetPaneStyle(int index) const {
  auto* p = _GetPanePtr(index);
  return p ? p->nStyle : 0;
}

void CMFCStatusBar::SetPaneStyle(int index, UINT style) {
  auto* p = _GetPanePtr(index);
  if (!p || p->nStyle == style) return;
  // The exclusive or leaves the stretch bit set only if it differs between the two styles. Only
  // that bit moves other panes; borders, disabling and the like need just a repaint.
  BOOL relayout = (p->nStyle ^ style) & SBPS_STRETCH;
  p->nStyle = style;
  if (relayout)
    RecalcLayout();
  else
    InvalidatePane(index);
}

CString CMFCStatusBar::GetPaneText(int index) const {
  auto* p = _GetPanePtr(index);
  return p ? p->strText : CString();
}

BOOL CMFCStatusBar::SetPaneText(int index, LPCWSTR text, BOOL update) {
  auto* p = _GetPanePtr(index);
  if (!p) return FALSE;
  CString value = text ? text : L"";
  // Equal text returns early, so a handler that sets the same text again and again does not make
  // the bar flicker.
  if (p->strText == value) return TRUE;
  p->strText = value;
  if (update) InvalidatePane(index);
  return TRUE;
}

void CMFCStatusBar::SetPaneTextColor(int index, COLORREF color, BOOL update) {
  if (auto* p = _GetPanePtr(index)) {
    // (COLORREF)-1 stands for the visual manager's colour, as OnDrawPane tests.
    p->clrText = color;
    if (update) InvalidatePane(index);
  }
}

void CMFCStatusBar::SetPaneBackgroundColor(int index, COLORREF color, BOOL update) {
  if (auto* p = _GetPanePtr(index)) {
    p->clrBackground = color;
    if (update) InvalidatePane(index);
  }
}

void CMFCStatusBar::SetTipText(int index, LPCWSTR tip) {
  if (auto* p = _GetPanePtr(index)) p->strToolTip = tip ? tip : L"";
}

CString CMFCStatusBar::GetTipText(int index) const {
  auto* p = _GetPanePtr(index);
  return p ? p->strToolTip : CString();
}

void CMFCStatusBar::SetPaneIcon(int index, HICON icon, BOOL update) {
  auto* p = _GetPanePtr(index);
  if (!p) return;
  // A still icon ends a running animation; with the frame count at 0, OnDrawPane draws image 0.
  KillTimer(static_cast<UINT_PTR>(index + 1));
  p->nFrameCount = p->nCurrFrame = 0;
  if (!icon) {
    if (p->hImage) ImageList_Destroy(p->hImage);
    p->hImage = nullptr;
    p->sizeIcon = CSize();
  } else {
    ICONINFO ii = {};
    // Used when the icon has no colour bitmap to measure.
    CSize size(16, 16);
    if (::GetIconInfo(icon, &ii)) {
      BITMAP bm = {};
      if (ii.hbmColor && ::GetObjectW(ii.hbmColor, sizeof bm, &bm)) size = CSize(bm.bmWidth, bm.bmHeight);
      // GetIconInfo makes new bitmaps that the caller must delete, or each call would leak two.
      if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
      if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
    }
    // Same size: the image is swapped in place and the list kept. Another size needs a new list,
    // as an image list holds a single image size.
    if (p->hImage && p->sizeIcon == size) {
      ImageList_ReplaceIcon(p->hImage, 0, icon);
    } else {
      if (p->hImage) ImageList_Destroy(p->hImage);
      p->hImage = ImageList_Create(size.cx, size.cy, ILC_COLOR32 | ILC_MASK, 1, 0);
      ImageList_AddIcon(p->hImage, icon);
      p->sizeIcon = size;
    }
  }
  if (update) RecalcLayout();
}

void CMFCStatusBar::SetPaneIcon(int index, HBITMAP bitmap, COLORREF transparent, BOOL update) {
  auto* p = _GetPanePtr(index);
  if (!p) return;
  if (p->hImage) ImageList_Destroy(p->hImage);
  p->hImage = nullptr;
  p->sizeIcon = CSize();
  BITMAP bm = {};
  if (bitmap && ::GetObjectW(bitmap, sizeof bm, &bm)) {
    p->hImage = ImageList_Create(bm.bmWidth, bm.bmHeight, ILC_COLOR32 | ILC_MASK, 1, 0);
    ImageList_AddMasked(p->hImage, bitmap, transparent);
    p->sizeIcon = CSize(bm.bmWidth, bm.bmHeight);
  }
  if (update) RecalcLayout();
}

void CMFCStatusBar::SetPaneAnimation(int index, HIMAGELIST list, UINT elapse, BOOL update) {
  auto* p = _GetPanePtr(index);
  if (!p) return;
  KillTimer(static_cast<UINT_PTR>(index + 1));
  if (p->hImage) ImageList_Destroy(p->hImage);
  // The pane works on its own copy, so the caller keeps its list and may destroy it.
  p->hImage = list ? ImageList_Duplicate(list) : nullptr;
  p->nFrameCount = p->hImage ? ImageList_GetImageCount(p->hImage) : 0;
  p->nCurrFrame = 0;
  int cx = 0, cy = 0;
  if (p->hImage) ImageList_GetIconSize(p->hImage, &cx, &cy);
  p->sizeIcon = CSize(cx, cy);
  // A single frame needs no timer. An elapse of 0 means half a second.
  if (p->nFrameCount > 1 && m_hWnd) SetTimer(static_cast<UINT_PTR>(index + 1), elapse ? elapse : 500);
  if (update) RecalcLayout();
}

void CMFCStatusBar::OnTimer(UINT_PTR id) {
  auto* p = _GetPanePtr(static_cast<int>(id) - 1);
  // Ignores ids that match no pane or a pane that is not animated.
  if (!p || p->nFrameCount <= 1) return;
  // Three frames run 0, 1, 2 and back to 0.
  p->nCurrFrame = (p->nCurrFrame + 1) % p->nFrameCount;
  InvalidatePane(static_cast<int>(id) - 1);
}

void CMFCStatusBar::EnablePaneProgressBar(int index, long total, BOOL display_text, COLORREF clrBar, COLORREF clrDest,
                                          COLORREF clrText) {
  auto* p = _GetPanePtr(index);
  if (!p) return;
  // A total above zero switches the pane from text to a progress bar; zero or less brings the text
  // back. Progress restarts at 0 either way.
  p->nProgressTotal = total;
  p->nProgressCurr = 0;
  p->bProgressText = display_text;
  p->clrProgressBar = clrBar;
  p->clrProgressBarDest = clrDest;
  p->clrProgressText = clrText;
  InvalidatePane(index);
}

void CMFCStatusBar::SetPaneProgress(int index, long current, BOOL update) {
  auto* p = _GetPanePtr(index);
  if (!p || p->nProgressTotal <= 0) return;
  // With a total of 200, 250 is kept as 200 and -5 as 0. The test above guarantees the upper bound
  // is positive, which std::clamp needs to have a valid range.
  p->nProgressCurr = std::clamp(current, 0L, p->nProgressTotal);
  if (update) InvalidatePane(index);
}

long CMFCStatusBar::GetPaneProgress(int index) const {
  auto* p = _GetPanePtr(index);
  return p ? p->nProgressCurr : 0;
}

// ---- layout ----

BOOL CMFCStatusBar::HasSizeGrip() const {
  CWnd* frame = GetParent();
  // A maximised frame cannot be sized by its corner, so it shows no grip.
  return frame && (frame->GetStyle() & WS_THICKFRAME) && !frame->IsZoomed();
}

CSize CMFCStatusBar::CalcSize(BOOL) {
  int h = std::max<int>(afxGlobalData.m_nTextHeightHorz + 6, 20);
  // The tallest image sets the height if it needs more than the text: a 24 pixel icon makes the
  // bar 30 high.
  for (auto& p : m_panes) h = std::max<int>(h, p.sizeIcon.cy + 6);
  int w = 0;
  // Text of 50 with a 16 pixel icon takes 50 + 2 + 20 + 6 = 78. The parts must match those in
  // RecalcLayout and OnDrawPane.
  for (auto& p : m_panes) w += p.cxText + kGap + (p.sizeIcon.cx ? p.sizeIcon.cx + 4 : 0) + 6;
  return CSize(w, h);
}

void CMFCStatusBar::RecalcLayout() {
  // Before the window exists there is nothing to divide; OnSize lays the panes out later.
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  // The grip is a square as wide as the bar is high; OnNcHitTest and DoPaint use the same square.
  int grip = HasSizeGrip() ? client.Height() : 0;
  int avail = client.Width() - grip - kGap;
  int fixed = 0, stretch = 0;
  for (auto& p : m_panes) {
    int w = p.cxText + (p.sizeIcon.cx ? p.sizeIcon.cx + 4 : 0) + 6;
    if (p.nStyle & SBPS_STRETCH)
      ++stretch;
    else
      fixed += w + kGap;
  }
  // For a client of 400 x 20 with a grip, avail is 400 - 20 - 2 = 378. One fixed pane with text
  // width 60 takes 66 + 2, leaving 310 for the stretching panes.
  int spare = std::max(0, avail - fixed);
  int x = client.left + kGap;
  for (auto& p : m_panes) {
    int w = p.cxText + (p.sizeIcon.cx ? p.sizeIcon.cx + 4 : 0) + 6;
    // Two stretching panes sharing 310 get 155 - 2 = 153 each. When space runs out each keeps its
    // own width, and the row may run past the right edge.
    if (p.nStyle & SBPS_STRETCH) w = std::max(w, spare / std::max(1, stretch) - kGap);
    p.rect = CRect(x, client.top + 2, x + w, client.bottom - 1);
    x += w + kGap;
  }
  Invalidate();
}

void CMFCStatusBar::OnSize(UINT type, int cx, int cy) {
  CPane::OnSize(type, cx, cy);
  RecalcLayout();
}

int CMFCStatusBar::HitTest(CPoint point) const {
  // A point in a gap between panes belongs to none and gives -1.
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[i].rect.PtInRect(point)) return i;
  return -1;
}

void CMFCStatusBar::InvalidatePane(int index) {
  auto* p = _GetPanePtr(index);
  if (p && m_hWnd) InvalidateRect(&p->rect);
}

LRESULT CMFCStatusBar::OnNcHitTest(CPoint point) {
  // the size grip sizes the frame
  if (HasSizeGrip()) {
    CRect client;
    GetClientRect(&client);
    CPoint local = point;
    ScreenToClient(&local);
    // HTTRANSPARENT hands the point to the window underneath in the same thread, here the frame,
    // whose own hit test can then start the sizing. In a 400 x 20 client this begins at x 380.
    if (local.x >= client.right - client.Height()) return HTTRANSPARENT;
  }
  return HTCLIENT;
}

void CMFCStatusBar::OnLButtonDblClk(UINT, CPoint point) {
  if (!m_bPaneDoubleClick) return;
  int hit = HitTest(point);
  if (hit < 0 || m_panes[hit].nID == 0) return;
  // Posted, not sent, so the command runs after the mouse message has been dealt with.
  if (CWnd* target = GetCommandTarget()) target->PostMessage(WM_COMMAND, m_panes[hit].nID, 0);
}

void CMFCStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
  // An explicit target wins; otherwise updates go to the same window that receives double-click
  // commands.
  CCmdTarget* route = target ? static_cast<CCmdTarget*>(target) : GetCommandTarget();
  if (!route) return;
  CStatusCmdUI ui;
  ui.bar = this;
  ui.m_nIndexMax = static_cast<UINT>(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    if (m_panes[i].nID == 0) continue;
    // CStatusCmdUI finds its pane by this index, so it must be set before DoUpdate.
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_nID = m_panes[i].nID;
    ui.DoUpdate(route, disable_if_no_handler);
  }
}

// ---- painting ----

BOOL CMFCStatusBar::OnEraseBkgnd(CDC*) {
  // Claims the background is erased, since DoPaint fills the whole client area; erasing first
  // would flicker.
  return TRUE;
}

void CMFCStatusBar::OnPaint() {
  PaintBuffered();
}

void CMFCStatusBar::DoPaint(CDC* dc) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CRect client;
  GetClientRect(&client);
  vm->OnFillBarBackground(dc, this, client, client);
  HGDIOBJ old_font = dc->SelectObject(afxGlobalData.fontRegular.m_hObject);
  // Panes without a rectangle have not been laid out yet and are skipped.
  for (auto& p : m_panes)
    if (!p.rect.IsRectEmpty()) OnDrawPane(dc, &p);
  dc->SelectObject(old_font);
  if (HasSizeGrip()) {
    CRect grip(client.right - client.Height(), client.top, client.right, client.bottom);
    vm->OnDrawStatusBarSizeBox(dc, this, grip);
  }
}

void CMFCStatusBar::OnDrawPane(CDC* dc, CMFCStatusBarPaneInfo* p) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CRect r = p->rect;
  // Filled before the border is drawn, which would otherwise be painted over.
  if (p->clrBackground != static_cast<COLORREF>(-1)) dc->FillSolidRect(&r, p->clrBackground);
  vm->OnDrawStatusBarPaneBorder(dc, this, r, p->nID, p->nStyle);
  r.DeflateRect(2, 1);
  if (p->hImage) {
    int frame = p->nFrameCount > 1 ? p->nCurrFrame : 0;
    ImageList_Draw(p->hImage, frame, dc->m_hDC, r.left + 1, r.top + (r.Height() - p->sizeIcon.cy) / 2, ILD_TRANSPARENT);
    // Moves past the image by the same width plus 4 that the layout reserved for it.
    r.left += p->sizeIcon.cx + 4;
  }
  if (p->nProgressTotal > 0) {
    CRect bar = r;
    bar.DeflateRect(1, 1);
    vm->OnDrawStatusBarProgress(dc, this, bar, p->nProgressTotal, p->nProgressCurr, p->clrProgressBar,
                                p->clrProgressBarDest, p->clrProgressText, p->bProgressText);
    // A progress bar takes the place of the pane's text; the image stays.
    return;
  }
  if (!p->strText.IsEmpty()) {
    COLORREF c = p->clrText != static_cast<COLORREF>(-1) ? p->clrText : vm->GetStatusBarPaneTextColor(this, p->nStyle);
    CRect text = r;
    text.left += 2;
    // Text wider than the pane ends in an ellipsis, and DT_NOPREFIX shows an ampersand as it is.
    AFX_GLOBAL_DATA::DrawTextIn(dc, p->strText, text,
                                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS, c,
                                &afxGlobalData.fontRegular);
  }
}

// The status-bar arrangements that follow the active child window.
#include <vector>

#include "app/shell/frame/frame_layouts.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/scope_app.h"
#include "resources/zoltview_res.h"

namespace zv {

namespace {

// Each layout number maps to a fixed table of status panes, and the frame rebuilds its status bar
// from that table when the layout changes. Posted layout messages carry the number to SetLayout,
// which compares it with m_nLayout, sizes the panes from the screen width and loads their icons.
// ResetLayout goes back to the single application pane once no child is active. Pane texts are set
// by id, so a text takes effect only while its pane is shown.
const StatusPane kImageMicro[] = {
    {149, 200, 0}, {154, 120, 0}, {152, 120, IDI_STATUS_ZOOM}, {156, 180, 0}, {31259, 140, IDI_STATUS_UNIT},
    {158, 240, 0}};
const StatusPane kImageAstro[] = {
    {149, 200, 0}, {154, 120, 0}, {152, 120, IDI_STATUS_ZOOM}, {156, 180, 0}, {159, 120, 0}};
const StatusPane kVideoMicro[] = {
    {140, 130, 0},   {173, 250, 0},  {147, 110, 0}, {31262, 150, IDI_STATUS_UNIT}, {31260, 80, IDI_STATUS_MAGN},
    {31263, 170, 0}, {31259, 140, 0}};
const StatusPane kVideoAstro[] = {
    {140, 140, 0}, {173, 260, 0}, {147, 130, 0}, {31260, 100, IDI_STATUS_MAGN}, {31263, 200, 0}};
const StatusPane kBrowse[] = {{141, 120, 0}, {144, 200, 0}, {142, 180, IDI_STATUS_BROWSE}};

// N comes from the array type, so the length follows the table. The arrays are static, so the span
// stays valid after the return.
template <size_t N>
std::span<const StatusPane> Span(const StatusPane (&a)[N]) {
  return {a, N};
}

}   // namespace

std::span<const StatusPane> StatusArrangement(int layout, bool astro) {
  switch (layout) {
    case 1: return astro ? Span(kImageAstro) : Span(kImageMicro);
    case 2: return astro ? Span(kVideoAstro) : Span(kVideoMicro);
    case 3: return Span(kBrowse);
    default: return {};
  }
}

}   // namespace zv

void CMainFrame::SetLayout(int layout, BOOL rebuild) {
  // Requests during child creation are dropped; CreateChildFrame posts its own layout message once
  // the flag is cleared.
  if (m_bCreatingChild || layout == m_nLayout) return;
  // Recorded even without a rebuild, so a repeated request for this layout returns at once.
  m_nLayout = layout;
  if (rebuild && m_wndStatusBar.m_hWnd) {
    const std::span<const zv::StatusPane> panes = zv::StatusArrangement(layout, zv::g_Product.astro_mode);
    std::vector<UINT> ids;
    for (const zv::StatusPane& p : panes) ids.push_back(p.id);
    m_wndStatusBar.SetIndicators(ids.data(), static_cast<int>(ids.size()));
    const int screen = ::GetSystemMetrics(SM_CXMAXIMIZED);
    for (size_t i = 0; i < panes.size(); ++i) {
      const int index = static_cast<int>(i);
      const UINT style = (i == 0 ? SBPS_STRETCH : 0) | SBPS_POPOUT;
      // With a screen width of 1920, a value of 200 gives 1920 * 200 >> 10 = 375 pixels. Only the
      // first pane stretches over the space left.
      m_wndStatusBar.SetPaneInfo(index, panes[i].id, style, (screen * panes[i].width_per_1024) >> 10);
      if (panes[i].icon) {
        // LR_SHARED leaves the icon to the system, so it must not be destroyed here.
        HICON icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(panes[i].icon),
                                                     IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
        if (icon) m_wndStatusBar.SetPaneIcon(index, icon, FALSE);
      }
      // The live arrangement starts with empty panes, the astronomy still image with no frame position.
      if (layout == 2 || (layout == 1 && panes[i].id == 159)) m_wndStatusBar.SetPaneText(index, L"", FALSE);
    }
    m_wndStatusBar.Invalidate();
  }
  GetDockingManager()->ShowDelayShowMiniFrames(TRUE);
}

void CMainFrame::ResetLayout() {
  if (m_hWndMDIClient && MDIGetActive()) return;
  // Zero makes the next SetLayout count as a change, even to the layout shown before.
  m_nLayout = 0;
  if (!m_wndStatusBar.m_hWnd) return;
  const UINT ids[] = {ID_INDICATOR_APP};
  m_wndStatusBar.SetIndicators(ids, 1);
  // This 200 is in pixels, not per 1024.
  m_wndStatusBar.SetPaneInfo(0, ID_INDICATOR_APP, SBPS_STRETCH | SBPS_POPOUT, 200);
  m_wndStatusBar.SetMainIcon(m_hSmallIcon);
  m_wndStatusBar.Invalidate();
}

LRESULT CMainFrame::OnLayoutImage(WPARAM wParam, LPARAM) {
  SetLayout(1, wParam != 0);
  return 0;
}
LRESULT CMainFrame::OnLayoutVideo(WPARAM wParam, LPARAM) {
  SetLayout(2, wParam != 0);
  return 0;
}
LRESULT CMainFrame::OnLayoutBrowse(WPARAM wParam, LPARAM) {
  SetLayout(3, wParam != 0);
  return 0;
}
LRESULT CMainFrame::OnResetStatus(WPARAM, LPARAM) {
  ResetLayout();
  return 0;
}

void CMainFrame::SetStatusPaneText(UINT pane, const std::u16string& text) {
  if (!m_wndStatusBar.m_hWnd) return;
  // The index is negative when the current arrangement lacks the pane, as with 159 in the live
  // layout; the text is then dropped.
  const int index = m_wndStatusBar.CommandToIndex(pane);
  if (index >= 0) m_wndStatusBar.SetPaneText(index, reinterpret_cast<LPCWSTR>(text.c_str()));
}

BOOL CMainFrame::IsZoomBoxMessage(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return FALSE;
  CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
  CComboBox* box = zoom ? zoom->GetComboBox() : nullptr;
  if (box != nullptr && box->m_hWnd != nullptr) {
    if (msg->hwnd == box->m_hWnd || ::IsChild(box->m_hWnd, msg->hwnd)) return TRUE;
    // The drop-down list is not a child window of the box, so IsChild misses it and its handle is
    // asked for here.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (::GetComboBoxInfo(box->m_hWnd, &info) && (msg->hwnd == info.hwndList || msg->hwnd == info.hwndItem))
      return TRUE;
  }
  const bool press = msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN ||
                     msg->message == WM_MBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK;
  if (press && zoom != nullptr && m_wndToolBar.m_hWnd != nullptr && msg->hwnd == m_wndToolBar.m_hWnd) {
    // The signed casts keep coordinates left of or above the toolbar negative.
    const CPoint at(static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam)));
    if (zoom->Rect().PtInRect(at)) return TRUE;
  }
  return FALSE;
}

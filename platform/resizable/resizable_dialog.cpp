/*
 * Keeps a dialog's child controls in step with its client area while the user resizes it.
 * Initialization records the opening window size as the smallest track size and the client size as
 * the reference. AddAnchor stores each control's rectangle as it would be at that reference, and
 * sizing recomputes positions from those stored rectangles, not from the last layout, so rounding
 * errors do not build up.
 */
#include "platform/resizable/resizable_dialog.h"

IMPLEMENT_DYNAMIC(CResizableDialog, CDialogEx)

BEGIN_MESSAGE_MAP(CResizableDialog, CDialogEx)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

BOOL CResizableDialog::OnInitDialog() {
  // a sizing border, whatever the template says
  ModifyStyle(0, WS_THICKFRAME, SWP_FRAMECHANGED);
  // Measured after the style change, since the new frame can alter the client area.
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  m_minTrack = CSize(window.Width(), window.Height());
  m_client = CSize(client.Width(), client.Height());
  return CDialogEx::OnInitDialog();
}

void CResizableDialog::AddAnchor(UINT id, CSize top_left, CSize bottom_right) {
  AddAnchor(::GetDlgItem(m_hWnd, static_cast<int>(id)), top_left, bottom_right);
}

void CResizableDialog::AddAnchor(HWND control, CSize top_left, CSize bottom_right) {
  if (control == nullptr) return;
  // A reference of 0 by 0 counts as not yet recorded, so the present client size becomes the
  // reference.
  if (m_client.cx == 0 && m_client.cy == 0) {
    CRect client;
    GetClientRect(&client);
    m_client = CSize(client.Width(), client.Height());
  }
  CRect r;
  ::GetWindowRect(control, &r);
  ScreenToClient(&r);
  // taken at the reference size: a control anchored after a resize is placed as if at that size
  CRect client;
  GetClientRect(&client);
  const int dx = client.Width() - m_client.cx, dy = client.Height() - m_client.cy;
  const CSize br = bottom_right == NOANCHOR ? top_left : bottom_right;
  // Takes back the growth since the reference: with the client 40 wider and an anchor at 100
  // percent, a left edge of 240 is stored as 200.
  r.left -= dx * top_left.cx / 100, r.top -= dy * top_left.cy / 100;
  r.right -= dx * br.cx / 100, r.bottom -= dy * br.cy / 100;
  // Anchoring a control again replaces its entry, so a window is listed once.
  for (Anchor& a : m_anchors)
    if (a.hwnd == control) {
      a = {control, top_left, br, r};
      return;
    }
  m_anchors.push_back({control, top_left, br, r});
}

void CResizableDialog::ArrangeLayout() {
  if (m_anchors.empty()) return;
  CRect client;
  GetClientRect(&client);
  const int dx = client.Width() - m_client.cx, dy = client.Height() - m_client.cy;
  HDWP dwp = ::BeginDeferWindowPos(static_cast<int>(m_anchors.size()));
  for (const Anchor& a : m_anchors) {
    if (!::IsWindow(a.hwnd)) continue;
    // With dx 40 and an anchor at 50 percent, a stored left of 100 becomes 120. Equal anchors
    // shift both corners alike and keep the size.
    const int left = a.start.left + dx * a.top_left.cx / 100, top = a.start.top + dy * a.top_left.cy / 100;
    const int right = a.start.right + dx * a.bottom_right.cx / 100;
    const int bottom = a.start.bottom + dy * a.bottom_right.cy / 100;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (dwp != nullptr)
      dwp = ::DeferWindowPos(dwp, a.hwnd, nullptr, left, top, right - left, bottom - top, flags);
    else
      ::SetWindowPos(a.hwnd, nullptr, left, top, right - left, bottom - top, flags);
  }
  if (dwp != nullptr) ::EndDeferWindowPos(dwp);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CResizableDialog::OnSize(UINT type, int, int) {
  // A minimized window has no useful client area to lay out for.
  if (type != SIZE_MINIMIZED) ArrangeLayout();
}

void CResizableDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  // The message can arrive during creation, before the opening size is known; the system's limit
  // then stands.
  if (m_minTrack.cx > 0) info->ptMinTrackSize = {m_minTrack.cx, m_minTrack.cy};
}

#include "app/shell/frame/histogram_pane.h"

IMPLEMENT_DYNAMIC(CHistogramPane, CDockablePane)

BEGIN_MESSAGE_MAP(CHistogramPane, CDockablePane)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

int CHistogramPane::OnCreate(LPCREATESTRUCT cs) {
  if (CDockablePane::OnCreate(cs) == -1) return -1;
  CRect client;
  GetClientRect(&client);
  // The body fills the pane; a failed body leaves an empty pane rather than no pane.
  m_wndBody.Create(this, client, 1);
  return 0;
}

void CHistogramPane::OnSize(UINT type, int cx, int cy) {
  CDockablePane::OnSize(type, cx, cy);
  if (m_wndBody.m_hWnd) m_wndBody.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

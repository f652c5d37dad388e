/*
 * Keeps a pane's single content window fitted inside a one-pixel border: sizing places the content
 * again, and painting hands the border's rectangle to the derived pane.
 */
#include "app/layers/panes/pane_base.h"

#include <commctrl.h>

#include <algorithm>

#include "app/layers/panes/pane_menus.h"

namespace zv::layers {

BOOL CFramedPane::OnBeforeShowPaneMenu(CMenu& menu) {
  TranslatePaneMenu(menu.m_hMenu);
  return TRUE;
}

void CFramedPane::PostNcDestroy() {
  // Nothing may touch the pane after this, so the flag is only for panes created with new.
  if (delete_on_destroy_) delete this;
}

void CFramedPane::AdjustLayout() {
  CRect r;
  GetClientRect(&r);
  PlaceContent(r);
}

void CFramedPane::PlaceContent(const CRect& area) {
  if (!content_.m_hWnd) return;
  // An area of 200 by 100 puts the content at offset (1, 1) with 198 by 98; the lower bound keeps
  // a collapsed pane from giving negative sizes.
  content_.SetWindowPos(nullptr, area.left + 1, area.top + 1, std::max(0, area.Width() - 2),
                        std::max(0, area.Height() - 2), SWP_NOACTIVATE | SWP_NOZORDER);
}

bool CFramedPane::ContextMenuOnContent(WPARAM wParam) {
  if (reinterpret_cast<HWND>(wParam) != content_.m_hWnd) return false;
  content_.SetFocus();
  return true;
}

LRESULT CFramedPane::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: {
      LRESULT r = CDockablePane::WindowProc(msg, wParam, lParam);
      AdjustLayout();
      return r;
    }
    case WM_PAINT: {
      // Constructed even without content, since it validates the window; otherwise WM_PAINT would
      // keep coming.
      CPaintDC dc(this);
      if (content_.m_hWnd) {
        CRect r;
        content_.GetWindowRect(&r);
        ScreenToClient(&r);
        r.InflateRect(1, 1);
        PaintFrame(dc, r);
      }
      return 0;
    }
    default: return CDockablePane::WindowProc(msg, wParam, lParam);
  }
}

void SetListColors(CWnd& list, COLORREF text, COLORREF background) {
  list.SendMessage(LVM_SETBKCOLOR, 0, background);
  list.SendMessage(LVM_SETTEXTBKCOLOR, 0, background);
  list.SendMessage(LVM_SETTEXTCOLOR, 0, text);
  list.Invalidate();
}

}   // namespace zv::layers

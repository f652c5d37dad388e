/*
 * Adds a side list of page captions to the system's property sheet and keeps that list and the
 * active page in step. A choice in the list goes through OnCommand to SetActivePage; a page that
 * becomes active by another route reports through OnSetActive to OnActivatePage, which moves the
 * selection. m_bSyncing keeps the two paths from answering each other. SetLook has to come before
 * OnInitDialog, which builds the list from the look and width it finds.
 */
#include "platform/afx/ext/afxpropertysheet.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMFCPropertyPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CMFCPropertySheet, CPropertySheet)

BOOL CMFCPropertyPage::OnSetActive() {
  BOOL ok = CPropertyPage::OnSetActive();
  // Under a sheet of another class the cast gives null and the page acts as an ordinary one.
  if (auto* sheet = DYNAMIC_DOWNCAST(CMFCPropertySheet, GetParentSheet())) sheet->OnActivatePage(this);
  return ok;
}

void CMFCPropertySheet::SetLook(PropSheetLook look, int width) {
  m_look = look;
  m_nListWidth = width;
}

BOOL CMFCPropertySheet::OnInitDialog() {
  BOOL result = CPropertySheet::OnInitDialog();
  if (m_look != PropSheetLook_List) return result;
  CWnd* tabs = GetTabControl();
  if (!tabs) return result;
  CRect tab_rect;
  tabs->GetWindowRect(&tab_rect);
  // Taken before the children move, so the list later lands where the tab strip stood.
  ScreenToClient(&tab_rect);
  // the list's width: the widest caption and some room
  CClientDC dc(this);
  HGDIOBJ old = dc.SelectObject(reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  int width = m_nListWidth;
  if (width <= 0) {
    width = 60;
    for (int i = 0; i < GetPageCount(); ++i) {
      TCITEMW item = {};
      WCHAR text[256] = {};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 255;
      tabs->SendMessage(TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
      SIZE s = {};
      ::GetTextExtentPoint32W(dc.m_hDC, text, lstrlenW(text), &s);
      // A caption 90 pixels wide asks for 106; the widest such figure wins, and 60 is the least.
      width = std::max<int>(width, s.cx + 16);
    }
  }
  dc.SelectObject(old);
  const int gap = 6;
  // the sheet grows by the list; its buttons move right with it
  CRect wnd;
  GetWindowRect(&wnd);
  SetWindowPos(nullptr, 0, 0, wnd.Width() + width + gap, wnd.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    CRect r;
    child->GetWindowRect(&r);
    ScreenToClient(&r);
    // The list does not exist yet, so it is not pushed right with the others. With width 106 and
    // gap 6, a button at x 200 goes to 312.
    child->SetWindowPos(nullptr, r.left + width + gap, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // the tab strip stays, hidden, so that the sheet lays its pages out as before
  tabs->ShowWindow(SW_HIDE);
  m_wndList.CreateEx(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                     WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                     CRect(tab_rect.left, tab_rect.top, tab_rect.left + width, tab_rect.bottom), this,
                     IDC_NAVIGATION_LIST);
  m_wndList.SetFont(CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))));
  for (int i = 0; i < GetPageCount(); ++i) {
    TCITEMW item = {};
    WCHAR text[256] = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 255;
    tabs->SendMessage(TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    m_wndList.AddString(text);
  }
  m_wndList.SetCurSel(GetActiveIndex());
  return result;
}

void CMFCPropertySheet::OnActivatePage(CPropertyPage* page) {
  // Without a list there is nothing to follow, and during a choice from the list OnCommand settles
  // the selection itself.
  if (!m_wndList.m_hWnd || m_bSyncing) return;
  int index = GetPageIndex(page);
  // Setting the selection from code sends no LBN_SELCHANGE, so this does not come back through
  // OnCommand.
  if (index >= 0 && m_wndList.GetCurSel() != index) m_wndList.SetCurSel(index);
}

BOOL CMFCPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_NAVIGATION_LIST && m_wndList.m_hWnd) {
    if (HIWORD(wParam) == LBN_SELCHANGE) {
      int index = m_wndList.GetCurSel();
      m_bSyncing = TRUE;
      BOOL ok = index >= 0 && SetActivePage(index);
      m_bSyncing = FALSE;
      // a page that refused to be left keeps the list on it
      if (!ok || GetActiveIndex() != index) m_wndList.SetCurSel(GetActiveIndex());
    }
    return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

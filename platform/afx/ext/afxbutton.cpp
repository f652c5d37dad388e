/*
 * Lets the Win32 button handle input and state, then paints its own face over the result.
 * WindowProc passes most messages to CButton and redraws at once after those on which the system
 * control paints itself; WM_PAINT goes through Paint, which gives a memory bitmap to the virtual
 * OnDraw, where derived classes change the look. The pressed and focus bits come from
 * CButton::GetState, hover from m_bHighlighted, which the mouse messages keep. The menu button
 * steps in ahead of the base to run a menu and report the choice to the parent; the link opens its
 * address when the mouse is released over it.
 */
#include "platform/afx/ext/afxbutton.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/afx/ext/afxpopupmenu.h"

IMPLEMENT_DYNCREATE(CMFCButton, CButton)
IMPLEMENT_DYNCREATE(CMFCMenuButton, CMFCButton)
IMPLEMENT_DYNCREATE(CMFCLinkCtrl, CMFCButton)

// ---- CMFCButton ----

void CMFCButton::SetFaceColor(COLORREF color, BOOL redraw) {
  // Both -1 (0xFFFFFFFF) and CLR_DEFAULT (0xFF000000) are accepted, but only CLR_DEFAULT is
  // stored, because the drawing code compares with that value alone.
  m_clrFace = color == static_cast<COLORREF>(-1) ? CLR_DEFAULT : color;
  if (redraw && m_hWnd) Invalidate();
}

void CMFCButton::SetTextColor(COLORREF color) {
  m_clrText = color == static_cast<COLORREF>(-1) ? CLR_DEFAULT : color;
  if (m_hWnd) Invalidate();
}

void CMFCButton::SetTooltip(LPCWSTR tip) {
  // The tip window is created with this button as its owner, so a call before the button has a
  // window does nothing.
  if (!m_hWnd) return;
  if (!m_hwndTip)
    m_hwndTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                                  nullptr, AfxGetInstanceHandle(), nullptr);
  TOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  // TTF_IDISHWND makes the whole button the tool, and TTF_SUBCLASS lets the tip watch the mouse
  // itself, so WindowProc need not relay messages to it.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = m_hWnd;
  ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  // The tool is deleted and added again below, so a later call replaces the text instead of
  // registering a second tool.
  ti.lpszText = const_cast<LPWSTR>(tip ? tip : L"");
  ::SendMessageW(m_hwndTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  ::SendMessageW(m_hwndTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

CSize CMFCButton::SizeToContent(BOOL calc_only) {
  CString text;
  GetWindowText(text);
  CClientDC dc(this);
  HGDIOBJ old = dc.SelectObject(reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  SIZE s = {};
  CString plain = text;
  // The ampersand marks the mnemonic and takes no width of its own, so it is removed before
  // measuring.
  plain.Remove(L'&');
  ::GetTextExtentPoint32W(dc.m_hDC, plain, plain.GetLength(), &s);
  dc.SelectObject(old);
  // Leaves 8 pixels at each side and 5 above and below: a text of 60 by 13 gives 76 by 23.
  CSize size(s.cx + 16, s.cy + 10);
  if (!calc_only) SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return size;
}

// Disabled wins over hover, and hover over the normal colour; a colour left at CLR_DEFAULT falls
// through to the next choice.
COLORREF CMFCButton::CurrentTextColor() const {
  if (!IsWindowEnabled()) return afxGlobalData.clrGrayedText;
  if (m_bHighlighted && m_clrTextHot != CLR_DEFAULT) return m_clrTextHot;
  return m_clrText != CLR_DEFAULT ? m_clrText : afxGlobalData.clrBtnText;
}

LRESULT CMFCButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      CPaintDC dc(this);
      Paint(&dc);
      return 0;
    }
    // Paint covers the whole client area from its bitmap, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
      // One TrackMouseEvent request yields one WM_MOUSELEAVE. The flag limits the request and the
      // repaint to the first move after the pointer enters.
      if (!m_bTracking) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&tme);
        m_bHighlighted = TRUE;
        Invalidate();
      }
      break;
    case WM_MOUSELEAVE:
      m_bTracking = FALSE;
      m_bHighlighted = FALSE;
      Invalidate();
      break;
    case WM_NCDESTROY:
      if (m_hwndTip) ::DestroyWindow(m_hwndTip);
      m_hwndTip = nullptr;
      break;
  }
  LRESULT result = CButton::WindowProc(msg, wParam, lParam);
  switch (msg) {
    // the Win32 button paints itself right away on these; our face goes back over it
    case BM_SETSTATE:
    case BM_SETCHECK:
    case BM_SETSTYLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_UPDATEUISTATE:
      // The base call can run the parent's command handler, which may destroy this window, so the
      // handle is tested again.
      if (m_hWnd) {
        m_bPushed = (CButton::GetState() & BST_PUSHED) != 0;
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      }
      break;
  }
  return result;
}

void CMFCButton::Paint(CDC* dc) {
  CRect rect;
  GetClientRect(&rect);
  UINT state = CButton::GetState();
  m_bPushed = (state & BST_PUSHED) != 0;
  // into a memory bitmap: the face is painted once per change, without flicker
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap bmp;
  // A bitmap needs at least one pixel each way, even while the button has no size.
  bmp.CreateCompatibleBitmap(dc, std::max<int>(1, rect.Width()), std::max<int>(1, rect.Height()));
  CBitmap* old = mem.SelectObject(&bmp);
  OnDraw(&mem, rect, state);
  dc->BitBlt(0, 0, rect.Width(), rect.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
}

void CMFCButton::OnFillBackground(CDC* dc, const CRect& rect) {
  if (m_bTransparent) {
    // the parent's colour for its controls
    CWnd* parent = GetParent();
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(parent->SendMessage(
                                WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc->m_hDC), reinterpret_cast<LPARAM>(m_hWnd)))
                          : nullptr;
    ::FillRect(dc->m_hDC, &rect, brush ? brush : afxGlobalData.brBtnFace.operator HBRUSH());
    return;
  }
  dc->FillSolidRect(&rect, m_clrFace != CLR_DEFAULT ? m_clrFace : afxGlobalData.clrBtnFace);
}

void CMFCButton::OnDrawBorder(CDC* dc, CRect& rect, UINT state) {
  // The button type is a number in the low four bits, not a set of flags, so it is masked and
  // compared as a whole.
  BOOL is_default = (GetStyle() & 0x0F) == BS_DEFPUSHBUTTON;
  if (m_bDontUseWinXPTheme || m_clrFace != CLR_DEFAULT) {
    // flat: a frame in the text colour, thicker for the default button
    HBRUSH brush = ::CreateSolidBrush(
        (state & BST_PUSHED)
            ? afxGlobalData.clrBtnDkShadow
            : (m_bHighlighted ? afxGlobalData.clrHilite
                              : CMFCVisualManager::Blend(CurrentTextColor(), afxGlobalData.clrBtnShadow, 50)));
    ::FrameRect(dc->m_hDC, &rect, brush);
    if (is_default) {
      CRect inner = rect;
      inner.DeflateRect(1, 1);
      ::FrameRect(dc->m_hDC, &inner, brush);
    }
    ::DeleteObject(brush);
    // Both pixels are taken off even without the inner frame, so the content does not shift when
    // the button gains or loses the default style.
    rect.DeflateRect(2, 2);
    return;
  }
  UINT edge = (state & BST_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED;
  if (is_default) {
    HBRUSH brush = ::CreateSolidBrush(afxGlobalData.clrBtnDkShadow);
    ::FrameRect(dc->m_hDC, &rect, brush);
    ::DeleteObject(brush);
    rect.DeflateRect(1, 1);
  }
  // BF_ADJUST shrinks rect to the inside of the edge; OnDraw then centres the text in what is
  // left.
  dc->DrawEdge(&rect, edge, BF_RECT | BF_ADJUST);
}

void CMFCButton::OnDrawText(CDC* dc, const CRect& rect, const CString& text, UINT format, UINT state) {
  CRect r = rect;
  if (state & BST_PUSHED) r.OffsetRect(1, 1);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  // WM_GETFONT gives null when no font was set on the control.
  HGDIOBJ old = dc->SelectObject(font ? font : afxGlobalData.fontRegular.m_hObject);
  COLORREF old_color = dc->SetTextColor(CurrentTextColor());
  int old_mode = dc->SetBkMode(TRANSPARENT);
  dc->DrawText(text, text.GetLength(), &r, format);
  dc->SetBkMode(old_mode);
  dc->SetTextColor(old_color);
  dc->SelectObject(old);
}

void CMFCButton::OnDrawFocusRect(CDC* dc, const CRect& rect) {
  CRect r = rect;
  r.DeflateRect(2, 2);
  // DrawFocusRect inverts through the text and background colours of the DC; black on white gives
  // the plain dotted pattern whatever was set before.
  COLORREF old_text = dc->SetTextColor(RGB(0, 0, 0)), old_bk = dc->SetBkColor(RGB(255, 255, 255));
  dc->DrawFocusRect(&r);
  dc->SetTextColor(old_text), dc->SetBkColor(old_bk);
}

void CMFCButton::OnDraw(CDC* dc, const CRect& rect_in, UINT state) {
  CRect rect = rect_in;
  CString text;
  GetWindowText(text);
  // A chosen face, flat drawing or transparency rules out the visual manager's button. Otherwise
  // the manager may paint the face itself, and a FALSE from it leads to the drawing below.
  BOOL own_colours = m_bDontUseWinXPTheme || m_clrFace != CLR_DEFAULT || m_bTransparent;
  COLORREF look_text = CLR_DEFAULT;
  if (!own_colours && CMFCVisualManager::GetInstance()->OnDrawPushButton(dc, rect, this, look_text)) {
    rect.DeflateRect(2, 2);
    // The look's text colour stands in for m_clrText during this one call, so that
    // CurrentTextColor still lets a hot colour win. A colour set by the program, or the disabled
    // state, keeps the ordinary path.
    if (m_clrText == CLR_DEFAULT && look_text != CLR_DEFAULT && IsWindowEnabled()) {
      COLORREF saved = m_clrText;
      m_clrText = look_text;
      OnDrawText(dc, rect, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, state);
      m_clrText = saved;
    } else {
      OnDrawText(dc, rect, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, state);
    }
  } else {
    OnFillBackground(dc, rect);
    OnDrawBorder(dc, rect, state);
    OnDrawText(dc, rect, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, state);
  }
  // The focus rectangle is measured from the full button, since rect may have been shrunk by the
  // border.
  if ((state & BST_FOCUS) && m_bDrawFocus) OnDrawFocusRect(dc, rect_in);
}

// ---- CMFCMenuButton ----

LRESULT CMFCMenuButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      CPoint pt(lParam);
      CRect rect;
      GetClientRect(&rect);
      // The arrow zone matches the width used in OnDraw: with a 16 pixel image, a 100 pixel wide
      // button has it from x = 76 on.
      BOOL on_arrow = pt.x >= rect.right - CMenuImages::Size().cx - 8;
      if (!m_bDefaultClick || on_arrow) {
        SetFocus();
        OnShowMenu();
        return 0;
      }
      break;
    }
    case WM_KEYDOWN:
      // These keys stop here, otherwise the base would also treat Space as a press of the button.
      if (wParam == VK_DOWN || wParam == VK_SPACE || wParam == VK_RETURN) {
        OnShowMenu();
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      // Cleared before the base call, because that call sends BN_CLICKED and the parent may read
      // the result while handling it.
      if (m_bDefaultClick) m_nMenuResult = 0;   // a click on the face: the button's own command
      break;
  }
  return CMFCButton::WindowProc(msg, wParam, lParam);
}

void CMFCMenuButton::OnShowMenu() {
  // The flag keeps a second menu from being opened while one is up. It also holds the pressed
  // look, as Paint resets m_bPushed from the Win32 state.
  if (!m_hMenu || m_bMenuIsActive) return;
  CRect rect;
  GetWindowRect(&rect);
  m_bMenuIsActive = TRUE;
  m_bPushed = TRUE;
  Invalidate();
  // Shows the pressed face before the menu starts tracking.
  UpdateWindow();
  int x = m_bRightArrow ? rect.right : rect.left, y = m_bRightArrow ? rect.top : rect.bottom;
  m_nMenuResult = static_cast<int>(
      CMFCPopupMenu::TrackMenu(m_hMenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, x, y, GetParent(), &rect));
  m_bMenuIsActive = FALSE;
  m_bPushed = FALSE;
  if (m_hWnd) Invalidate();
  // Zero means that no command was chosen, and the parent is not told.
  if (m_nMenuResult != 0 && GetParent())
    GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CMFCMenuButton::OnDraw(CDC* dc, const CRect& rect, UINT state) {
  if (m_bMenuIsActive) state |= BST_PUSHED;
  CRect body = rect;
  int arrow = CMenuImages::Size().cx + 8;
  CMFCButton::OnDraw(dc, rect, state);
  CRect a(body.right - arrow, body.top, body.right - 4, body.bottom);
  CMenuImages::Draw(dc, m_bRightArrow ? CMenuImages::IdArrowRight : CMenuImages::IdArrowDown, a,
                    IsWindowEnabled() ? CurrentTextColor() : afxGlobalData.clrGrayedText);
}

// ---- CMFCLinkCtrl ----

CString CMFCLinkCtrl::GetTargetAddress() const {
  // The prefix goes before the window text as well: prefix "mailto:" with the text "info" and no
  // URL gives "mailto:info".
  CString target = m_strURL;
  if (target.IsEmpty()) GetWindowText(target);
  return m_strPrefix + target;
}

BOOL CMFCLinkCtrl::Navigate() {
  CString target = GetTargetAddress();
  if (target.IsEmpty()) return FALSE;
  HINSTANCE r = ::ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success by a value above 32; lower values are error codes.
  return reinterpret_cast<INT_PTR>(r) > 32;
}

LRESULT CMFCLinkCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETCURSOR: ::SetCursor(::LoadCursorW(nullptr, IDC_HAND)); return TRUE;
    case WM_LBUTTONUP: {
      // The base goes first so that the button ends its press and releases the mouse before
      // another program is started.
      LRESULT r = CMFCButton::WindowProc(msg, wParam, lParam);
      CRect rect;
      GetClientRect(&rect);
      if (rect.PtInRect(CPoint(lParam))) {
        m_bVisited = TRUE;
        Navigate();
        Invalidate();
      }
      return r;
    }
  }
  return CMFCButton::WindowProc(msg, wParam, lParam);
}

void CMFCLinkCtrl::OnDraw(CDC* dc, const CRect& rect, UINT state) {
  CWnd* parent = GetParent();
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(parent->SendMessage(
                              WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc->m_hDC), reinterpret_cast<LPARAM>(m_hWnd)))
                        : nullptr;
  ::FillRect(dc->m_hDC, &rect, brush ? brush : afxGlobalData.brBtnFace.operator HBRUSH());
  CString text;
  GetWindowText(text);
  COLORREF c = CMFCVisualManager::GetInstance()->GetLinkTextColor(m_bHighlighted, m_bVisited);
  // A colour scheme whose link colour is close to the face (a pale grey on white) would leave the
  // link unreadable: then the link is drawn in a dark blue.
  LOGBRUSH face{};
  // lbColor holds a usable colour only for a solid brush; for a pattern or a missing brush the
  // button face is assumed.
  const COLORREF back = brush && ::GetObjectW(brush, sizeof face, &face) == sizeof face && face.lbStyle == BS_SOLID
                            ? face.lbColor
                            : afxGlobalData.clrBtnFace;
  // The weights add up to 1000, so the brightness runs from 0 to 255.
  auto luma = [](COLORREF v) { return (GetRValue(v) * 299 + GetGValue(v) * 587 + GetBValue(v) * 114) / 1000; };
  // A grey of 200 on white differs by 55 and is replaced by the dark blue; pure blue has 29,
  // differs by 226 and stays. On a back darker than 128 the replacement is a light blue.
  if (std::abs(luma(c) - luma(back)) < 96) c = luma(back) >= 128 ? RGB(0, 64, 192) : RGB(128, 192, 255);
  AFX_GLOBAL_DATA::DrawTextIn(dc, text, rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE, c, &afxGlobalData.fontUnderline);
  if ((state & BST_FOCUS) && m_bDrawFocus) OnDrawFocusRect(dc, rect);
}

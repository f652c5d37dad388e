// Push buttons drawn through the visual manager or in colours of the program's choosing, the button
// with a drop-down menu and the hyperlink button. Each keeps the Win32 button's behaviour (focus,
// default button, keyboard) and only paints itself.
#pragma once

#include "platform/afx/afxcmn.h"
#include "platform/afx/ext/afxvisualmanager.h"

class CMFCButton : public CButton {
  DECLARE_DYNCREATE(CMFCButton)
 public:
  CMFCButton() = default;
  ~CMFCButton() override = default;

  // Drawn flat in its face and text colours rather than the desktop's (or the look's) button.
  BOOL m_bDontUseWinXPTheme = FALSE;
  BOOL m_bTransparent = FALSE;   // the parent's background shows around the text
  BOOL m_bDrawFocus = TRUE;

  // CLR_DEFAULT (or -1) for the default colour.
  void SetFaceColor(COLORREF color, BOOL redraw = TRUE);
  COLORREF GetFaceColor() const { return m_clrFace; }
  void SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_clrText; }
  void SetTextHotColor(COLORREF color) { m_clrTextHot = color; }
  BOOL IsHighlighted() const { return m_bHighlighted; }
  BOOL IsPressed() const { return m_bPushed; }
  // A tool tip for the button.
  void SetTooltip(LPCWSTR tip);
  CSize SizeToContent(BOOL calc_only = FALSE);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The whole button: face, border, content, focus; derived buttons draw their content.
  virtual void OnDraw(CDC* dc, const CRect& rect, UINT state);
  virtual void OnDrawBorder(CDC* dc, CRect& rect, UINT state);
  virtual void OnDrawText(CDC* dc, const CRect& rect, const CString& text, UINT format, UINT state);
  virtual void OnFillBackground(CDC* dc, const CRect& rect);
  virtual void OnDrawFocusRect(CDC* dc, const CRect& rect);
  void Paint(CDC* dc);
  COLORREF CurrentTextColor() const;

  COLORREF m_clrFace = CLR_DEFAULT;
  COLORREF m_clrText = CLR_DEFAULT;
  COLORREF m_clrTextHot = CLR_DEFAULT;
  BOOL m_bHighlighted = FALSE;
  BOOL m_bPushed = FALSE;
  BOOL m_bTracking = FALSE;
  HWND m_hwndTip = nullptr;
};

// A button that opens a menu. The chosen command is kept in m_nMenuResult and the parent is told
// with BN_CLICKED; with m_bDefaultClick, a click on the face (not the arrow) gives BN_CLICKED with
// m_nMenuResult 0.
class CMFCMenuButton : public CMFCButton {
  DECLARE_DYNCREATE(CMFCMenuButton)
 public:
  HMENU m_hMenu = nullptr;   // not owned
  int m_nMenuResult = 0;
  BOOL m_bRightArrow = FALSE;
  BOOL m_bStayPressed = FALSE;
  BOOL m_bOSMenu = TRUE;
  BOOL m_bDefaultClick = FALSE;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
  virtual void OnShowMenu();
  BOOL m_bMenuIsActive = FALSE;
};

// A hyperlink: the text underlined in the look's link colour; a click opens the address (the text
// itself when no address was set) through the shell.
class CMFCLinkCtrl : public CMFCButton {
  DECLARE_DYNCREATE(CMFCLinkCtrl)
 public:
  void SetURL(LPCWSTR url) { m_strURL = url ? url : L""; }
  CString GetURL() const { return m_strURL; }
  void SetURLPrefix(LPCWSTR prefix) { m_strPrefix = prefix ? prefix : L""; }
  BOOL IsVisited() const { return m_bVisited; }
  // The address opened for a click (prefix and address, or the text).
  CString GetTargetAddress() const;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
  // Opens the address; false when the shell could not.
  virtual BOOL Navigate();
  CString m_strURL, m_strPrefix;
  BOOL m_bVisited = FALSE;
};

// The colours, brushes, fonts and screen metrics every extended control draws with, read once from
// the system and refreshed when the system's colours or settings change.
#pragma once

#include "platform/afx/afxdialog.h"

struct AFX_GLOBAL_DATA {
  AFX_GLOBAL_DATA();
  ~AFX_GLOBAL_DATA();
  AFX_GLOBAL_DATA(const AFX_GLOBAL_DATA&) = delete;
  AFX_GLOBAL_DATA& operator=(const AFX_GLOBAL_DATA&) = delete;

  // system colours as last read
  COLORREF clrBtnFace, clrBtnShadow, clrBtnHilite, clrBtnText, clrBtnDkShadow, clrBtnLight;
  COLORREF clrWindow, clrWindowText, clrWindowFrame, clrGrayedText, clrHilite, clrTextHilite;
  COLORREF clrActiveCaption, clrInactiveCaption, clrCaptionText, clrInactiveCaptionText;
  COLORREF clrActiveCaptionGradient, clrInactiveCaptionGradient;
  COLORREF clrActiveBorder, clrInactiveBorder, clrMenu, clrMenuText, clrAppWorkspace;
  COLORREF clrHotLinkNormalText, clrHotLinkHoveredText, clrHotLinkVisitedText;
  // the colours bars draw with: the button colours unless a look chooses its own
  COLORREF clrBarFace, clrBarShadow, clrBarHilite, clrBarDkShadow, clrBarLight, clrBarText, clrBarWindow;

  // solid brushes of the colours above, remade with them
  CBrush brBtnFace, brHilite, brLight, brBlack, brWindow, brBarFace, brActiveCaption, brInactiveCaption;

  // the standard fonts: the menu font and its bold, underlined and vertical forms, the small caption
  // font, the tool-tip font and a symbol font for glyphs
  CFont fontRegular, fontBold, fontUnderline, fontVert, fontVertCaption, fontSmall, fontTooltip, fontMarlett;
  CFont fontDefaultGUIBold, fontDefaultGUIUnderline;
  int m_nTextHeightHorz = 0, m_nTextHeightVert = 0;   // line heights of fontRegular and fontVert
  int m_nTextWidthHorz = 0;                           // average character width of fontRegular

  // the screen
  int m_nBitsPerPixel = 32;
  int m_nDpiX = 96, m_nDpiY = 96;
  BOOL m_bIsBlackHighContrast = FALSE, m_bIsWhiteHighContrast = FALSE;
  double GetRibbonImageScale() const { return m_nDpiX / 96.0; }
  // A size given for 96 dots per inch, on this screen.
  int ScaleX(int v) const { return MulDiv(v, m_nDpiX, 96); }
  int ScaleY(int v) const { return MulDiv(v, m_nDpiY, 96); }

  void UpdateSysColors();
  void UpdateFonts();
  // The system's colours or settings changed: colours and fonts are read again, the visual manager
  // refreshes its own colours and every window of the thread repaints. A hidden window of the layer
  // hears WM_SYSCOLORCHANGE and WM_SETTINGCHANGE and calls it (ListenForChanges makes it, once).
  void OnSettingChange();
  static void ListenForChanges();

  // Draws the text through the font into the rectangle; small helper the bars share.
  static void DrawTextIn(CDC* dc, const CString& text, CRect rect, UINT format, COLORREF color, CFont* font);
};

AFX_GLOBAL_DATA* GetGlobalData();
#define afxGlobalData (*GetGlobalData())

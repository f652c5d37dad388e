/*
 * Puts a fixed pale blue palette over the system-derived one of CMFCVisualManagerWindows. The
 * inherited step always runs first, so in high contrast its system colours are simply left in
 * place. Otherwise the assignments here replace them and UpdateBrushes brings the brushes into
 * line. The gradient bar and rounded button flags set by the parent stay on in both cases.
 */
#include "platform/afx/ext/afxvisualmanagerwindows7.h"

IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows7, CMFCVisualManagerWindows)

void CMFCVisualManagerWindows7::OnUpdateSystemColors() {
  CMFCVisualManagerWindows::OnUpdateSystemColors();
  // Must come after the base call and before the first fixed colour, otherwise high contrast would
  // get either no fresh system colours or a mixture of both palettes.
  if (afxGlobalData.m_bIsBlackHighContrast || afxGlobalData.m_bIsWhiteHighContrast) return;
  const COLORREF bar = RGB(233, 238, 246);
  m_clrBarBkgnd = bar;
  m_clrBarGradientLight = RGB(250, 252, 254), m_clrBarGradientDark = bar;
  m_clrToolBarGradientLight = RGB(250, 252, 254), m_clrToolBarGradientDark = RGB(220, 229, 242);
  m_clrToolBarGradientVertLight = RGB(250, 252, 254), m_clrToolBarGradientVertDark = RGB(220, 229, 242);
  m_clrToolBarBottomLine = RGB(182, 195, 214);
  m_clrGripper = RGB(160, 175, 195);
  m_clrSeparatorDark = RGB(182, 195, 214), m_clrSeparatorLight = RGB(255, 255, 255);
  m_clrHighlight = RGB(222, 236, 252), m_clrHighlightDn = RGB(196, 222, 250);
  m_clrHighlightChecked = RGB(206, 228, 252), m_clrHighlightBorder = RGB(125, 162, 206);
  m_clrMenuLight = RGB(240, 240, 240), m_clrMenuBorder = RGB(151, 151, 151);
  m_clrMenuImageBand = RGB(241, 241, 241);
  m_clrMenuItemHighlight = RGB(225, 237, 252), m_clrMenuItemBorder = RGB(174, 207, 247);
  // The parent pairs the selection text colour with a solid selection highlight. The highlight
  // here is pale, so the highlighted text must go back to black.
  m_clrMenuText = RGB(0, 0, 0), m_clrMenuTextHighlighted = RGB(0, 0, 0), m_clrMenuBarText = RGB(30, 57, 91);
  m_clrCaptionActiveLight = RGB(230, 240, 252), m_clrCaptionActiveDark = RGB(196, 218, 246);
  // Dark blue text replaces the system caption text colour, which was chosen for the desktop's
  // caption and not for this light gradient.
  m_clrCaptionActiveText = RGB(30, 57, 91);
  m_clrCaptionInactiveLight = RGB(245, 247, 250), m_clrCaptionInactiveDark = RGB(222, 228, 237);
  m_clrCaptionInactiveText = RGB(80, 90, 105);
  m_clrTabBack = bar, m_clrTabActive = RGB(255, 255, 255), m_clrTabInactive = RGB(214, 225, 240);
  m_clrTabFrame = RGB(137, 155, 181), m_clrTabText = RGB(30, 57, 91), m_clrTabTextActive = RGB(0, 0, 0);
  m_clrPaneBack = RGB(246, 248, 252), m_clrDlgBack = RGB(240, 240, 240), m_clrMainClientArea = RGB(171, 186, 208);
  m_clrStatusBack = RGB(218, 228, 241), m_clrStatusText = RGB(30, 57, 91), m_clrStatusBorder = RGB(160, 175, 195);
  m_clrButtonFaceLight = RGB(252, 252, 252), m_clrButtonFaceDark = RGB(221, 221, 221);
  m_clrButtonBorder = RGB(112, 112, 112), m_clrButtonText = RGB(0, 0, 0);
  m_clrGroupText = RGB(30, 57, 91), m_clrGroupFrame = RGB(213, 223, 229);
  m_clrHeaderFaceLight = RGB(255, 255, 255), m_clrHeaderFaceDark = RGB(242, 245, 250);
  m_clrHeaderBorder = RGB(213, 213, 213);
  m_clrAutoHideLight = RGB(250, 252, 254), m_clrAutoHideDark = RGB(214, 225, 240);
  m_clrAutoHideText = RGB(30, 57, 91);
  m_clrCheckFace = RGB(244, 244, 244), m_clrCheckFrame = RGB(142, 143, 143), m_clrCheckMark = RGB(49, 82, 124);
  // Only reached outside high contrast, so the gradient is switched on together with the fixed
  // palette.
  m_bMDIClientGradient = TRUE;
  UpdateBrushes();
}

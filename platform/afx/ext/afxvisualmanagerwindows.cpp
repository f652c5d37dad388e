/*
 * Adapts the flat palette of CMFCVisualManagerOfficeXP to the desktop's control and caption
 * colours. The parent's values are computed first and those not replaced here remain, such as the
 * gripper, the menu border and the tab frame. Every colour assigned comes from afxGlobalData,
 * directly or blended, so no separate high contrast branch is taken.
 */
#include "platform/afx/ext/afxvisualmanagerwindows.h"

IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows, CMFCVisualManagerOfficeXP)

void CMFCVisualManagerWindows::OnUpdateSystemColors() {
  CMFCVisualManagerOfficeXP::OnUpdateSystemColors();
  const AFX_GLOBAL_DATA& g = afxGlobalData;
  COLORREF face = g.clrBarFace;
  m_clrBarBkgnd = face;
  m_clrBarGradientLight = m_clrBarGradientDark = face;
  m_clrToolBarGradientLight = Blend(face, g.clrWindow, 40);
  m_clrToolBarGradientDark = face;
  m_clrToolBarGradientVertLight = Blend(face, g.clrWindow, 40);
  m_clrToolBarGradientVertDark = face;
  m_clrSeparatorDark = g.clrBarShadow;
  m_clrSeparatorLight = g.clrBarHilite;
  m_clrHighlight = Blend(g.clrHilite, g.clrWindow, 18);
  m_clrHighlightDn = Blend(g.clrHilite, g.clrWindow, 35);
  m_clrHighlightBorder = Blend(g.clrHilite, g.clrBarShadow, 60);
  m_clrMenuLight = g.clrMenu;
  m_clrMenuImageBand = g.clrMenu;
  m_clrMenuItemHighlight = g.clrHilite;
  m_clrMenuItemBorder = g.clrHilite;
  // The highlight above is the full selection colour, not the parent's tint, so the normal menu
  // text colour could become unreadable on it.
  m_clrMenuTextHighlighted = g.clrTextHilite;
  m_clrCaptionActiveLight = g.clrActiveCaption;
  m_clrCaptionActiveDark = g.clrActiveCaptionGradient;
  m_clrCaptionActiveText = g.clrCaptionText;
  m_clrCaptionInactiveLight = g.clrInactiveCaption;
  m_clrCaptionInactiveDark = g.clrInactiveCaptionGradient;
  m_clrCaptionInactiveText = g.clrInactiveCaptionText;
  m_clrTabBack = face;
  m_clrTabActive = g.clrWindow;
  m_clrTabInactive = face;
  m_clrPaneBack = face;
  m_clrStatusBack = face;
  m_clrButtonFaceLight = Blend(face, g.clrWindow, 30);
  m_clrButtonFaceDark = face;
  m_clrHeaderFaceLight = g.clrWindow;
  m_clrHeaderFaceDark = face;
  m_clrAutoHideLight = g.clrWindow;
  m_clrAutoHideDark = face;
  // The parent makes its gradients flat. Here the toolbar, button and header pairs have differing
  // ends.
  m_bGradientBars = TRUE;
  m_bRoundedButtons = TRUE;
  UpdateBrushes();
}

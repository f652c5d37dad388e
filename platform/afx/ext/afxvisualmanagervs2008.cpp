/*
 * Lays a blue-grey palette over the beige one of CMFCVisualManagerVS2005. The parent runs first,
 * and whatever is not assigned here keeps the parent's value, among them the menu, tab, status and
 * button text colours. Tab drawing is inherited too, so 3-D tabs take the parent's shape with the
 * colours set here.
 */
#include "platform/afx/ext/afxvisualmanagervs2008.h"

IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2008, CMFCVisualManagerVS2005)

void CMFCVisualManagerVS2008::OnUpdateSystemColors() {
  CMFCVisualManagerVS2005::OnUpdateSystemColors();
  // The parent's own high contrast test returns only from the parent's method. Without this second
  // test the fixed colours would be applied after all.
  if (afxGlobalData.m_bIsBlackHighContrast || afxGlobalData.m_bIsWhiteHighContrast) return;
  const COLORREF bar = RGB(233, 236, 250);
  m_clrBarBkgnd = bar;
  m_clrBarGradientLight = RGB(250, 250, 253), m_clrBarGradientDark = RGB(196, 203, 219);
  m_clrToolBarGradientLight = RGB(250, 250, 253), m_clrToolBarGradientDark = RGB(196, 203, 219);
  m_clrToolBarGradientVertLight = RGB(250, 250, 253), m_clrToolBarGradientVertDark = RGB(196, 203, 219);
  m_clrToolBarBottomLine = RGB(128, 138, 160);
  m_clrGripper = RGB(150, 158, 180);
  m_clrSeparatorDark = RGB(166, 172, 194), m_clrSeparatorLight = RGB(255, 255, 255);
  m_clrHighlight = RGB(224, 232, 246), m_clrHighlightDn = RGB(176, 196, 230);
  m_clrHighlightChecked = RGB(210, 222, 242), m_clrHighlightBorder = RGB(51, 94, 168);
  m_clrMenuLight = RGB(246, 246, 250), m_clrMenuBorder = RGB(128, 138, 160);
  m_clrMenuImageBand = RGB(233, 236, 250);
  m_clrMenuItemHighlight = RGB(224, 232, 246), m_clrMenuItemBorder = RGB(51, 94, 168);
  m_clrCaptionActiveLight = RGB(169, 196, 233), m_clrCaptionActiveDark = RGB(123, 164, 224);
  // The parent uses white text on a dark caption. This caption is pale, so the text has to turn
  // black with it.
  m_clrCaptionActiveText = RGB(0, 0, 0);
  m_clrCaptionInactiveLight = RGB(225, 230, 240), m_clrCaptionInactiveDark = RGB(204, 212, 225);
  m_clrCaptionInactiveText = RGB(64, 64, 64);
  m_clrTabBack = RGB(207, 214, 229), m_clrTabActive = RGB(255, 255, 255), m_clrTabInactive = RGB(233, 236, 250);
  m_clrTabFrame = RGB(105, 130, 168);
  m_clrPaneBack = RGB(245, 246, 250), m_clrDlgBack = RGB(240, 240, 240), m_clrMainClientArea = RGB(171, 171, 171);
  m_clrStatusBack = RGB(207, 214, 229), m_clrStatusBorder = RGB(128, 138, 160);
  m_clrButtonFaceLight = RGB(250, 250, 253), m_clrButtonFaceDark = RGB(207, 214, 229);
  m_clrButtonBorder = RGB(51, 94, 168);
  m_clrGroupText = RGB(21, 66, 139), m_clrGroupFrame = RGB(166, 172, 194);
  m_clrHeaderFaceLight = RGB(250, 250, 253), m_clrHeaderFaceDark = RGB(222, 226, 238);
  m_clrHeaderBorder = RGB(166, 172, 194);
  m_clrAutoHideLight = RGB(250, 250, 253), m_clrAutoHideDark = RGB(207, 214, 229);
  m_clrCheckFrame = RGB(51, 94, 168), m_clrCheckMark = RGB(21, 66, 139);
  // Set after the high contrast return, so in that mode the flag keeps whatever the base classes
  // gave it.
  m_bRoundedButtons = TRUE;
  UpdateBrushes();
}

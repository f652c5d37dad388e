/*
 * Replaces the palette of the 2003 look with fixed beige and blue colours, and redirects its 3-D
 * tabs to another tab shape. Colours are set in layers: the base computes its own, this class
 * overwrites them unless high contrast is on, and UpdateBrushes follows. Tab drawing stays in the
 * base class, which receives an adjusted copy of the tab description.
 */
#include "platform/afx/ext/afxvisualmanagervs2005.h"

IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2005, CMFCVisualManagerOffice2003)

void CMFCVisualManagerVS2005::OnUpdateSystemColors() {
  CMFCVisualManagerOffice2003::OnUpdateSystemColors();
  // In high contrast the fixed colours below would override the user's choice, so the palette the
  // base has just set stays in force.
  if (afxGlobalData.m_bIsBlackHighContrast || afxGlobalData.m_bIsWhiteHighContrast) return;
  const COLORREF bar = RGB(229, 229, 215);
  m_clrBarBkgnd = bar;
  m_clrBarGradientLight = RGB(250, 250, 246), m_clrBarGradientDark = RGB(229, 229, 215);
  // Unlike the bar colour above, the two ends differ here, so a toolbar shades from near white to
  // a darker beige. The vertical pair repeats the same two colours for the other direction.
  m_clrToolBarGradientLight = RGB(250, 250, 246), m_clrToolBarGradientDark = RGB(196, 195, 172);
  m_clrToolBarGradientVertLight = RGB(250, 250, 246), m_clrToolBarGradientVertDark = RGB(196, 195, 172);
  m_clrToolBarBottomLine = RGB(163, 163, 124);
  m_clrGripper = RGB(193, 190, 179);
  m_clrSeparatorDark = RGB(197, 194, 184), m_clrSeparatorLight = RGB(255, 255, 255);
  m_clrHighlight = RGB(193, 210, 238), m_clrHighlightDn = RGB(152, 181, 226);
  m_clrHighlightChecked = RGB(225, 230, 232), m_clrHighlightBorder = RGB(49, 106, 197);
  m_clrMenuLight = RGB(252, 252, 249), m_clrMenuBorder = RGB(138, 134, 122);
  m_clrMenuImageBand = RGB(241, 239, 226);
  m_clrMenuItemHighlight = RGB(193, 210, 238), m_clrMenuItemBorder = RGB(49, 106, 197);
  m_clrMenuText = RGB(0, 0, 0), m_clrMenuTextHighlighted = RGB(0, 0, 0), m_clrMenuBarText = RGB(0, 0, 0);
  m_clrCaptionActiveLight = RGB(59, 128, 237), m_clrCaptionActiveDark = RGB(49, 106, 197);
  // White text goes with the dark blue active caption. The inactive caption is light and takes
  // black, so each text colour must change together with its background.
  m_clrCaptionActiveText = RGB(255, 255, 255);
  m_clrCaptionInactiveLight = RGB(204, 199, 186), m_clrCaptionInactiveDark = RGB(204, 199, 186);
  m_clrCaptionInactiveText = RGB(0, 0, 0);
  m_clrTabBack = RGB(236, 233, 216), m_clrTabActive = RGB(255, 255, 255), m_clrTabInactive = RGB(236, 233, 216);
  m_clrTabFrame = RGB(127, 157, 185), m_clrTabText = RGB(80, 80, 80), m_clrTabTextActive = RGB(0, 0, 0);
  m_clrPaneBack = RGB(247, 246, 239), m_clrDlgBack = RGB(236, 233, 216), m_clrMainClientArea = RGB(128, 128, 128);
  m_clrStatusBack = RGB(236, 233, 216), m_clrStatusText = RGB(0, 0, 0), m_clrStatusBorder = RGB(172, 168, 153);
  m_clrButtonFaceLight = RGB(252, 252, 249), m_clrButtonFaceDark = RGB(229, 229, 215);
  m_clrButtonBorder = RGB(0, 60, 116), m_clrButtonText = RGB(0, 0, 0);
  m_clrGroupText = RGB(0, 70, 213), m_clrGroupFrame = RGB(208, 208, 191);
  m_clrHeaderFaceLight = RGB(250, 250, 246), m_clrHeaderFaceDark = RGB(229, 229, 215);
  m_clrHeaderBorder = RGB(197, 194, 184);
  m_clrAutoHideLight = RGB(250, 250, 246), m_clrAutoHideDark = RGB(229, 229, 215);
  m_clrAutoHideText = RGB(80, 80, 80);
  m_clrCheckFace = RGB(255, 255, 255), m_clrCheckFrame = RGB(28, 81, 128), m_clrCheckMark = RGB(33, 161, 33);
  // The base class ran before these assignments, so the brushes need a second update to follow the
  // new colours.
  UpdateBrushes();
}

void CMFCVisualManagerVS2005::DrawTabShape(CDC* dc, CRect rectTab, BOOL active, const CMFCBaseTabCtrl* tabs,
                                           const AFX_TAB_INFO& info) {
  // the document tabs of this look are slanted on their left side; 3-D tabs become that shape
  AFX_TAB_INFO own = info;
  // The change is made on a copy because info is a const reference owned by the caller. Other tab
  // styles pass through as they came.
  if (own.style == AFX_TAB_INFO::STYLE_3D) own.style = AFX_TAB_INFO::STYLE_3D_VS2005;
  CMFCVisualManagerOffice2003::DrawTabShape(dc, rectTab, active, tabs, own);
}

/*
 * Gives the blue gradient look its fixed colours and draws its dotted gripper.
 * OnUpdateSystemColors fills the colour members inherited from CMFCVisualManager, and the
 * inherited drawing hooks paint from those members, so most of the look is data rather than
 * drawing code. The parent look runs first and its colours stay in place under high contrast.
 */
#include "platform/afx/ext/afxvisualmanageroffice2003.h"

IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2003, CMFCVisualManagerOfficeXP)

void CMFCVisualManagerOffice2003::OnUpdateSystemColors() {
  // The parent must run before the assignments below, since it works on the same members and would
  // otherwise undo them.
  CMFCVisualManagerOfficeXP::OnUpdateSystemColors();
  // In either high contrast mode the parent's colours and flags stay untouched, so no fixed blue
  // or orange overrides the user's choice.
  if (afxGlobalData.m_bIsBlackHighContrast || afxGlobalData.m_bIsWhiteHighContrast) return;
  const COLORREF bar = RGB(195, 218, 249);
  m_clrBarBkgnd = bar;
  m_clrBarGradientLight = RGB(221, 236, 254), m_clrBarGradientDark = RGB(129, 169, 226);
  m_clrToolBarGradientLight = RGB(221, 236, 254), m_clrToolBarGradientDark = RGB(129, 169, 226);
  m_clrToolBarGradientVertLight = RGB(221, 236, 254), m_clrToolBarGradientVertDark = RGB(129, 169, 226);
  m_clrToolBarBottomLine = RGB(59, 97, 156);
  m_clrGripper = RGB(39, 65, 118);
  m_clrSeparatorDark = RGB(106, 140, 203), m_clrSeparatorLight = RGB(241, 249, 255);
  m_clrHighlight = RGB(255, 238, 194), m_clrHighlightDn = RGB(254, 128, 62);
  m_clrHighlightChecked = RGB(255, 192, 111), m_clrHighlightBorder = RGB(0, 0, 128);
  m_clrMenuLight = RGB(246, 246, 246), m_clrMenuBorder = RGB(0, 45, 150);
  m_clrMenuImageBand = RGB(203, 225, 252);
  m_clrMenuItemHighlight = RGB(255, 238, 194), m_clrMenuItemBorder = RGB(0, 0, 128);
  m_clrMenuText = RGB(0, 0, 0), m_clrMenuTextHighlighted = RGB(0, 0, 0), m_clrMenuBarText = RGB(0, 0, 0);
  m_clrCaptionActiveLight = RGB(89, 135, 214), m_clrCaptionActiveDark = RGB(4, 57, 148);
  m_clrCaptionActiveText = RGB(255, 255, 255);
  m_clrCaptionInactiveLight = RGB(221, 236, 254), m_clrCaptionInactiveDark = RGB(129, 169, 226);
  m_clrCaptionInactiveText = RGB(0, 0, 0);
  m_clrTabBack = bar, m_clrTabActive = RGB(255, 255, 255), m_clrTabInactive = RGB(221, 236, 254);
  m_clrTabFrame = RGB(59, 97, 156), m_clrTabText = RGB(0, 0, 0), m_clrTabTextActive = RGB(0, 0, 0);
  m_clrPaneBack = RGB(214, 228, 250), m_clrDlgBack = RGB(214, 228, 250), m_clrMainClientArea = RGB(144, 153, 174);
  m_clrStatusBack = RGB(158, 190, 245), m_clrStatusText = RGB(0, 0, 0), m_clrStatusBorder = RGB(97, 128, 188);
  m_clrButtonFaceLight = RGB(221, 236, 254), m_clrButtonFaceDark = RGB(158, 190, 245);
  m_clrButtonBorder = RGB(0, 45, 150), m_clrButtonText = RGB(0, 0, 0);
  m_clrGroupText = RGB(0, 45, 150), m_clrGroupFrame = RGB(129, 169, 226);
  m_clrHeaderFaceLight = RGB(221, 236, 254), m_clrHeaderFaceDark = RGB(158, 190, 245);
  m_clrHeaderBorder = RGB(106, 140, 203);
  m_clrAutoHideLight = RGB(221, 236, 254), m_clrAutoHideDark = RGB(129, 169, 226);
  m_clrAutoHideText = RGB(0, 0, 0);
  m_clrCheckFace = RGB(255, 255, 255), m_clrCheckFrame = RGB(0, 45, 150), m_clrCheckMark = RGB(0, 0, 0);
  m_bGradientBars = TRUE;
  m_bRoundedButtons = FALSE;
  // The brushes hold copies of the colours, so they are remade only after the last colour is set.
  UpdateBrushes();
}

// For a horizontal bar the dots run down the middle of the gripper, for a vertical one across it.
// Each dot takes 2 pixels of every 4. With r from 0 to 22 and horz set, y takes 3, 7, 11 and 15;
// 19 is refused because 21 exceeds 20.
void CMFCVisualManagerOffice2003::OnDrawBarGripper(CDC* dc, CRect r, BOOL horz, CBasePane*) {
  // a column (or row) of small dots
  const int step = 4;
  if (horz) {
    int x = r.left + r.Width() / 2 - 1;
    for (int y = r.top + 3; y + 2 <= r.bottom - 2; y += step) {
      // The light square goes first, one pixel right and down, so the dark one covers their shared
      // pixel and leaves a lit lower-right edge.
      dc->FillSolidRect(x + 1, y + 1, 2, 2, m_clrSeparatorLight);
      dc->FillSolidRect(x, y, 2, 2, m_clrGripper);
    }
  } else {
    int y = r.top + r.Height() / 2 - 1;
    for (int x = r.left + 3; x + 2 <= r.right - 2; x += step) {
      dc->FillSolidRect(x + 1, y + 1, 2, 2, m_clrSeparatorLight);
      dc->FillSolidRect(x, y, 2, 2, m_clrGripper);
    }
  }
}

// Reading the member instead of a constant lets a derived look that sets m_clrBarGradientLight
// recolour the group rows and the grid lines together.
COLORREF CMFCVisualManagerOffice2003::GetPropertyGridGroupColor(CMFCPropertyGridCtrl*) {
  return m_clrBarGradientLight;
}

COLORREF CMFCVisualManagerOffice2003::GetPropertyGridLineColor(CMFCPropertyGridCtrl*) {
  return m_clrBarGradientLight;   // the lines in the group band's colour
}

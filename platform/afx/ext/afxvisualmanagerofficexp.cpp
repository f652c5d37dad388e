/*
 * Derives a flat palette from the system colours held in afxGlobalData and stores it in colour
 * members that painting code reads later. The base class fills its values first, this class
 * overwrites them, and UpdateBrushes closes the sequence. A look derived from this one, such as
 * CMFCVisualManagerWindows, runs this whole step before applying its own differences.
 */
#include "platform/afx/ext/afxvisualmanagerofficexp.h"

IMPLEMENT_DYNCREATE(CMFCVisualManagerOfficeXP, CMFCVisualManager)

void CMFCVisualManagerOfficeXP::OnUpdateSystemColors() {
  CMFCVisualManager::OnUpdateSystemColors();
  const AFX_GLOBAL_DATA& g = afxGlobalData;
  COLORREF bar = Blend(g.clrBarFace, g.clrWindow, 55);
  m_clrBarBkgnd = bar;
  // Both ends of each gradient get the same colour, so even code that shades between them paints a
  // flat bar.
  m_clrBarGradientLight = m_clrBarGradientDark = bar;
  m_clrToolBarGradientLight = m_clrToolBarGradientDark = bar;
  m_clrToolBarGradientVertLight = m_clrToolBarGradientVertDark = bar;
  m_clrToolBarBottomLine = g.clrBarShadow;
  m_clrGripper = Blend(g.clrBarShadow, bar, 60);
  m_clrSeparatorDark = Blend(g.clrBarShadow, bar, 60);
  m_clrSeparatorLight = bar;
  m_clrHighlight = Blend(g.clrHilite, g.clrWindow, 30);
  m_clrHighlightDn = Blend(g.clrHilite, g.clrWindow, 50);
  m_clrHighlightChecked = Blend(g.clrHilite, g.clrWindow, 20);
  m_clrHighlightBorder = g.clrHilite;
  m_clrMenuLight = Blend(g.clrWindow, g.clrBarFace, 85);
  m_clrMenuBorder = Blend(g.clrBarDkShadow, g.clrBarShadow, 50);
  m_clrMenuImageBand = bar;
  m_clrMenuItemHighlight = m_clrHighlight;
  m_clrMenuItemBorder = g.clrHilite;
  m_clrMenuText = g.clrMenuText;
  m_clrMenuTextHighlighted = g.clrMenuText;
  m_clrCaptionActiveLight = m_clrCaptionActiveDark = g.clrHilite;
  m_clrCaptionActiveText = g.clrTextHilite;
  m_clrCaptionInactiveLight = m_clrCaptionInactiveDark = bar;
  m_clrCaptionInactiveText = g.clrBarText;
  m_clrTabBack = bar;
  m_clrTabActive = g.clrWindow;
  m_clrTabInactive = bar;
  m_clrTabFrame = g.clrBarShadow;
  m_clrPaneBack = bar;
  m_clrStatusBack = bar;
  m_clrButtonFaceLight = m_clrButtonFaceDark = bar;
  m_clrButtonBorder = g.clrBarShadow;
  m_clrHeaderFaceLight = m_clrHeaderFaceDark = bar;
  m_clrAutoHideLight = m_clrAutoHideDark = bar;
  m_clrCheckFrame = g.clrHilite;
  m_b3DBorders = FALSE;
  m_bShdowHighlightedImage = TRUE;
  // Stays after the last colour assignment, so that the brushes are not updated from a
  // half-changed palette.
  UpdateBrushes();
}

// FrameRect draws a border one logical unit wide just inside rect and leaves the interior alone.
// The brush lives only for this call.
void CMFCVisualManagerOfficeXP::OnDrawMenuBorder(CDC* dc, CMFCPopupMenu*, CRect rect) {
  HBRUSH brush = ::CreateSolidBrush(m_clrMenuBorder);
  ::FrameRect(dc->m_hDC, &rect, brush);
  ::DeleteObject(brush);
}

/*
 * Recolours the 2003 look with one of four schemes and adds rounded tabs, a line under pane
 * captions and a flat MDI background. The scheme is a static setting shared by the whole program:
 * SetStyle stores it, OnUpdateSystemColors copies its table row into the colour members, and the
 * drawing methods read those members. CanDrawImage gates both the colours and the drawing, so
 * where it fails the code falls back to the parent look or, for the ruler, to the button face
 * colour.
 */
#include "platform/afx/ext/afxvisualmanageroffice2007.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2007, CMFCVisualManagerOffice2003)

CMFCVisualManagerOffice2007::Style CMFCVisualManagerOffice2007::m_Style = Office2007_LunaBlue;

// Stores the scheme even when another look is active; it then shows once a look of this class next
// reads its colours. A style out of range returns FALSE and leaves the stored one unchanged. The
// second parameter is ignored.
BOOL CMFCVisualManagerOffice2007::SetStyle(Style style, LPCWSTR) {
  if (style < Office2007_LunaBlue || style > Office2007_Silver) return FALSE;
  m_Style = style;
  CMFCVisualManager* current = GetInstance();
  // Derived looks pass this test too. The colours must be read again before the repaint, or the
  // windows would be drawn in the old scheme.
  if (current->IsKindOf(RUNTIME_CLASS(CMFCVisualManagerOffice2007))) {
    current->OnUpdateSystemColors();
    RedrawAll();
  }
  return TRUE;
}

// True only above 8 bits per pixel and outside both high contrast modes. A display of exactly 8
// bits therefore fails, and without high contrast it keeps the fixed blue colours that the 2003
// look has set.
BOOL CMFCVisualManagerOffice2007::CanDrawImage() const {
  return afxGlobalData.m_nBitsPerPixel > 8 && !afxGlobalData.m_bIsBlackHighContrast &&
         !afxGlobalData.m_bIsWhiteHighContrast;
}

namespace {

// One scheme's colours; the rest of the look is shared.
struct Scheme {
  // Each row of kSchemes fills these fields by position, and all 44 share one type, so a swapped
  // or inserted field compiles without complaint and shifts the colours after it. Change the field
  // order and all four rows together.
  COLORREF bar, barLight, barDark, bottomLine, gripper, sepDark, sepLight;
  COLORREF menuLight, menuBorder, menuBand, menuBarText, menuText;
  COLORREF capLight, capDark, capText, capInLight, capInDark, capInText;
  COLORREF tabBack, tabActive, tabInactive, tabFrame, tabText, tabTextActive;
  COLORREF paneBack, client, statusLight, statusText, statusBorder;
  COLORREF btnLight, btnDark, btnBorder, btnText, groupText, groupFrame;
  COLORREF headerLight, headerDark, headerBorder, autoLight, autoDark, autoText;
  COLORREF checkFace, checkFrame, checkMark;
};

// The numeric value of m_Style picks the row, so the rows must stay in the order of the Style
// values, with Luna blue at 0 and silver at 3.
const Scheme kSchemes[4] = {
    // Luna blue
    {RGB(191, 219, 255), RGB(227, 239, 255), RGB(175, 210, 255), RGB(111, 157, 217), RGB(39, 65, 118),
     RGB(154, 198, 255), RGB(255, 255, 255), RGB(250, 250, 250), RGB(134, 134, 134), RGB(233, 238, 238),
     RGB(21, 66, 139),   RGB(0, 21, 110),    RGB(227, 239, 255), RGB(175, 210, 255), RGB(21, 66, 139),
     RGB(240, 246, 255), RGB(208, 227, 252), RGB(62, 106, 170),  RGB(191, 219, 255), RGB(255, 255, 255),
     RGB(215, 232, 255), RGB(101, 147, 207), RGB(21, 66, 139),   RGB(0, 21, 110),    RGB(213, 228, 242),
     RGB(191, 219, 255), RGB(221, 236, 255), RGB(21, 66, 139),   RGB(86, 125, 176),  RGB(236, 244, 255),
     RGB(193, 216, 245), RGB(123, 158, 206), RGB(21, 66, 139),   RGB(21, 66, 139),   RGB(170, 200, 240),
     RGB(255, 255, 255), RGB(219, 234, 254), RGB(154, 198, 255), RGB(227, 239, 255), RGB(175, 210, 255),
     RGB(21, 66, 139),   RGB(255, 255, 255), RGB(85, 119, 163),  RGB(21, 66, 139)},
    // obsidian black
    {RGB(83, 83, 83),    RGB(110, 110, 110), RGB(70, 70, 70),    RGB(40, 40, 40),    RGB(160, 160, 160),
     RGB(56, 56, 56),    RGB(128, 128, 128), RGB(250, 250, 250), RGB(134, 134, 134), RGB(233, 238, 238),
     RGB(255, 255, 255), RGB(0, 0, 0),       RGB(120, 120, 120), RGB(80, 80, 80),    RGB(255, 255, 255),
     RGB(72, 72, 72),    RGB(54, 54, 54),    RGB(210, 210, 210), RGB(83, 83, 83),    RGB(120, 120, 120),
     RGB(64, 64, 64),    RGB(30, 30, 30),    RGB(220, 220, 220), RGB(255, 255, 255), RGB(64, 64, 64),
     RGB(83, 83, 83),    RGB(60, 60, 60),    RGB(255, 255, 255), RGB(30, 30, 30),    RGB(110, 110, 110),
     RGB(70, 70, 70),    RGB(30, 30, 30),    RGB(255, 255, 255), RGB(255, 255, 255), RGB(120, 120, 120),
     RGB(100, 100, 100), RGB(70, 70, 70),    RGB(40, 40, 40),    RGB(100, 100, 100), RGB(64, 64, 64),
     RGB(230, 230, 230), RGB(60, 60, 60),    RGB(160, 160, 160), RGB(255, 255, 255)},
    // aqua
    {RGB(196, 202, 217), RGB(232, 236, 244), RGB(176, 186, 206), RGB(118, 134, 167), RGB(84, 94, 120),
     RGB(158, 170, 194), RGB(255, 255, 255), RGB(250, 250, 250), RGB(134, 134, 134), RGB(233, 238, 238),
     RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(224, 231, 242), RGB(184, 196, 218), RGB(32, 44, 72),
     RGB(238, 241, 247), RGB(214, 220, 232), RGB(80, 92, 120),   RGB(196, 202, 217), RGB(255, 255, 255),
     RGB(216, 222, 234), RGB(118, 134, 167), RGB(32, 44, 72),    RGB(0, 0, 0),       RGB(215, 220, 232),
     RGB(196, 202, 217), RGB(220, 226, 238), RGB(32, 44, 72),    RGB(118, 134, 167), RGB(240, 243, 248),
     RGB(200, 208, 224), RGB(118, 134, 167), RGB(0, 0, 0),       RGB(32, 44, 72),    RGB(176, 186, 206),
     RGB(250, 251, 253), RGB(214, 220, 232), RGB(158, 170, 194), RGB(232, 236, 244), RGB(176, 186, 206),
     RGB(32, 44, 72),    RGB(255, 255, 255), RGB(118, 134, 167), RGB(32, 44, 72)},
    // silver
    {RGB(208, 212, 221), RGB(243, 244, 246), RGB(196, 200, 209), RGB(145, 153, 164), RGB(110, 110, 110),
     RGB(168, 174, 184), RGB(255, 255, 255), RGB(250, 250, 250), RGB(134, 134, 134), RGB(233, 238, 238),
     RGB(76, 83, 92),    RGB(0, 0, 0),       RGB(240, 241, 244), RGB(201, 205, 214), RGB(76, 83, 92),
     RGB(247, 248, 250), RGB(225, 228, 234), RGB(110, 116, 126), RGB(208, 212, 221), RGB(255, 255, 255),
     RGB(226, 229, 235), RGB(145, 153, 164), RGB(76, 83, 92),    RGB(0, 0, 0),       RGB(228, 230, 236),
     RGB(208, 212, 221), RGB(232, 234, 239), RGB(76, 83, 92),    RGB(145, 153, 164), RGB(247, 248, 250),
     RGB(212, 216, 224), RGB(145, 153, 164), RGB(0, 0, 0),       RGB(76, 83, 92),    RGB(196, 200, 209),
     RGB(252, 252, 253), RGB(226, 229, 235), RGB(168, 174, 184), RGB(243, 244, 246), RGB(196, 200, 209),
     RGB(76, 83, 92),    RGB(255, 255, 255), RGB(145, 153, 164), RGB(76, 83, 92)},
};

}   // namespace

void CMFCVisualManagerOffice2007::OnUpdateSystemColors() {
  // Runs first because it writes many of the same members; called later, it would put the 2003
  // blue back over the scheme.
  CMFCVisualManagerOffice2003::OnUpdateSystemColors();
  if (!CanDrawImage()) return;   // the system colours of the base looks stand in
  // SetStyle already refuses values out of range; the clamp keeps the index inside the table
  // whatever m_Style holds.
  const Scheme& s = kSchemes[std::clamp(static_cast<int>(m_Style), 0, 3)];
  m_clrBarBkgnd = s.bar;
  m_clrBarGradientLight = s.barLight, m_clrBarGradientDark = s.barDark;
  m_clrToolBarGradientLight = s.barLight, m_clrToolBarGradientDark = s.barDark;
  m_clrToolBarGradientVertLight = s.barLight, m_clrToolBarGradientVertDark = s.barDark;
  m_clrToolBarBottomLine = s.bottomLine;
  m_clrGripper = s.gripper, m_clrSeparatorDark = s.sepDark, m_clrSeparatorLight = s.sepLight;
  // The highlight colours are constants, so all four schemes share the same warm highlights, here
  // and for menu items below.
  m_clrHighlight = RGB(255, 231, 162), m_clrHighlightDn = RGB(251, 140, 60);
  m_clrHighlightChecked = RGB(255, 189, 105), m_clrHighlightBorder = RGB(255, 189, 105);
  m_clrMenuLight = s.menuLight, m_clrMenuBorder = s.menuBorder, m_clrMenuImageBand = s.menuBand;
  m_clrMenuBarText = s.menuBarText, m_clrMenuText = s.menuText, m_clrMenuTextHighlighted = s.menuText;
  m_clrMenuItemHighlight = RGB(255, 231, 162), m_clrMenuItemBorder = RGB(255, 189, 105);
  m_clrCaptionActiveLight = s.capLight, m_clrCaptionActiveDark = s.capDark, m_clrCaptionActiveText = s.capText;
  m_clrCaptionInactiveLight = s.capInLight, m_clrCaptionInactiveDark = s.capInDark;
  m_clrCaptionInactiveText = s.capInText;
  m_clrTabBack = s.tabBack, m_clrTabActive = s.tabActive, m_clrTabInactive = s.tabInactive;
  m_clrTabFrame = s.tabFrame, m_clrTabText = s.tabText, m_clrTabTextActive = s.tabTextActive;
  // DrawTabShape takes the face of an active tab from m_clrTabFlatHighlight, not from
  // m_clrTabActive; both get the same scheme colour here and need to stay equal.
  m_clrTabFlatBlack = s.tabFrame, m_clrTabFlatHighlight = s.tabActive;
  // Dialogs take the MDI client's colour, not the pane's. In Luna blue that gives dialogs RGB(191,
  // 219, 255) and panes RGB(213, 228, 242).
  m_clrPaneBack = s.paneBack, m_clrDlgBack = s.client, m_clrMainClientArea = s.client;
  m_clrStatusBack = s.statusLight, m_clrStatusText = s.statusText, m_clrStatusBorder = s.statusBorder;
  m_clrButtonFaceLight = s.btnLight, m_clrButtonFaceDark = s.btnDark, m_clrButtonBorder = s.btnBorder;
  m_clrButtonText = s.btnText, m_clrGroupText = s.groupText, m_clrGroupFrame = s.groupFrame;
  m_clrHeaderFaceLight = s.headerLight, m_clrHeaderFaceDark = s.headerDark, m_clrHeaderBorder = s.headerBorder;
  m_clrAutoHideLight = s.autoLight, m_clrAutoHideDark = s.autoDark, m_clrAutoHideText = s.autoText;
  m_clrCheckFace = s.checkFace, m_clrCheckFrame = s.checkFrame, m_clrCheckMark = s.checkMark;
  m_clrRibbonCaption = s.capText;
  m_bGradientBars = TRUE;
  m_bRoundedButtons = TRUE;
  m_bMDIClientGradient = FALSE;
  // The pens live as long as the look, and this method runs again on each scheme change, so the
  // old pen is released before its successor is created.
  m_penTabBorder.DeleteObject();
  m_penTabBorder.CreatePen(PS_SOLID, 1, s.tabFrame);
  m_penSeparator.DeleteObject();
  m_penSeparator.CreatePen(PS_SOLID, 1, s.sepDark);
  // The parent call has already made brushes from the 2003 colours; this second call replaces them
  // with ones in the scheme's colours.
  UpdateBrushes();
}

// Only plain 3-D tabs are drawn here; the other strip styles go to the parent. A tab's own colour
// wins over the scheme's, whether the tab is active or not.
void CMFCVisualManagerOffice2007::DrawTabShape(CDC* dc, CRect r, BOOL active, const CMFCBaseTabCtrl* tabs,
                                               const AFX_TAB_INFO& info) {
  if (!CanDrawImage() || info.style != AFX_TAB_INFO::STYLE_3D) {
    CMFCVisualManagerOffice2003::DrawTabShape(dc, r, active, tabs, info);
    return;
  }
  // rounded tabs shaded from the scheme's light tab colour
  COLORREF face = info.clrTab != CLR_DEFAULT ? info.clrTab : (active ? m_clrTabFlatHighlight : m_clrTabInactive);
  CRect body = r;
  // An inactive tab gives up 2 pixels on the side away from the pages, so the active one stands
  // out. A strip above the pages loses them at the top, a strip below at the bottom.
  if (!active) {
    if (info.bBottom)
      body.bottom -= 2;
    else
      body.top += 2;
  }
  HBRUSH brush = ::CreateSolidBrush(face);
  HGDIOBJ ob = dc->SelectObject(brush), op = dc->SelectObject(m_penTabBorder.m_hObject);
  // For tabs above the pages the shape runs 4 pixels past the tab, which pushes the lower rounded
  // corners, 3 pixels in radius, out of it and leaves straight sides. An inactive tab from 0 to 20
  // is drawn from 2 to 24. Tabs below the pages keep all four corners inside.
  dc->RoundRect(body.left, body.top, body.right, body.bottom + (info.bBottom ? 0 : 4), 6, 6);
  // The old objects go back before the brush is deleted, because GDI does not delete a brush that
  // is still selected. The pen belongs to the look and is kept.
  dc->SelectObject(ob), dc->SelectObject(op);
  ::DeleteObject(brush);
}

// The parent fills the caption and chooses the text colour, which is passed on unchanged. The line
// comes afterwards so the fill can't cover it; it takes the last pixel row inside the caption, row
// 19 for a caption from 0 to 20.
COLORREF CMFCVisualManagerOffice2007::OnDrawPaneCaption(CDC* dc, CDockablePane* bar, BOOL active, CRect rect,
                                                        CRect buttons) {
  COLORREF text = CMFCVisualManagerOffice2003::OnDrawPaneCaption(dc, bar, active, rect, buttons);
  if (CanDrawImage()) dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, m_clrToolBarBottomLine);
  return text;
}

// Returning TRUE stops the client from painting with its own brush. The fill is flat and does not
// consult m_bMDIClientGradient.
BOOL CMFCVisualManagerOffice2007::OnEraseMDIClientArea(CDC* dc, CRect rect) {
  if (!CanDrawImage()) return CMFCVisualManagerOffice2003::OnEraseMDIClientArea(dc, rect);
  dc->FillSolidRect(&rect, m_clrMainClientArea);
  return TRUE;
}

COLORREF CMFCVisualManagerOffice2007::GetRulerBackgroundColor() {
  if (!CanDrawImage()) return afxGlobalData.clrBtnFace;
  // These repeat the bar colour of each scheme in the same order, so a change to a scheme's bar
  // colour has to be made here as well for the rulers to keep matching.
  static const COLORREF kRuler[4] = {RGB(191, 219, 255), RGB(83, 83, 83), RGB(196, 202, 217), RGB(208, 212, 221)};
  const int style = GetStyle();
  // Unlike OnUpdateSystemColors, which clamps to the nearest scheme, a style outside the table
  // gets the system's button face colour here.
  return style >= 0 && style < 4 ? kRuler[style] : afxGlobalData.clrBtnFace;
}

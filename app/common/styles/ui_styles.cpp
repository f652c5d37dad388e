/*
 * Turns a style index into one of the framework's visual managers and changes the colours that
 * manager draws with. InstallUiStyle picks the class and makes it the default. When colours are
 * read, each overriding manager lets its base class load them first and then replaces some, so the
 * replacements win. The Office 2007 manager does this in ApplyStyleColors, and in obsidian black
 * its drawing methods also swap member colours around a base call. The Vm functions ask the
 * current manager on every call, so their answers change with the look and a stored copy goes
 * stale.
 */
#include "app/common/styles/ui_styles.h"

#include <algorithm>

// The framework creates a manager from its runtime class alone, without arguments. RUNTIME_CLASS
// in InstallUiStyle relies on these entries, so a new look needs one here as well as a case there.
IMPLEMENT_DYNCREATE(CMFCVisualManagerEx, CMFCVisualManager)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2003Ex, CMFCVisualManagerOffice2003)
IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2005Ex, CMFCVisualManagerVS2005)
IMPLEMENT_DYNCREATE(CMFCVisualManagerVS2008Ex, CMFCVisualManagerVS2008)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOfficeXPEx, CMFCVisualManagerOfficeXP)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindowsEx, CMFCVisualManagerWindows)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows7Ex, CMFCVisualManagerWindows7)
IMPLEMENT_DYNCREATE(CMFCVisualManagerOffice2007Ex, CMFCVisualManagerOffice2007)

namespace {

// The old handle goes first, because a brush object can own only one: creating over a live handle
// would lose the old one.
void SolidBrush(CBrush& brush, COLORREF colour) {
  brush.DeleteObject();
  brush.CreateSolidBrush(colour);
}

}   // namespace

// The bar gradients of a look all take its bar colour: the bars show one flat colour.
#define ZV_FLATTEN_BARS()                                                                               \
  m_clrBarGradientLight = m_clrBarGradientDark = m_clrToolBarGradientLight = m_clrToolBarGradientDark = \
      m_clrToolBarGradientVertLight = m_clrToolBarGradientVertDark = m_clrBarBkgnd

void CMFCVisualManagerOffice2003Ex::OnUpdateSystemColors() {
  CMFCVisualManagerOffice2003::OnUpdateSystemColors();
  // This must follow the base call, which loads m_clrBarBkgnd and the gradient colours; done
  // earlier, the flat colour would be overwritten.
  ZV_FLATTEN_BARS();
  // Brushes keep the colour they were made with, so they are rebuilt after the colours have
  // changed.
  UpdateBrushes();
}

void CMFCVisualManagerVS2005Ex::OnUpdateSystemColors() {
  CMFCVisualManagerVS2005::OnUpdateSystemColors();
  ZV_FLATTEN_BARS();
  UpdateBrushes();
}

void CMFCVisualManagerVS2008Ex::OnUpdateSystemColors() {
  CMFCVisualManagerVS2008::OnUpdateSystemColors();
  ZV_FLATTEN_BARS();
  UpdateBrushes();
}

void CMFCVisualManagerOfficeXPEx::OnUpdateSystemColors() {
  CMFCVisualManagerOfficeXP::OnUpdateSystemColors();
  // Set after the base call, so the flag ends FALSE whatever the base class leaves in it.
  m_bShdowHighlightedImage = FALSE;
}

void CMFCVisualManagerWindowsEx::OnUpdateSystemColors() {
  CMFCVisualManagerWindows::OnUpdateSystemColors();
  m_bShdowHighlightedImage = FALSE;
}

void CMFCVisualManagerWindows7Ex::OnUpdateSystemColors() {
  CMFCVisualManagerWindows7::OnUpdateSystemColors();
  m_bShdowHighlightedImage = FALSE;
}

void CMFCVisualManagerOffice2007Ex::OnUpdateSystemColors() {
  CMFCVisualManagerOffice2007::OnUpdateSystemColors();
  ApplyStyleColors();
}

// May run repeatedly on the same colours, as InstallUiStyle does: its inputs m_clrMainClientArea,
// m_clrMenuBarText and m_clrBarBkgnd are read but not assigned here, so a second run gives the
// same result. Keep it so when adding colours.
void CMFCVisualManagerOffice2007Ex::ApplyStyleColors() {
  // Read from this manager (not the current one): it may run before it is installed.
  const COLORREF back = m_clrMainClientArea, text = m_clrMenuBarText;
  ZV_FLATTEN_BARS();
  m_clrCaptionInactiveLight = m_clrCaptionInactiveDark = m_clrBarBkgnd;
  m_clrPaneBack = m_clrDlgBack = m_clrTabBack = m_clrHeaderFaceDark = back;
  if (GetStyle() == Office2007_ObsidianBlack) {
    m_bGradientBars = FALSE;
    m_clrTabFrame = m_clrMenuBorder = m_clrStatusBorder = kVmDarkColor;
    m_clrToolBarBottomLine = m_clrSeparatorDark = 0;
    // The caption brushes and text colours belong to afxGlobalData, which the whole program
    // shares, not to this manager.
    SolidBrush(afxGlobalData.brActiveCaption, kVmDarkColor);
    SolidBrush(afxGlobalData.brInactiveCaption, back);
    afxGlobalData.clrCaptionText = afxGlobalData.clrInactiveCaptionText = text;
    m_clrMenuLight = m_clrMenuImageBand = m_clrStatusBack = m_clrHeaderFaceLight = back;
    // light text on the dark menus, status bar and headers
    m_clrMenuText = m_clrStatusText = m_clrAutoHideText = text;
    // Pens are fixed once made, so a new colour means deleting the old pen and creating another.
    m_penTabBorder.DeleteObject();
    m_penTabBorder.CreatePen(PS_SOLID, 0, back);
    m_penSeparator.DeleteObject();
    m_penSeparator.CreatePen(PS_SOLID, 0, back);
  }
  // the own brushes follow the colours on their next use
  m_brVmFace.DeleteObject();
  // Only the handles go; VmBrush sees the empty object and makes the brush again from the new
  // m_clrMainClientArea.
  m_brVmBlack.DeleteObject();
  UpdateBrushes();
}

// Creates the brush only when it has no handle, so a colour change shows only after the handle is
// deleted, as ApplyStyleColors does.
CBrush& CMFCVisualManagerOffice2007Ex::VmBrush(CBrush& brush) {
  if (!brush.m_hObject) brush.CreateSolidBrush(m_clrMainClientArea);
  return brush;
}

bool CMFCVisualManagerOffice2007Ex::IsDarkScheme() {
  return GetStyle() == Office2007_ObsidianBlack;
}

COLORREF CMFCVisualManagerOffice2007Ex::GetComboArrowColor() {
  return IsDarkScheme() ? CMenuImages::StateColor(CMenuImages::ImageWhite)
                        : CMFCVisualManagerOffice2007::GetComboArrowColor();
}

// A text colour of -1 means none is set, but it is not the same value as CLR_DEFAULT, so it is
// turned into CLR_DEFAULT here.
COLORREF CMFCVisualManagerOffice2007Ex::GetCustomTasksGroupTextColor() {
  const COLORREF text = GetWindowTextColor();
  return IsDarkScheme() && text != static_cast<COLORREF>(-1) ? text : CLR_DEFAULT;
}

COLORREF CMFCVisualManagerOffice2007Ex::GetCustomPropertyGridAccentColor() {
  return IsDarkScheme() ? RGB(0, 0, 0) : CMFCVisualManagerOffice2007::GetCustomPropertyGridAccentColor();
}

// In obsidian black the base class still draws the tab, but with member colours exchanged for the
// length of the call. An MDI tab gets the client-area colour as its inactive face, and a tab in a
// tabbed pane gets the menu-bar text colour.
void CMFCVisualManagerOffice2007Ex::OnDrawTab(CDC* dc, CRect rectTab, int tab, BOOL active,
                                              const CMFCBaseTabCtrl* tabs) {
  if (GetStyle() != Office2007_ObsidianBlack) {
    CMFCVisualManagerOffice2007::OnDrawTab(dc, rectTab, tab, active, tabs);
    return;
  }
  const AFX_TAB_INFO info = GetTabInfo(tabs, tab);
  const COLORREF inactive = m_clrTabInactive, tab_text = m_clrTabText;
  if (info.bMDI) m_clrTabInactive = m_clrMainClientArea;
  if (info.bInTabbedPane) m_clrTabText = m_clrMenuBarText;
  CMFCVisualManagerOffice2007::OnDrawTab(dc, rectTab, tab, active, tabs);
  // Both members are put back, or the next tab, perhaps of another kind, would inherit this one's
  // colours.
  m_clrTabInactive = inactive, m_clrTabText = tab_text;
}

void CMFCVisualManagerOffice2007Ex::GetTabFrameColors(const CMFCBaseTabCtrl* tabs, COLORREF& clrDark,
                                                      COLORREF& clrBlack, COLORREF& clrHighlight, COLORREF& clrFace,
                                                      COLORREF& clrDarkShadow, COLORREF& clrLight, CBrush*& pbrFace,
                                                      CBrush*& pbrBlack) {
  // The base call fills every output; the dark scheme then replaces only the face colour and the
  // two brushes.
  CMFCVisualManagerOffice2007::GetTabFrameColors(tabs, clrDark, clrBlack, clrHighlight, clrFace, clrDarkShadow,
                                                 clrLight, pbrFace, pbrBlack);
  if (GetStyle() != Office2007_ObsidianBlack) return;
  clrFace = m_clrMainClientArea;
  pbrFace = &VmBrush(m_brVmFace);
  // Both brushes have the client-area colour. The caller receives pointers to this manager's
  // members and must not delete them.
  pbrBlack = &VmBrush(m_brVmBlack);
}

COLORREF CMFCVisualManagerOffice2007Ex::GetTabTextColor(const CMFCBaseTabCtrl* tabs, int tab, BOOL active) {
  // Only MDI tabs are handled here; tabs in a tabbed pane get their light text through the
  // m_clrTabText swap in OnDrawTab.
  if (GetStyle() == Office2007_ObsidianBlack && GetTabInfo(tabs, tab).bMDI) return m_clrMenuBarText;
  return CMFCVisualManagerOffice2007::GetTabTextColor(tabs, tab, active);
}

void CMFCVisualManagerOffice2007Ex::OnFillAutoHideButtonBackground(CDC* dc, CRect rect, CMFCAutoHideButton* button) {
  if (GetStyle() != Office2007_ObsidianBlack) {
    CMFCVisualManagerOffice2007::OnFillAutoHideButtonBackground(dc, rect, button);
    return;
  }
  const COLORREF light = m_clrAutoHideLight, dark = m_clrAutoHideDark;
  // With the light and dark ends equal, the base fill comes out as one flat colour; the old values
  // return right after it.
  m_clrAutoHideLight = m_clrAutoHideDark = m_clrMainClientArea;
  CMFCVisualManagerOffice2007::OnFillAutoHideButtonBackground(dc, rect, button);
  m_clrAutoHideLight = light, m_clrAutoHideDark = dark;
}

COLORREF CMFCVisualManagerOffice2007Ex::GetAutoHideButtonTextColor(CMFCAutoHideButton* button) {
  if (GetStyle() == Office2007_ObsidianBlack) return m_clrMenuBarText;
  return CMFCVisualManagerOfficeXP::GetAutoHideButtonTextColor(button);
}

COLORREF VmBackgroundColor() {
  return CMFCVisualManager::GetInstance()->GetWindowBackgroundColor();
}

COLORREF VmTextColor() {
  return CMFCVisualManager::GetInstance()->GetWindowTextColor();
}

namespace {
// The scheme is a static setting that outlasts the manager, so it can still say obsidian black
// after a switch to another look. The cast therefore checks that the current manager really is the
// Office 2007 one.
bool InDarkScheme() {
  auto* office = dynamic_cast<CMFCVisualManagerOffice2007Ex*>(CMFCVisualManager::GetInstance());
  return office != nullptr &&
         CMFCVisualManagerOffice2007::GetStyle() == CMFCVisualManagerOffice2007::Office2007_ObsidianBlack;
}
}   // namespace

COLORREF VmDarkTextColor() {
  return InDarkScheme() ? VmTextColor() : static_cast<COLORREF>(-1);
}

// Not a truth value: tested as a condition it is false in the dark scheme and true outside it.
int VmDarkSchemeFlag() {
  return InDarkScheme() ? 0 : -1;
}

int ClampUiStyle(int index) {
  return std::clamp(index, 0, 10);
}

// An index out of range is clamped, not refused: 14 installs and returns 10, and -3 installs and
// returns 0, which takes the default branch. Callers that store the style should keep the returned
// value.
int InstallUiStyle(int index) {
  index = ClampUiStyle(index);
  CRuntimeClass* rc = nullptr;
  switch (index) {
    case 1: rc = RUNTIME_CLASS(CMFCVisualManagerWindows7Ex); break;
    case 2: rc = RUNTIME_CLASS(CMFCVisualManagerVS2008Ex); break;
    case 3:
    case 4:
    case 5:
    case 6:
      // Indices 3 to 6 become scheme values 0 to 3, so index 5 sets value 2. The scheme is set
      // before the manager is installed, so that the manager loads the right colours.
      CMFCVisualManagerOffice2007::SetStyle(static_cast<CMFCVisualManagerOffice2007::Style>(index - 3));
      rc = RUNTIME_CLASS(CMFCVisualManagerOffice2007Ex);
      break;
    case 7: rc = RUNTIME_CLASS(CMFCVisualManagerVS2005Ex); break;
    case 8: rc = RUNTIME_CLASS(CMFCVisualManagerOffice2003Ex); break;
    case 9: rc = RUNTIME_CLASS(CMFCVisualManagerOfficeXPEx); break;
    case 10: rc = RUNTIME_CLASS(CMFCVisualManagerEx); break;
    default: rc = RUNTIME_CLASS(CMFCVisualManagerWindowsEx); break;
  }
  CMFCVisualManager::SetDefaultManager(rc);
  // the installer knows its own looks: the scheme's changes once more over the repaint's colours
  if (auto* office = DYNAMIC_DOWNCAST(CMFCVisualManagerOffice2007Ex, CMFCVisualManager::GetInstance()))
    office->ApplyStyleColors();
  return index;
}

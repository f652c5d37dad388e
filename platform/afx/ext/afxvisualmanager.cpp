// The base look: the classic raised-and-sunken look in the system's button colours. The other looks
// derive from it and change its colours (OnUpdateSystemColors) and the shapes they draw differently.
#include "platform/afx/ext/afxvisualmanager.h"

#include <algorithm>

#include "platform/afx/ext/afxtaskspane.h"
#include "platform/afx/ext/tabctrl.h"

// Paints the parts of the user interface (bars, buttons, menus, captions, tabs, task panes and
// controls) from one set of colours and style flags held in a single shared object.
// OnUpdateSystemColors fills that set from afxGlobalData and then rebuilds the cached brushes, so
// it has to run before anything is drawn; GetInstance and SetDefaultManager both see to that. The
// drawing methods read the set and branch on the flags: m_b3DBorders picks raised and sunken edges
// over flat frames, m_bGradientBars picks gradients over solid fills, and m_bRoundedButtons
// changes button shapes. Methods that take a colour or rectangle by reference, or return a colour,
// hand the caller what it needs for the text or contents that follow.
IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)

CMFCVisualManager* CMFCVisualManager::s_pInstance = nullptr;

CMFCVisualManager::CMFCVisualManager() = default;
CMFCVisualManager::~CMFCVisualManager() = default;

// Creates the base look on first use. The pointer is stored before OnUpdateSystemColors runs, so a
// nested GetInstance call during the update gets this same object instead of making another.
CMFCVisualManager* CMFCVisualManager::GetInstance() {
  if (!s_pInstance) {
    AFX_GLOBAL_DATA::ListenForChanges();
    s_pInstance = new CMFCVisualManager;
    s_pInstance->OnUpdateSystemColors();
  }
  return s_pInstance;
}

// The pointer is cleared after the delete, so a later GetInstance starts again with the base look;
// a look chosen through SetDefaultManager is not remembered.
void CMFCVisualManager::DestroyInstance() {
  delete s_pInstance;
  s_pInstance = nullptr;
}

// Swaps the look at run time. The new object is made before the old one is deleted, so a null
// class, an unrelated class or a failed creation leaves the current look in place. Pointers to the
// old manager, and to brushes obtained from it, are dead after a successful call.
void CMFCVisualManager::SetDefaultManager(CRuntimeClass* rc) {
  CMFCVisualManager* made = nullptr;
  // The derivation test is what makes the static_cast below valid. CreateObject gives null for a
  // class without dynamic creation, and the check after this block catches that as well.
  if (rc && rc->IsDerivedFrom(RUNTIME_CLASS(CMFCVisualManager))) {
    CObject* obj = rc->CreateObject();
    made = static_cast<CMFCVisualManager*>(obj);
  }
  if (!made) return;   // not a creatable look: the current one stays
  AFX_GLOBAL_DATA::ListenForChanges();
  delete s_pInstance;
  s_pInstance = made;
  // The global colours are refreshed first because OnUpdateSystemColors copies from them; in the
  // other order the new look would start with stale values.
  afxGlobalData.UpdateSysColors();
  s_pInstance->OnUpdateSystemColors();
  RedrawAll();
}

namespace {

// RDW_FRAME includes the non-client area and RDW_ALLCHILDREN the child windows, so borders and
// nested controls change look too. RDW_UPDATENOW paints before the call returns. Returning TRUE
// keeps the enumeration going to the next window.
BOOL CALLBACK RedrawTopLevel(HWND hwnd, LPARAM) {
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return TRUE;
}

}   // namespace

// Reaches only the windows of the calling thread, so it has to be called on the thread that owns
// the user interface.
void CMFCVisualManager::RedrawAll() {
  ::EnumThreadWindows(::GetCurrentThreadId(), RedrawTopLevel, 0);
}

// Mixes pa percent of a with the rest of b, channel by channel, rounding down. A channel of 200 in
// a and 100 in b with pa 70 gives (14000 + 3000) / 100 = 170. pa must stay within 0 to 100, or a
// channel can leave the byte range.
COLORREF CMFCVisualManager::Blend(COLORREF a, COLORREF b, int pa) {
  auto mix = [pa](int x, int y) { return (x * pa + y * (100 - pa)) / 100; };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// Fills rect with a two-colour gradient. Equal colours take the plain fill, which is what happens
// with the base look's light and dark pairs, since both halves are set to the same value.
void CMFCVisualManager::FillGradient(CDC* dc, CRect rect, COLORREF from, COLORREF to, BOOL horz) {
  if (rect.IsRectEmpty()) return;
  if (from == to) {
    dc->FillSolidRect(&rect, from);
    return;
  }
  // horz: the colour changes from top to bottom (a horizontal bar); else from left to right
  TRIVERTEX v[2] = {};
  // GradientFill takes 16-bit channels, so each 8-bit value is moved to the high byte: 0xC0
  // becomes 0xC000. The first vertex is the upper left corner and the second the lower right.
  v[0].x = rect.left, v[0].y = rect.top;
  v[1].x = rect.right, v[1].y = rect.bottom;
  v[0].Red = static_cast<COLOR16>(GetRValue(from) << 8), v[0].Green = static_cast<COLOR16>(GetGValue(from) << 8);
  v[0].Blue = static_cast<COLOR16>(GetBValue(from) << 8);
  v[1].Red = static_cast<COLOR16>(GetRValue(to) << 8), v[1].Green = static_cast<COLOR16>(GetGValue(to) << 8);
  v[1].Blue = static_cast<COLOR16>(GetBValue(to) << 8);
  GRADIENT_RECT g = {0, 1};
  // The GDI names describe the direction in which the colour changes, so a horizontal bar (horz)
  // needs the V mode. If the call fails, the area is still covered, with the even mix of both
  // colours.
  if (!::GradientFill(dc->m_hDC, v, 2, &g, 1, horz ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H)) {
    dc->FillSolidRect(&rect, Blend(from, to, 50));
  }
}

// The brushes keep the colours they were created with, so this has to run again whenever
// m_clrDlgBack, m_clrPaneBack, m_clrTabActive or m_clrTabFrame changes. Each old handle is deleted
// before its CBrush takes a new one. The CBrush objects themselves stay put, so pointers and
// references to them stay good, but a raw handle copied earlier does not.
void CMFCVisualManager::UpdateBrushes() {
  m_brDlgBack.DeleteObject();
  m_brDlgBack.CreateSolidBrush(m_clrDlgBack);
  m_brPaneBack.DeleteObject();
  m_brPaneBack.CreateSolidBrush(m_clrPaneBack);
  m_brTabFace.DeleteObject();
  m_brTabFace.CreateSolidBrush(m_clrTabActive);
  m_brTabBlack.DeleteObject();
  m_brTabBlack.CreateSolidBrush(m_clrTabFrame);
}

// Assigns the complete set of colours and flags for the classic look. A derived look that calls
// this version must set its own values afterwards, since everything here is overwritten, and then
// call UpdateBrushes again if it touched a colour that has a brush.
void CMFCVisualManager::OnUpdateSystemColors() {
  const AFX_GLOBAL_DATA& g = afxGlobalData;
  m_clrBarBkgnd = g.clrBarFace;
  m_clrBarGradientLight = m_clrBarGradientDark = g.clrBarFace;
  m_clrToolBarGradientLight = m_clrToolBarGradientDark = g.clrBarFace;
  m_clrToolBarGradientVertLight = m_clrToolBarGradientVertDark = g.clrBarFace;
  m_clrToolBarBottomLine = g.clrBarShadow;
  m_clrGripper = g.clrBarShadow;
  m_clrSeparatorDark = g.clrBarShadow;
  m_clrSeparatorLight = g.clrBarHilite;
  m_clrHighlight = g.clrBarFace;
  m_clrHighlightDn = g.clrBarFace;
  m_clrHighlightChecked = g.clrBtnLight;
  m_clrHighlightBorder = g.clrBarShadow;
  m_clrMenuLight = g.clrMenu;
  m_clrMenuBorder = g.clrBarShadow;
  m_clrMenuImageBand = g.clrMenu;
  m_clrMenuBarText = g.clrBarText;
  m_clrMenuItemHighlight = g.clrHilite;
  m_clrMenuItemBorder = g.clrHilite;
  m_clrMenuText = g.clrMenuText;
  m_clrMenuTextHighlighted = g.clrTextHilite;
  m_clrCaptionActiveLight = m_clrCaptionActiveDark = g.clrActiveCaption;
  m_clrCaptionInactiveLight = m_clrCaptionInactiveDark = g.clrBarFace;
  m_clrCaptionActiveText = g.clrCaptionText;
  m_clrCaptionInactiveText = g.clrBarText;
  m_clrTabBack = g.clrBarFace;
  m_clrTabActive = g.clrBarFace;
  m_clrTabInactive = g.clrBarFace;
  m_clrTabFrame = g.clrBarDkShadow;
  m_clrTabText = g.clrBarText;
  m_clrTabTextActive = g.clrBarText;
  m_clrPaneBack = g.clrBarFace;
  m_clrDlgBack = g.clrBtnFace;
  // Being equal to clrAppWorkspace is a signal as well as a colour: OnEraseMDIClientArea then
  // paints nothing and returns FALSE.
  m_clrMainClientArea = g.clrAppWorkspace;
  m_clrStatusBack = g.clrBarFace;
  m_clrStatusText = g.clrBarText;
  m_clrStatusBorder = g.clrBarShadow;
  m_clrButtonFaceLight = m_clrButtonFaceDark = g.clrBtnFace;
  m_clrButtonBorder = g.clrBtnDkShadow;
  m_clrButtonText = g.clrBtnText;
  m_clrGroupText = g.clrBtnText;
  m_clrGroupFrame = g.clrBtnShadow;
  m_clrHeaderFaceLight = m_clrHeaderFaceDark = g.clrBtnFace;
  m_clrHeaderBorder = g.clrBtnShadow;
  m_clrAutoHideLight = m_clrAutoHideDark = g.clrBarFace;
  m_clrAutoHideText = g.clrBarText;
  m_clrCheckFace = g.clrWindow;
  m_clrCheckFrame = g.clrBtnShadow;
  m_clrCheckMark = g.clrWindowText;
  // These flags select the classic branches in the drawing methods: solid fills, 3-D edges and
  // square buttons.
  m_bGradientBars = FALSE;
  m_b3DBorders = TRUE;
  m_bRoundedButtons = FALSE;
  m_bShdowHighlightedImage = FALSE;
  m_bMDIClientGradient = FALSE;
  // Comes last because the brushes are made from the colours assigned above.
  UpdateBrushes();
}

// ---- bars ----

COLORREF CMFCVisualManager::GetBarBackgroundColor(CBasePane*) {
  return m_clrBarBkgnd;
}

// The direction comes from the shape of rect, not from the bar: a square counts as horizontal.
// Horizontal and vertical bars have separate colour pairs, so a look can shade them differently.
void CMFCVisualManager::OnFillBarBackground(CDC* dc, CBasePane*, CRect rect, CRect, BOOL) {
  if (m_bGradientBars) {
    BOOL horz = rect.Width() >= rect.Height();
    if (horz)
      FillGradient(dc, rect, m_clrToolBarGradientLight, m_clrToolBarGradientDark, TRUE);
    else
      FillGradient(dc, rect, m_clrToolBarGradientVertLight, m_clrToolBarGradientVertDark, FALSE);
  } else {
    dc->FillSolidRect(&rect, m_clrBarBkgnd);
  }
}

// rect is passed by reference and comes back one pixel smaller on each side, leaving the caller
// the area inside the border. The flat branch draws only a bottom line but shrinks rect in the
// same way, so the contents do not move between looks.
void CMFCVisualManager::OnDrawBarBorder(CDC* dc, CBasePane*, CRect& rect) {
  if (m_b3DBorders) {
    dc->Draw3dRect(&rect, afxGlobalData.clrBarHilite, afxGlobalData.clrBarShadow);
  } else {
    CRect line(rect.left, rect.bottom - 1, rect.right, rect.bottom);
    dc->FillSolidRect(&line, m_clrToolBarBottomLine);
  }
  rect.DeflateRect(1, 1);
}

void CMFCVisualManager::OnDrawBarGripper(CDC* dc, CRect r, BOOL horz, CBasePane*) {
  // two raised lines across the bar's thickness
  if (horz) {
    // The two ridges are 3 pixels wide each, 6 together, and are centred as a pair. With left 0
    // and width 10, x is 2 and the ridges cover columns 2 to 4 and 5 to 7.
    int x = r.left + (r.Width() - 6) / 2;
    for (int i = 0; i < 2; ++i)
      dc->Draw3dRect(x + i * 3, r.top + 2, 3, r.Height() - 4, afxGlobalData.clrBarHilite, m_clrGripper);
  } else {
    int y = r.top + (r.Height() - 6) / 2;
    for (int i = 0; i < 2; ++i)
      dc->Draw3dRect(r.left + 2, y + i * 3, r.Width() - 4, 3, afxGlobalData.clrBarHilite, m_clrGripper);
  }
}

void CMFCVisualManager::OnDrawSeparator(CDC* dc, CBasePane*, CRect r, BOOL horz) {
  // horz: the bar is horizontal, so the separator is a vertical line
  if (horz) {
    // The dark and light lines sit side by side around the middle, which reads as an engraved
    // groove. With left 0 and width 8 the dark line is at column 3 and the light one at 4.
    int x = r.left + r.Width() / 2 - 1;
    dc->FillSolidRect(x, r.top + 2, 1, r.Height() - 4, m_clrSeparatorDark);
    dc->FillSolidRect(x + 1, r.top + 2, 1, r.Height() - 4, m_clrSeparatorLight);
  } else {
    int y = r.top + r.Height() / 2 - 1;
    dc->FillSolidRect(r.left + 2, y, r.Width() - 4, 1, m_clrSeparatorDark);
    dc->FillSolidRect(r.left + 2, y + 1, r.Width() - 4, 1, m_clrSeparatorLight);
  }
}

// ---- tool-bar buttons ----

void CMFCVisualManager::OnFillButtonInterior(CDC* dc, CMFCToolBarButton*, CRect rect, AFX_BUTTON_STATE state) {
  // A button at rest gets no fill, so the bar's own background, gradient included, stays visible
  // behind it.
  if (state == ButtonsIsRegular) return;
  // Only the pressed state has its own colour; any other state that is not regular uses the
  // highlight colour.
  COLORREF fill = state == ButtonsIsPressed ? m_clrHighlightDn : m_clrHighlight;
  // RoundRect draws the fill and the outline in one go, which is why OnDrawButtonBorder does
  // nothing when m_bRoundedButtons is set.
  if (m_bRoundedButtons) {
    HBRUSH brush = ::CreateSolidBrush(fill);
    HPEN pen = ::CreatePen(PS_SOLID, 1, m_clrHighlightBorder);
    HGDIOBJ ob = dc->SelectObject(brush), op = dc->SelectObject(pen);
    dc->RoundRect(rect.left, rect.top, rect.right, rect.bottom, 5, 5);
    // The previous objects go back into the DC before the deletes, because GDI does not free a
    // brush or pen that is still selected.
    dc->SelectObject(ob), dc->SelectObject(op);
    ::DeleteObject(brush), ::DeleteObject(pen);
  } else if (m_bGradientBars) {
    // Runs from a lighter tint at the top to the full colour at the bottom. A fill channel of 200
    // starts at (200 * 70 + 255 * 30) / 100 = 216.
    FillGradient(dc, rect, Blend(fill, RGB(255, 255, 255), 70), fill, TRUE);
  } else {
    dc->FillSolidRect(&rect, fill);
  }
}

void CMFCVisualManager::OnDrawButtonBorder(CDC* dc, CMFCToolBarButton*, CRect rect, AFX_BUTTON_STATE state) {
  // Regular buttons have no border, and for rounded ones OnFillButtonInterior has already drawn
  // it.
  if (state == ButtonsIsRegular || m_bRoundedButtons) return;
  if (m_b3DBorders) {
    // Light is taken to come from the upper left, so swapping the two edge colours turns a raised
    // button into a sunken one.
    if (state == ButtonsIsPressed)
      dc->Draw3dRect(&rect, afxGlobalData.clrBarShadow, afxGlobalData.clrBarHilite);
    else
      dc->Draw3dRect(&rect, afxGlobalData.clrBarHilite, afxGlobalData.clrBarShadow);
  } else {
    HBRUSH brush = ::CreateSolidBrush(m_clrHighlightBorder);
    ::FrameRect(dc->m_hDC, &rect, brush);
    ::DeleteObject(brush);
  }
}

// Buttons share the menu bar's text colour in every state, so a look that changes m_clrMenuBarText
// changes both.
COLORREF CMFCVisualManager::GetToolbarButtonTextColor(CMFCToolBarButton*, AFX_BUTTON_STATE) {
  return m_clrMenuBarText;
}

void CMFCVisualManager::OnDrawMenuArrow(CDC* dc, CRect rect, BOOL disabled) {
  CMenuImages::Draw(dc, CMenuImages::IdArrowDown, rect, disabled ? afxGlobalData.clrGrayedText : GetMenuBarTextColor());
}

// ---- menus ----

void CMFCVisualManager::OnFillMenuBackground(CDC* dc, CRect rect) {
  dc->FillSolidRect(&rect, m_clrMenuLight);
}

void CMFCVisualManager::OnDrawMenuBorder(CDC* dc, CMFCPopupMenu*, CRect rect) {
  if (m_b3DBorders)
    dc->Draw3dRect(&rect, afxGlobalData.clrBtnLight, afxGlobalData.clrBtnDkShadow);
  else {
    HBRUSH brush = ::CreateSolidBrush(m_clrMenuBorder);
    ::FrameRect(dc->m_hDC, &rect, brush);
    ::DeleteObject(brush);
  }
}

void CMFCVisualManager::OnFillMenuImageRect(CDC* dc, CRect rect) {
  dc->FillSolidRect(&rect, m_clrMenuImageBand);
}

// Paints the highlight and reports through clrText the colour that is readable on it; the item's
// text has to be drawn after this call with that colour. A frame is added for flat or rounded
// looks, while the classic look has the fill alone.
void CMFCVisualManager::OnHighlightMenuItem(CDC* dc, CRect rect, COLORREF& clrText) {
  if (m_bRoundedButtons || !m_b3DBorders) {
    dc->FillSolidRect(&rect, m_clrMenuItemHighlight);
    HBRUSH brush = ::CreateSolidBrush(m_clrMenuItemBorder);
    ::FrameRect(dc->m_hDC, &rect, brush);
    ::DeleteObject(brush);
  } else {
    dc->FillSolidRect(&rect, m_clrMenuItemHighlight);
  }
  clrText = m_clrMenuTextHighlighted;
}

void CMFCVisualManager::OnDrawMenuItemSeparator(CDC* dc, CRect r) {
  // The dark line lies just above the middle and, with 3-D borders, a light one lies directly
  // below it. For top 0 and height 6 they are in rows 2 and 3. Both stop one pixel short of each
  // side.
  int y = r.top + r.Height() / 2 - 1;
  dc->FillSolidRect(r.left + 1, y, r.Width() - 2, 1, m_clrSeparatorDark);
  if (m_b3DBorders) dc->FillSolidRect(r.left + 1, y + 1, r.Width() - 2, 1, m_clrSeparatorLight);
}

void CMFCVisualManager::OnDrawMenuCheck(CDC* dc, CRect rect, BOOL highlighted, BOOL radio) {
  COLORREF c = highlighted ? m_clrMenuTextHighlighted : m_clrMenuText;
  CMenuImages::Draw(dc, radio ? CMenuImages::IdRadio : CMenuImages::IdCheck, rect, c);
}

// Disabled is tested first, so a disabled item keeps the grey text even while it is highlighted.
COLORREF CMFCVisualManager::GetMenuItemTextColor(BOOL highlighted, BOOL disabled) {
  if (disabled) return afxGlobalData.clrGrayedText;
  return highlighted ? m_clrMenuTextHighlighted : m_clrMenuText;
}

// The maximised child's buttons on the menu bar: a raised (or, pressed, sunken) face with the symbol
// drawn in lines and polygons, so that they need no symbol font (without one, the system's caption
// buttons show the letters of the symbols' codes).
void CMFCVisualManager::OnDrawMenuSystemButton(CDC* dc, CRect rect, UINT sc_id, UINT state, BOOL highlighted) {
  // An inactive button ignores highlighting and keeps the bar's face; the pushed state only
  // affects the edges and the position of the symbol.
  const bool pushed = (state & DFCS_PUSHED) != 0, inactive = (state & DFCS_INACTIVE) != 0;
  const COLORREF face = highlighted && !inactive ? m_clrHighlight : afxGlobalData.clrBarFace;
  dc->FillSolidRect(&rect, face);   // also the background the restore symbol cuts its back window from
  dc->Draw3dRect(&rect, pushed ? afxGlobalData.clrBarShadow : afxGlobalData.clrBarHilite,
                 pushed ? afxGlobalData.clrBarHilite : afxGlobalData.clrBarDkShadow);
  // Anything other than SC_CLOSE and SC_MINIMIZE gets the restore symbol.
  const CMenuImages::IMAGES_IDS symbol = sc_id == SC_CLOSE      ? CMenuImages::IdClose
                                         : sc_id == SC_MINIMIZE ? CMenuImages::IdMinimize
                                                                : CMenuImages::IdRestore;
  CRect glyph = rect;
  glyph.DeflateRect(2, 2);
  // Moving the symbol one pixel down and right makes it follow the sunken face.
  if (pushed) glyph.OffsetRect(1, 1);
  // The symbol takes two thirds of the shorter side, with a floor of 5 pixels so that it stays
  // recognisable on small buttons. An 18 by 16 button leaves 14 by 12 after the deflate, which
  // gives 12 * 2 / 3 = 8.
  const int size = std::max(5, std::min(glyph.Width(), glyph.Height()) * 2 / 3);
  CMenuImages::Draw(dc, symbol, glyph, inactive ? afxGlobalData.clrGrayedText : afxGlobalData.clrBarText,
                    CSize(size, size));
}

// ---- status bar ----

void CMFCVisualManager::OnDrawStatusBarPaneBorder(CDC* dc, CMFCStatusBar*, CRect rect, UINT, UINT style) {
  // SBPS_NOBORDERS wins over SBPS_POPOUT when both are set. Otherwise SBPS_POPOUT gives a raised
  // pane, and its absence a sunken one.
  if (style & SBPS_NOBORDERS) return;
  if (style & SBPS_POPOUT)
    dc->Draw3dRect(&rect, afxGlobalData.clrBarHilite, m_clrStatusBorder);
  else
    dc->Draw3dRect(&rect, m_clrStatusBorder, afxGlobalData.clrBarHilite);
}

void CMFCVisualManager::OnDrawStatusBarProgress(CDC* dc, CMFCStatusBar*, CRect rect, long total, long current,
                                                COLORREF clrBar, COLORREF clrDest, COLORREF clrText,
                                                BOOL progress_text) {
  // Without a positive total there is no proportion to show, and the divisions below would have a
  // zero divisor.
  if (total <= 0) return;
  // Keeps the filled part inside rect when current lies below zero or beyond total.
  current = std::clamp(current, 0L, total);
  CRect done = rect;
  // The product is formed in 64 bits because width times current can exceed a 32-bit long. A width
  // of 200 with current 30 of 120 fills 200 * 30 / 120 = 50 pixels.
  done.right = rect.left + static_cast<int>(static_cast<long long>(rect.Width()) * current / total);
  // A colour of -1 means that none was given. The bar then uses the system highlight colour, the
  // text uses the status bar's text colour, and a missing clrDest means a solid bar.
  COLORREF bar = clrBar == static_cast<COLORREF>(-1) ? afxGlobalData.clrHilite : clrBar;
  // The gradient spans only the finished part, so clrDest is reached at the bar's current end
  // rather than at the right edge of the pane.
  if (clrDest != static_cast<COLORREF>(-1))
    FillGradient(dc, done, bar, clrDest, FALSE);
  else
    dc->FillSolidRect(&done, bar);
  // The percentage is centred in the whole pane, not in the filled part, so it stays in place
  // while the bar grows.
  if (progress_text) {
    CString text;
    text.Format(L"%d%%", static_cast<int>(current * 100 / total));
    COLORREF c = clrText == static_cast<COLORREF>(-1) ? m_clrStatusText : clrText;
    AFX_GLOBAL_DATA::DrawTextIn(dc, text, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE, c, &afxGlobalData.fontRegular);
  }
}

void CMFCVisualManager::OnDrawStatusBarSizeBox(CDC* dc, CMFCStatusBar*, CRect rect) {
  dc->DrawFrameControl(&rect, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

COLORREF CMFCVisualManager::GetStatusBarPaneTextColor(CMFCStatusBar*, UINT style) {
  return (style & SBPS_DISABLED) ? afxGlobalData.clrGrayedText : m_clrStatusText;
}

// ---- captions ----

int CMFCVisualManager::GetPaneCaptionHeight() const {
  // Derived from the text height plus a margin scaled to the DPI, so the caption grows with the
  // font and the screen's scaling.
  return afxGlobalData.m_nTextHeightHorz + afxGlobalData.ScaleY(6);
}

// Paints the background and returns the colour for the title, which is left to the caller. Without
// gradients only the light colour of the pair is used, so a flat look sets its caption colour
// there.
COLORREF CMFCVisualManager::OnDrawPaneCaption(CDC* dc, CDockablePane*, BOOL active, CRect rect, CRect) {
  COLORREF light = active ? m_clrCaptionActiveLight : m_clrCaptionInactiveLight;
  COLORREF dark = active ? m_clrCaptionActiveDark : m_clrCaptionInactiveDark;
  if (m_bGradientBars)
    FillGradient(dc, rect, light, dark, TRUE);
  else
    dc->FillSolidRect(&rect, light);
  if (!active && m_b3DBorders) dc->Draw3dRect(&rect, afxGlobalData.clrBarHilite, afxGlobalData.clrBarShadow);
  return active ? m_clrCaptionActiveText : m_clrCaptionInactiveText;
}

void CMFCVisualManager::OnDrawCaptionButton(CDC* dc, CRect rect, const AFX_CAPTION_BUTTON_INFO& b, BOOL active, BOOL) {
  COLORREF glyph =
      b.bDisabled ? afxGlobalData.clrGrayedText : (active ? m_clrCaptionActiveText : m_clrCaptionInactiveText);
  // A button at rest gets only its glyph, so the caption shows through. Pressed is tested before
  // highlighted in both branches below, so it wins when both are set.
  if (b.bPressed || b.bHighlighted) {
    if (m_b3DBorders) {
      if (b.bPressed)
        dc->Draw3dRect(&rect, afxGlobalData.clrBarShadow, afxGlobalData.clrBarHilite);
      else
        dc->Draw3dRect(&rect, afxGlobalData.clrBarHilite, afxGlobalData.clrBarShadow);
    } else {
      CRect inner = rect;
      dc->FillSolidRect(&inner, b.bPressed ? m_clrHighlightDn : m_clrHighlight);
      HBRUSH brush = ::CreateSolidBrush(m_clrHighlightBorder);
      ::FrameRect(dc->m_hDC, &rect, brush);
      ::DeleteObject(brush);
      // The highlight fill has replaced the caption behind the glyph, so the caption's text colour
      // no longer suits. The 3-D branch draws edges only and can keep it.
      glyph = m_clrMenuText;
    }
  }
  CMenuImages::Draw(dc, b.image, rect, glyph);
}

// ---- tabs ----

void CMFCVisualManager::GetTabAutoColors(CArray<COLORREF, COLORREF>& colors) {
  static const COLORREF kColors[] = {RGB(148, 175, 230), RGB(255, 219, 117), RGB(189, 205, 159), RGB(240, 158, 159),
                                     RGB(186, 166, 225), RGB(154, 191, 180), RGB(247, 182, 131), RGB(216, 171, 192)};
  // Emptied first so that the caller ends up with exactly this palette, whatever the array held
  // before.
  colors.RemoveAll();
  for (COLORREF c : kColors) colors.Add(c);
}

// Collects what DrawTabShape needs to know about a tab. A null control gives the default
// AFX_TAB_INFO.
AFX_TAB_INFO CMFCVisualManager::GetTabInfo(const CMFCBaseTabCtrl* tabs, int tab) {
  AFX_TAB_INFO info;
  if (!tabs) return info;
  // Several control styles share one shape: both flat styles map to STYLE_FLAT and both rounded
  // ones to STYLE_3D_ROUNDED. A style not named here is drawn as the plain 3-D tab.
  switch (tabs->GetStyle()) {
    case CMFCBaseTabCtrl::STYLE_FLAT:
    case CMFCBaseTabCtrl::STYLE_FLAT_SHARED_HORZ_SCROLL: info.style = AFX_TAB_INFO::STYLE_FLAT; break;
    case CMFCBaseTabCtrl::STYLE_3D_ONENOTE: info.style = AFX_TAB_INFO::STYLE_3D_ONENOTE; break;
    case CMFCBaseTabCtrl::STYLE_3D_VS2005: info.style = AFX_TAB_INFO::STYLE_3D_VS2005; break;
    case CMFCBaseTabCtrl::STYLE_3D_ROUNDED:
    case CMFCBaseTabCtrl::STYLE_3D_ROUNDED_SCROLL: info.style = AFX_TAB_INFO::STYLE_3D_ROUNDED; break;
    default: info.style = AFX_TAB_INFO::STYLE_3D; break;
  }
  info.bBottom = tabs->GetLocation() == CMFCBaseTabCtrl::LOCATION_BOTTOM;
  info.bMDI = tabs->IsMDITab();
  info.bInTabbedPane = tabs->IsInTabbedPane();
  // A CMFCTabCtrl is asked through its own GetTabColor, other tab controls through GetTabBkColor.
  // The const_cast is there because DYNAMIC_DOWNCAST works on a non-const object; nothing is
  // changed through the pointer here.
  if (auto* own = DYNAMIC_DOWNCAST(CMFCTabCtrl, const_cast<CMFCBaseTabCtrl*>(tabs)))
    info.clrTab = own->GetTabColor(tab);
  else
    info.clrTab = tabs->GetTabBkColor(tab);
  return info;
}

void CMFCVisualManager::OnEraseTabsArea(CDC* dc, CRect rect, const CMFCBaseTabCtrl*) {
  dc->FillSolidRect(&rect, m_clrTabBack);
}

// The two brush pointers refer to members of this manager, so the caller must not delete them.
// They match clrFace and clrBlack as long as UpdateBrushes has run since those colours last
// changed.
void CMFCVisualManager::GetTabFrameColors(const CMFCBaseTabCtrl*, COLORREF& clrDark, COLORREF& clrBlack,
                                          COLORREF& clrHighlight, COLORREF& clrFace, COLORREF& clrDarkShadow,
                                          COLORREF& clrLight, CBrush*& pbrFace, CBrush*& pbrBlack) {
  clrDark = afxGlobalData.clrBarShadow;
  clrBlack = m_clrTabFrame;
  clrHighlight = afxGlobalData.clrBarHilite;
  clrFace = m_clrTabActive;
  clrDarkShadow = afxGlobalData.clrBarDkShadow;
  clrLight = afxGlobalData.clrBarLight;
  pbrFace = &m_brTabFace;
  pbrBlack = &m_brTabBlack;
}

COLORREF CMFCVisualManager::GetTabTextColor(const CMFCBaseTabCtrl*, int, BOOL active) {
  return active ? m_clrTabTextActive : m_clrTabText;
}

// Draws only the shape and its background; the tab's text is not drawn here.
void CMFCVisualManager::OnDrawTab(CDC* dc, CRect r, int tab, BOOL active, const CMFCBaseTabCtrl* tabs) {
  DrawTabShape(dc, r, active, tabs, GetTabInfo(tabs, tab));
}

void CMFCVisualManager::DrawTabShape(CDC* dc, CRect r, BOOL active, const CMFCBaseTabCtrl* tabs,
                                     const AFX_TAB_INFO& info) {
  COLORREF clrDark, clrBlack, clrHighlight, clrFace, clrDarkShadow, clrLight;
  CBrush *brFace, *brBlack;
  GetTabFrameColors(tabs, clrDark, clrBlack, clrHighlight, clrFace, clrDarkShadow, clrLight, brFace, brBlack);
  // A tab's own colour takes precedence over the look's. On an inactive tab it is mixed with 30
  // percent of the tab area's background, so the active tab stands out: a channel of 100 over a
  // background of 200 becomes 130.
  COLORREF fill = info.clrTab != CLR_DEFAULT ? info.clrTab : (active ? clrFace : m_clrTabInactive);
  if (info.clrTab != CLR_DEFAULT && !active) fill = Blend(info.clrTab, m_clrTabBack, 70);

  if (info.style == AFX_TAB_INFO::STYLE_3D_ONENOTE || info.style == AFX_TAB_INFO::STYLE_3D_VS2005) {
    // a slanted tab: one side runs at an angle so the tabs overlap like file cards
    int slant = std::min(r.Height(), afxGlobalData.ScaleX(12));
    // The slant is on the left and the upper right corner is only clipped. For a top tab with r
    // from (0, 0) to (80, 20) and a slant of 12, the points are (0, 20), (12, 0), (78, 0), (80, 2)
    // and (80, 20). Bottom tabs use the same outline turned upside down.
    POINT p[5];
    if (info.bBottom) {
      p[0] = {r.left, r.top}, p[1] = {r.left + slant, r.bottom - 1}, p[2] = {r.right - 2, r.bottom - 1};
      p[3] = {r.right, r.bottom - 3}, p[4] = {r.right, r.top};
    } else {
      p[0] = {r.left, r.bottom}, p[1] = {r.left + slant, r.top}, p[2] = {r.right - 2, r.top};
      p[3] = {r.right, r.top + 2}, p[4] = {r.right, r.bottom};
    }
    HBRUSH brush = ::CreateSolidBrush(fill);
    HPEN pen = ::CreatePen(PS_SOLID, 1, active ? clrBlack : clrDark);
    HGDIOBJ ob = dc->SelectObject(brush), op = dc->SelectObject(pen);
    dc->Polygon(p, 5);
    dc->SelectObject(ob), dc->SelectObject(op);
    ::DeleteObject(brush), ::DeleteObject(pen);
    return;
  }
  if (info.style == AFX_TAB_INFO::STYLE_FLAT) {
    // An inactive flat tab takes the colour of the tab area, leaving the thin line at its right as
    // the divider; the active one is filled and framed.
    dc->FillSolidRect(&r, active ? fill : m_clrTabBack);
    dc->FillSolidRect(r.right - 1, r.top + 2, 1, r.Height() - 4, clrDark);
    if (active) {
      HBRUSH brush = ::CreateSolidBrush(clrBlack);
      ::FrameRect(dc->m_hDC, &r, brush);
      ::DeleteObject(brush);
    }
    return;
  }
  // the raised 3-D tab
  CRect body = r;
  // Inactive tabs are 2 pixels shorter on their free side, the bottom for bottom tabs and the top
  // for the others, so the active tab stands out from the row.
  if (!active) {
    if (info.bBottom)
      body.bottom -= 2;
    else
      body.top += 2;
  }
  // A tab with its own colour is filled solid even in gradient looks, so that the colour shows
  // unmixed.
  if (m_bGradientBars && info.clrTab == CLR_DEFAULT)
    FillGradient(dc, body, active ? Blend(fill, RGB(255, 255, 255), 50) : fill, fill, TRUE);
  else
    dc->FillSolidRect(&body, fill);
  // The lower edge of a bottom tab is its outer edge, so it gets the darker shadow.
  if (info.bBottom)
    dc->Draw3dRect(&body, clrHighlight, clrDarkShadow);
  else
    dc->Draw3dRect(&body, clrHighlight, clrDark);
}

void CMFCVisualManager::OnFillAutoHideButtonBackground(CDC* dc, CRect rect, CMFCAutoHideButton*) {
  if (m_bGradientBars)
    FillGradient(dc, rect, m_clrAutoHideLight, m_clrAutoHideDark, rect.Width() >= rect.Height());
  else
    dc->FillSolidRect(&rect, m_clrAutoHideLight);
}

void CMFCVisualManager::OnDrawAutoHideButtonBorder(CDC* dc, CRect rect, CMFCAutoHideButton*) {
  HBRUSH brush = ::CreateSolidBrush(afxGlobalData.clrBarShadow);
  ::FrameRect(dc->m_hDC, &rect, brush);
  ::DeleteObject(brush);
}

COLORREF CMFCVisualManager::GetAutoHideButtonTextColor(CMFCAutoHideButton*) {
  return m_clrAutoHideText;
}

// ---- panes, dialogs, MDI client ----

void CMFCVisualManager::OnFillPaneBackground(CDC* dc, CWnd*, CRect rect) {
  dc->FillSolidRect(&rect, m_clrPaneBack);
}

void CMFCVisualManager::OnFillTasksPaneBackground(CDC* dc, CRect rect) {
  dc->FillSolidRect(&rect, m_clrPaneBack);
}

// Draws the caption in order: background, icon, collapse glyph, name. inner starts as the whole
// caption and loses room to the icon on the left and the glyph on the right, and the name gets
// what remains.
void CMFCVisualManager::OnDrawTasksGroupCaption(CDC* dc, CMFCTasksPaneTaskGroup* group, BOOL hot) {
  CRect rect = group->m_rect;
  if (m_bGradientBars)
    FillGradient(dc, rect, m_clrCaptionActiveLight, m_clrCaptionActiveDark, FALSE);
  else
    dc->FillSolidRect(&rect, group->m_bIsSpecial ? m_clrCaptionActiveDark : m_clrBarBkgnd);
  COLORREF text = hot ? group->m_clrTextHot : group->m_clrText;
  // The caption text of the active-caption colour only on that colour: a caption on the bar's
  // background takes the bar's text (the active caption's white was white on white there).
  const bool on_caption_colour = m_bGradientBars || group->m_bIsSpecial;
  if (text == CLR_DEFAULT)
    text = hot ? m_clrHighlightBorder : on_caption_colour ? m_clrCaptionActiveText : afxGlobalData.clrBarText;
  // Covers looks whose own colour is CLR_DEFAULT, or is 0 while the group set no colour. Black
  // that a group chose itself is kept, because m_clrText is then not CLR_DEFAULT.
  if (text == CLR_DEFAULT || (!hot && text == 0 && group->m_clrText == CLR_DEFAULT)) text = afxGlobalData.clrBarText;
  CRect inner = rect;
  inner.DeflateRect(afxGlobalData.ScaleX(6), 0);
  if (group->m_hIcon) {
    const int size = afxGlobalData.ScaleX(16);
    ::DrawIconEx(dc->m_hDC, inner.left, inner.top + (inner.Height() - size) / 2, group->m_hIcon, size, size, 0,
                 nullptr, DI_NORMAL);
    inner.left += size + afxGlobalData.ScaleX(4);
  }
  // the collapse glyph: a small triangle pointing down when expanded, right when collapsed
  const int g = afxGlobalData.ScaleX(4);
  // The glyph's centre lies 2 * g inside the right margin. With g 4, the expanded triangle runs
  // from cx - 4 to cx + 4 with its tip at cy + 3; the collapsed one runs from cy - 4 to cy + 4
  // with its tip at cx + 3.
  const int cx = inner.right - g * 2, cy = inner.top + inner.Height() / 2;
  POINT tri[3];
  if (group->m_bIsCollapsed)
    tri[0] = {cx - g / 2, cy - g}, tri[1] = {cx - g / 2, cy + g}, tri[2] = {cx + g / 2 + 1, cy};
  else
    tri[0] = {cx - g, cy - g / 2}, tri[1] = {cx + g, cy - g / 2}, tri[2] = {cx, cy + g / 2 + 1};
  HBRUSH brush = ::CreateSolidBrush(text);
  HPEN pen = ::CreatePen(PS_SOLID, 1, text);
  HGDIOBJ oldBrush = ::SelectObject(dc->m_hDC, brush), oldPen = ::SelectObject(dc->m_hDC, pen);
  ::Polygon(dc->m_hDC, tri, 3);
  ::SelectObject(dc->m_hDC, oldBrush);
  ::SelectObject(dc->m_hDC, oldPen);
  ::DeleteObject(brush);
  ::DeleteObject(pen);
  // Ends the text area left of the glyph, so a long name is cut with an ellipsis instead of
  // running under the triangle.
  inner.right = cx - g * 2;
  afxGlobalData.DrawTextIn(dc, group->m_strName, inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX,
                           text, &afxGlobalData.fontBold);
}

// Uses the dialog background rather than the pane's, so a look can set the groups off from the
// pane around them.
void CMFCVisualManager::OnFillTasksGroupInterior(CDC* dc, CRect rect) {
  dc->FillSolidRect(&rect, m_clrDlgBack);
}

void CMFCVisualManager::OnDrawTasksSeparator(CDC* dc, CRect rect) {
  const int y = rect.top + rect.Height() / 2;
  dc->FillSolidRect(rect.left + 4, y, rect.Width() - 8, 1, m_clrSeparatorDark);
}

COLORREF CMFCVisualManager::GetTaskTextColor(BOOL hot) {
  return hot ? afxGlobalData.clrHotLinkHoveredText : afxGlobalData.clrHotLinkNormalText;
}

// Returns a reference to the manager's own brush, which the caller must not delete. It keeps
// referring to the same CBrush across colour updates, but not after the look is replaced.
CBrush& CMFCVisualManager::GetDlgBackBrush(CWnd*) {
  return m_brDlgBack;
}

// FALSE means that nothing was painted, which is the case while the look keeps the system's
// workspace colour. TRUE means the whole of rect has been covered.
BOOL CMFCVisualManager::OnEraseMDIClientArea(CDC* dc, CRect rect) {
  if (m_clrMainClientArea == afxGlobalData.clrAppWorkspace) return FALSE;
  if (m_bMDIClientGradient)
    FillGradient(dc, rect, Blend(m_clrMainClientArea, RGB(255, 255, 255), 80), m_clrMainClientArea, TRUE);
  else
    dc->FillSolidRect(&rect, m_clrMainClientArea);
  return TRUE;
}

// This and the next two colours come straight from afxGlobalData, so changing the member colours
// does not affect the property grid; a look has to override these methods.
COLORREF CMFCVisualManager::GetPropertyGridGroupColor(CMFCPropertyGridCtrl*) {
  return afxGlobalData.clrBarFace;
}

COLORREF CMFCVisualManager::GetPropertyGridGroupTextColor(CMFCPropertyGridCtrl*) {
  return afxGlobalData.clrBarDkShadow;
}

COLORREF CMFCVisualManager::GetPropertyGridLineColor(CMFCPropertyGridCtrl*) {
  return afxGlobalData.clrBtnFace;
}

void CMFCVisualManager::OnDrawExpandingBox(CDC* dc, CRect rect, BOOL opened, COLORREF color) {
  // a framed square with a minus (open) or a plus (closed)
  CPen pen(PS_SOLID, 1, color);
  CPen* old = dc->SelectObject(&pen);
  dc->MoveTo(rect.left, rect.top);
  // LineTo leaves out its end point, but each side starts at the point where the previous one
  // stopped, so the corners are filled and the last line closes the square.
  dc->LineTo(rect.right - 1, rect.top);
  dc->LineTo(rect.right - 1, rect.bottom - 1);
  dc->LineTo(rect.left, rect.bottom - 1);
  dc->LineTo(rect.left, rect.top);
  CPoint c = rect.CenterPoint();
  // Leaves a gap between the sign and the frame, and at least one pixel of arm in tiny boxes. A
  // box 9 wide at left 0 has its centre at 4 and half = 4 - 2 = 2, so the stroke covers columns 2
  // to 6; the + 1 below makes up for the end point that LineTo omits.
  int half = std::max<int>(1, rect.Width() / 2 - 2);
  dc->MoveTo(c.x - half, c.y);
  dc->LineTo(c.x + half + 1, c.y);
  if (!opened) {
    dc->MoveTo(c.x, c.y - half);
    dc->LineTo(c.x, c.y + half + 1);
  }
  // The pen is a local object, so it has to leave the DC before its destructor deletes it.
  dc->SelectObject(old);
}

// ---- controls ----

BOOL CMFCVisualManager::OnDrawPushButton(CDC* dc, CRect rect, CMFCButton*, COLORREF& clrText) {
  // With 3-D borders nothing is drawn, clrText is left unchanged, and FALSE tells the caller that
  // the button is still to be painted.
  if (m_b3DBorders) return FALSE;
  if (m_bGradientBars)
    FillGradient(dc, rect, m_clrButtonFaceLight, m_clrButtonFaceDark, TRUE);
  else
    dc->FillSolidRect(&rect, m_clrButtonFaceLight);
  HBRUSH brush = ::CreateSolidBrush(m_clrButtonBorder);
  ::FrameRect(dc->m_hDC, &rect, brush);
  ::DeleteObject(brush);
  clrText = m_clrButtonText;
  return TRUE;
}

void CMFCVisualManager::OnDrawCheckBox(CDC* dc, CRect rect, BOOL highlighted, int state, BOOL enabled, BOOL pressed) {
  // The order sets the priority: disabled, pressed, highlighted, normal. Pressed mixes in half of
  // the highlight colour and hovering a quarter, so pressing shows more strongly than hovering.
  COLORREF face = !enabled      ? afxGlobalData.clrBtnFace
                  : pressed     ? Blend(m_clrCheckFace, m_clrHighlight, 50)
                  : highlighted ? Blend(m_clrCheckFace, m_clrHighlight, 75)
                                : m_clrCheckFace;
  dc->FillSolidRect(&rect, face);
  if (m_b3DBorders) {
    CRect r = rect;
    dc->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
  } else {
    HBRUSH brush = ::CreateSolidBrush(m_clrCheckFrame);
    ::FrameRect(dc->m_hDC, &rect, brush);
    ::DeleteObject(brush);
  }
  COLORREF mark = enabled ? m_clrCheckMark : afxGlobalData.clrGrayedText;
  // State 1 draws the tick and 2 a filled square for the undetermined state; any other value
  // leaves the box empty. The square is inset by 3 pixels, so a 13-pixel box holds one of 7.
  if (state == 1) {
    CRect m = rect;
    m.DeflateRect(2, 2);
    CMenuImages::Draw(dc, CMenuImages::IdCheck, m, mark, CSize(m.Width(), m.Height()));
  } else if (state == 2) {
    CRect m = rect;
    m.DeflateRect(3, 3);
    dc->FillSolidRect(&m, mark);
  }
}

void CMFCVisualManager::OnDrawRadioButton(CDC* dc, CRect rect, BOOL on, BOOL highlighted, BOOL pressed, BOOL enabled) {
  COLORREF face = !enabled                   ? afxGlobalData.clrBtnFace
                  : (pressed || highlighted) ? Blend(m_clrCheckFace, m_clrHighlight, 70)
                                             : m_clrCheckFace;
  HBRUSH brush = ::CreateSolidBrush(face);
  HPEN pen = ::CreatePen(PS_SOLID, 1, m_clrCheckFrame);
  HGDIOBJ ob = dc->SelectObject(brush), op = dc->SelectObject(pen);
  dc->Ellipse(&rect);
  dc->SelectObject(ob), dc->SelectObject(op);
  ::DeleteObject(brush), ::DeleteObject(pen);
  if (on) {
    CRect m = rect;
    // The dot's inset is a quarter of the size plus one: a 13-pixel button is reduced by 13 / 4 +
    // 1 = 4 on each side, leaving 5 pixels.
    m.DeflateRect(rect.Width() / 4 + 1, rect.Height() / 4 + 1);
    HBRUSH dot = ::CreateSolidBrush(enabled ? m_clrCheckMark : afxGlobalData.clrGrayedText);
    HGDIOBJ od = dc->SelectObject(dot), onp = dc->SelectObject(::GetStockObject(NULL_PEN));
    // Without a pen GDI draws the ellipse one pixel short on the right and bottom, and the added 1
    // restores the size. Only the brush is deleted afterwards, as the pen is a stock object.
    dc->Ellipse(m.left, m.top, m.right + 1, m.bottom + 1);
    dc->SelectObject(od), dc->SelectObject(onp);
    ::DeleteObject(dot);
  }
}

void CMFCVisualManager::OnDrawGroup(CDC* dc, CWnd*, CRect rect, const CString& name) {
  // The height is preset so that a group without a name still has its frame lowered by half a text
  // line, in step with named groups.
  CSize text = {0, afxGlobalData.m_nTextHeightHorz};
  if (!name.IsEmpty()) {
    // The name is measured in the same font that draws it below; with another font the gap in the
    // frame would not fit.
    HGDIOBJ old = dc->SelectObject(afxGlobalData.fontRegular.m_hObject);
    ::GetTextExtentPoint32W(dc->m_hDC, name, name.GetLength(), &text);
    dc->SelectObject(old);
  }
  CRect frame = rect;
  frame.top += text.cy / 2;
  if (m_b3DBorders) {
    CRect r = frame;
    dc->DrawEdge(&r, EDGE_ETCHED, BF_RECT);
  } else {
    HBRUSH brush = ::CreateSolidBrush(m_clrGroupFrame);
    ::FrameRect(dc->m_hDC, &frame, brush);
    ::DeleteObject(brush);
  }
  if (!name.IsEmpty()) {
    // Drawn after the frame so that its fill cuts the gap for the name, with 2 pixels to spare on
    // each side. For rect.left 0 and a text 50 wide, the label spans 6 to 60 and the text starts
    // at 8. The fill is m_clrDlgBack, so the group is expected to lie on that background.
    CRect label(rect.left + 6, rect.top, rect.left + 10 + text.cx, rect.top + text.cy);
    dc->FillSolidRect(&label, m_clrDlgBack);
    label.left += 2;
    AFX_GLOBAL_DATA::DrawTextIn(dc, name, label, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX, m_clrGroupText,
                                &afxGlobalData.fontRegular);
  }
}

void CMFCVisualManager::OnFillHeaderCtrlBackground(CMFCHeaderCtrl*, CDC* dc, CRect rect) {
  if (m_bGradientBars)
    FillGradient(dc, rect, m_clrHeaderFaceLight, m_clrHeaderFaceDark, TRUE);
  else
    dc->FillSolidRect(&rect, m_clrHeaderFaceLight);
}

void CMFCVisualManager::OnDrawHeaderCtrlBorder(CMFCHeaderCtrl*, CDC* dc, CRect& rect, BOOL pressed, BOOL highlighted) {
  if (m_b3DBorders) {
    // A pressed header gets the same shadow colour on every edge, so it looks flat rather than
    // sunken. Highlighting has no effect in this branch.
    if (pressed)
      dc->Draw3dRect(&rect, afxGlobalData.clrBtnShadow, afxGlobalData.clrBtnShadow);
    else
      dc->Draw3dRect(&rect, afxGlobalData.clrBtnHilite, afxGlobalData.clrBtnShadow);
    return;
  }
  if (highlighted || pressed) {
    CRect inner = rect;
    inner.DeflateRect(1, 1);
    dc->FillSolidRect(&inner, pressed ? m_clrHighlightDn : m_clrHighlight);
  }
  // Only the right and bottom edges are drawn, so neighbouring columns are parted by a single
  // line. The vertical one stops 2 pixels short at both ends.
  dc->FillSolidRect(rect.right - 1, rect.top + 2, 1, rect.Height() - 4, m_clrHeaderBorder);
  dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, m_clrHeaderBorder);
}

void CMFCVisualManager::OnDrawHeaderCtrlSortArrow(CMFCHeaderCtrl*, CDC* dc, CRect& rect, BOOL up) {
  CMenuImages::Draw(dc, up ? CMenuImages::IdArrowUp : CMenuImages::IdArrowDown, rect, afxGlobalData.clrBtnShadow);
}

void CMFCVisualManager::OnDrawSpinButtons(CDC* dc, CRect rect, int state, BOOL horz, CMFCSpinButtonCtrl*) {
  CRect first = rect, second = rect;
  if (horz) {
    // Both halves share this edge, so no gap opens between them. When the width is odd the second
    // button gets the extra pixel: 15 splits into 7 and 8.
    first.right = second.left = rect.left + rect.Width() / 2;
  } else {
    first.bottom = second.top = rect.top + rect.Height() / 2;
  }
  // Disabling changes only the colour of the arrows; the faces and edges still follow the pressed
  // and hot bits.
  const BOOL disabled = (state & AFX_SPIN_DISABLED) != 0;
  for (int i = 0; i < 2; ++i) {
    CRect r = i == 0 ? first : second;
    // The first half answers to the up bits and the second to the down bits. In a horizontal
    // control, up is therefore the left arrow and down the right one.
    BOOL pressed = (state & (i == 0 ? AFX_SPIN_PRESSEDUP : AFX_SPIN_PRESSEDDOWN)) != 0;
    BOOL hot = (state & (i == 0 ? AFX_SPIN_HIGHLIGHTEDUP : AFX_SPIN_HIGHLIGHTEDDOWN)) != 0;
    ::FillRect(dc->m_hDC, &r, afxGlobalData.brBtnFace);
    if (m_b3DBorders) {
      dc->DrawEdge(&r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    } else {
      // Hovering is shown only in flat looks, and pressed takes precedence over it. The face below
      // has already been filled with brBtnFace for the other cases.
      if (hot || pressed) dc->FillSolidRect(&r, pressed ? m_clrHighlightDn : m_clrHighlight);
      HBRUSH brush = ::CreateSolidBrush(m_clrButtonBorder);
      ::FrameRect(dc->m_hDC, &r, brush);
      ::DeleteObject(brush);
    }
    CMenuImages::IMAGES_IDS id = horz ? (i == 0 ? CMenuImages::IdArrowLeft : CMenuImages::IdArrowRight)
                                      : (i == 0 ? CMenuImages::IdArrowUp : CMenuImages::IdArrowDown);
    CMenuImages::Draw(dc, id, r, disabled ? afxGlobalData.clrGrayedText : afxGlobalData.clrBtnText);
  }
}

COLORREF CMFCVisualManager::GetLinkTextColor(BOOL hovered, BOOL visited) {
  // Hovering wins over visited, so a visited link still reacts to the mouse.
  if (hovered) return afxGlobalData.clrHotLinkHoveredText;
  return visited ? afxGlobalData.clrHotLinkVisitedText : afxGlobalData.clrHotLinkNormalText;
}

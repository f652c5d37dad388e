/*
 * Paints dialogs, spin buttons, list headers and combo boxes in the colours of the current visual
 * manager. The spin and header controls change a shared value in afxGlobalData, let the framework
 * draw, and then set it back. The dialog walks its direct children, attaches its own control
 * objects to buttons and spin controls that have none, and owns those objects in m_controls. Its
 * brush and the button colours are stored copies, so a style change must be followed by
 * RefreshBackground.
 */
#include "app/common/styles/vm_dialog.h"

#include "app/common/styles/ui_styles.h"
#include "platform/afx/ext/afxmenuimages.h"

void CVmSpinButtonCtrl::OnDraw(CDC* dc) {
  // the framework's shared button face is the Vm background while the buttons are drawn
  afxGlobalData.brBtnFace.DeleteObject();
  afxGlobalData.brBtnFace.CreateSolidBrush(VmBackgroundColor());
  CMFCSpinButtonCtrl::OnDraw(dc);
  afxGlobalData.brBtnFace.DeleteObject();
  // The brush is remade from clrBtnFace, since the old one was deleted; other controls draw with
  // it too.
  afxGlobalData.brBtnFace.CreateSolidBrush(afxGlobalData.clrBtnFace);
}

// Only painting needs the colour exchange. A look that answers CLR_DEFAULT has no header colour of
// its own, so the framework's text colour stays.
LRESULT CVmHeaderCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return CMFCHeaderCtrl::WindowProc(msg, wParam, lParam);
  const COLORREF text = CMFCVisualManager::GetInstance()->GetCustomHeaderTextColor();
  if (text == CLR_DEFAULT) return CMFCHeaderCtrl::WindowProc(msg, wParam, lParam);
  // the framework draws header texts in its button-text colour: the look's colour while it paints
  const COLORREF saved = afxGlobalData.clrBtnText;
  afxGlobalData.clrBtnText = text;
  const LRESULT result = CMFCHeaderCtrl::WindowProc(msg, wParam, lParam);
  // The colour is global, so it is restored before returning, or later button texts would take the
  // header's colour.
  afxGlobalData.clrBtnText = saved;
  return result;
}

BEGIN_MESSAGE_MAP(CVmComboBox, CComboBox)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CVmComboBox::OnPaint() {
  if (GetDroppedState()) {
    // the list keeps its own painting; our face goes over it
    Default();
    // Default has already handled the paint message and validated the window, so a paint DC would
    // be clipped to nothing; a plain client DC can still draw.
    HDC hdc = ::GetDC(m_hWnd);
    DrawCombo(CDC::FromHandle(hdc));
    ::ReleaseDC(m_hWnd, hdc);
    return;
  }
  CPaintDC dc(this);
  DrawCombo(&dc);
}

void CVmComboBox::DrawCombo(CDC* dc) {
  const BOOL enabled = IsWindowEnabled();
  const COLORREF text = enabled ? VmTextColor() : afxGlobalData.clrGrayedText;
  CRect rect;
  GetClientRect(&rect);
  dc->FillSolidRect(&rect, VmBackgroundColor());
  HBRUSH frame = ::CreateSolidBrush(text);
  ::FrameRect(dc->m_hDC, &rect, frame);
  ::DeleteObject(frame);
  rect.DeflateRect(2, 2);
  if (rect.Width() < 16) return;
  // The arrow box is a square at the right end. A client area of 120 by 24 shrinks to 2..118 by
  // 2..22, so the arrow spans 98..118 and the text 4..98.
  const CRect arrow(rect.right - rect.Height(), rect.top, rect.right, rect.bottom);
  const int sel = GetCurSel();
  // Without a selection the index is -1; the text is skipped but the arrow is still drawn.
  if (sel >= 0) {
    CString item;
    GetLBText(sel, item);
    CWnd* parent = GetParent();
    // The text uses the parent's font; if the parent reports none, the font already in the DC
    // stays and nothing is restored afterwards.
    HFONT font = parent ? reinterpret_cast<HFONT>(::SendMessageW(parent->m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
    HGDIOBJ old = font ? ::SelectObject(dc->m_hDC, font) : nullptr;
    ::SetBkMode(dc->m_hDC, TRANSPARENT);
    CRect area(rect.left + 2, rect.top, arrow.left, rect.bottom);
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // Disabled text is drawn twice: a highlight copy one pixel down and right, then the grey text
    // over it.
    if (!enabled) {
      CRect emboss = area;
      emboss.OffsetRect(1, 1);
      ::SetTextColor(dc->m_hDC, afxGlobalData.clrBtnHilite);
      ::DrawTextW(dc->m_hDC, item, -1, &emboss, format);
    }
    ::SetTextColor(dc->m_hDC, text);
    ::DrawTextW(dc->m_hDC, item, -1, &area, format);
    if (old) ::SelectObject(dc->m_hDC, old);
  }
  const COLORREF arrow_colour = enabled ? CMFCVisualManager::GetInstance()->GetComboArrowColor()
                                        : CMenuImages::StateColor(CMenuImages::ImageGray);
  CMenuImages::Draw(dc, CMenuImages::IdArrowDown, arrow, arrow_colour);
}

BEGIN_MESSAGE_MAP(CVmDialog, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CVmDialog::CVmDialog(UINT id, CWnd* parent) : CDialog(id, parent) {
  m_brBack.CreateSolidBrush(VmBackgroundColor());
}

CVmDialog::~CVmDialog() {
  for (auto& control : m_controls) {
    // A window that still exists gets its former window procedure back before its object is
    // deleted; otherwise its messages would reach a freed object.
    if (control->m_hWnd) control->UnsubclassWindow();
    control.reset();
  }
}

// One answer serves every control, whatever its type. The brush stays the dialog's property and
// must live as long as the controls paint with it.
HBRUSH CVmDialog::OnCtlColor(CDC* dc, CWnd*, UINT) {
  ::SetTextColor(dc->m_hDC, VmTextColor());
  ::SetBkMode(dc->m_hDC, TRANSPARENT);
  ::SetBkColor(dc->m_hDC, VmBackgroundColor());
  return static_cast<HBRUSH>(m_brBack.m_hObject);
}

// Visits direct children only; controls nested inside another child window are not reached.
void CVmDialog::ThemeChildren() {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ThemeChild(CWnd::FromHandle(child), FALSE);
}

void CVmDialog::RefreshBackground() {
  // The brush is remade before the redraw is requested, so the repaint already finds the new
  // colour.
  m_brBack.DeleteObject();
  m_brBack.CreateSolidBrush(VmBackgroundColor());
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ThemeChild(CWnd::FromHandle(child), TRUE);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CVmDialog::ThemeChild(CWnd* child, BOOL refreshing) {
  if (!child || !child->m_hWnd) return;
  wchar_t name[1024] = {};
  ::GetClassNameW(child->m_hWnd, name, 1024);
  const HWND hwnd = child->m_hWnd;
  if (refreshing && ::lstrcmpiW(name, L"msctls_trackbar32") == 0) {
    // Switching the enabled state makes the trackbar draw itself again; the saved state is
    // restored, so a disabled one stays disabled.
    const BOOL enabled = ::IsWindowEnabled(hwnd);
    ::EnableWindow(hwnd, FALSE);
    ::EnableWindow(hwnd, enabled);
    return;
  }
  if (::lstrcmpiW(name, L"Button") == 0) {
    const LONG type = ::GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    // Check boxes, radio buttons and group boxes share the Button class but are left alone.
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW) return;
    auto* button = dynamic_cast<CMFCButton*>(CWnd::FromHandlePermanent(hwnd));
    // Only permanent objects count here, not the temporary ones FromHandle makes. A button themed
    // earlier is therefore found again and just recoloured, not subclassed twice.
    if (!button && !CWnd::FromHandlePermanent(hwnd)) {
      auto made = std::make_unique<CMFCButton>();
      if (!made->SubclassWindow(hwnd)) return;
      // The plain pointer is taken before ownership moves into m_controls.
      button = made.get();
      m_controls.push_back(std::move(made));
    }
    if (!button) return;   // a button of another class: it draws itself
    // a look that colours the buttons itself draws them without the system's theme
    CMFCVisualManager* look = CMFCVisualManager::GetInstance();
    const COLORREF face = look->GetCustomButtonFaceColor();
    button->m_bDontUseWinXPTheme = face != CLR_DEFAULT;
    button->SetFaceColor(face, FALSE);
    button->SetTextColor(look->GetCustomButtonTextColor());
    button->Invalidate();
    return;
  }
  if (::lstrcmpiW(name, L"msctls_updown32") == 0) {
    // Attached once; later calls only repaint, because CVmSpinButtonCtrl reads the background
    // colour at each draw.
    if (!CWnd::FromHandlePermanent(hwnd)) {
      auto made = std::make_unique<CVmSpinButtonCtrl>();
      if (made->SubclassWindow(hwnd)) m_controls.push_back(std::move(made));
    }
    ::InvalidateRect(hwnd, nullptr, TRUE);
  }
}

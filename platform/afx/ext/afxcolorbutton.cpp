/*
 * Lets the user pick a colour from a drop-down grid or a dialog. The button creates a popup window
 * holding a colour bar; a chosen cell goes from the bar through the popup's OnColorChosen to the
 * button's UpdateColor, which stores it and sends BN_CLICKED to the parent. The popup deletes
 * itself and its bar when its window goes, so the button holds only a borrowed pointer, cleared by
 * OnPopupClosed. The bar's "other" entry opens either the system colour dialog or CMFCColorDialog,
 * whose two pages, built from templates in memory, report to it through SetNewColor. The same bar
 * also works inside the first page, where it notifies its parent by WM_COMMAND instead.
 */
#include "platform/afx/ext/afxcolorbutton.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNCREATE(CMFCColorButton, CMFCButton)
IMPLEMENT_DYNAMIC(CMFCColorPopupMenu, CWnd)
IMPLEMENT_DYNAMIC(CMFCColorBar, CWnd)
IMPLEMENT_DYNAMIC(CMFCStandardColorsPropertyPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CMFCCustomColorsPropertyPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CMFCColorDialog, CDialogEx)

namespace {

// No RGB value equals this, as their top byte is zero. It stands for the automatic choice in
// m_Color, and CellColor also returns it for a cell that does not exist.
const COLORREF kAutomatic = static_cast<COLORREF>(-1);

// An in-memory dialog template (DLGTEMPLATE with DLGITEMTEMPLATEs), in dialog units.
class TemplateBuilder {
 public:
  // The system reads the template as one packed run, so the order of these writes is its format:
  // header, menu, class, title, then point size and font name, which DS_SETFONT requires.
  TemplateBuilder(DWORD style, int cx, int cy, LPCWSTR title) {
    DLGTEMPLATE t = {};
    t.style = style | DS_SETFONT;
    t.cx = static_cast<short>(cx), t.cy = static_cast<short>(cy);
    Put(&t, sizeof t);
    Word(0), Word(0);   // no menu, the default class
    Text(title);
    Word(8);
    Text(L"MS Shell Dlg");
  }
  // cls: 0x0080 button, 0x0081 edit, 0x0082 static, or a class name
  void Item(WORD atom, LPCWSTR cls, LPCWSTR text, WORD id, DWORD style, int x, int y, int cx, int cy) {
    // Each item header must begin on a 4-byte boundary; the strings before it can end anywhere.
    Align(4);
    DLGITEMTEMPLATE it = {};
    it.style = style | WS_CHILD | WS_VISIBLE;
    it.x = static_cast<short>(x), it.y = static_cast<short>(y), it.cx = static_cast<short>(cx),
    it.cy = static_cast<short>(cy);
    it.id = id;
    Put(&it, sizeof it);
    if (cls) {
      Text(cls);
    } else {
      // 0xFFFF tells the system that an atom follows instead of a class name.
      Word(0xFFFF), Word(atom);
    }
    Text(text ? text : L"");
    // The length of the creation data, none here.
    Word(0);
    // The count sits in the header at the start of the buffer. The pointer is taken anew each time
    // because the insertions above may have moved the buffer.
    reinterpret_cast<DLGTEMPLATE*>(m_bytes.data())->cdit++;
  }
  // Moves the buffer out, so a builder is finished after this call.
  std::vector<BYTE> Take() { return std::move(m_bytes); }

 private:
  void Put(const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  void Word(WORD w) { Put(&w, sizeof w); }
  // The terminating null is copied too, since it is what ends a string in the template.
  void Text(LPCWSTR s) { Put(s, (lstrlenW(s) + 1) * sizeof(WCHAR)); }
  void Align(size_t a) {
    while (m_bytes.size() % a) m_bytes.push_back(0);
  }
  std::vector<BYTE> m_bytes;
};

const WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;

// Hue, saturation, luminance, each 0..240, from and to RGB (the system colour dialog's scale).
void RgbToHsl(COLORREF c, int& h, int& s, int& l) {
  double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double ll = (mx + mn) / 2, ss = 0, hh = 0;
  // For greys the hue and saturation stay 0, which also avoids dividing by a zero difference.
  if (mx != mn) {
    double d = mx - mn;
    ss = ll > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The hue is counted in sixths of the circle from the strongest channel. Adding 6 when green
    // is below blue keeps it positive: RGB(255, 0, 128) gives about 5.5 sixths, which is hue 220.
    if (mx == r)
      hh = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
      hh = (b - r) / d + 2;
    else
      hh = (r - g) / d + 4;
    hh /= 6;
  }
  // Rounding can bring the hue up to 240, which is the same as 0, hence the remainder. Pure blue
  // gives 160, 240, 120.
  h = static_cast<int>(hh * 240 + 0.5) % 240, s = static_cast<int>(ss * 240 + 0.5),
  l = static_cast<int>(ll * 240 + 0.5);
}

COLORREF HslToRgb(int h, int s, int l) {
  // Out-of-range input is clamped, not wrapped: a hue of 300 becomes 239.
  double hh = std::clamp(h, 0, 239) / 240.0, ss = std::clamp(s, 0, 240) / 240.0, ll = std::clamp(l, 0, 240) / 240.0;
  if (ss == 0) {
    int v = static_cast<int>(ll * 255 + 0.5);
    return RGB(v, v, v);
  }
  // The level of one channel at position t on the circle: rising from p to q in the first sixth, q
  // up to the half, falling back to p by two thirds, then p. Red and blue are read a third of the
  // circle ahead of and behind the hue.
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  // q is the strongest channel and p the weakest. For 160, 240, 120 they are 1 and 0, and the
  // result is RGB(0, 0, 255).
  double q = ll < 0.5 ? ll * (1 + ss) : ll + ss - ll * ss, p = 2 * ll - q;
  auto v = [](double x) { return static_cast<int>(std::clamp(x, 0.0, 1.0) * 255 + 0.5); };
  return RGB(v(hue(p, q, hh + 1.0 / 3)), v(hue(p, q, hh)), v(hue(p, q, hh - 1.0 / 3)));
}

}   // namespace

// ---- CMFCColorButton ----

void CMFCColorButton::FillDefaultColors(std::vector<COLORREF>& c) {
  // Forty colours, five full rows in a grid of eight columns.
  static const COLORREF kColors[40] = {
      RGB(0, 0, 0),       RGB(153, 51, 0),    RGB(51, 51, 0),     RGB(0, 51, 0),      RGB(0, 51, 102),
      RGB(0, 0, 128),     RGB(51, 51, 153),   RGB(51, 51, 51),    RGB(128, 0, 0),     RGB(255, 102, 0),
      RGB(128, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(0, 0, 255),     RGB(102, 102, 153),
      RGB(128, 128, 128), RGB(255, 0, 0),     RGB(255, 153, 0),   RGB(153, 204, 0),   RGB(51, 153, 102),
      RGB(51, 204, 204),  RGB(51, 102, 255),  RGB(128, 0, 128),   RGB(153, 153, 153), RGB(255, 0, 255),
      RGB(255, 204, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),     RGB(0, 255, 255),   RGB(0, 204, 255),
      RGB(153, 51, 102),  RGB(192, 192, 192), RGB(255, 153, 204), RGB(255, 204, 153), RGB(255, 255, 153),
      RGB(204, 255, 204), RGB(204, 255, 255), RGB(153, 204, 255), RGB(204, 153, 255), RGB(255, 255, 255)};
  c.assign(std::begin(kColors), std::end(kColors));
}

CMFCColorButton::CMFCColorButton() = default;

CMFCColorButton::~CMFCColorButton() {
  // Destroying the window calls OnPopupClosed on this object and then deletes the popup, so it
  // must happen while the button is still whole, and the popup must not be deleted here.
  if (m_pPopup && m_pPopup->m_hWnd) m_pPopup->DestroyWindow();
}

// Only stores and repaints; the parent is told by UpdateColor, which is for choices made by the
// user.
void CMFCColorButton::SetColor(COLORREF color) {
  m_Color = color;
  if (m_hWnd) Invalidate();
}

void CMFCColorButton::EnableAutomaticButton(LPCWSTR label, COLORREF automatic, BOOL enable) {
  // Without a label there is no row to show, so a null label switches the entry off whatever
  // enable says.
  m_bAutomatic = enable && label;
  m_strAutoColorText = label ? label : L"";
  m_ColorAutomatic = automatic;
}

void CMFCColorButton::EnableOtherButton(LPCWSTR label, BOOL alt_color_dlg, BOOL enable) {
  m_bOther = enable && label;
  m_strOtherText = label ? label : L"";
  m_bAltColorDlg = alt_color_dlg;
}

void CMFCColorButton::SetDocumentColors(LPCWSTR label, const std::vector<COLORREF>& colors) {
  m_strDocColorsText = label ? label : L"";
  // An open popup was given its colours when it was made, so a change shows the next time it
  // opens.
  m_DocColors = colors;
}

void CMFCColorButton::SetPalette(CPalette* palette) {
  // If the palette has no entries the list stays empty, and OnShowColorPopup fills in the default
  // colours.
  m_Colors.clear();
  if (!palette || !palette->m_hObject) {
    FillDefaultColors(m_Colors);
    return;
  }
  int n = palette->GetEntryCount();
  std::vector<PALETTEENTRY> entries(n);
  palette->GetPaletteEntries(0, n, entries.data());
  for (const PALETTEENTRY& e : entries) m_Colors.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
}

CMFCColorPopupMenu* CMFCColorButton::CreateColorPopup() {
  // The null labels are what make the popup leave out a row. The object belongs to itself once its
  // window exists, see PostNcDestroy.
  return new CMFCColorPopupMenu(this, m_Colors, m_Color,
                                m_bAutomatic ? static_cast<LPCWSTR>(m_strAutoColorText) : nullptr,
                                m_bOther ? static_cast<LPCWSTR>(m_strOtherText) : nullptr, m_strDocColorsText,
                                m_DocColors, m_nColumns, m_ColorAutomatic);
}

void CMFCColorButton::OnShowColorPopup() {
  // A second call closes the popup. When a click on the button takes the activation away, the
  // popup only posts its WM_CLOSE, so m_pPopup is still set when that click arrives and it closes
  // the popup instead of opening a new one.
  if (m_pPopup) {
    m_pPopup->DestroyWindow();
    m_pPopup = nullptr;
    return;
  }
  if (m_Colors.empty()) FillDefaultColors(m_Colors);
  m_pPopup = CreateColorPopup();
  CRect rect;
  GetWindowRect(&rect);
  if (!m_pPopup || !m_pPopup->Create(this, rect.left, rect.bottom)) {
    m_pPopup = nullptr;   // the popup deleted itself, or none was made
    return;
  }
  // With the focus in the bar, the arrow keys, Enter and Escape reach its OnKeyDown.
  if (m_bAutoSetFocus && m_pPopup->GetColorBar()) m_pPopup->GetColorBar()->SetFocus();
  // A capture left on the button would keep mouse messages from the popup.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CMFCColorButton::UpdateColor(COLORREF color) {
  // Stored before the notification, so that the parent finds the new colour while handling
  // BN_CLICKED.
  SetColor(color);
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CMFCColorButton::OnPopupClosed() {
  // The popup is going or already being destroyed, so the pointer is dropped without touching it;
  // the repaint takes away the pressed look.
  m_pPopup = nullptr;
  if (m_hWnd) Invalidate();
}

LRESULT CMFCColorButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The press does not reach the base, so the Win32 button takes no capture and sends no click
    // of its own; BN_CLICKED comes from UpdateColor alone.
    case WM_LBUTTONDOWN:
      SetFocus();
      OnShowColorPopup();
      return 0;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return 0;   // the popup answers, not a click
    case WM_KEYDOWN:
      if (wParam == VK_SPACE || wParam == VK_DOWN || wParam == VK_F4 || wParam == VK_RETURN) {
        OnShowColorPopup();
        return 0;
      }
      break;
    // In a dialog, the arrow keys would otherwise move the focus and VK_DOWN would not open the
    // popup.
    case WM_GETDLGCODE: return DLGC_BUTTON | DLGC_WANTARROWS;
  }
  return CMFCButton::WindowProc(msg, wParam, lParam);
}

void CMFCColorButton::OnDraw(CDC* dc, const CRect& rect, UINT state) {
  // The open popup keeps the button pressed, as the Win32 state knows nothing of it.
  if (m_pPopup) state |= BST_PUSHED;
  OnFillBackground(dc, rect);
  CRect r = rect;
  OnDrawBorder(dc, r, state);
  const int arrow = CMenuImages::Size().cx + 6;
  // Keeps clear of the arrow: with a 16 pixel image and r running from 2 to 98, the swatch goes
  // from 5 to 73.
  CRect swatch(r.left + 3, r.top + 3, r.right - arrow - 3, r.bottom - 3);
  // The automatic choice is shown as the colour it stands for.
  COLORREF c = m_Color == kAutomatic ? m_ColorAutomatic : m_Color;
  if (IsWindowEnabled() && !swatch.IsRectEmpty()) {
    dc->FillSolidRect(&swatch, c);
    HBRUSH frame = ::CreateSolidBrush(afxGlobalData.clrBtnShadow);
    ::FrameRect(dc->m_hDC, &swatch, frame);
    ::DeleteObject(frame);
  }
  CRect a(r.right - arrow, r.top, r.right - 2, r.bottom);
  CMenuImages::Draw(dc, CMenuImages::IdArrowDown, a,
                    IsWindowEnabled() ? CurrentTextColor() : afxGlobalData.clrGrayedText);
  if ((state & BST_FOCUS) && m_bDrawFocus) OnDrawFocusRect(dc, rect);
}

// ---- CMFCColorPopupMenu ----

BEGIN_MESSAGE_MAP(CMFCColorPopupMenu, CWnd)
ON_WM_CREATE()
ON_WM_ACTIVATE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

void CMFCColorPopupMenu::OnClose() {
  // Closing counts as cancelling: with FALSE the colour is ignored and the button keeps its own.
  OnColorChosen(m_color, FALSE);
}

void CMFCColorPopupMenu::PostNcDestroy() {
  // OnColorChosen clears m_pButton before it destroys the window, so the button is called here
  // only when the window went by another way.
  if (m_pButton) m_pButton->OnPopupClosed();   // closed from outside
  // The popup has to be allocated with new, and nothing may use it after its window is destroyed.
  delete this;
}

CMFCColorPopupMenu::CMFCColorPopupMenu(CMFCColorButton* button, const std::vector<COLORREF>& colors, COLORREF color,
                                       LPCWSTR auto_text, LPCWSTR other_text, LPCWSTR doc_text,
                                       const std::vector<COLORREF>& doc_colors, int columns, COLORREF automatic)
    : m_pButton(button),
      m_colors(colors),
      m_docColors(doc_colors),
      m_color(color),
      m_automatic(automatic),
      m_strAuto(auto_text ? auto_text : L""),
      m_strOther(other_text ? other_text : L""),
      m_strDoc(doc_text ? doc_text : L""),
      m_nColumns(columns) {}

CMFCColorPopupMenu::~CMFCColorPopupMenu() {
  // The bar's window has gone with its parent's; only the object is left to free.
  delete m_pBar;
}

CMFCColorBar* CMFCColorPopupMenu::CreateColorBar() {
  return new CMFCColorBar(m_colors, m_color, m_strAuto.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strAuto),
                          m_strOther.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strOther), m_strDoc, m_docColors,
                          m_nColumns, m_automatic);
}

BOOL CMFCColorPopupMenu::Create(CWnd* parent, int x, int y) {
  LPCWSTR cls = AfxRegisterWndClass(CS_DROPSHADOW, ::LoadCursorW(nullptr, IDC_ARROW));
  HWND owner = parent ? ::GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr;
  // The window starts hidden at a nominal size. OnCreate makes the bar during this call, and the
  // size can be worked out only after that.
  if (!CWnd::CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, nullptr, WS_POPUP | WS_BORDER, x, y, 10, 10, owner,
                      nullptr))
    return FALSE;
  if (!m_pBar || !m_pBar->m_hWnd) {
    // This deletes the object, so nothing but the return may follow.
    DestroyWindow();
    return FALSE;
  }
  CSize s = m_pBar->CalcSize();
  CRect frame(0, 0, s.cx, s.cy);
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  // on the screen: above the button when there is no room below
  HMONITOR mon = ::MonitorFromPoint(CPoint(x, y), MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(mon, &mi);
  // With the work area ending at 1040, a popup 150 high at y = 1000 would reach 1150; for a button
  // whose top is at 977 it moves up to 827.
  if (y + frame.Height() > mi.rcWork.bottom && parent) {
    CRect b;
    parent->GetWindowRect(&b);
    y = b.top - frame.Height();
  }
  x = std::min<int>(x, mi.rcWork.right - frame.Width());
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, frame.Width(), frame.Height(), SWP_SHOWWINDOW);
  m_pBar->SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER);
  ::SetActiveWindow(m_hWnd);
  return TRUE;
}

int CMFCColorPopupMenu::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_pBar = CreateColorBar();
  // Returning -1 makes the creation fail in CreateEx; the bar is then freed by the destructor.
  if (!m_pBar || !m_pBar->Create(this)) return -1;
  return 0;
}

void CMFCColorPopupMenu::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CWnd::OnActivate(state, other, minimized);
  // The close is posted, so the window is not destroyed in the middle of an activation change.
  // m_bKeepOpen covers the time the colour dialog is up, and m_bClosing stops a second close once
  // one is under way.
  if (state == WA_INACTIVE && !m_bKeepOpen && !m_bClosing) {
    m_bClosing = TRUE;
    PostMessage(WM_CLOSE);
  }
}

void CMFCColorPopupMenu::OnColorChosen(COLORREF color, BOOL chosen) {
  // The order matters. The flag comes first, because the parent's handler may open a window and
  // deactivate this one. The button forgets the popup before UpdateColor runs that handler, so a
  // new popup could be opened from it. DestroyWindow comes last, since it deletes this object.
  m_bClosing = TRUE;
  CMFCColorButton* button = m_pButton;
  m_pButton = nullptr;
  if (button) {
    button->OnPopupClosed();
    if (chosen) button->UpdateColor(color);
  }
  DestroyWindow();
}

// ---- CMFCColorBar ----

BEGIN_MESSAGE_MAP(CMFCColorBar, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CMFCColorBar::CMFCColorBar(const std::vector<COLORREF>& colors, COLORREF color, LPCWSTR auto_text, LPCWSTR other_text,
                           LPCWSTR doc_text, const std::vector<COLORREF>& doc_colors, int columns, COLORREF automatic)
    : m_colors(colors),
      m_docColors(doc_colors),
      m_color(color),
      m_automatic(automatic),
      m_strAuto(auto_text ? auto_text : L""),
      m_strOther(other_text ? other_text : L""),
      m_strDoc(doc_text ? doc_text : L""),
      m_nColumns(columns > 0 ? columns : 8) {
  // The grid is not left empty, and the column count above is at least 1, as the layout divides by
  // it.
  if (m_colors.empty()) CMFCColorButton::FillDefaultColors(m_colors);
  m_sizeCell = CSize(afxGlobalData.ScaleX(18), afxGlobalData.ScaleY(18));
}

BOOL CMFCColorBar::Create(CWnd* parent, UINT id) {
  CSize s = CalcSize();
  return CWnd::CreateEx(0, AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW)), nullptr,
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, s.cx, s.cy), parent, id);
}

CMFCColorPopupMenu* CMFCColorBar::GetPopup() const {
  // Null when the bar sits in another window, such as the standard colours page; ChooseCell then
  // reports to the parent itself.
  return DYNAMIC_DOWNCAST(CMFCColorPopupMenu, GetParent());
}

CSize CMFCColorBar::CalcSize() const {
  // Rounded up: 40 colours in 8 columns take 5 rows, 41 take 6.
  const int rows = (static_cast<int>(m_colors.size()) + m_nColumns - 1) / m_nColumns;
  const int doc_rows = (static_cast<int>(m_docColors.size()) + m_nColumns - 1) / m_nColumns;
  const int line = afxGlobalData.m_nTextHeightHorz + 8;
  // These sums must follow the same layout as GetCellRect. With 40 colours, 8 columns, cells of 18
  // pixels and no other rows, the bar is 152 by 98.
  int h = 4 + rows * m_sizeCell.cy + 4;
  if (!m_strAuto.IsEmpty()) h += line + 2;
  if (!m_strOther.IsEmpty()) h += line + 2;
  if (doc_rows) h += line + doc_rows * m_sizeCell.cy + 4;
  return CSize(4 + m_nColumns * m_sizeCell.cx + 4, h);
}

CRect CMFCColorBar::GetCellRect(int cell) const {
  const int line = afxGlobalData.m_nTextHeightHorz + 8;
  const int width = m_nColumns * m_sizeCell.cx;
  // The rows are laid from the top: automatic, colours, the document label and colours, then
  // other. Document colours are numbered on from the last palette colour. An entry that is absent
  // gets an empty rectangle.
  int top = 4;
  if (cell == kAuto) return m_strAuto.IsEmpty() ? CRect() : CRect(4, top, 4 + width, top + line);
  if (!m_strAuto.IsEmpty()) top += line + 2;
  const int rows = (static_cast<int>(m_colors.size()) + m_nColumns - 1) / m_nColumns;
  if (cell >= 0 && cell < static_cast<int>(m_colors.size())) {
    // With 8 columns, cells of 18 pixels and no automatic row, cell 10 is the third of the second
    // row, at x = 40, y = 22.
    int x = 4 + (cell % m_nColumns) * m_sizeCell.cx, y = top + (cell / m_nColumns) * m_sizeCell.cy;
    return CRect(x, y, x + m_sizeCell.cx, y + m_sizeCell.cy);
  }
  top += rows * m_sizeCell.cy + 4;
  if (!m_docColors.empty()) {
    // Room for the label, which OnPaint draws just above the first document colour.
    top += line;
    int d = cell - static_cast<int>(m_colors.size());
    if (d >= 0 && d < static_cast<int>(m_docColors.size())) {
      int x = 4 + (d % m_nColumns) * m_sizeCell.cx, y = top + (d / m_nColumns) * m_sizeCell.cy;
      return CRect(x, y, x + m_sizeCell.cx, y + m_sizeCell.cy);
    }
    top += ((static_cast<int>(m_docColors.size()) + m_nColumns - 1) / m_nColumns) * m_sizeCell.cy + 4;
  }
  if (cell == kOther) return m_strOther.IsEmpty() ? CRect() : CRect(4, top, 4 + width, top + line);
  return CRect();
}

int CMFCColorBar::HitTest(CPoint point) const {
  // A missing row has an empty rectangle, which contains no point, so it needs no test of its own.
  for (int cell : {static_cast<int>(kAuto), static_cast<int>(kOther)})
    if (GetCellRect(cell).PtInRect(point)) return cell;
  for (int i = 0; i < CellCount(); ++i)
    if (GetCellRect(i).PtInRect(point)) return i;
  return -1;
}

COLORREF CMFCColorBar::CellColor(int cell) const {
  if (cell >= 0 && cell < static_cast<int>(m_colors.size())) return m_colors[cell];
  int d = cell - static_cast<int>(m_colors.size());
  if (d >= 0 && d < static_cast<int>(m_docColors.size())) return m_docColors[d];
  return kAutomatic;
}

void CMFCColorBar::OnPaint() {
  CPaintDC dc(this);
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CRect client;
  GetClientRect(&client);
  vm->OnFillMenuBackground(&dc, client);
  auto draw_button = [&](int cell, const CString& text, COLORREF swatch) {
    CRect r = GetCellRect(cell);
    // Skips a row that was not asked for.
    if (r.IsRectEmpty()) return;
    COLORREF text_color = vm->GetMenuItemTextColor(FALSE, FALSE);
    BOOL chosen = (cell == kAuto && m_color == kAutomatic);
    if (cell == m_nHighlighted || chosen) vm->OnHighlightMenuItem(&dc, r, text_color);
    CRect label = r;
    // The value kAutomatic means no swatch here, as for the "other" row. Otherwise the swatch is a
    // square 6 pixels less than the row's height and the label starts to its right.
    if (swatch != kAutomatic) {
      CRect sw(r.left + 4, r.top + 3, r.left + 4 + r.Height() - 6, r.bottom - 3);
      dc.FillSolidRect(&sw, swatch);
      label.left = sw.right + 4;
    }
    AFX_GLOBAL_DATA::DrawTextIn(&dc, text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, text_color,
                                &afxGlobalData.fontRegular);
  };
  draw_button(kAuto, m_strAuto, m_automatic);
  for (int i = 0; i < CellCount(); ++i) {
    CRect r = GetCellRect(i);
    COLORREF c = CellColor(i);
    // The comparison is by colour, so a document colour equal to a palette colour is marked
    // together with it.
    if (i == m_nHighlighted || c == m_color) {
      COLORREF ignored = 0;
      vm->OnHighlightMenuItem(&dc, r, ignored);
    }
    CRect sw = r;
    sw.DeflateRect(3, 3);
    dc.FillSolidRect(&sw, c);
    HBRUSH frame = ::CreateSolidBrush(afxGlobalData.clrBtnShadow);
    ::FrameRect(dc.m_hDC, &sw, frame);
    ::DeleteObject(frame);
  }
  if (!m_docColors.empty() && !m_strDoc.IsEmpty()) {
    CRect first = GetCellRect(static_cast<int>(m_colors.size()));
    // As high as the line that GetCellRect leaves free, the text height plus 8.
    CRect label(first.left, first.top - afxGlobalData.m_nTextHeightHorz - 8, client.right - 4, first.top);
    AFX_GLOBAL_DATA::DrawTextIn(&dc, m_strDoc, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                                vm->GetMenuItemTextColor(FALSE, FALSE), &afxGlobalData.fontRegular);
  }
  draw_button(kOther, m_strOther, kAutomatic);
}

void CMFCColorBar::OnMouseMove(UINT, CPoint point) {
  int hit = HitTest(point);
  // Repaints only when the pointer enters another cell. The keyboard moves the same highlight.
  if (hit != m_nHighlighted) {
    m_nHighlighted = hit;
    Invalidate();
  }
}

void CMFCColorBar::OnLButtonUp(UINT, CPoint point) {
  int hit = HitTest(point);
  if (hit != -1) ChooseCell(hit);
}

void CMFCColorBar::ChooseCell(int cell) {
  CMFCColorPopupMenu* popup = GetPopup();
  if (cell == kOther) {
    COLORREF chosen = 0;
    if (popup) {
      // Set before hiding, since hiding the popup and opening the dialog both take its activation,
      // which would otherwise close it.
      popup->m_bKeepOpen = TRUE;
      popup->ShowWindow(SW_HIDE);
    }
    // The dialog needs a real colour, so the automatic choice is replaced by the one it stands
    // for.
    COLORREF initial = m_color == kAutomatic ? m_automatic : m_color;
    BOOL ok = OpenColorDialog(initial, chosen);
    if (popup) {
      popup->OnColorChosen(chosen, ok);   // destroys the popup and this bar with it
      return;
    }
    if (ok) m_color = chosen;
    Invalidate();
    return;
  }
  COLORREF color = cell == kAuto ? kAutomatic : CellColor(cell);
  // CellColor gave no colour, so the cell does not exist and the current choice stays.
  if (cell != kAuto && color == kAutomatic) return;
  m_color = color;
  if (popup) {
    // Deletes the popup and this bar, so the return must follow directly.
    popup->OnColorChosen(color, TRUE);
    return;
  }
  Invalidate();
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CMFCColorBar::OnKeyDown(UINT key, UINT, UINT) {
  int n = CellCount();
  int h = m_nHighlighted;
  switch (key) {
    case VK_ESCAPE:
      if (CMFCColorPopupMenu* popup = GetPopup()) popup->OnColorChosen(m_color, FALSE);
      return;
    case VK_RETURN:
    case VK_SPACE:
      if (h != -1) ChooseCell(h);
      return;
    // Movement stops at both ends instead of wrapping. With 40 cells in 8 columns, Down from 36
    // goes to 39 and Up from 5 goes to 0; with nothing highlighted, an arrow starts at cell 0.
    case VK_RIGHT: h = h < 0 ? 0 : std::min(h + 1, n - 1); break;
    case VK_LEFT: h = h <= 0 ? 0 : h - 1; break;
    case VK_DOWN: h = h < 0 ? 0 : std::min(h + m_nColumns, n - 1); break;
    case VK_UP: h = h < m_nColumns ? 0 : h - m_nColumns; break;
    default: return;
  }
  m_nHighlighted = h;
  Invalidate();
}

CMFCColorDialog* CMFCColorBar::CreateColorDialog(COLORREF initial) {
  return new CMFCColorDialog(initial, 0, GetTopLevelParent());
}

// chosen is written only when TRUE is returned. The dialog made by CreateColorDialog belongs to
// this function, which deletes it after reading its colour.
BOOL CMFCColorBar::OpenColorDialog(const COLORREF initial, COLORREF& chosen) {
  if (m_bStdColorDlg) {
    // Static, so that the user's custom colours are kept between uses while the program runs.
    static COLORREF custom[16] = {};
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = ::GetAncestor(m_hWnd, GA_ROOT);
    cc.rgbResult = initial;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!::ChooseColorW(&cc)) return FALSE;
    chosen = cc.rgbResult;
    return TRUE;
  }
  CMFCColorDialog* dlg = CreateColorDialog(initial);
  if (!dlg) return FALSE;
  BOOL ok = dlg->DoModal() == IDOK;
  if (ok) chosen = dlg->GetColor();
  delete dlg;
  return ok;
}

// ---- the pages ----

CMFCStandardColorsPropertyPage::~CMFCStandardColorsPropertyPage() {
  delete m_pBar;
}

BOOL CMFCStandardColorsPropertyPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  std::vector<COLORREF> colors;
  CMFCColorButton::FillDefaultColors(colors);
  // Without labels the bar has just the grid. The page is no popup, so each choice comes back to
  // OnCommand as WM_COMMAND with the id 1011 given below.
  m_pBar = new CMFCColorBar(colors, m_pDialog ? m_pDialog->GetColor() : 0, nullptr, nullptr, nullptr, {}, 8, 0);
  CRect r;
  // The static from the template only marks the place; the bar takes its corner but has its own
  // size.
  if (CWnd* place = GetDlgItem(1010)) {
    place->GetWindowRect(&r);
    ScreenToClient(&r);
    place->ShowWindow(SW_HIDE);
  }
  m_pBar->Create(this, 1011);
  CSize s = m_pBar->CalcSize();
  m_pBar->SetWindowPos(nullptr, r.left, r.top, s.cx, s.cy, SWP_NOZORDER);
  return TRUE;
}

BOOL CMFCStandardColorsPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == 1011 && m_pBar && m_pDialog) {
    m_pDialog->SetNewColor(m_pBar->GetColor());
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

CMFCCustomColorsPropertyPage::~CMFCCustomColorsPropertyPage() = default;

namespace {
// The order is relied on: indexes below 3 are on the HSL scale, the others RGB, and OnCommand
// tests the ids as one unbroken range.
const int kCustomEdits[6] = {1101, 1102, 1103, 1104, 1105, 1106};   // hue, sat, lum, red, green, blue
}

BOOL CMFCCustomColorsPropertyPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (int i = 0; i < 6; ++i) {
    CWnd* edit = GetDlgItem(kCustomEdits[i]);
    CRect r;
    edit->GetWindowRect(&r);
    ScreenToClient(&r);
    m_spins[i].Create(WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                      CRect(r.right, r.top, r.right + 14, r.bottom), this, kCustomEdits[i] + 100);
    m_spins[i].SetBuddy(edit);
    // Hue ends at 239 because 240 would be the same as 0.
    m_spins[i].SetRange32(0, i < 3 ? (i == 0 ? 239 : 240) : 255);
  }
  Setup(m_pDialog ? m_pDialog->GetColor() : 0);
  return TRUE;
}

void CMFCCustomColorsPropertyPage::Setup(COLORREF color) {
  if (!m_hWnd) return;
  // Keeps OnCommand from treating notifications raised while the fields are filled as the user's
  // input.
  m_bUpdating = TRUE;
  int h, s, l;
  RgbToHsl(color, h, s, l);
  const int values[6] = {h, s, l, GetRValue(color), GetGValue(color), GetBValue(color)};
  for (int i = 0; i < 6; ++i) SetDlgItemInt(kCustomEdits[i], values[i], FALSE);
  m_bUpdating = FALSE;
}

void CMFCCustomColorsPropertyPage::FromEdits(BOOL from_rgb) {
  int v[6];
  // An empty field reads as 0.
  for (int i = 0; i < 6; ++i) v[i] = static_cast<int>(GetDlgItemInt(kCustomEdits[i], nullptr, FALSE));
  COLORREF c = from_rgb ? RGB(std::clamp(v[3], 0, 255), std::clamp(v[4], 0, 255), std::clamp(v[5], 0, 255))
                        : HslToRgb(v[0], v[1], v[2]);
  if (m_pDialog) m_pDialog->SetNewColor(c);
  // Writes all six fields again, so the other half follows the edited one and clamped values
  // become visible: a red of 300 turns into 255.
  Setup(c);
}

BOOL CMFCCustomColorsPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam);
  // Acts when a field loses the focus and not on each key, so a number is not rewritten while half
  // typed.
  if (HIWORD(wParam) == EN_KILLFOCUS && !m_bUpdating && id >= kCustomEdits[0] && id <= kCustomEdits[5]) {
    // Ids from 1104 on are red, green and blue; the lower ones lead through HslToRgb.
    FromEdits(id >= kCustomEdits[3]);
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- CMFCColorDialog ----

BEGIN_MESSAGE_MAP(CMFCColorDialog, CDialogEx)
ON_WM_CTLCOLOR()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CMFCColorDialog::CMFCColorDialog(COLORREF initial, DWORD, CWnd* parent, HPALETTE)
    : CDialogEx(static_cast<UINT>(0), parent), m_CurrentColor(initial), m_NewColor(initial) {}

CMFCColorDialog::~CMFCColorDialog() {
  delete m_pStandardPage;
  delete m_pCustomPage;
  if (m_brNew) ::DeleteObject(m_brNew);
  if (m_brCurrent) ::DeleteObject(m_brCurrent);
}

CMFCStandardColorsPropertyPage* CMFCColorDialog::CreateStandardPage() {
  return new CMFCStandardColorsPropertyPage(this);
}

CMFCCustomColorsPropertyPage* CMFCColorDialog::CreateCustomPage() {
  return new CMFCCustomColorsPropertyPage(this);
}

INT_PTR CMFCColorDialog::DoModal() {
  TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 230, 176, L"Colors");
  t.Item(0, WC_TABCONTROLW, L"", IDC_TABS, WS_TABSTOP, 6, 6, 160, 164);
  t.Item(kButton, nullptr, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 172, 6, 52, 14);
  t.Item(kButton, nullptr, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 172, 24, 52, 14);
  t.Item(kStatic, nullptr, L"New", 0xFFFF, SS_CENTER, 172, 60, 52, 10);
  t.Item(kStatic, nullptr, L"", IDC_NEW, SS_SUNKEN, 178, 72, 40, 24);
  t.Item(kStatic, nullptr, L"", IDC_CURRENT, SS_SUNKEN, 178, 96, 40, 24);
  t.Item(kStatic, nullptr, L"Current", 0xFFFF, SS_CENTER, 172, 122, 52, 10);
  t.Item(kButton, nullptr, L"&Select", IDC_SELECT, BS_PUSHBUTTON | WS_TABSTOP, 172, 156, 52, 14);
  // Kept in a member because InitModalIndirect is given only a pointer, which must stay valid
  // until DoModal has built the window.
  m_template = t.Take();
  InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATEW>(m_template.data()), m_pParentWnd);
  return CDialogEx::DoModal();
}

BOOL CMFCColorDialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_wndTabs.SubclassDlgItem(IDC_TABS, this);
  m_wndTabs.InsertItem(0, L"Standard");
  m_wndTabs.InsertItem(1, L"Custom");
  CRect area;
  m_wndTabs.GetWindowRect(&area);
  ScreenToClient(&area);
  // Reduces the tab control's rectangle to the part below its tabs, where the pages go.
  m_wndTabs.AdjustRect(FALSE, &area);
  // the pages, each from a template of its own, as children of the dialog over the tab's area
  TemplateBuilder standard(WS_CHILD | DS_CONTROL, 150, 140, L"Standard");
  standard.Item(kStatic, nullptr, L"Colors:", 0xFFFF, 0, 4, 4, 100, 10);
  standard.Item(kStatic, nullptr, L"", 1010, 0, 4, 16, 140, 110);
  TemplateBuilder custom(WS_CHILD | DS_CONTROL, 150, 140, L"Custom");
  custom.Item(kStatic, nullptr, L"Colors:", 0xFFFF, 0, 4, 4, 100, 10);
  static const LPCWSTR labels[6] = {L"H&ue:", L"&Saturation:", L"&Luminence:", L"&Red:", L"&Green:", L"&Blue:"};
  for (int i = 0; i < 6; ++i) {
    // Two columns of three: index 4, green, is in column 1, row 1, with its label at 78, 42 and
    // its edit at 114, 40.
    int col = i / 3, row = i % 3;
    custom.Item(kStatic, nullptr, labels[i], 0xFFFF, 0, 4 + col * 74, 24 + row * 18, 36, 10);
    custom.Item(kEdit, nullptr, L"", static_cast<WORD>(kCustomEdits[i]), ES_NUMBER | WS_BORDER | WS_TABSTOP,
                40 + col * 74, 22 + row * 18, 24, 12);
  }
  // Static, so the bytes stay in place after this function returns; each opening of the dialog
  // replaces them.
  static std::vector<BYTE> standard_bytes, custom_bytes;
  standard_bytes = standard.Take();
  custom_bytes = custom.Take();
  m_pStandardPage = CreateStandardPage();
  m_pCustomPage = CreateCustomPage();
  m_pStandardPage->CreateIndirect(reinterpret_cast<LPCDLGTEMPLATEW>(standard_bytes.data()), this);
  m_pCustomPage->CreateIndirect(reinterpret_cast<LPCDLGTEMPLATEW>(custom_bytes.data()), this);
  for (CPropertyPage* page : {static_cast<CPropertyPage*>(m_pStandardPage), static_cast<CPropertyPage*>(m_pCustomPage)})
    if (page->m_hWnd) page->SetWindowPos(&m_wndTabs, area.left, area.top, area.Width(), area.Height(), SWP_NOACTIVATE);
  SetActivePage(0);
  return TRUE;
}

void CMFCColorDialog::SetActivePage(int page) {
  // A value other than 1 selects the standard page.
  m_nActivePage = page == 1 ? 1 : 0;
  // Setting the selection from code sends no TCN_SELCHANGE, so this does not call itself through
  // OnNotify.
  if (m_wndTabs.m_hWnd) m_wndTabs.SetCurSel(m_nActivePage);
  if (m_pStandardPage && m_pStandardPage->m_hWnd) m_pStandardPage->ShowWindow(m_nActivePage == 0 ? SW_SHOW : SW_HIDE);
  if (m_pCustomPage && m_pCustomPage->m_hWnd) {
    m_pCustomPage->ShowWindow(m_nActivePage == 1 ? SW_SHOW : SW_HIDE);
    // The colour may have been changed on the standard page meanwhile, so the fields are filled
    // each time the page is shown.
    if (m_nActivePage == 1) m_pCustomPage->Setup(m_NewColor);
  }
}

void CMFCColorDialog::SetNewColor(COLORREF color) {
  m_NewColor = color;
  // The repaint makes the static ask for its brush again, and OnCtlColor then makes one in the new
  // colour.
  if (CWnd* swatch = m_hWnd ? GetDlgItem(IDC_NEW) : nullptr) swatch->Invalidate();
}

BOOL CMFCColorDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (nm->idFrom == IDC_TABS && nm->code == TCN_SELCHANGE) {
    SetActivePage(m_wndTabs.GetCurSel());
    return TRUE;
  }
  return CDialogEx::OnNotify(wParam, lParam, result);
}

BOOL CMFCColorDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_SELECT && HIWORD(wParam) == BN_CLICKED) {
    // the next click anywhere on the screen takes that pixel's colour
    m_bPicking = TRUE;
    // The capture brings the next click to the dialog's OnLButtonDown instead of the control under
    // the pointer.
    SetCapture();
    ::SetCursor(::LoadCursorW(nullptr, IDC_CROSS));
    return TRUE;
  }
  return CDialogEx::OnCommand(wParam, lParam);
}

void CMFCColorDialog::OnLButtonDown(UINT, CPoint point) {
  if (!m_bPicking) return;
  m_bPicking = FALSE;
  ReleaseCapture();
  // With the capture the point can lie outside the dialog and even be negative; GetPixel on the
  // screen DC needs screen coordinates.
  ClientToScreen(&point);
  HDC screen = ::GetDC(nullptr);
  COLORREF c = ::GetPixel(screen, point.x, point.y);
  ::ReleaseDC(nullptr, screen);
  // GetPixel gives CLR_INVALID when it cannot read the point, and the colour then stays as it was.
  if (c != CLR_INVALID) {
    SetNewColor(c);
    if (m_pCustomPage) m_pCustomPage->Setup(c);
  }
}

HBRUSH CMFCColorDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
  HBRUSH brush = CDialogEx::OnCtlColor(dc, wnd, type);
  if (wnd && type == CTLCOLOR_STATIC) {
    int id = wnd->GetDlgCtrlID();
    if (id == IDC_NEW || id == IDC_CURRENT) {
      // A reference, so the member itself is replaced. The static is painted with the brush after
      // this returns, so it stays in the member and is freed at the next request or in the
      // destructor.
      HBRUSH& own = id == IDC_NEW ? m_brNew : m_brCurrent;
      if (own) ::DeleteObject(own);
      own = ::CreateSolidBrush(id == IDC_NEW ? m_NewColor : m_CurrentColor);
      return own;
    }
  }
  return brush;
}

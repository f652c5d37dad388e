/*
 * Draws the controls of the image adjustment dialogs and turns their mouse and keyboard input into
 * values: a checked number edit with its spin button, a colour ramp, histogram views, a curve
 * editor and a histogram with draggable markers. The rules for numbers, curves and counts sit in
 * plain functions called from here. The curve editor and the level controls write into a parameter
 * record they point to and then call its onChange, while the histogram graph writes its selection
 * straight into its owner dialog. Drags depend on mouse capture: button down takes it, moves check
 * it and button up releases it.
 */
#include "app/adjust/ui/adjust_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/adjust/ui/adjust_dialogs.h"
#include "app/adjust/ui/adjust_res.h"
#include "app/adjust/ui/pd_text.h"
#include "app/common/controls/memory_dc.h"

using zv::adjust::Narrow;

namespace {

// Pens and brushes shared by the curve editor and the level controls, made once.
struct Tools {
  HPEN black = ::CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  HPEN red = ::CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HPEN green = ::CreatePen(PS_SOLID, 0, RGB(0, 255, 0));
  HPEN blue = ::CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
  HPEN grey = ::CreatePen(PS_SOLID, 0, RGB(128, 128, 128));
  HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH redBrush = ::CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH greenBrush = ::CreateSolidBrush(RGB(0, 255, 0));
  HBRUSH blueBrush = ::CreateSolidBrush(RGB(0, 0, 255));
  HCURSOR sizeWE = ::LoadCursorW(nullptr, IDC_SIZEWE);
  HCURSOR sizeAll = ::LoadCursorW(nullptr, IDC_SIZEALL);
  HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  // Channel 0 and any value outside 1 to 3 get black. ChannelColour must keep the same mapping,
  // since the curve editor uses both for one channel.
  HPEN ChannelPen(int c) const { return c == 1 ? red : c == 2 ? green : c == 3 ? blue : black; }
};
const Tools& T() {
  // Made at the first call and kept until the process ends. Callers select these objects in and
  // out but must not delete them.
  static const Tools tools;
  return tools;
}

COLORREF ChannelColour(int c) {
  return c == 1 ? RGB(255, 0, 0) : c == 2 ? RGB(0, 255, 0) : c == 3 ? RGB(0, 0, 255) : RGB(0, 0, 0);
}

int g_dpiX = 0, g_dpiY = 0;
void EnsureDpi() {
  // Zero means the resolution has not been read yet, so the fallback to 96 below also keeps it
  // from being read again.
  if (g_dpiX != 0) return;
  HDC dc = ::GetDC(nullptr);
  g_dpiX = ::GetDeviceCaps(dc, LOGPIXELSX);
  g_dpiY = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  if (g_dpiX <= 0) g_dpiX = 96;
  if (g_dpiY <= 0) g_dpiY = 96;
}
// Scales a length given for 96 dpi to the screen: at 144 dpi, 72 becomes 108. Heights are scaled
// by the horizontal resolution too.
int D(int v) {
  EnsureDpi();
  return ::MulDiv(v, g_dpiX, 96);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

// The rectangle is shrunk in place, so the caller goes on drawing inside the frame.
void SunkenFrame(CDC* dc, CRect& r) {
  dc->Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  r.DeflateRect(1, 1);
}

}   // namespace

// ---- CNumEdit

IMPLEMENT_DYNAMIC(CNumEdit, CEdit)

BEGIN_MESSAGE_MAP(CNumEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

int CNumEdit::Explain(int code) const {
  // A lone sign gives no message even in a verbose edit, since it may be the start of a number.
  if (m_verbose && (code == kNumOutOfRange || code == kNumNotNumber))
    AfxMessageBox(code == kNumOutOfRange ? L"Given value is out of range.\n" : L"Characters must be a number.\n",
                  MB_ICONERROR);
  return code;
}

int CNumEdit::ValidateText(const CString& text) const {
  const std::u16string t(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(text)));
  return Explain(NumCheckText(Narrow(t), m_min, m_max));
}

int CNumEdit::ValidateWindowText() const {
  return Explain(NumCheckText(Narrow(zv::adjust::WindowText(m_hWnd)), m_min, m_max));
}

CString CNumEdit::BuildFormat(float value) {
  const int d = NumDecimalsOf(value);
  // The number of decimals grows and does not shrink here: once 0.005 has been shown, 0.1 reads
  // "0.100". The limit of 255 keeps the count within its one-byte field.
  if (d > m_decimals) m_decimals = static_cast<unsigned char>(std::min(d, 255));
  CString format;
  format.Format(L"%%.%df", m_decimals);
  return format;
}

BOOL CNumEdit::SetValue(float value) {
  // A value outside the range is refused, not clamped, and the text stays as it was.
  if (value > m_max || value < m_min) return FALSE;
  // Called for its effect on m_decimals, which the next line uses; the returned format is not
  // needed.
  BuildFormat(value);
  zv::adjust::SetWindowText16(m_hWnd, zv::adjust::Widen(NumFormat(value, m_decimals)));
  return TRUE;
}

float CNumEdit::GetValue() const {
  const std::string text = Narrow(zv::adjust::WindowText(m_hWnd));
  // Text that fails the check reads as the minimum, so a caller cannot tell an empty field or a
  // lone sign from a real minimum.
  if (NumCheckText(text, m_min, m_max) != kNumOk) return m_min;
  float v = 0;
  std::sscanf(text.c_str(), "%f", &v);
  return v;
}

BOOL CNumEdit::StepValue(int count) {
  // Clamping first makes a step past a limit land on it, where SetValue alone would refuse and
  // leave the old text.
  const float v = std::clamp(GetValue() + static_cast<float>(count) * m_step, m_min, m_max);
  return SetValue(v);
}

void CNumEdit::OnChar(UINT ch, UINT, UINT) {
  if (ch == L' ') return;
  // Must be read before Default() lets the edit take the key, because it is what a rejected key
  // falls back to.
  const float before = GetValue();
  Default();
  const int code = ValidateWindowText();
  if (code == kNumOk) {
    BuildFormat(GetValue());
  } else if (code == kNumOutOfRange || code == kNumNotNumber) {
    // Emptying the field ends here as well, so the former value comes back. It is selected whole,
    // and the next key then replaces it.
    SetValue(before);
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
    MSG msg;   // a run of bad keys goes at once
    while (::PeekMessageW(&msg, m_hWnd, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }
  }
}

// ---- CNumSpinCtrl

BEGIN_MESSAGE_MAP(CNumSpinCtrl, CSpinButtonCtrl)
ON_NOTIFY_REFLECT(UDN_DELTAPOS, OnDeltaPos)
END_MESSAGE_MAP()

CNumEdit* CNumSpinCtrl::NumBuddy() const {
  HWND h = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, UDM_GETBUDDY, 0, 0));
  // The permanent map holds only windows with a lasting MFC object, so the class check sees the
  // real type. With any other buddy this returns null, and the methods below do nothing to it or
  // report 0.
  CWnd* w = CWnd::FromHandlePermanent(h);
  return w != nullptr && w->IsKindOf(RUNTIME_CLASS(CNumEdit)) ? static_cast<CNumEdit*>(w) : nullptr;
}

void CNumSpinCtrl::SetStep(float step) {
  if (CNumEdit* b = NumBuddy()) b->SetStep(step);
}
float CNumSpinCtrl::GetStep() const {
  CNumEdit* b = NumBuddy();
  return b != nullptr ? b->GetStep() : 0.0f;
}
CWnd* CNumSpinCtrl::SetBuddy(CWnd* buddy) {
  CWnd* previous = CSpinButtonCtrl::SetBuddy(buddy);
  if (buddy == nullptr) return previous;
  // The base call has to come first, as NumBuddy asks the control for its buddy. The edit refuses
  // the 0 if its range leaves it out.
  if (CNumEdit* b = NumBuddy()) b->SetValue(0.0f);
  return previous;
}
void CNumSpinCtrl::GetRange(float& min, float& max) const {
  min = max = 0;
  if (CNumEdit* b = NumBuddy()) b->GetRange(min, max);
}
void CNumSpinCtrl::SetRange(float min, float max) {
  // The control's own range is a fixed 0 to 1000 that merely lets the arrows move. The real range
  // and value live in the edit.
  SetRange32(0, 1000);
  if (CNumEdit* b = NumBuddy()) b->SetRange(min, max);
}
float CNumSpinCtrl::GetPos() const {
  CNumEdit* b = NumBuddy();
  return b != nullptr ? b->GetValue() : 0.0f;
}
void CNumSpinCtrl::SetPos(float value) {
  SetPos32(50);
  if (CNumEdit* b = NumBuddy()) b->SetValue(value);
}

void CNumSpinCtrl::OnDeltaPos(NMHDR* header, LRESULT* result) {
  auto* ud = reinterpret_cast<NMUPDOWN*>(header);
  if (ud->iDelta >= ud->iPos || ud->iPos >= 1000 - ud->iDelta) ud->iPos = 50;
  // The edit moves by iDelta times its own step, whatever the control's position is. The zero
  // result lets the control carry out its own move.
  if (CNumEdit* b = NumBuddy()) b->StepValue(ud->iDelta);
  *result = 0;
}

// ---- CPddllGradient

BEGIN_MESSAGE_MAP(CPddllGradient, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

DibRgbQuad* CPddllGradient::BuildColorTable(int count) const {
  // The table has 256 entries whatever the count, and the caller must free it with delete[]. It is
  // null when memory runs out.
  auto* table = new (std::nothrow) DibRgbQuad[256];
  if (table != nullptr) BuildColorRamp(m_startColor, m_endColor, count, table);
  return table;
}

void CPddllGradient::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  uint32_t lines[256];
  PaintColorRamp(m_startColor, m_endColor, lines);
  // One pixel column per colour: a wider control keeps its background to the right of column 255,
  // and a narrower one cuts the ramp off. Each pen is selected out again before it is deleted, as
  // GDI does not delete a pen in use.
  for (int i = 0; i < 256; ++i) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, lines[i]);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, pen);
    Line(dc.m_hDC, r.left + i, r.top, r.left + i, r.bottom);
    ::SelectObject(dc.m_hDC, old);
    ::DeleteObject(pen);
  }
}

// ---- CHisGraph and CRefGraph

BEGIN_MESSAGE_MAP(CHisGraph, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

// The dialog's channel order (luminance, red, green, blue) over the counts' (red, green, blue, luminance).
static int CountsIndex(int channel) {
  // Channel 0 maps to row 3, and channels 1, 2 and 3 to rows 0, 1 and 2. The clamp keeps a stray
  // channel inside the table.
  return channel == 0 ? 3 : std::clamp(channel - 1, 0, 2);
}
const int* CHisGraph::Hist() const {
  return m_counts.hist[CountsIndex(m_channel)];
}
const int* CHisGraph::Cumulative() const {
  return m_counts.cumulative[CountsIndex(m_channel)];
}
int CHisGraph::Maximum() const {
  return m_counts.maximum[CountsIndex(m_channel)];
}
int CHisGraph::InnerWidth() const {
  CRect r;
  GetClientRect(&r);
  // The 2 is the frame's two pixels, which makes this the width OnPaint draws in. If the two
  // differed, the level read under the mouse would drift from the bar shown there.
  return std::max(1, r.Width() - 2);
}

void CHisGraph::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  SunkenFrame(&dc, r);
  dc.FillSolidRect(&r, ::GetSysColor(COLOR_3DFACE));
  const int w = r.Width(), h = r.Height(), m = Maximum();
  // With no counts there is nothing to draw, and the scaling below would divide by zero.
  if (m <= 0 || w <= 0) return;
  HGDIOBJ old = ::SelectObject(dc.m_hDC, T().black);
  for (int i = 0; i < w; ++i) {
    // Columns pick levels rather than sum them: at a width of 128, column i shows level 2i and the
    // odd levels are skipped.
    const int level = std::min(255, static_cast<int>(static_cast<double>(i) / w * 256));
    // Worked out in double because a count times the height could overflow an int. The largest
    // count gets the full height.
    const int bar = static_cast<int>(static_cast<double>(Hist()[level]) * h / m);
    if (bar > 0) Line(dc.m_hDC, r.left + i, r.bottom - 1, r.left + i, r.bottom - 1 - bar);
  }
  ::SelectObject(dc.m_hDC, old);
}

void CHisGraph::InvertBand(int x0, int x1) {
  CClientDC dc(this);
  CRect r;
  GetClientRect(&r);
  // Inverting the same band twice restores it. The right edge of a rectangle is left out when
  // filling, so the + 1 takes in the last column.
  CRect band(std::min(x0, x1), r.top + 1, std::max(x0, x1) + 1, r.bottom - 1);
  ::InvertRect(dc.m_hDC, &band);
}

void CHisGraph::OnMouseMove(UINT flags, CPoint pt) {
  if (m_owner == nullptr) return;
  const int w = InnerWidth();
  const unsigned total = std::max(1u, m_owner->m_total);
  CString count, level, percent;
  // The flags must equal the left button alone, so holding Shift or Ctrl during the drag shows the
  // plain hover texts instead.
  if (flags == MK_LBUTTON && ::GetCapture() == m_hWnd) {
    InvertBand(m_lastX, pt.x);
    m_lastX = pt.x;
    // Under capture the mouse can leave the window, so its position is clamped first.
    const int f = HisLevelAt(std::clamp(static_cast<int>(pt.x), 0, w), w);
    auto* dlg = m_owner;
    (f < dlg->m_anchor ? dlg->m_low : dlg->m_high) = f;
    // The cumulative counts include their own level, so the lowest level has to be added back.
    // With 4 pixels at level 10 and 6 at level 11, the range 10 to 11 gives 10 + 4 - 4 = 10.
    const int n = Cumulative()[dlg->m_high] + Hist()[dlg->m_low] - Cumulative()[dlg->m_low];
    count.Format(L"%d", n);
    level.Format(L"%d...%d", dlg->m_low, dlg->m_high);
    percent.Format(L"%.2f %%", n * 100.0 / total);
  } else {
    const int lv = HisLevelAt(pt.x, w);
    count.Format(L"%d", Hist()[lv]);
    level.Format(L"%d", lv);
    // While hovering, the percentage covers all levels up to this one, but the count is for this
    // level alone.
    percent.Format(L"%.2f %%", Cumulative()[lv] * 100.0 / total);
  }
  m_owner->ShowTexts(count, level, percent);
}

void CHisGraph::OnLButtonDown(UINT, CPoint pt) {
  if (m_owner == nullptr) return;
  SetCapture();
  const int w = InnerWidth();
  m_lastX = pt.x;
  // Marks the columns of one level: at a width of 765 that is three, and below 510 it is one.
  InvertBand(pt.x, pt.x + std::max(0, w / 255 - 1));
  const int lv = HisLevelAt(pt.x, w);
  // The anchor stays where the drag began. OnMouseMove compares against it to choose which end of
  // the range to move.
  m_owner->m_anchor = m_owner->m_low = m_owner->m_high = lv;
  CString count, level, percent;
  count.Format(L"%d", Hist()[lv]);
  level.Format(L"%d...%d", lv, lv);
  percent.Format(L"%.2f %%", Hist()[lv] * 100.0 / std::max(1u, m_owner->m_total));
  m_owner->ShowTexts(count, level, percent);
}

void CHisGraph::OnLButtonUp(UINT, CPoint) {
  if (m_owner != nullptr) m_owner->ShowTexts(L"", L"", L"");
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // The repaint wipes out the inverted band.
  Invalidate();
}

BOOL CHisGraph::OnSetCursor(CWnd*, UINT, UINT) {
  // The program's cross-hair cursor; the system's cross where the resources lack it.
  HCURSOR cursor = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDC_HISTOGRAM_CURSOR));
  ::SetCursor(cursor ? cursor : ::LoadCursorW(nullptr, IDC_CROSS));
  // TRUE stops further handling, which would otherwise set another cursor.
  return TRUE;
}

BEGIN_MESSAGE_MAP(CRefGraph, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CRefGraph::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  SunkenFrame(&dc, r);
  const int w = std::max(1, r.Width());
  for (int i = 0; i < r.Width(); ++i) {
    // Uses the same scale as the bars of CHisGraph, so in graphs of equal width a shade lines up
    // with its level.
    const int v = std::min(255, i * 256 / w);
    const COLORREF c = m_channel == 1   ? RGB(v, 0, 0)
                       : m_channel == 2 ? RGB(0, v, 0)
                       : m_channel == 3 ? RGB(0, 0, v)
                                        : RGB(v, v, v);
    dc.FillSolidRect(r.left + i, r.top, 1, r.Height(), c);
  }
}

// ---- CCurve3Ctrl

BEGIN_MESSAGE_MAP(CCurve3Ctrl, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

static CurvePoint MapMouse(CPoint pt) {
  // Takes off the inset of 2 pixels that DrawItem leaves and turns y upwards: the mouse at (2,
  // 255) gives (0, 0). Nothing is clamped here.
  return {pt.x - 2, 255 - pt.y};
}

void CCurve3Ctrl::Notify() {
  // The tables are worked out before the callback runs, so it finds them up to date. Without a
  // callback they are not recomputed, and if the computation fails the callback is not called.
  if (m_params != nullptr && m_params->onChange != nullptr && CurveComputeTables(m_params))
    m_params->onChange(m_params);
}

void CCurve3Ctrl::OnLButtonDown(UINT, CPoint pt) {
  // A press during a drag is ignored, as the capture is already taken.
  if (m_params == nullptr || ::GetCapture() != nullptr) return;
  const CurvePoint p = MapMouse(pt);
  if (m_params->mode == 0) {
    bool hit = false;
    const int index = CurveHitTest(m_params, p, &hit);
    if (hit) {
      m_selectedPoint = index;
    } else {
      m_selectedPoint = CurveClick(m_params, p);
      Invalidate(FALSE);
    }
  } else {
    // Freehand positions keep y running downwards, unlike the points that pass through MapMouse.
    m_lastPoint = CPoint(pt.x - 2, pt.y);
  }
  SetCapture();
  CRect r;
  GetClientRect(&r);
  ClientToScreen(&r);
  // The cursor is held within 4 pixels of the control during the drag. OnLButtonUp has to lift
  // this, because the clip applies to the whole screen.
  r.InflateRect(4, 4);
  ::ClipCursor(&r);
}

void CCurve3Ctrl::OnMouseMove(UINT flags, CPoint pt) {
  if (m_params == nullptr || !(flags & MK_LBUTTON) || ::GetCapture() != m_hWnd) return;
  if (m_params->mode == 0) {
    if (m_selectedPoint < 0) return;
    // The returned index replaces the old one, and a negative one means that the point is gone.
    m_selectedPoint = CurveMovePoint(m_params, m_selectedPoint, MapMouse(pt));
    Invalidate(FALSE);
    // Other moves only repaint and leave the callback to button up. That handler skips it when no
    // point is selected, so a vanished point must be reported here.
    if (m_selectedPoint < 0) Notify();   // a point dragged onto another one went
  } else {
    CurvePoint last{m_lastPoint.x, m_lastPoint.y};
    CurveFreehandStroke(m_params, &last, {pt.x - 2, pt.y});
    // The end of this stroke is kept as the start of the next, which joins the freehand line
    // between mouse messages.
    m_lastPoint = CPoint(last.x, last.y);
    Invalidate(FALSE);
  }
}

void CCurve3Ctrl::OnLButtonUp(UINT, CPoint) {
  if (::GetCapture() != m_hWnd) return;
  ::ReleaseCapture();
  ::ClipCursor(nullptr);
  if (m_params != nullptr && (m_params->mode == 1 || m_selectedPoint >= 0)) Notify();
  m_selectedPoint = -1;
}

void CCurve3Ctrl::OnRButtonUp(UINT, CPoint pt) {
  if (m_params == nullptr || m_params->mode != 0) return;
  bool hit = false;
  const int index = CurveHitTest(m_params, MapMouse(pt), &hit);
  // If the deletion is refused, nothing is redrawn or reported.
  if (index >= 0 && CurveDeletePoint(m_params, index)) {
    m_selectedPoint = -1;
    Invalidate(FALSE);
    Notify();
  }
}

void CCurve3Ctrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* target = CDC::FromHandle(dis->hDC);
  CMemoryDC mem(target);
  HDC dc = mem.m_hDC;
  CRect r(dis->rcItem);
  mem.FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  HGDIOBJ old = ::SelectObject(dc, T().black);
  ::MoveToEx(dc, r.left, r.top, nullptr);
  ::LineTo(dc, r.right - 1, r.top);
  ::LineTo(dc, r.right - 1, r.bottom - 1);
  ::LineTo(dc, r.left, r.bottom - 1);
  ::LineTo(dc, r.left, r.top);
  if (m_showGrid) {
    ::SelectObject(dc, T().grey);
    for (int k = 1; k <= 7; ++k) {
      // The step is a whole number, so the last cell takes the remainder: a width of 260 gives
      // steps of 32 and a last cell of 36.
      Line(dc, r.left + k * (r.Width() / 8), r.top, r.left + k * (r.Width() / 8), r.bottom);
      Line(dc, r.left, r.top + k * (r.Height() / 8), r.right, r.top + k * (r.Height() / 8));
    }
  }
  // This is the inset that the mouse handlers subtract from x, so the two must change together.
  r.DeflateRect(2, 2);
  // The channel indexes the arrays below, so it is checked before use.
  if (m_params != nullptr && m_params->channel >= 0 && m_params->channel < 4) {
    const int c = m_params->channel;
    ::SelectObject(dc, T().ChannelPen(c));
    if (m_params->mode == 0) {
      const CurvePoint* pts = m_params->points[c];
      for (int i = 0; pts != nullptr && i < m_params->pointCount[c]; ++i)
        ::Rectangle(dc, r.left + pts[i].x - 2, r.top + 254 - pts[i].y, r.left + pts[i].x + 2, r.top + 258 - pts[i].y);
      int rows[256];
      // The rows count down from the top. If they cannot be worked out, the point markers still
      // show but no curve does.
      if (CurveChannelRows(pts, m_params->pointCount[c], rows))
        for (int i = 0; i < 256; ++i) ::SetPixel(dc, r.left + i, r.top + rows[i], ChannelColour(c));
    } else {
      POINT line[256];
      // Value 0 lies on the bottom row, and 255 lies 255 rows above it.
      for (int i = 0; i < 256; ++i) line[i] = {r.left + i, r.bottom - m_params->freehand[c][i] - 1};
      ::Polyline(dc, line, 256);
    }
  }
  ::SelectObject(dc, old);
}

// ---- CLevelsCtrl: the histogram with its draggable markers

BEGIN_MESSAGE_MAP(CLevelsCtrl, CButton)
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CLevelsCtrl::CLevelsCtrl() {
  // Needed because the font height below reads g_dpiY directly and not through D(), which would
  // have set it.
  EnsureDpi();
  NONCLIENTMETRICSW metrics{};
  // Windows checks the size field, so it must be set before the call.
  metrics.cbSize = sizeof metrics;
  LOGFONTW font{};
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font = metrics.lfMenuFont;
  } else {
    lstrcpyW(font.lfFaceName, L"MS Sans Serif");
    font.lfCharSet = DEFAULT_CHARSET;
  }
  // Eight points at the screen's resolution: at 96 dpi this is -11. A negative height asks for the
  // size of the characters without their internal leading.
  font.lfHeight = -::MulDiv(8, g_dpiY, 72);
  font.lfWeight = FW_THIN;
  m_font = ::CreateFontIndirectW(&font);
}

CLevelsCtrl::~CLevelsCtrl() {
  if (m_font != nullptr) ::DeleteObject(m_font);
}

CRect CLevelsCtrl::Plot() const {
  CRect r;
  GetClientRect(&r);
  r.DeflateRect(1, 1);
  // The left margin holds the count labels and the bottom one the ticks and level labels.
  // Painting, hit tests and dragging all take the plot from here and so stay in step.
  return CRect(r.left + D(72), r.top + D(6), r.right - D(16), r.bottom - D(20));
}

int CLevelsCtrl::LevelX(const CRect& plot, int level) const {
  // The fraction is dropped. OnMouseMove divides by the same scale to get back from a position to
  // a level.
  return plot.left + static_cast<int>(level * Scale(plot));
}

void CLevelsCtrl::DrawMarker(CDC* dc, int x) {
  const CRect plot = Plot();
  // In this mode, drawing the same marker at the same x a second time restores the pixels beneath
  // it. That is how a marker is erased, so every other drawing must leave the pixels under a
  // visible marker alone.
  const int old_rop = ::SetROP2(dc->m_hDC, R2_NOTXORPEN);
  HGDIOBJ old = ::SelectObject(dc->m_hDC, T().green);
  Line(dc->m_hDC, x - 2, plot.top, x - 2, plot.bottom + D(16));
  ::SelectObject(dc->m_hDC, T().blue);
  Line(dc->m_hDC, x + 1, plot.top, x + 1, plot.bottom + D(16));
  ::SelectObject(dc->m_hDC, old);
  ::SetROP2(dc->m_hDC, old_rop);
}

void CLevelsCtrl::DrawMarkers(CDC* dc) {
  const CRect plot = Plot();
  for (int i = 0; i < m_levelCount; ++i) {
    int level = m_levels[i];
    // At the same x the two would cancel out and leave no marker at all: with both levels at 100,
    // the second is drawn at 101.
    if (i == 1 && m_levels[1] == m_levels[0]) ++level;   // the two never coincide on screen
    // Keeps the position actually drawn, which both erasing and MarkerAt rely on.
    m_markerX[i] = LevelX(plot, level);
    DrawMarker(dc, m_markerX[i]);
  }
}

void CLevelsCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect r(dis->rcItem);
  dc->FillSolidRect(&r, RGB(0, 0, 0));
  r.DeflateRect(1, 1);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  if (m_kind != 1 && m_kind != 4) return;
  const CRect plot = Plot();
  unsigned m = 0;
  // Kind 1 shows the first histogram row alone and kind 4 shows all four, scaled by one common
  // maximum so that their heights can be compared.
  const int shown = m_kind == 1 ? 1 : 4;
  for (int c = 0; c < shown; ++c)
    for (int i = 0; i < 256; ++i) m = std::max(m, m_hist[c][i]);
  if (m_kind == 4 && m == 0) return;
  HDC h = dc->m_hDC;
  HGDIOBJ old_font = ::SelectObject(h, m_font);
  HGDIOBJ old_pen = ::SelectObject(h, T().black);
  ::SetBkMode(h, TRANSPARENT);
  // Axes: ticks left of the plot at the quarters, below it every 50 levels.
  for (int q = 0; q <= 4; ++q) {
    // The last tick uses the bottom itself, since four whole quarters can fall short: a height of
    // 202 gives 4 x 50 = 200.
    const int y = q == 4 ? plot.bottom : plot.top + q * (plot.Height() / 4);
    Line(h, plot.left - D(6), y, plot.left, y);
  }
  Line(h, plot.left, plot.top, plot.left, plot.bottom);
  Line(h, plot.left, plot.bottom, plot.right, plot.bottom);
  auto label_left = [&](unsigned value, int y) {
    wchar_t text[16];
    wsprintfW(text, L"%u", value);
    RECT tr{plot.left - D(72), y - 8, plot.left - D(6), y + 8};
    ::DrawTextW(h, text, -1, &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  };
  label_left(m, plot.top);
  label_left(m / 2, plot.top + 2 * (plot.Height() / 4));
  label_left(0, plot.bottom);
  for (int v = 0; v <= 250; v += 50) {
    const int x = LevelX(plot, v);
    Line(h, x, plot.bottom, x, plot.bottom + D(6));
    // Ticks come every 50 levels, but only 0, 100 and 200 get a number.
    if (v % 100 == 0) {
      wchar_t text[8];
      wsprintfW(text, L"%d", v);
      RECT tr{x - 20, plot.bottom + D(6), x + 20, plot.bottom + D(20)};
      ::DrawTextW(h, text, -1, &tr, DT_CENTER | DT_SINGLELINE);
    }
  }
  // Channel 0 comes first, so the coloured lines lie over the black one.
  static const int kOrder[4] = {0, 1, 2, 3};
  for (int c = 0; c < shown; ++c) {
    ::SelectObject(h, m_kind == 1 ? T().red : T().ChannelPen(kOrder[c]));
    POINT line[256];
    for (int i = 0; i < 256; ++i) {
      // Kind 1 gets this far even with an empty histogram, so the division needs its own guard and
      // then gives a flat line.
      const double height = m > 0 ? static_cast<double>(plot.Height()) / m * m_hist[c][i] : 0.0;
      line[i] = {plot.left + static_cast<int>(i * static_cast<double>(plot.Width()) / 255),
                 plot.bottom - static_cast<int>(height)};
    }
    ::Polyline(h, line, 256);
  }
  ::SelectObject(h, old_pen);
  ::SelectObject(h, old_font);
  // Markers go on last, over the finished picture, so that erasing one brings back exactly what
  // lies beneath it.
  DrawMarkers(dc);
}

// Returns 1 or 2 for a marker, 3 for the space between two markers and 0 for neither. When both
// are within reach, the first one wins.
int CLevelsCtrl::MarkerAt(CPoint pt) const {
  const CRect plot = Plot();
  if (pt.y < plot.top || pt.y > plot.bottom) return 0;
  for (int i = 0; i < m_levelCount; ++i)
    if (m_markerX[i] >= 0 && std::abs(pt.x - m_markerX[i]) <= D(4)) return i + 1;
  if (m_levelCount == 2 && pt.x > std::min(m_markerX[0], m_markerX[1]) && pt.x < std::max(m_markerX[0], m_markerX[1]))
    return 3;
  return 0;
}

void CLevelsCtrl::OnLButtonDown(UINT, CPoint pt) {
  if ((m_kind != 1 && m_kind != 4) || ::GetCapture() != nullptr) return;
  m_drag = 0;
  const CRect plot = Plot();
  const int hit = MarkerAt(pt);
  if (hit == 1 || hit == 2) {
    m_drag = hit;
    // The right edge of a clip rectangle is left out, so the + 1 lets the cursor reach the plot's
    // last position.
    CRect clip(plot.left, plot.top, plot.right + 1, plot.bottom);
    ClientToScreen(&clip);
    ::ClipCursor(&clip);
  } else if (m_levelCount == 2) {
    // The range drag below needs the lower level first.
    if (m_levels[0] > m_levels[1]) std::swap(m_levels[0], m_levels[1]);
    if (pt.x > LevelX(plot, m_levels[0]) && pt.x < LevelX(plot, m_levels[1])) {
      m_drag = 3;
      m_dragStartX = pt.x;
      m_atStart[0] = m_levels[0];
      m_atStart[1] = m_levels[1];
      const double s = Scale(plot);
      // Stops the cursor where either end of the range would leave the scale. With 2 pixels per
      // level and a range of 50 to 200, it can go 100 pixels left and 112 right, plus one on
      // either side.
      CRect clip(pt.x - static_cast<int>(m_levels[0] * s) - 1, plot.top,
                 pt.x + static_cast<int>((256 - m_levels[1]) * s) + 1, plot.bottom);
      ClientToScreen(&clip);
      ::ClipCursor(&clip);
    }
  }
  if (m_drag != 0) SetCapture();
}

void CLevelsCtrl::OnMouseMove(UINT, CPoint pt) {
  if (::GetCapture() != m_hWnd || m_drag == 0) {
    const int hit = (m_kind == 1 || m_kind == 4) ? MarkerAt(pt) : 0;
    ::SetCursor(hit == 1 || hit == 2 ? T().sizeWE : hit == 3 ? T().sizeAll : T().arrow);
    return;
  }
  const CRect plot = Plot();
  const double s = Scale(plot);
  int levels[2] = {m_levels[0], m_levels[1]};
  if (m_drag == 3) {
    // Measured from the start of the drag and not from the last move, so dropped fractions do not
    // add up.
    const int delta = static_cast<int>((pt.x - m_dragStartX) / s);
    levels[0] = std::clamp(m_atStart[0] + delta, 0, 255);
    levels[1] = std::clamp(m_atStart[1] + delta, 0, 255);
  } else {
    const int which = m_drag - 1;
    levels[which] = std::clamp(static_cast<int>((pt.x - plot.left) / s), 0, 255);
    // Dragging the first marker from 100 past a second one at 150 to 160 gives 150 and 160, and
    // the drag goes on with the second marker.
    if (m_levelCount == 2 && levels[0] > levels[1]) {   // passing the other marker swaps their roles
      std::swap(levels[0], levels[1]);
      m_drag = m_drag == 1 ? 2 : 1;
    }
  }
  const bool changed = levels[0] != m_levels[0] || (m_levelCount == 2 && levels[1] != m_levels[1]);
  CClientDC dc(this);
  if (changed || m_levelCount == 1) {
    // The old markers must be erased before DrawMarkers stores new positions, or the old places
    // would be lost and their lines would stay on screen.
    for (int i = 0; i < m_levelCount; ++i)
      if (m_markerX[i] >= 0) DrawMarker(&dc, m_markerX[i]);
    m_levels[0] = levels[0];
    m_levels[1] = levels[1];
    DrawMarkers(&dc);
  }
  if (changed) {
    LevelsChanged();
    UpdateEdits();
  }
}

void CLevelsCtrl::OnLButtonUp(UINT, CPoint) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  ::ClipCursor(nullptr);
  m_drag = 0;
}

void CLevelsCtrl::UpdateEdits() {
  for (int i = 0; i < m_levelCount; ++i)
    if (m_edits[i] != nullptr && m_edits[i]->m_hWnd != nullptr) {
      wchar_t text[8];
      wsprintfW(text, L"%d", m_levels[i]);
      CString now;
      m_edits[i]->GetWindowText(now);
      // Text that is already right is left alone, because setting it would send a change notice
      // and move the caret.
      if (now != text) m_edits[i]->SetWindowText(text);
    }
}

void CLevelsCtrl::SetLevel(int which, int value) {
  // An unchanged level ends here, so a change notice from an edit that merely repeats the level
  // goes no further. The value is not clamped, so the caller has to keep it within 0 to 255.
  if (which < 0 || which >= m_levelCount || m_levels[which] == value) return;
  m_levels[which] = value;
  // Setting the lower level of 50 and 200 to 220 gives 200 and 220, and the edits are rewritten to
  // show the new order.
  if (m_levelCount == 2 && m_levels[0] > m_levels[1]) {
    std::swap(m_levels[0], m_levels[1]);
    UpdateEdits();
  }
  // Here the whole control is repainted, so the markers need no erasing first.
  Invalidate(FALSE);
  LevelsChanged();
}

void CRangeCtrl::LevelsChanged() {
  if (m_params == nullptr) return;
  m_params->low = m_levels[0];
  m_params->high = m_levels[1];
  // Both ends are stored before the callback runs, so it does not see a half-changed range.
  if (m_params->onChange != nullptr) m_params->onChange(m_params);
}

void CThresholdCtrl::LevelsChanged() {
  if (m_params == nullptr) return;
  // This control passes on the first level alone.
  m_params->threshold = m_levels[0];
  if (m_params->onChange != nullptr) m_params->onChange(m_params);
}

/*
 * Draws two kinds of histogram with GDI and carries live camera counts to one of them. The graph
 * paints 256-level tables with a low and a high marker; a mouse drag moves only the drawn line
 * until release, when the owner's range is read, changed and written back. The live control plots
 * integer bins and is fed by a callback that copies the counts and posts them to the pane window,
 * whose handler passes them on and frees the copy. Setters store state and invalidate, and
 * painting reads that state later. Both controls share the background, axis and frame helpers.
 */
#include "app/common/controls/histogram_controls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/controls/memory_dc.h"
#include "app/common/styles/ui_styles.h"
#include "shared/camera_interfaces.h"

namespace {

using namespace zv::histogram;

// Keeps 96 by 96 when no screen DC can be had, so later scaling still has usable values.
struct ScreenDpi {
  int x = 96, y = 96;
  ScreenDpi() {
    HDC dc = ::GetDC(nullptr);
    if (dc != nullptr) {
      x = ::GetDeviceCaps(dc, LOGPIXELSX), y = ::GetDeviceCaps(dc, LOGPIXELSY);
      ::ReleaseDC(nullptr, dc);
    }
  }
};

// The system menu font at 7 points.
HFONT CreateLabelFont(int dpi_y) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  LOGFONTW lf = {};
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    lf = metrics.lfMenuFont;
  else
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // A negative height asks GDI for a character height rather than a cell height: at 96 DPI, 7 * 96
  // / 72 rounds to 9, giving -9. The caller owns the returned font and must delete it.
  lf.lfHeight = -::MulDiv(7, dpi_y, 72);
  lf.lfWidth = 0;
  return ::CreateFontIndirectW(&lf);
}

// The label strip: the label font's text height plus 4 pixels (at 96 DPI).
int LabelStripHeightFor(const ScreenDpi& dpi) {
  HFONT font = CreateLabelFont(dpi.y);
  // Fallback for when the DC, the font or its metrics are unavailable; otherwise the measured text
  // height replaces it.
  int height = ::MulDiv(7, dpi.y, 72);
  HDC dc = ::GetDC(nullptr);
  if (dc != nullptr && font != nullptr) {
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm = {};
    if (::GetTextMetricsW(dc, &tm)) height = tm.tmHeight;
    ::SelectObject(dc, old);
  }
  if (dc != nullptr) ::ReleaseDC(nullptr, dc);
  if (font != nullptr) ::DeleteObject(font);
  return height + ::MulDiv(4, dpi.x, 96);
}

// Widening char by char is enough here because decimal digits are plain ASCII.
std::u16string Number(uint32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// The pointer belongs to the string, so it may be used only while that string lives and is
// unchanged.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// Background inside a one-pixel black frame.
void FillBackground(CDC& dc, const CRect& client) {
  // Rectangle fills with the selected brush and outlines with the selected pen in one call. The
  // old objects go back into the DC before the brush is deleted, since a GDI object must not be
  // deleted while selected; the stock pen needs no deletion.
  HBRUSH brush = ::CreateSolidBrush(VmBackgroundColor());
  HGDIOBJ old_brush = ::SelectObject(dc.m_hDC, brush);
  HGDIOBJ old_pen = ::SelectObject(dc.m_hDC, ::GetStockObject(BLACK_PEN));
  ::Rectangle(dc.m_hDC, client.left, client.top, client.right, client.bottom);
  ::SelectObject(dc.m_hDC, old_pen);
  ::SelectObject(dc.m_hDC, old_brush);
  ::DeleteObject(brush);
}

// Called last in both drawings, so the frame lies over the curves. The null brush leaves the
// interior as it is.
void FramePlot(CDC& dc, const CRect& plot) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, VmTextColor());
  HGDIOBJ old_pen = ::SelectObject(dc.m_hDC, pen);
  HGDIOBJ old_brush = ::SelectObject(dc.m_hDC, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc.m_hDC, plot.left, plot.top, plot.right, plot.bottom);
  ::SelectObject(dc.m_hDC, old_brush);
  ::SelectObject(dc.m_hDC, old_pen);
  ::DeleteObject(pen);
}

// Ticks at the given x positions under the plot, each with its label centred, then the two end labels.
// Records the labels left to right.
void DrawAxis(CDC& dc, const CRect& plot, const CRect& client, const ScreenDpi& dpi,
              const std::vector<std::pair<int, std::u16string>>& ticks, const std::u16string& last,
              std::vector<std::u16string>& labels) {
  HFONT font = CreateLabelFont(dpi.y);
  HGDIOBJ old_font = ::SelectObject(dc.m_hDC, font);
  HPEN pen = ::CreatePen(PS_SOLID, 1, VmTextColor());
  HGDIOBJ old_pen = ::SelectObject(dc.m_hDC, pen);
  ::SetTextColor(dc.m_hDC, VmTextColor());
  ::SetBkMode(dc.m_hDC, TRANSPARENT);
  const int tick = ::MulDiv(4, dpi.x, 96);
  labels.clear();
  labels.push_back(u"0");
  // One rectangle serves both end labels: "0" is aligned to its left edge and the last label to
  // its right edge.
  RECT text = {client.left + 2, plot.bottom, client.right - 2, client.bottom};
  ::DrawTextW(dc.m_hDC, L"0", 1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  for (const auto& [x, label] : ticks) {
    ::MoveToEx(dc.m_hDC, x, plot.bottom, nullptr);
    ::LineTo(dc.m_hDC, x, plot.bottom + tick);
    // The label gets a box 80 pixels wide centred on the tick, starting where the tick line ends.
    RECT r = {x - 40, plot.bottom + tick, x + 40, client.bottom};
    ::DrawTextW(dc.m_hDC, W(label), -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    labels.push_back(label);
  }
  ::DrawTextW(dc.m_hDC, W(last), -1, &text, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  labels.push_back(last);
  ::SelectObject(dc.m_hDC, old_pen);
  ::SelectObject(dc.m_hDC, old_font);
  ::DeleteObject(pen);
  ::DeleteObject(font);
}

void DrawVertical(CDC& dc, int x, const CRect& plot) {
  ::MoveToEx(dc.m_hDC, x, plot.top, nullptr);
  ::LineTo(dc.m_hDC, x, plot.bottom);
}

// A 256-point curve scaled to its largest value; nothing when that is not above 0.
void DrawCurve(CDC& dc, const float* table, COLORREF color, const CRect& plot) {
  // The test below is written as a negation so that a NaN maximum also returns, before anything is
  // divided by it.
  const float m = *std::max_element(table, table + 256);
  if (!(m > 0)) return;
  const int w = plot.Width(), h = plot.Height();
  POINT points[256];
  for (int i = 0; i < 256; ++i) {
    points[i].x = plot.left + static_cast<int>(i * (w / 255.0));
    // Heights are relative to the peak: with h = 100, a value of half the peak gives 50 and lands
    // at bottom - 51. The extra 1 puts a zero value on the last row inside the plot, as bottom
    // itself is outside.
    points[i].y = plot.bottom - static_cast<int>(table[i] / m * h) - 1;
  }
  HPEN pen = ::CreatePen(PS_SOLID, 0, color);
  HGDIOBJ old = ::SelectObject(dc.m_hDC, pen);
  ::Polyline(dc.m_hDC, points, 256);
  ::SelectObject(dc.m_hDC, old);
  ::DeleteObject(pen);
}

// Read on the first call and fixed afterwards, so the strip height computed in a constructor
// agrees with the font created at paint time.
const ScreenDpi& Dpi() {
  static const ScreenDpi dpi;
  return dpi;
}

}   // namespace

// ---- CHistogramGraph ----

BEGIN_MESSAGE_MAP(CHistogramGraph, CStatic)
ON_WM_PAINT()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CHistogramGraph::CHistogramGraph(IHistogramGraph* owner)
    : m_pOwner(owner), m_nLabelHeight(LabelStripHeightFor(Dpi())) {}

// Copies all 1024 floats, so the caller must supply four full tables but need not keep them. The
// window test lets this be called before the control is created.
void CHistogramGraph::SetHistogram(const float* tables) {
  std::memcpy(m_tables, tables, sizeof m_tables);
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

// Changing mode also picks the matching default channel and zeroes the tables, so no curve appears
// until the next SetHistogram.
void CHistogramGraph::SetMode(BOOL monochrome) {
  m_bMono = monochrome;
  m_nChannel = monochrome ? kChannelLuminance : kChannelAll;
  std::memset(m_tables, 0, sizeof m_tables);
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

// An out-of-range channel is ignored and the current one stays, which keeps the table and range
// indexing in DrawGraph within bounds.
void CHistogramGraph::SetChannel(int channel) {
  if (channel < 0 || channel > kChannelAll) return;
  m_nChannel = channel;
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

// When set, the three colour curves are drawn whatever channel is selected.
void CHistogramGraph::SetAllChannels(BOOL all) {
  m_bAllChannels = all;
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CHistogramGraph::SetActive(BOOL active) {
  m_bActive = active;
  // Forgets a drag in progress. The mouse capture may still be held; OnLButtonUp releases it
  // before it looks at the drag state.
  if (!active) m_nDragging = 0;
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

CRect CHistogramGraph::PlotRect() const {
  CRect r;
  GetClientRect(&r);
  // In a window shorter than the label strip the plot collapses to zero height instead of turning
  // inside out, and DrawGraph then skips the curves.
  r.bottom = std::max(r.top, r.bottom - m_nLabelHeight);
  return r;
}

void CHistogramGraph::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // Declared after the paint DC, so it is destroyed first, while the DC it was given still exists.
  CMemoryDC dc(&paint);
  DrawGraph(dc, client);
}

void CHistogramGraph::DrawGraph(CDC& dc, const CRect& client) {
  const ScreenDpi& dpi = Dpi();
  const CRect plot = PlotRect();
  const int w = plot.Width(), h = plot.Height();
  FillBackground(dc, client);
  if (client.Width() > ::MulDiv(100, dpi.x, 96)) {
    std::vector<std::pair<int, std::u16string>> ticks;
    // Integer scaling of levels to pixels: in a plot 510 wide, level 50 falls 100 pixels from the
    // left edge.
    for (int level : {50, 100, 150, 200}) ticks.push_back({plot.left + level * w / 255, Number(level)});
    DrawAxis(dc, plot, client, dpi, ticks, u"255", m_labels);
  } else {
    m_labels.clear();
  }
  if (m_bActive && w >= ::MulDiv(16, dpi.x, 96) && h > 0) {
    static const COLORREF kColours[3] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 0)};   // 0 blue, 1 green, 2 red
    // tables: 0 luminance, 1 red, 2 green, 3 blue; channel c (0..2) is table 3 - c
    Range range;
    const bool have_range = m_pOwner != nullptr && m_pOwner->GetRange(range.low, range.high);
    // The range arrays have four entries and kChannelAll is not one of them, so this branch, which
    // indexes them by channel, must exclude it.
    if (m_nChannel != kChannelAll && !m_bAllChannels) {
      const float* table = m_tables[m_nChannel == kChannelLuminance ? 0 : 3 - m_nChannel];
      DrawCurve(dc, table, m_nChannel == kChannelLuminance ? VmTextColor() : kColours[m_nChannel], plot);
      // Puts back the default range in case the failed call had already written part of it.
      if (!have_range) range = Range();
      int low, high;
      MarkerLevels(range.low[m_nChannel], range.high[m_nChannel], &low, &high);
      HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
      HGDIOBJ old = ::SelectObject(dc.m_hDC, pen);
      // The marker being dragged follows the mouse position; the other one is placed from its
      // stored level.
      DrawVertical(dc, m_nDragging == 1 ? m_nDragX : LowMarkerX(low, plot.left, w), plot);
      DrawVertical(dc, m_nDragging == 2 ? m_nDragX : HighMarkerX(high, plot.left, w, plot.right), plot);
      ::SelectObject(dc.m_hDC, old);
      ::DeleteObject(pen);
    } else {
      for (int c = 0; c < 3; ++c) DrawCurve(dc, m_tables[3 - c], kColours[c], plot);
      if (have_range) {
        // R2_NOT inverts the pixels under the line and ignores the pen colour, so the markers need
        // no pen of their own and stand out against the curves. The old mode is restored because
        // FramePlot draws next with a coloured pen.
        const int old_rop = ::SetROP2(dc.m_hDC, R2_NOT);
        // red, green, blue in this order: indexes 0, 1, 2 of the range
        for (int index = 0; index < 3; ++index) {
          const float* table = m_tables[1 + index];
          // A colour with no value above zero has no curve, so its markers are left out as well.
          if (!(*std::max_element(table, table + 256) > 0)) continue;
          if (m_nChannel != kChannelAll && m_nChannel != index) continue;
          DrawVertical(dc, LevelX(range.low[index], plot.left, w), plot);
          DrawVertical(dc, LevelX(range.high[index], plot.left, w), plot);
        }
        ::SetROP2(dc.m_hDC, old_rop);
      }
    }
  }
  FramePlot(dc, plot);
}

// A static control is transparent to the mouse unless it asks for notifications; the graph takes
// the mouse whatever its template says.
LRESULT CHistogramGraph::OnNcHitTest(CPoint) {
  return HTCLIENT;
}

// Takes client coordinates. An inactive graph, a missing owner or an owner without a range gives
// 0, which in turn means an arrow cursor and no drag.
int CHistogramGraph::HitTestMarker(CPoint point) {
  CRect client;
  GetClientRect(&client);
  if (!m_bActive || client.Width() <= 15 || m_pOwner == nullptr) return 0;
  Range range;
  if (!m_pOwner->GetRange(range.low, range.high)) return 0;
  CRect area = client;
  area.bottom -= 20;
  if (!area.PtInRect(point)) return 0;
  const CRect plot = PlotRect();
  return HitMarker(point.x, plot.left, plot.Width(), m_nChannel, range);
}

BOOL CHistogramGraph::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (hit == HTCLIENT) {
    POINT p;
    ::GetCursorPos(&p);
    // GetCursorPos reports screen coordinates, while the hit test expects client ones.
    ScreenToClient(&p);
    if (HitTestMarker(p) != 0) {
      if (MarkerDraggable(m_nChannel, m_bMono)) ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
      return TRUE;   // over a marker that may not be dragged the cursor stays as it is
    }
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
  }
  return CStatic::OnSetCursor(wnd, hit, message);
}

void CHistogramGraph::OnLButtonDown(UINT, CPoint point) {
  const int marker = HitTestMarker(point);
  if (marker == 0 || !MarkerDraggable(m_nChannel, m_bMono)) return;
  m_nDragging = marker;
  m_nDragX = point.x;
  // Capture keeps the move and release messages coming when the mouse leaves the control, so a
  // drag ends properly outside it too.
  SetCapture();
}

void CHistogramGraph::OnMouseMove(UINT, CPoint point) {
  if (::GetCapture() != m_hWnd || !m_bActive || m_nDragging == 0) return;
  CRect client;
  GetClientRect(&client);
  // With capture held, x can lie outside the window; the marker then stays at its last position
  // inside. The vertical position does not matter.
  if (point.x < client.left || point.x >= client.right) return;
  m_nDragX = point.x;
  Invalidate(FALSE);
}

void CHistogramGraph::OnLButtonUp(UINT, CPoint point) {
  if (::GetCapture() != m_hWnd) return;
  ::ReleaseCapture();
  // The marker is saved and the state cleared before the checks below, so the drag is over even
  // when they return early.
  const int marker = m_nDragging;
  m_nDragging = 0;
  if (!m_bActive || marker == 0 || m_pOwner == nullptr) return;
  const CRect plot = PlotRect();
  const int level = DragLevel(point.x, plot.left, plot.Width());
  Range range;
  // Reads the owner's present range instead of one remembered from the button press, so changes
  // made during the drag are the starting point for this one.
  if (!m_pOwner->GetRange(range.low, range.high)) return;
  ApplyDrag(marker, m_nChannel, level, range);
  m_pOwner->SetRange(range.low, range.high);
  Invalidate(FALSE);
}

// ---- CHistogramCtrl ----

BEGIN_MESSAGE_MAP(CHistogramCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CHistogramCtrl::CHistogramCtrl() : m_nLabelHeight(LabelStripHeightFor(Dpi())) {}

// Counts up to the first empty channel, which works because SetHistogram fills the channels from
// the front and clears the rest.
int CHistogramCtrl::ChannelCount() const {
  int n = 0;
  while (n < 3 && !m_bins[n].empty()) ++n;
  return n;
}

void CHistogramCtrl::SetHistogram(const uint32_t* bins, uint32_t flags) {
  uint32_t n = 0, channels = 0;
  if (bins != nullptr) {
    if (!LivePayloadShape(flags, &n, &channels)) return;   // more bins than any camera gives: dropped
    for (uint32_t c = 0; c < 3; ++c) {
      if (c < channels)
        m_bins[c].assign(bins + size_t(c) * n, bins + size_t(c + 1) * n);
      else
        m_bins[c].clear();
    }
  } else {
    for (auto& v : m_bins) v.clear();
  }
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

BOOL CHistogramCtrl::OnEraseBkgnd(CDC*) {
  return TRUE;   // the paint covers everything
}

void CHistogramCtrl::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CMemoryDC dc(&paint);
  DrawHistogram(dc, client);
}

void CHistogramCtrl::DrawHistogram(CDC& dc, const CRect& client) {
  const ScreenDpi& dpi = Dpi();
  CRect plot = client;
  plot.bottom = std::max(plot.top, plot.bottom - m_nLabelHeight);
  const int w = plot.Width(), h = plot.Height();
  const size_t n = m_bins[0].size();
  FillBackground(dc, client);
  m_labels.clear();
  if (n >= 1 && client.Width() > ::MulDiv(100, dpi.x, 96)) {
    std::vector<std::pair<int, std::u16string>> ticks;
    // Ticks are placed by bin index over the bin count: with n = 256 and w = 512, bin 128 falls
    // 256 pixels from the left. The last label is n - 1, here 255.
    for (int value : BinTicks(n))
      ticks.push_back({plot.left + static_cast<int>(int64_t(w) * value / int64_t(n)), Number(value)});
    DrawAxis(dc, plot, client, dpi, ticks, Number(static_cast<uint32_t>(n - 1)), m_labels);
  }
  if (n >= 1 && client.Width() >= ::MulDiv(16, dpi.x, 96) && h > 0) {
    static const COLORREF kColours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const bool single = m_bins[1].empty();
    std::vector<POINT> points;
    for (int c = 0; c < 3 && !m_bins[c].empty(); ++c) {
      const std::vector<uint32_t>& v = m_bins[c];
      const uint32_t m = *std::max_element(v.begin(), v.end());
      // An all-zero channel is skipped, as its maximum is the divisor below.
      if (m == 0) continue;
      points.resize(v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        points[i].x = plot.left + static_cast<int>(int64_t(i) * w / int64_t(v.size()));
        // Each channel is scaled to its own maximum, so heights cannot be compared between
        // colours: with h = 100 and m = 4000, a count of 1000 lands at bottom - 26. The product is
        // taken in 64 bits because a large count times the height would overflow 32.
        points[i].y = plot.bottom - static_cast<int>(int64_t(h) * v[i] / m) - 1;
      }
      HPEN pen = ::CreatePen(PS_SOLID, 0, single ? VmTextColor() : kColours[c]);
      HGDIOBJ old = ::SelectObject(dc.m_hDC, pen);
      ::Polyline(dc.m_hDC, points.data(), static_cast<int>(points.size()));
      ::SelectObject(dc.m_hDC, old);
      ::DeleteObject(pen);
    }
  }
  FramePlot(dc, plot);
}

// ---- the live histogram's feed and window ----

int HistogramPaneCallback(const uint32_t* bins, uint32_t flags, HWND pane) {
  if (!::IsWindow(pane)) return 0;
  // A null pointer is passed on as an empty message, which makes the pane clear its histogram.
  if (bins == nullptr) return ::PostMessageW(pane, zv::WM_SCOPE_HISTOGRAM, 0, 0) ? 1 : 0;
  uint32_t n = 0, channels = 0;
  if (!LivePayloadShape(flags, &n, &channels)) return 0;
  const size_t bytes = size_t(n) * channels * sizeof(uint32_t);
  // PostMessage returns before the message is handled, so the pane gets its own block instead of
  // the camera's pointer. Once posted, the block belongs to OnHistogram, which releases it with
  // free, hence malloc here. For 256 bins in three channels it is 3072 bytes.
  auto* copy = static_cast<uint32_t*>(std::malloc(bytes));
  if (copy == nullptr) return 0;
  std::memcpy(copy, bins, bytes);
  if (!::PostMessageW(pane, zv::WM_SCOPE_HISTOGRAM, reinterpret_cast<WPARAM>(copy), static_cast<LPARAM>(flags))) {
    std::free(copy);   // nobody received it
    return 0;
  }
  return 1;
}

namespace {
// The context is the window handle set in RegisterFeed, not an object pointer, so the camera's
// thread can test it with IsWindow and does not touch the pane object.
void CALLBACK CameraHistogram(const unsigned* bins, int flags, void* ctx) {
  HistogramPaneCallback(bins, static_cast<uint32_t>(flags), static_cast<HWND>(ctx));
}
}   // namespace

BEGIN_MESSAGE_MAP(CHistogramPaneBody, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_MESSAGE(zv::WM_SCOPE_HISTOGRAM, OnHistogram)
END_MESSAGE_MAP()

BOOL CHistogramPaneBody::Create(CWnd* parent, const RECT& rect, UINT id) {
  return CWnd::CreateEx(0, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW)), nullptr,
                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

int CHistogramPaneBody::OnCreate(LPCREATESTRUCT) {
  CRect r(0, 0, 0, 0);
  // The child starts with an empty rectangle and gets its size from OnSize. Returning -1 makes the
  // creation of the pane fail too.
  return m_wndHistogram.Create(L"", WS_VISIBLE | SS_NOTIFY, r, this, 1) ? 0 : -1;
}

void CHistogramPaneBody::OnSize(UINT, int cx, int cy) {
  if (m_wndHistogram.m_hWnd == nullptr) return;
  // The one-pixel margin is what OnPaint fills. The clamp keeps a client area under two pixels
  // from giving a negative size.
  m_wndHistogram.MoveWindow(1, 1, std::max(0, cx - 2), std::max(0, cy - 2));
  m_wndHistogram.Invalidate();
}

void CHistogramPaneBody::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // A system colour brush belongs to Windows and must not be deleted.
  HBRUSH brush = ::GetSysColorBrush(COLOR_BTNFACE);   // the bar background of the pane's frame
  RECT edges[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top, r.left + 1, r.bottom},
                   {r.right - 1, r.top, r.right, r.bottom}};
  for (const RECT& e : edges) ::FillRect(dc.m_hDC, &e, brush);
}

void CHistogramPaneBody::AttachCamera(ZoltcamImplBase* camera, int device_kind) {
  m_pCamera = camera;
  if (device_kind == 1 && camera != nullptr) {
    RegisterFeed(camera);
  } else {
    // With the pointer null, OnHistogram discards blocks still waiting in the message queue, so
    // late data cannot refill the emptied control.
    m_pCamera = nullptr;
    m_wndHistogram.SetHistogram(nullptr, 0);
  }
}

void CHistogramPaneBody::RegisterFeed(ZoltcamImplBase* camera) {
  camera->put_DepthHistogramCallback(&CameraHistogram, m_hWnd);
}

LRESULT CHistogramPaneBody::OnHistogram(WPARAM wParam, LPARAM lParam) {
  auto* bins = reinterpret_cast<uint32_t*>(wParam);
  if (m_pCamera != nullptr) m_wndHistogram.SetHistogram(bins, static_cast<uint32_t>(lParam));
  // Freed whether or not the counts were used, since this handler owns the block. SetHistogram has
  // copied them by now, and free accepts the null of an empty message.
  std::free(bins);
  return 0;
}

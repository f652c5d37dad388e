// What the live view draws over the video (live grid, camera and grey-calibration rectangles, the
// calibration line, the reticule), the calibration, grey-calibration and reticule commands, the
// video scale bar handed to the capture graph and the live rulers' scale.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "app/camera/pane/service_dialogs.h"
#include "app/common/scope_messages.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/ruler_math.h"
#include "app/views/edit/ui/scope_ruler.h"
#include "app/views/live/calibrate_dlg.h"
#include "app/views/live/calibrate_dlg_res.h"
#include "app/views/live/live_video.h"
#include "app/views/magn/magn_file.h"
#include "app/views/view/view_services.h"
#include "platform/vidlink/client/vidlink_client.h"

using zv::live::RectF;

namespace {

// Reinterprets the string's own buffer without copying, so the pointer is good only while the
// string lives and stays unchanged. A temporary may be passed straight into a call but its pointer
// must not be stored.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// The screen's DPI (LOGPIXELSX or LOGPIXELSY), read once: the overlays are drawn with every frame.
int Dpi(int index) {
  // The static is filled on the first call and kept for the life of the process, so a later DPI
  // change does not reach the overlays.
  static const std::array<int, 2> dpi = [] {
    HDC dc = ::GetDC(nullptr);
    // Without a screen DC, or with a reading of zero or less, 96 stands in, which makes the size
    // scaling below a factor of one.
    const int x = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 96, y = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return std::array<int, 2>{x > 0 ? x : 96, y > 0 ? y : 96};
  }();
  return index == LOGPIXELSX ? dpi[0] : dpi[1];
}

// The length unit the live overlays measure in: its units per metre (0: the pixel) and symbol.
struct LiveUnit {
  double units_per_metre = 0;
  std::u16string symbol;
};
// Slot 0, an index outside 1 to 11, an unused slot or a factor of zero or less leaves the
// defaults: 0 units per metre and an empty symbol, which stand for measuring in pixels.
LiveUnit CurrentLiveUnit() {
  const auto& units = zv::layers::Units();
  LiveUnit u;
  const int cur = units.current;
  if (cur > 0 && cur < 12 && units.slots[cur].used && units.slots[cur].factor > 0) {
    u.units_per_metre = units.slots[cur].factor;
    // The symbol is read through a view bounded at 16 characters and copied, so the result does
    // not depend on the units table afterwards.
    u.symbol = std::u16string(zv::layers::UnitsView(units.slots[cur].symbol, 16));
  }
  return u;
}

// Gathers the frame's sizes, the unit and the DPI into one struct. The scale bar and RulerScale
// both take their inputs from here, so they judge calibration by the same values.
zv::live::ScaleInputs LiveScaleInputs(const LiveVideoValues& live) {
  zv::live::ScaleInputs in;
  in.astronomy = zv::views::Services().astronomy;
  const LiveUnit unit = CurrentLiveUnit();
  in.units_per_metre = unit.units_per_metre;
  in.unit_name = unit.symbol;
  in.max_video_width = live.MaxVideoWidth, in.max_video_height = live.MaxVideoHeight;
  in.capture_width = live.CaptureWidth, in.capture_height = live.CaptureHeight;
  in.max_still_width = live.MaxStillWidth, in.max_still_height = live.MaxStillHeight;
  in.still_width = live.StillWidth, in.still_height = live.StillHeight;
  in.pixels_per_metre = live.LivePixelsPerMetre;
  in.dpi = Dpi(LOGPIXELSY);
  return in;
}

// GDI leaves out the right and bottom edge of a rectangle, hence the + 1: a half of 5 gives 11
// pixels with x in the middle. Pen, brush and raster mode are the ones the caller has selected.
void HandleSquare(HDC dc, int x, int y, int half) {
  ::Rectangle(dc, x - half, y - half, x + half + 1, y + half + 1);
}

}   // namespace

// ---- the live pixel size and the scale bar ----

void UpdateLivePixelSize(LiveVideoValues& live) {
  // Cleared first, so unknown video sizes or no current magnification leave 0, meaning
  // uncalibrated, and not the value of an earlier camera or objective.
  live.LivePixelsPerMetre = 0;
  if (live.MaxVideoWidth <= 0 || live.MaxVideoHeight <= 0 || live.CaptureWidth <= 0 || live.CaptureHeight <= 0) return;
  if (const zv::magn::MagnEntry* e = MagnGetCurrent()) live.LivePixelsPerMetre = e->pixelsPerMetre;
}

// An empty name means that no magnification is current; UpdateVideoScale turns it into a null
// pointer for the library.
std::u16string CurrentMagnificationName() {
  const zv::magn::MagnEntry* e = MagnGetCurrent();
  return e != nullptr ? zv::magn::EntryName(*e) : std::u16string();
}

void CVideoFrame::UpdateVideoScale() {
  if (m_Graph == nullptr) return;
  // The entry is looked up by name at run time, and a null result ends the update quietly.
  const auto set_scale = VidlinkEntry<decltype(&::vidlink_set_scale)>("vidlink_set_scale");
  if (set_scale == nullptr) return;
  const zv::live::ScaleTexts t = zv::live::ComputeVideoScaleTexts(LiveScaleInputs(m_Live));
  const std::u16string name = CurrentMagnificationName();
  // The preview length is rounded to the nearest pixel and the still length is cut off: 120.6 goes
  // out as 121 for the preview and as 120 for the still. The texts belong to locals that outlive
  // the call.
  set_scale(m_Graph, static_cast<int>(t.preview_length + 0.5), W(t.preview_text), static_cast<int>(t.still_length),
            W(t.still_text), name.empty() ? nullptr : W(name));
}

// ---- drawing ----

void CLiveView::DrawLiveOverlays(HDC dc, const CRect& video) {
  // The order of the calls is the stacking order, with the reticule on top of the rest. The
  // calibration line is drawn just while its dialog exists.
  if (video.IsRectEmpty()) return;
  DrawLiveGrid(dc, video);
  DrawCameraRects(dc, video);
  if (m_CalibSheet != nullptr) DrawCalibrationLine(dc, video);
  DrawReticule(dc, video);
}

// Mode 1 draws automatic lines spaced by the ruler scale, mode 2 the stored manual lines. A line
// being dragged in from a ruler is drawn in either of the other cases too, so it shows even when
// the grid is off.
void CLiveView::DrawLiveGrid(HDC dc, const CRect& video) {
  if (g_RulerGrid.mode != 1 && g_RulerGrid.mode != 2 && !m_GuidePreview.active) return;
  const int styles[4] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT};
  // The range check keeps the index inside the table; style 0 and unknown values give a solid
  // line.
  const int style = g_RulerGrid.style >= 1 && g_RulerGrid.style <= 3 ? styles[g_RulerGrid.style] : PS_SOLID;
  HPEN pen = ::CreatePen(style, 0, g_RulerGrid.color);
  HGDIOBJ old = ::SelectObject(dc, pen);
  // A transparent background keeps the gaps of a dashed or dotted pen from being filled, so the
  // video shows through them.
  const int old_bk = ::SetBkMode(dc, TRANSPARENT);
  if (g_RulerGrid.mode != 1) {
    // The manual lines (video pixels) and the one being dragged in from a ruler (client position).
    const zv::zoom::Ratio z = CurrentLiveZoom();
    // Orientation 1 is a vertical line at an x position, anything else a horizontal one at a y
    // position. Lines on the border of the picture or outside it are left out.
    auto line = [&](int orientation, int at) {
      if (orientation == 1) {
        if (at <= video.left || at >= video.right) return;
        ::MoveToEx(dc, at, video.top, nullptr);
        ::LineTo(dc, at, video.bottom);
      } else {
        if (at <= video.top || at >= video.bottom) return;
        ::MoveToEx(dc, video.left, at, nullptr);
        ::LineTo(dc, video.right, at);
      }
    };
    // Guides are stored in video pixels and scaled at each paint, so they stay on the same detail
    // when the zoom changes. With video.left 20 and a zoom of 1/2, position 100 lands on x 70.
    if (g_RulerGrid.mode == 2)
      for (const zv::edit::Guide& g : m_Guides)
        line(g.orientation, (g.orientation == 1 ? video.left : video.top) + ::MulDiv(g.position, z.num, z.den));
    // This position is in client coordinates already and must not be scaled by the zoom.
    if (m_GuidePreview.active) line(m_GuidePreview.orientation, m_GuidePreview.pos);
    ::SetBkMode(dc, old_bk);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
    // This branch leaves early, so it has restored the DC and deleted the pen itself; anything
    // selected above has to be undone in both places.
    return;
  }
  const LiveUnit unit = CurrentLiveUnit();
  const int dpi = Dpi(LOGPIXELSY);
  // Orientation here names the ruler and not the line: 0 is the horizontal ruler, whose marks
  // become vertical lines. Guides use the number the other way round, with 1 for a vertical line.
  for (int orientation : {0, 1}) {
    int num = 1, den = 1;
    double ppm = 0;
    if (!RulerScale(orientation, &num, &den, &ppm)) continue;
    const bool vertical_lines = orientation == 0;
    // When RulerScale reports no pixel size, the unit is passed as 0 as well, so the grid falls
    // back to pixels and never mixes a metric unit with an uncalibrated scale.
    const std::vector<int> at =
        zv::edit::AutoGridLines(vertical_lines ? video.left : video.top, vertical_lines ? video.right : video.bottom,
                                num, den, dpi, ppm, ppm > 0 ? unit.units_per_metre : 0);
    for (int p : at) {
      if (vertical_lines) {
        ::MoveToEx(dc, p, video.top, nullptr);
        ::LineTo(dc, p, video.bottom);
      } else {
        ::MoveToEx(dc, video.left, p, nullptr);
        ::LineTo(dc, video.right, p);
      }
    }
  }
  ::SetBkMode(dc, old_bk);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

namespace {

// The frame and label take the given colour, while the eight handles invert what lies under them.
// The handle half-size follows the DPI: 5 at 96 DPI, 8 at 144, since MulDiv rounds 7.5 up.
void DrawCameraRect(HDC dc, const CRect& r, COLORREF colour, const std::u16string& label) {
  const int dpi = Dpi(LOGPIXELSY), half = ::MulDiv(5, dpi, 96);
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  // The null brush keeps Rectangle from filling the inside and covering the video.
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
  // R2_NOT inverts the destination pixels whatever the pen colour is, so the handles stand out on
  // dark and bright pictures alike.
  const int old_rop = ::SetROP2(dc, R2_NOT);
  const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  // Clockwise from the top left corner, with corners and edge middles alternating.
  const POINT handles[8] = {{r.left, r.top},     {mx, r.top},    {r.right, r.top},   {r.right, my},
                            {r.right, r.bottom}, {mx, r.bottom}, {r.left, r.bottom}, {r.left, my}};
  for (const POINT& p : handles) HandleSquare(dc, p.x, p.y, half);
  ::SetROP2(dc, old_rop);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
  HGDIOBJ old_font = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  const COLORREF old_text = ::SetTextColor(dc, colour);
  const int old_bk = ::SetBkMode(dc, TRANSPARENT);
  // The box ends at the rectangle's top edge and the text is aligned to its bottom, so the label
  // sits right above the frame. The extra 512 units of width keep a long label from being cut off
  // on a narrow rectangle.
  RECT box{r.left, 0, r.right + ::MulDiv(512, dpi, 96), r.top};
  ::DrawTextW(dc, W(label), static_cast<int>(label.size()), &box, DT_SINGLELINE | DT_NOPREFIX | DT_BOTTOM);
  ::SetBkMode(dc, old_bk);
  ::SetTextColor(dc, old_text);
  ::SelectObject(dc, old_font);
}

}   // namespace

// The rectangles come back relative to the picture and are moved by the video's origin before
// drawing. One that is not available is skipped without affecting the others.
void CLiveView::DrawCameraRects(HDC dc, const CRect& video) {
  if (m_VideoFrame == nullptr) return;
  static const struct {
    int which;
    COLORREF colour;
    const char* key;
    const char16_t* text;
  } kRects[] = {{1, RGB(255, 0, 0), "ids_whitebalance", u"White Balance"},
                {0, RGB(0, 255, 0), "ids_exposure", u"Exposure"},
                {2, RGB(0, 0, 255), "ids_roi", u"ROI"}};
  // Table order is drawing order, so where rectangles overlap the region of interest covers the
  // exposure and white balance frames; the grey one follows last.
  for (const auto& k : kRects) {
    CRect r;
    if (!GetCameraRectInView(k.which, &r)) continue;
    r.OffsetRect(video.left, video.top);
    DrawCameraRect(dc, r, k.colour, zv::views::ImageDialogText(k.key, k.text));
  }
  CRect g;
  if (GetGreyRectInView(&g)) {
    g.OffsetRect(video.left, video.top);
    DrawCameraRect(dc, g, RGB(128, 128, 128), zv::views::ImageDialogText("ids_toolbar_gray", u"Gray"));
  }
}

void CLiveView::DrawCalibrationLine(HDC dc, const CRect& video) {
  const zv::zoom::Ratio z = CurrentLiveZoom();
  // The end points are kept as fractional video pixels and cut to whole client pixels just for
  // drawing: 100.5 at a zoom of 1/2 becomes 50, while the stored value keeps its precision.
  const double k = static_cast<double>(z.num) / z.den;
  const POINT a{video.left + static_cast<int>(m_CalibPoints[0] * k),
                video.top + static_cast<int>(m_CalibPoints[1] * k)};
  const POINT b{video.left + static_cast<int>(m_CalibPoints[2] * k),
                video.top + static_cast<int>(m_CalibPoints[3] * k)};
  RECT view{};
  ::GetClientRect(m_hWnd, &view);
  HPEN red = ::CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old_pen = ::SelectObject(dc, red);
  ::MoveToEx(dc, a.x, a.y, nullptr);
  ::LineTo(dc, b.x, b.y);
  const int dpi = Dpi(LOGPIXELSY);
  // End style 1 draws dotted lines across the view through both ends, at right angles to the
  // measured line; other values draw square handles.
  if (g_EndPoint == 1) {
    // A pen must not be deleted while it is selected, so the red one goes back into the DC before
    // this one is destroyed.
    HPEN dots = ::CreatePen(PS_DOT, 1, RGB(255, 0, 0));
    ::SelectObject(dc, dots);
    const int old_bk = ::SetBkMode(dc, TRANSPARENT);
    for (const POINT& p : {a, b}) {
      // This test also catches a line of zero length, where both ends share x and y. It must stay
      // ahead of the last branch, which divides by the length.
      if (a.y == b.y) {   // a horizontal line: vertical ends
        ::MoveToEx(dc, p.x, view.top, nullptr);
        ::LineTo(dc, p.x, view.bottom);
      } else if (a.x == b.x) {
        ::MoveToEx(dc, view.left, p.y, nullptr);
        ::LineTo(dc, view.right, p.y);
      } else {
        // The perpendicular through p, long enough to cross the whole view; GDI clips it.
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        // Twice the sum of width and height exceeds the view's diagonal: 800 x 600 gives 2800 in
        // each direction against a diagonal of 1000.
        const double reach = 2.0 * (view.right + view.bottom);
        // Turning (dx, dy) by a right angle gives (-dy, dx). For a line from (0, 0) to (30, 40)
        // the length is 50 and the direction (-0.8, 0.6), then stretched by the reach.
        const double ux = -dy / len * reach, uy = dx / len * reach;
        ::MoveToEx(dc, static_cast<int>(p.x - ux), static_cast<int>(p.y - uy), nullptr);
        ::LineTo(dc, static_cast<int>(p.x + ux), static_cast<int>(p.y + uy));
      }
    }
    ::SetBkMode(dc, old_bk);
    ::SelectObject(dc, red);
    ::DeleteObject(dots);
  } else {
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    const int old_rop = ::SetROP2(dc, R2_NOT);
    // Handles of 6 units here, against 5 for the camera rectangles, both scaled by the DPI.
    const int half = ::MulDiv(6, dpi, 96);
    for (const POINT& p : {a, b}) HandleSquare(dc, p.x, p.y, half);
    ::SetROP2(dc, old_rop);
    ::SelectObject(dc, old_brush);
  }
  ::SelectObject(dc, old_pen);
  ::DeleteObject(red);
  // The dialog formats the text, and an empty one draws nothing.
  const std::u16string label = m_CalibSheet ? m_CalibSheet->FormatLineLabel() : std::u16string();
  if (!label.empty()) {
    const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    // A box 800 units wide and 80 high, centred on the line's middle with its bottom edge there,
    // so the text stands just above the middle of the line.
    RECT box{mx - ::MulDiv(400, dpi, 96), my - ::MulDiv(80, dpi, 96), mx + ::MulDiv(400, dpi, 96), my};
    HGDIOBJ old_font = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    const COLORREF old_text = ::SetTextColor(dc, RGB(255, 0, 0));
    const int old_bk = ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, W(label), static_cast<int>(label.size()), &box,
                DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    ::SetBkMode(dc, old_bk);
    ::SetTextColor(dc, old_text);
    ::SelectObject(dc, old_font);
  }
}

// A negative x marks a reticule that has no place yet, and nothing is drawn for it.
void CLiveView::DrawReticule(HDC dc, const CRect& video) {
  if (m_ReticuleKind == kReticuleNone || m_ReticulePos.x < 0) return;
  const zv::zoom::Ratio z = CurrentLiveZoom();
  // The position is stored in video pixels and converted at each paint, so the reticule stays on
  // the same picture detail through zooming and scrolling.
  const int cx = ::MulDiv(m_ReticulePos.x, z.num, z.den) + video.left;
  const int cy = ::MulDiv(m_ReticulePos.y, z.num, z.den) + video.top;
  const int ex = ::MulDiv(3, Dpi(LOGPIXELSX), 96), ey = ::MulDiv(3, Dpi(LOGPIXELSY), 96);
  const zv::live::ReticuleFigure f =
      zv::live::BuildReticule(m_ReticuleKind, cx, cy, video.left, video.top, video.Width(), video.Height(), ex, ey);
  // "Ruler"/"clrReticule", read at every paint: a colour chosen in Preferences shows at once.
  const COLORREF colour = static_cast<COLORREF>(zv::views::SettingInt("Ruler", "clrReticule", 255));
  // The fallback colour 255 is pure red, because a COLORREF keeps red in its low byte.
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  for (const auto& l : f.lines) {
    ::MoveToEx(dc, l.x1, l.y1, nullptr);
    ::LineTo(dc, l.x2, l.y2);
  }
  // Ellipse leaves out the right and bottom edge of its box, so the + 1 keeps the circle centred
  // on the crossing point.
  for (int r : f.circle_radii) ::Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
}

// ---- reticule commands ----

void CLiveView::OnReticule(UINT id) {
  // Cross, circle and the remaining command become mouse modes 3, 4 and 5. OnUpdateReticule
  // repeats this mapping, so the two must change together.
  ChooseReticule(id == IDM_RETICULE_CROSS ? 3 : id == IDM_RETICULE_CIRCLE ? 4 : 5);
}

void CLiveView::ChooseReticule(int mode) {
  // Mouse modes 3, 4 and 5 give the reticule kinds 1, 2 and 3.
  const int style = mode - 2;
  if (m_MouseMode == mode) {
    // The same command again removes the reticule and goes back to the Track mode.
    m_ReticuleKind = kReticuleNone;
    // Cleared before the command goes out, because SendMessage runs the handler before it returns
    // and that handler should find the mode already left.
    m_MouseMode = 0;
    if (m_hWnd) ::SendMessageW(m_hWnd, WM_COMMAND, ID_TOOL_TRACK, 0);
  } else {
    m_MouseMode = mode;
    // When the kind is already the one shown, just the mouse mode changes and the reticule stays
    // where it is.
    if (m_ReticuleKind != style) {
      m_ReticuleKind = style;
      int w = 0, h = 0;
      Live().ImageSize(&w, &h);
      // A position inside the picture survives a change of kind. One outside, including the
      // unplaced (-1, -1), is replaced by the centre of the window.
      if (!(m_ReticulePos.x >= 0 && m_ReticulePos.x < w && m_ReticulePos.y >= 0 && m_ReticulePos.y < h)) {
        // The video point under the middle of the window.
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        const CRect video = VideoRect();
        const zv::zoom::Ratio z = CurrentLiveZoom();
        // The reverse of the drawing conversion, with den and num swapped: window middle 400,
        // video.left 100 and a zoom of 1/2 give video pixel 600.
        m_ReticulePos = CPoint(::MulDiv((client.left + client.right) / 2 - video.left, z.den, z.num),
                               ::MulDiv((client.top + client.bottom) / 2 - video.top, z.den, z.num));
      }
    }
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CLiveView::OnUpdateReticule(CCmdUI* ui) {
  const int mode = ui->m_nID == IDM_RETICULE_CROSS ? 3 : ui->m_nID == IDM_RETICULE_CIRCLE ? 4 : 5;
  ui->Enable(OffersReticuleCommands());
  ui->SetCheck(m_MouseMode == mode ? 1 : 0);
}

// Applies in astronomy mode alone. Without a profile or a stored value the position is -1, which
// the drawing code takes as not placed.
void CLiveView::RestoreReticulePosition(int w, int h) {
  if (!zv::views::Services().astronomy) return;
  const zv::ProfileReader* p = zv::views::Services().profile;
  m_ReticulePos = CPoint(p ? p->GetInt("Settings", "ptxDrawCrossCircle", -1) : -1,
                         p ? p->GetInt("Settings", "ptyDrawCrossCircle", -1) : -1);
  // A point saved with a larger picture is dropped as a whole, since keeping one coordinate would
  // put the reticule somewhere unrelated.
  if (m_ReticulePos.x > w || m_ReticulePos.y > h) m_ReticulePos = CPoint(-1, -1);
}

// Moves the reticule to a client position, converted back to video pixels, and starts dragging it.
bool CLiveView::PlaceReticuleAt(CPoint point, const CRect& video) {
  const zv::zoom::Ratio z = CurrentLiveZoom();
  m_ReticulePos = CPoint(::MulDiv(point.x - video.left, z.den, z.num), ::MulDiv(point.y - video.top, z.den, z.num));
  m_ReticuleDrag = true;
  m_HoverCursor = ::LoadCursorW(nullptr, IDC_CROSS);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return true;
}

// Must run while ImageSize still reports the old size, because the position is scaled by new over
// old: x 960 in a picture 1920 wide becomes 640 at a width of 1280.
void CLiveView::ScaleReticule(int new_width, int new_height) {
  if (m_ReticuleKind == kReticuleNone || m_ReticulePos.x < 0) return;
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  m_ReticulePos = CPoint(::MulDiv(m_ReticulePos.x, new_width, w), ::MulDiv(m_ReticulePos.y, new_height, h));
}

// ---- manual grid lines from the rulers ----

bool CLiveView::RulerScale(int orientation, int* zoom_num, int* zoom_den, double* pixels_per_metre) const {
  // False means there is no usable zoom and the outputs are left untouched. In the other cases the
  // result is true, and a pixels_per_metre of 0 tells the caller to measure in pixels.
  if (Live().LiveZoomNum <= 0 || Live().LiveZoomDen <= 0) return false;
  *zoom_num = Live().LiveZoomNum;
  *zoom_den = Live().LiveZoomDen;
  *pixels_per_metre = 0;
  const zv::live::ScaleInputs in = LiveScaleInputs(Live());
  if (!zv::live::LiveCalibrated(in)) return true;
  // The pixel size refers to the full resolution, so the capture reduction is folded into the
  // zoom. Capturing 960 of 1920 pixels at a zoom of 1/1 gives 960/1920, reduced to 1/2. Each axis
  // uses its own ratio.
  const int64_t size = orientation == 0 ? Live().CaptureWidth : Live().CaptureHeight;
  const int64_t full = orientation == 0 ? Live().MaxVideoWidth : Live().MaxVideoHeight;
  // The products are formed in 64 bits and then reduced, so that the ratio fits the int outputs as
  // often as possible.
  int64_t num = size * Live().LiveZoomNum, den = full * Live().LiveZoomDen;
  const int64_t g = std::gcd(num, den);
  if (g > 1) num /= g, den /= g;
  // A ratio that still does not fit leaves the plain zoom and 0 pixels per metre set above, so the
  // ruler falls back to pixels.
  if (num <= 0 || den <= 0 || num > INT32_MAX || den > INT32_MAX) return true;
  *zoom_num = static_cast<int>(num);
  *zoom_den = static_cast<int>(den);
  *pixels_per_metre = Live().LivePixelsPerMetre;
  return true;
}

int CLiveView::GuideScreenPos(int orientation, int position) const {
  const CRect video = VideoRect();
  const zv::zoom::Ratio z = CurrentLiveZoom();
  // ClientToScreen needs a whole point, so the position is put into both coordinates and the one
  // that matters is picked afterwards.
  POINT s{video.left + ::MulDiv(position, z.num, z.den), video.top + ::MulDiv(position, z.num, z.den)};
  if (m_hWnd != nullptr) ::ClientToScreen(m_hWnd, &s);
  return orientation == 1 ? s.x : s.y;
}

void CLiveView::EndGuideDrag(int orientation, int screen_pos, int index) {
  // Ends the preview before any early return, so a cancelled or impossible drop leaves no line
  // hanging in the view.
  m_GuidePreview.active = false;
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  // Just one coordinate is known; it fills both, and the orientation selects the right one after
  // the conversion.
  POINT p{screen_pos, screen_pos};
  if (m_hWnd != nullptr) ::ScreenToClient(m_hWnd, &p);
  const CRect video = VideoRect();
  const zv::zoom::Ratio z = CurrentLiveZoom();
  const int offset = orientation == 1 ? p.x - video.left : p.y - video.top;
  // A drop off the picture (back on the ruler) removes a moved line and adds none.
  const int pos = offset < 0 ? -1 : ::MulDiv(offset, z.den, z.num);
  zv::edit::EndGuideDrag(m_Guides, orientation, index, pos, w, h);
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// ---- calibration ----

void CLiveView::InitCalibrationLine() {
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  // Records the picture size the line was laid out for; CalibrationClosed sets it back to zero.
  m_CalibImageSize = CSize(w, h);
  // Horizontal through the middle of the visible part, from 10 % to 90 % of its width.
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const CRect video = VideoRect();
  CRect visible;
  // With a video larger than the window, using the visible part alone puts both ends where the
  // user can grab them.
  visible.IntersectRect(video, CRect(client));
  const zv::zoom::Ratio z = CurrentLiveZoom();
  const double k = static_cast<double>(z.den) / z.num;
  const double left = (visible.left - video.left) * k, right = (visible.right - video.left) * k;
  const double middle = ((visible.top + visible.bottom) / 2.0 - video.top) * k;
  // In video pixels: a visible part from 200 to 1200 gives ends at 300 and 1100. Both ends share
  // one y, so the line starts exactly horizontal.
  m_CalibPoints[0] = left + (right - left) * 0.1;
  m_CalibPoints[2] = left + (right - left) * 0.9;
  m_CalibPoints[1] = m_CalibPoints[3] = middle;
}

void CLiveView::OnCalibrate() {
  if (m_CalibSheet != nullptr || m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr) return;
  // The pixel size is kept for the full resolution, so calibrating on a reduced capture is
  // refused, as it is when the sizes are unknown.
  if (Live().CaptureWidth != Live().MaxVideoWidth || Live().CaptureHeight != Live().MaxVideoHeight ||
      Live().MaxVideoWidth < 1 || Live().MaxVideoHeight < 1) {
    const std::u16string format =
        zv::views::ImageDialogText("ids_zoltview_video_calibratemax1",
                                   u"The video is %d x %d. Calibrate at the full resolution of %d x %d, please.");
    WCHAR text[512];
    wsprintfW(text, W(format), Live().CaptureWidth, Live().CaptureHeight, Live().MaxVideoWidth, Live().MaxVideoHeight);
    zv::views::ShowMessage(reinterpret_cast<const char16_t*>(text), MB_OK | MB_ICONINFORMATION);
    return;
  }
  const zv::zoom::Ratio z = CurrentLiveZoom();
  const int percent = z.den != 0 ? ::MulDiv(z.num, 100, z.den) : 100;
  // Below 100 % several video pixels share one screen pixel and the ends cannot be set as finely.
  // A zoom of 1/2 gives 50 and asks, with No as the default; 3/2 gives 150 and goes on.
  if (z.num != 0 && percent < 100) {
    const std::u16string format = zv::views::ImageDialogText(
        "ids_zoltview_video_zoomint", u"The video is shown at %d%%. Calibrate at 100%% or more? Continue anyway?");
    WCHAR text[512];
    wsprintfW(text, W(format), percent);
    if (zv::views::ShowMessage(reinterpret_cast<const char16_t*>(text), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) !=
        IDYES)
      return;
  }
  LoadEndPointSetting();
  InitCalibrationLine();
  m_CalibHandle = -1;
  // The two calibrations exclude each other; OnGreyCalibration closes this dialog's counterpart in
  // the same way.
  if (m_GreyCalDlg && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
  m_GreyCalDlg = nullptr;
  auto* dlg = new CCalibrateDlg(this);
  CWnd* main = AfxGetMainWnd();
  // A dialog that could not be created is deleted here. After success the view keeps a plain
  // pointer, which CalibrationClosed clears without deleting the object.
  if (!dlg->Create(IDD_CALIBRATE, main)) {
    delete dlg;
    return;
  }
  // DrawLiveOverlays tests this pointer, so it has to be set before the repaint for the line to
  // appear.
  m_CalibSheet = dlg;
  dlg->ShowWindow(SW_SHOW);
  dlg->SetLine(m_CalibPoints);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The same preconditions as at the start of OnCalibrate; the resolution and zoom are checked
// there, where a message can explain them.
void CLiveView::OnUpdateCalibrate(CCmdUI* ui) {
  ui->Enable(m_CalibSheet == nullptr && m_VideoFrame != nullptr && m_VideoFrame->m_Graph != nullptr);
}

// Takes x1, y1, x2, y2 in video pixels. The open dialog gets the same values, so its figures and
// the drawn line stay in step.
void CLiveView::SetCalibPoints(const double points[4]) {
  for (int i = 0; i < 4; ++i) m_CalibPoints[i] = points[i];
  if (m_CalibSheet) m_CalibSheet->SetLine(m_CalibPoints);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CLiveView::CalibrationRepaint() {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Forgets the dialog and any grabbed handle. The mouse capture is given up just when this view
// holds it, so a drag cut short by closing does not keep the mouse.
void CLiveView::CalibrationClosed() {
  m_CalibSheet = nullptr;
  m_CalibHandle = -1;
  m_CalibModal = 0;
  m_CalibImageSize = CSize(0, 0);
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// While this is set, OnGreyCalibration leaves the calibration dialog open instead of destroying
// it.
void CLiveView::SetCalibrationMessageFlag(int on) {
  m_CalibModal = on;
}

// ---- grey calibration ----

// The camera pane's grey-calibration dialog (template 387, from the camera pane's resources) over the
// region: it lives until closed, then the view forgets it. Null when it could not be made.
HWND CLiveView::OpenGreyCalibrationDialog(const RECT& region) {
  // The callback holds the window handle by value and checks it before it uses this, since the
  // dialog can close after the view's window is gone.
  const HWND view_wnd = m_hWnd;
  auto* dlg = new CGreycalibrationDlg(region, m_VideoFrame->m_Graph, [this, view_wnd] {
    if (!::IsWindow(view_wnd)) return;
    m_GreyCalDlg = nullptr;
    m_GreyHandle = -1;
    ::InvalidateRect(view_wnd, nullptr, FALSE);
  });
  if (!dlg->CreateModeless(AfxGetMainWnd())) {
    delete dlg;
    return nullptr;
  }
  return dlg->m_hWnd;
}

void CLiveView::OnGreyCalibration() {
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr) return;
  // A second command closes the open dialog and stops there, so the command works as a switch.
  if (m_GreyCalDlg != nullptr) {
    if (::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
    m_GreyCalDlg = nullptr;
    m_GreyHandle = -1;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return;
  }
  // The calibration line gives way to the grey region, unless the dialog has flagged that it is
  // busy with a message.
  if (m_CalibSheet != nullptr && !m_CalibModal) m_CalibSheet->DestroyWindow();
  const RECT box{static_cast<int>(m_GreyRect.left), static_cast<int>(m_GreyRect.top),
                 static_cast<int>(m_GreyRect.right), static_cast<int>(m_GreyRect.bottom)};
  m_GreyCalDlg = OpenGreyCalibrationDialog(box);
  if (m_GreyCalDlg) ::ShowWindow(m_GreyCalDlg, SW_SHOW);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CLiveView::OnUpdateGreyCalibration(CCmdUI* ui) {
  const VidlinkApi& api = Vidlink();
  const bool previewing = m_VideoFrame && m_VideoFrame->m_Graph && api.vidlink_get_state &&
                          api.vidlink_get_state(m_VideoFrame->m_Graph) != 0;
  // An open dialog keeps the command enabled even when the preview has stopped, so it can still be
  // closed.
  ui->Enable(m_GreyCalDlg != nullptr || previewing);
}

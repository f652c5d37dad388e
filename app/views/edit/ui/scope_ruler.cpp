/*
 * Draws a ruler's ticks, labels, guide handles and mouse mark, builds its context menu, and turns
 * presses on the handles into guide drags. The picture's origin and the mouse position arrive as
 * messages, zoom and pixel size through setters; these store the value and invalidate, and OnDraw
 * later combines them with the current unit and the scale the host gives. A drag goes from
 * OnLButtonDown through OnMouseMove to EndDrag, held in screen coordinates and reported to the
 * host, whose guide list the ruler reads but does not change. Grid settings, fonts, icons,
 * astronomy flag and translation are shared by the rulers.
 */
#include "app/views/edit/ui/scope_ruler.h"

#include <algorithm>

#include "app/common/helpers/scale_steps.h"
#include "app/common/scope_messages.h"
#include "app/common/styles/ui_styles.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/views/edit/ui/ruler_res.h"
#include "platform/afx/ext/afxvisualmanager.h"
#include "platform/afx/ext/afxvisualmanageroffice2007.h"

zv::edit::GridSettings g_RulerGrid;
bool CScopeRuler::s_bAstroMode = false;
const zv::Translation* CScopeRuler::s_pTranslation = nullptr;

namespace {

// Made once by the first ruler's constructor and reused by later ones. The destructor leaves them
// alone, because another ruler may still paint with them.
HFONT g_fontH = nullptr, g_fontV = nullptr;
HICON g_iconH = nullptr, g_iconV = nullptr;

// The fallback of 96 makes the MulDiv calls below scale by one when the device reports nothing
// usable.
int ScreenDpi(int index) {
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, index);
  ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// The rulers' label font (the shared ruler font of the shell helpers when it is built).
HFONT CreateRulerFont(int height, int escapement) {
  return ::CreateFontW(height, 0, escapement, escapement, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
}

// WCHAR and char16_t are both 16 bits wide on Windows. The pointer is valid as long as the string,
// so a temporary may be passed straight into a call but its pointer must not be kept.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

COLORREF RulerTextColor() {
  return CMFCVisualManager::GetInstance()->GetRulerTextColor();
}

}   // namespace

// Slot 0 of the unit table names the pixel and slots 1 to 11 hold length units. A current index
// outside that range, an unused slot or a factor that is not positive falls back to the pixel,
// with units_per_metre left at 0.
RulerUnit CurrentRulerUnit() {
  const auto& units = zv::layers::Units();
  RulerUnit u;
  const int cur = units.current;
  if (cur > 0 && cur < 12 && units.slots[cur].used && units.slots[cur].factor > 0) {
    u.units_per_metre = units.slots[cur].factor;
    u.name = std::u16string(zv::layers::UnitsView(units.slots[cur].name, 64));
  } else {
    u.name = std::u16string(zv::layers::UnitsView(units.slots[0].name, 64));
    if (u.name.empty()) u.name = u"pixel";
  }
  return u;
}

BEGIN_MESSAGE_MAP(CScopeRuler, CView)
ON_MESSAGE(WM_SCOPE_RULERORIGIN, OnRulerOrigin)
ON_MESSAGE(WM_SCOPE_RULERCURSOR, OnRulerCursor)
ON_WM_ERASEBKGND()
ON_WM_MOUSEACTIVATE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_SCOPE_RULERREPAINT, OnRulerRepaint)
END_MESSAGE_MAP()

namespace {
// Returning TRUE keeps the enumeration going. EnumChildWindows also descends into children of
// children, so rulers nested in image frames are reached.
BOOL CALLBACK SendRulerRepaint(HWND w, LPARAM) {
  ::SendMessageW(w, WM_SCOPE_RULERREPAINT, 0, 0);
  return TRUE;
}
}   // namespace

// The shared mode is set before the repaint messages go out, because the rulers read it when they
// paint. Without a profile nothing is written, and without a frame nothing is repainted.
void ApplyGridMode(int mode, zv::ProfileWriter* profile, HWND main_frame) {
  g_RulerGrid.mode = zv::edit::ClampGridMode(mode);
  if (profile != nullptr) zv::edit::WriteGridSettings(*profile, g_RulerGrid);
  if (main_frame != nullptr) ::EnumChildWindows(main_frame, SendRulerRepaint, 0);
}

LRESULT CScopeRuler::OnRulerRepaint(WPARAM, LPARAM) {
  Invalidate();
  return 0;
}

HMENU CScopeRuler::BuildContextMenu() const {
  HMENU bar =
      ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(s_bAstroMode ? IDR_RULER_MENU_ASTRO : IDR_RULER_MENU));
  if (bar == nullptr) return nullptr;
  if (s_pTranslation != nullptr) s_pTranslation->TranslateMenuBar(bar);
  // DestroyMenu also frees submenus still attached to the bar, so the popup is fetched and
  // detached first.
  HMENU popup = ::GetSubMenu(bar, 0);
  ::RemoveMenu(bar, 0, MF_BYPOSITION);   // the popup outlives its bar
  ::DestroyMenu(bar);
  if (popup == nullptr) return nullptr;
  const int mode = zv::edit::ClampGridMode(g_RulerGrid.mode);
  ::CheckMenuItem(popup, ID_GRID_NONE, MF_BYCOMMAND | (mode == 0 ? MF_CHECKED : MF_UNCHECKED));
  ::CheckMenuItem(popup, ID_GRID_AUTO, MF_BYCOMMAND | (mode == 1 ? MF_CHECKED : MF_UNCHECKED));
  ::CheckMenuItem(popup, ID_GRID_MANUAL, MF_BYCOMMAND | (mode == 2 ? MF_CHECKED : MF_UNCHECKED));
  ::EnableMenuItem(popup, ID_GRID_REMOVE_ALL, MF_BYCOMMAND | (mode == 2 ? MF_ENABLED : MF_GRAYED));
  if (s_bAstroMode) return popup;
  HMENU units = ::GetSubMenu(popup, 0);
  if (units == nullptr) return popup;
  while (::GetMenuItemCount(units) > 0) ::DeleteMenu(units, 0, MF_BYPOSITION);
  const auto& table = zv::layers::Units();
  // A single '&' in a menu text underlines the next character, so it is doubled to show as itself.
  // Stepping by 2 passes over the pair just made: in "R&D" the '&' at 1 becomes two and the search
  // goes on at 3.
  const auto doubled = [](std::u16string s) {
    for (size_t i = 0; (i = s.find(u'&', i)) != std::u16string::npos; i += 2) s.insert(i, 1, u'&');
    return s;
  };
  std::u16string pixel(zv::layers::UnitsView(table.slots[0].name, 64));
  if (pixel.empty()) pixel = u"pixel";
  ::AppendMenuW(units, MF_STRING, ID_RULER_UNIT_FIRST, W(doubled(pixel)));
  ::AppendMenuW(units, MF_SEPARATOR, 0, nullptr);
  // The command id carries the slot number, not the place in the menu, so skipped slots leave
  // gaps: slot 3 is 31165 even when slot 2 is not listed. The check mark below finds its item by
  // the same sum.
  for (int i = 1; i < 12; ++i) {
    const auto& u = table.slots[i];
    if (!u.used || u.factor == 0) continue;
    const std::u16string item = std::u16string(zv::layers::UnitsView(u.name, 64)) + u" (" +
                                std::u16string(zv::layers::UnitsView(u.symbol, 16)) + u")";
    ::AppendMenuW(units, MF_STRING, static_cast<UINT_PTR>(ID_RULER_UNIT_FIRST + i), W(doubled(item)));
  }
  ::CheckMenuItem(units, static_cast<UINT>(ID_RULER_UNIT_FIRST + std::max(0, table.current)),
                  MF_BYCOMMAND | MF_CHECKED);
  return popup;
}

// The popup is tracked without asking for a return value, so the choice reaches the main window as
// WM_COMMAND; the ruler itself receives it when there is no main window.
void CScopeRuler::OnRButtonDown(UINT, CPoint point) {
  HMENU menu = BuildContextMenu();
  if (menu == nullptr) return;
  POINT at = {point.x, point.y};
  ::ClientToScreen(m_hWnd, &at);
  CWnd* main = AfxGetMainWnd();
  ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, main != nullptr ? main->m_hWnd : m_hWnd,
                   nullptr);
  ::DestroyMenu(menu);
}

CScopeRuler::CScopeRuler(int orientation, CFrameWnd* frame, CRulerHost* host)
    : m_orientation(orientation), m_pFrame(frame), m_pHost(host) {
  if (g_fontH == nullptr) {
    // 12 pixels at 96 DPI, 15 at 120. The negative sign asks for the height of the characters
    // rather than of the whole cell.
    const int h = -::MulDiv(12, ScreenDpi(LOGPIXELSY), 96);
    g_fontH = CreateRulerFont(h, 0);
    // Escapement counts tenths of a degree, so 2700 turns the text by 270 degrees and it reads
    // downward.
    g_fontV = CreateRulerFont(h, 2700);
    // Icons loaded with LR_SHARED belong to the system and must not be destroyed.
    g_iconH = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_RULER_GUIDE_H), IMAGE_ICON, 16, 16, LR_SHARED));
    g_iconV = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_RULER_GUIDE_V), IMAGE_ICON, 16, 16, LR_SHARED));
  }
}

CScopeRuler::~CScopeRuler() = default;

// 20 pixels at 96 DPI, 30 at 144. Painting and hit testing both use this as the ruler's depth, so
// the window has to be created with it.
int CScopeRuler::Thickness() {
  return ::MulDiv(20, ScreenDpi(LOGPIXELSY), 96);
}
int CScopeRuler::LabelOffset() {
  return ::MulDiv(5, ScreenDpi(LOGPIXELSY), 96);
}

// The class gets no background brush because OnEraseBkgnd fills the background. The client edge is
// cleared after the base call, so one added there goes too; it would narrow the client area.
BOOL CScopeRuler::PreCreateWindow(CREATESTRUCTW& cs) {
  if (cs.lpszClass == nullptr)
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
  if (!CView::PreCreateWindow(cs)) return FALSE;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return TRUE;
}

void CScopeRuler::SetZoom(int numerator, int denominator) {
  m_zoomNum = numerator;
  m_zoomDen = denominator;
  // The setter may run before the window exists; the stored value then serves the first paint.
  if (m_hWnd != nullptr) Invalidate();
}

void CScopeRuler::SetPixelsPerMetre(double ppm) {
  m_pixelsPerMetre = ppm;
  if (m_hWnd != nullptr) Invalidate();
}

// The host is asked for the horizontal scale whichever ruler this is, so both rulers give the same
// text. A host without a scale gives the plain pixel name.
std::u16string CScopeRuler::GetUnitText() const {
  const RulerUnit unit = CurrentRulerUnit();
  std::u16string pixel = std::u16string(zv::layers::UnitsView(zv::layers::Units().slots[0].name, 64));
  if (pixel.empty()) pixel = u"pixel";
  int zoom_num = m_zoomNum, zoom_den = m_zoomDen;
  double pixels_per_metre = m_pixelsPerMetre;
  // Live and video windows: the live pixel size at the zoom from the sensor's full width to the screen,
  // as their rulers draw it; plain pixels while the live view gives no calibrated scale.
  if (m_pHost != nullptr && !m_pHost->RulerScale(0, &zoom_num, &zoom_den, &pixels_per_metre)) return pixel;
  return zv::edit::RulerUnitText(unit.name, pixel, unit.units_per_metre, pixels_per_metre, zoom_num, zoom_den,
                                 ScreenDpi(LOGPIXELSY));
}

// Both coordinates are kept, but the ruler repaints just when the one along its own axis changes,
// so scrolling across it costs nothing. The cast through INT_PTR keeps a negative x negative.
LRESULT CScopeRuler::OnRulerOrigin(WPARAM wParam, LPARAM lParam) {
  const int old = Origin();
  m_originX = static_cast<int>(static_cast<INT_PTR>(wParam));
  m_originY = static_cast<int>(lParam);
  if (Origin() != old) Invalidate();
  return 0;
}

// Covers the full depth of the ruler from along - before to along + after inclusive. The extra 1
// is there because a RECT leaves out its right and bottom edge: 100 with 1 and 1 gives pixels 99
// to 101.
void CScopeRuler::InvalidateStrip(int along, int before, int after) {
  CRect client;
  GetClientRect(&client);
  CRect r = client;
  if (m_orientation == 0)
    r.left = along - before, r.right = along + after + 1;
  else
    r.top = along - before, r.bottom = along + after + 1;
  InvalidateRect(&r, TRUE);
}

// The position comes in screen coordinates; a zero wParam or an lParam of 0 or less hides the
// mark. The strip at the old place is invalidated before the new place is stored, otherwise the
// old line would stay on the ruler.
LRESULT CScopeRuler::OnRulerCursor(WPARAM wParam, LPARAM lParam) {
  if (wParam != 0 && lParam > 0) {
    if (m_markVisible) InvalidateStrip(m_orientation == 0 ? m_markX : m_markY, 1, 1);
    POINT p = {static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam)};
    ::ScreenToClient(m_hWnd, &p);
    m_markX = p.x;
    m_markY = p.y;
    m_markVisible = true;
    InvalidateStrip(m_orientation == 0 ? m_markX : m_markY, 1, 1);
  } else if (m_markVisible) {
    m_markVisible = false;
    Invalidate();
  }
  return 0;
}

BOOL CScopeRuler::OnEraseBkgnd(CDC* dc) {
  CRect clip;
  dc->GetClipBox(&clip);
  dc->FillSolidRect(&clip, CMFCVisualManager::GetInstance()->GetRulerBackgroundColor());
  return TRUE;
}

// MA_NOACTIVATE keeps the ruler from becoming active but still lets the click through, so the
// press can begin a guide drag.
int CScopeRuler::OnMouseActivate(CWnd*, UINT, UINT) {
  if (m_pHost != nullptr) m_pHost->ActivateFromRuler();
  return MA_NOACTIVATE;
}

void CScopeRuler::OnDraw(CDC* dc) {
  CRect clip;
  if (dc->GetClipBox(&clip) == NULLREGION || clip.IsRectEmpty()) return;
  // The ruler's own zoom and pixel size go in as defaults and the host may replace them. If it
  // reports no scale, the ruler stays an empty background.
  int zoom_num = m_zoomNum, zoom_den = m_zoomDen;
  double pixels_per_metre = m_pixelsPerMetre;
  // Live and video rulers measure the video: their scale comes from the live view.
  if (m_pHost != nullptr && !m_pHost->RulerScale(m_orientation, &zoom_num, &zoom_den, &pixels_per_metre)) return;
  CRect client;
  GetClientRect(&client);
  const int T = Thickness(), t = LabelOffset();
  const int dpi_x = ScreenDpi(LOGPIXELSX), dpi_y = ScreenDpi(LOGPIXELSY);
  const bool horizontal = m_orientation == 0;
  const COLORREF text = RulerTextColor();
  HDC h = dc->m_hDC;
  ::SetTextColor(h, text);
  ::SetBkMode(h, TRANSPARENT);
  HPEN pen = ::CreatePen(PS_SOLID, 1, text);
  HGDIOBJ old_pen = ::SelectObject(h, pen);
  HGDIOBJ old_font = ::SelectObject(h, horizontal ? g_fontH : g_fontV);

  const RulerUnit unit = CurrentRulerUnit();
  zv::edit::RulerScale s;
  s.zoom_num = zoom_num;
  s.zoom_den = zoom_den;
  s.origin = Origin();
  // The first T pixels of the horizontal ruler carry no scale, so its zero is shifted by T; the
  // vertical ruler counts from its own top.
  s.offset = horizontal ? T : 0;
  s.length = horizontal ? client.Width() : client.Height();
  s.dpi = dpi_y;
  s.pixels_per_metre = pixels_per_metre;
  s.units_per_metre = unit.units_per_metre;
  const zv::edit::RulerTicks ticks = zv::edit::ComputeRulerTicks(s);
  // Ticks start at the picture's side and run outward. LineTo leaves out its end point, so at 96
  // DPI a minor tick of the horizontal ruler covers rows 19 to 16 and a major one rows 19 to 2.
  const int minor_end = horizontal ? ::MulDiv(15, dpi_y, 96) : ::MulDiv(15, dpi_x, 96);
  for (const auto& tick : ticks.ticks) {
    int p = tick.pos;
    if (horizontal) {
      if (p < T) continue;
      // The tick at the very start moves one pixel left, onto the column where the closing edge
      // line begins.
      if (p == T) p = T - 1;
      if (p >= clip.left - 1 && p <= clip.right + 1) {
        ::MoveToEx(h, p, T - 1, nullptr);
        ::LineTo(h, p, tick.major ? 1 : minor_end);
      }
    } else if (p >= clip.top - 1 && p <= clip.bottom + 1) {
      ::MoveToEx(h, T, p, nullptr);
      ::LineTo(h, tick.major ? 1 : minor_end, p);
    }
    // A label reaches past its tick: it is drawn wherever it meets the area being painted, also when
    // its tick lies outside (a repaint of a narrow strip, such as the cursor mark's, crosses labels).
    if (!tick.major) continue;
    SIZE size = {};
    ::GetTextExtentPoint32W(h, W(tick.label), static_cast<int>(tick.label.size()), &size);
    if (horizontal) {
      RECT box = {p + t, 1, p + t + size.cx, 1 + size.cy};
      if (box.left > clip.right || box.right < clip.left) continue;
      ::DrawTextW(h, W(tick.label), static_cast<int>(tick.label.size()), &box, DT_SINGLELINE | DT_BOTTOM | DT_NOCLIP);
    } else {
      if (p + t > clip.bottom || p + t + size.cx < clip.top) continue;
      // Text at escapement 2700 runs downward from its reference point, the tops of its letters
      // towards the picture: the reference point at x = h + 1 puts the label's box at 1 to h + 1, inside
      // the ruler (at 2h + 1 most of it fell beyond the ruler's edge and only the ticks showed).
      ::TextOutW(h, size.cy + 1, p + t, W(tick.label), static_cast<int>(tick.label.size()));
    }
  }

  if (g_RulerGrid.mode == 2) {
    HICON icon = horizontal ? g_iconH : g_iconV;
    // Handles sit against the picture's side of the ruler, 16 pixels deep. Those clearly outside
    // the painted area are skipped.
    const auto draw = [&](int along) {
      const int x = horizontal ? along : T - 16, y = horizontal ? T - 16 : along;
      if (along < (horizontal ? clip.left : clip.top) - 8 - 16 || along > (horizontal ? clip.right : clip.bottom) + 8)
        return;
      if (icon != nullptr) ::DrawIconEx(h, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
    };
    // The handle at the start of the scale is the one new guides are pulled from. A horizontal
    // ruler shows guides of orientation 1, a vertical one those of orientation 0.
    draw(horizontal ? T : 0);
    if (m_dragging) draw(ClientAlongFromScreen(m_dragPos));
    if (m_pHost != nullptr)
      for (const auto& g : m_pHost->RulerGuides())
        if (g.orientation == (horizontal ? 1 : 0))
          draw(ClientAlongFromScreen(m_pHost->GuideScreenPos(g.orientation, g.position)));
  }
  if (m_markVisible) {
    HPEN dot = ::CreatePen(PS_DOT, 1, RGB(255, 0, 0));
    HGDIOBJ prev = ::SelectObject(h, dot);
    if (horizontal) {
      ::MoveToEx(h, m_markX, 8, nullptr);
      ::LineTo(h, m_markX, client.bottom);
    } else {
      ::MoveToEx(h, 8, m_markY, nullptr);
      ::LineTo(h, client.right, m_markY);
    }
    ::SelectObject(h, prev);
    ::DeleteObject(dot);
  }
  if (horizontal) {
    ::MoveToEx(h, T - 1, client.bottom - 1, nullptr);
    ::LineTo(h, client.right, client.bottom - 1);
  } else {
    ::MoveToEx(h, client.right - 1, 0, nullptr);
    ::LineTo(h, client.right - 1, client.bottom);
  }
  ::SelectObject(h, old_font);
  ::SelectObject(h, old_pen);
  ::DeleteObject(pen);
}

int CScopeRuler::ToAlong(CPoint client) const {
  return m_orientation == 0 ? client.x : client.y;
}

int CScopeRuler::ScreenAlong(CPoint client) const {
  POINT p = {client.x, client.y};
  ::ClientToScreen(m_hWnd, &p);
  return m_orientation == 0 ? p.x : p.y;
}

// The same number is passed for both axes, since the other result is thrown away.
int CScopeRuler::ClientAlongFromScreen(int screen) const {
  POINT p = {screen, screen};
  ::ScreenToClient(m_hWnd, &p);
  return m_orientation == 0 ? p.x : p.y;
}

// A handle is hit from 7 pixels in to T across the ruler, and on the 4 pixels from its position
// along it. With T = 20, x = 21 on the horizontal ruler is the new-guide handle; a guide drawn at
// 70 answers from 70 to 73. The new-guide handle is tested first, so it wins over a guide at the
// start, and among guides on the same spot the first in the list wins.
int CScopeRuler::HandleAt(CPoint point) const {
  const int T = Thickness();
  const int across = m_orientation == 0 ? point.y : point.x;
  if (across < 7 || across > T) return -2;
  const int along = ToAlong(point);
  const int start = m_orientation == 0 ? T : 0;
  if (along >= start && along <= start + 3) return -1;
  if (m_pHost == nullptr) return -2;
  const int wanted = m_orientation == 0 ? 1 : 0;
  const auto& guides = m_pHost->RulerGuides();
  for (size_t i = 0; i < guides.size(); ++i) {
    if (guides[i].orientation != wanted) continue;
    const int p = ClientAlongFromScreen(m_pHost->GuideScreenPos(wanted, guides[i].position));
    if (along >= p && along <= p + 3) return static_cast<int>(i);
  }
  return -2;
}

BOOL CScopeRuler::OnSetCursor(CWnd* wnd, UINT hit, UINT msg) {
  if (g_RulerGrid.mode == 2 && hit == HTCLIENT) {
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    // Returning TRUE ends the handling here; the base class could otherwise put the ordinary
    // cursor back.
    if (HandleAt(CPoint(p.x, p.y)) != -2) {
      ::SetCursor(::LoadCursorW(nullptr, m_orientation == 0 ? IDC_SIZEWE : IDC_SIZENS));
      return TRUE;
    }
  }
  return CView::OnSetCursor(wnd, hit, msg);
}

void CScopeRuler::OnLButtonDown(UINT, CPoint point) {
  if (g_RulerGrid.mode != 2 || m_pHost == nullptr) return;
  const int handle = HandleAt(point);
  if (handle == -2) return;
  const int orientation = m_orientation == 0 ? 1 : 0;
  // The capture keeps mouse moves coming once the pointer has left the narrow ruler for the
  // picture.
  SetCapture();
  m_dragging = 1;
  m_dragIndex = handle;
  // An existing guide starts from its own position, a new one from the pointer.
  m_dragPos =
      handle == -1 ? ScreenAlong(point) : m_pHost->GuideScreenPos(orientation, m_pHost->RulerGuides()[handle].position);
  m_pHost->BeginGuideDrag(orientation, m_dragPos);
}

void CScopeRuler::OnMouseMove(UINT, CPoint point) {
  if (!m_dragging || m_pHost == nullptr) return;
  InvalidateStrip(ClientAlongFromScreen(m_dragPos), 1, 8);
  // Moves to before the start of the scale are ignored, so the drag keeps its last position and a
  // release there ends at that position.
  if (ToAlong(point) < (m_orientation == 0 ? Thickness() : 0)) return;
  const int pos = ScreenAlong(point);
  // The host gets the new and the previous position, so m_dragPos is updated after the call.
  m_pHost->MoveGuideDrag(m_orientation == 0 ? 1 : 0, pos, m_dragPos);
  m_dragPos = pos;
  InvalidateStrip(ClientAlongFromScreen(m_dragPos), 1, 8);
}

// Shared by release and cancel, so both place the guide. The flag is cleared before the capture is
// released, so a nested call returns at once and the host hears of the end once. An index of -1
// tells it the guide is new.
void CScopeRuler::EndDrag() {
  if (!m_dragging) return;
  m_dragging = 0;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (m_pHost != nullptr) m_pHost->EndGuideDrag(m_orientation == 0 ? 1 : 0, m_dragPos, m_dragIndex);
  Invalidate();
}

void CScopeRuler::OnLButtonUp(UINT, CPoint) {
  EndDrag();
}

void CScopeRuler::OnCancelMode() {
  EndDrag();
  CView::OnCancelMode();
}

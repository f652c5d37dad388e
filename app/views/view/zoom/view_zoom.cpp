// The zoom and scroll of an image view (see view_zoom.h).
#include "app/views/view/zoom/view_zoom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/common/scope_messages.h"
#include "app/views/view/scope_view.h"

using zv::zoom::Ratio;

// Every zoom command lands in the one ranged handler, which gets the command id and has
// CommandPercent look up its meaning.
BEGIN_MESSAGE_MAP(CViewZoom, CCmdTarget)
ZOOM_COMMANDS(OnZoomCommand, OnUpdateZoomCommand)
END_MESSAGE_MAP()

void CViewZoom::TellFrame() const {
  CViewFrame* frame = m_View->m_Frame;
  // The ratio travels as two integers, so 3/2 arrives as 3 and 2 without rounding.
  if (frame != nullptr && frame->m_hWnd != nullptr)
    ::SendMessageW(frame->m_hWnd, WM_SCOPE_ZOOMCHANGED, static_cast<WPARAM>(m_Ratio.num),
                   static_cast<LPARAM>(m_Ratio.den));
}

// Image left and top minus the scroll position: a small picture centred at 350 gives 350, a large
// one scrolled by 3500 gives -3500. It has to be sent again after each scroll or change of size
// made here.
void CViewZoom::TellRulersOrigin() const {
  CViewFrame* frame = m_View->m_Frame;
  if (m_View->m_hWnd == nullptr || frame == nullptr || frame->m_hWnd == nullptr) return;
  CRect image;
  ImageRect(&image);
  const CPoint s = m_View->GetScrollPosition();
  ::SendMessageW(frame->m_hWnd, WM_SCOPE_RULERORIGIN, static_cast<WPARAM>(image.left - s.x),
                 static_cast<LPARAM>(image.top - s.y));
}

CSize CViewZoom::ClientSize() const {
  CRect r;
  if (m_View->m_hWnd != nullptr) ::GetClientRect(m_View->m_hWnd, &r);
  return CSize(r.Width(), r.Height());
}

void CViewZoom::ImageRect(CRect* out) const {
  const PackedDib* picture = m_View->m_Doc.m_Image;
  if (picture == nullptr) {
    out->SetRectEmpty();
    return;
  }
  const CSize c = ClientSize();
  const zv::zoom::Box b = zv::zoom::image_rect(dib_width(picture), std::abs(dib_height(picture)), m_Ratio, c.cx, c.cy);
  out->SetRect(b.left, b.top, b.right, b.bottom);
}

void CViewZoom::Set(Ratio ratio) {
  // Clamped before anything is compared or stored: 1/25 becomes 1/20 and 17/1 becomes 16/1.
  ratio = zv::zoom::clamp(ratio);
  const PackedDib* picture = m_View->m_Doc.m_Image;
  if (picture == nullptr || m_View->m_hWnd == nullptr) {
    m_Ratio = ratio;
  } else {
    const Ratio old = m_Ratio;
    const CSize c = ClientSize();
    // The scroll position belongs to the old ratio, so it is read before the view lays itself out
    // again.
    const CPoint s = m_View->GetScrollPosition();
    const int32_t w = dib_width(picture), h = std::abs(dib_height(picture));
    // Stored before OnImageChanged, so that ImageRect and Current already answer with the new
    // ratio during that call.
    m_Ratio = ratio;
    // Ratios that show the picture at the same size, such as 1/1 and 100/100, need no new layout
    // or scroll.
    if (zv::zoom::displayed(w, old) != zv::zoom::displayed(w, ratio) ||
        zv::zoom::displayed(h, old) != zv::zoom::displayed(h, ratio)) {
      // For a 4000 x 3000 picture in a 1000 x 700 client, going from 1/1 to 2/1 at scroll (1500,
      // 1150) gives (1500 + 500) * 2 - 500 = 3500 and (1150 + 350) * 2 - 350 = 2650.
      const zv::zoom::Point p = zv::zoom::centred_scroll(w, h, old, ratio, c.cx, c.cy, {s.x, s.y});
      m_View->OnImageChanged(kSizeAndResolutionChanged);
      if (p.x != s.x || p.y != s.y) m_View->ScrollToPosition(CPoint(p.x, p.y));
      TellRulersOrigin();
    }
  }
  TellFrame();
  m_View->SyncLayerMapping();
  if (m_View->IsActiveImageView()) m_View->ShowStatusPanes();
}

void CViewZoom::SetPercent(int percent) {
  if (m_View->m_Doc.m_Image == nullptr) return;
  // Fit codes are negative, so the sign alone tells them from percentages.
  if (percent < 0)
    Fit(percent);
  else
    Set({percent, 100});
}

void CViewZoom::Fit(int mode) {
  const PackedDib* picture = m_View->m_Doc.m_Image;
  const HWND wnd = m_View->m_hWnd;
  if (picture == nullptr || wnd == nullptr) return;
  CRect r;
  ::GetClientRect(wnd, &r);
  const LONG style = ::GetWindowLongW(wnd, GWL_STYLE);
  const int bar_w = ::GetSystemMetrics(SM_CXVSCROLL), bar_h = ::GetSystemMetrics(SM_CYHSCROLL);
  int cw = r.Width(), ch = r.Height();
  // Bars now showing are added back, so the result doesn't depend on whether they are visible;
  // fit_percent takes off those the fitted picture needs. Fitting the width of a 1000 x 3000
  // picture into 800 x 600 with 17-pixel bars gives 783 / 1000, so 78 %.
  if (style & WS_VSCROLL) cw += bar_w;
  if (style & WS_HSCROLL) ch += bar_h;
  const int p = zv::zoom::fit_percent(mode, dib_width(picture), std::abs(dib_height(picture)), cw, ch, bar_w, bar_h);
  // A result of 0, as for a picture without width, leaves the zoom as it is.
  if (p > 0) Set({p, 100});
}

// Measures the picture passed in, not the document's; without a frame the ratio stays unchanged.
void CViewZoom::SetBestFit(const PackedDib* image) {
  if (image == nullptr) return;
  // The ladder step that fits the MDI client, allowing a near fit.
  if (m_View->m_Frame != nullptr) Set(m_View->m_Frame->FitZoom(dib_width(image), std::abs(dib_height(image)), true));
}

// Moves along the table, so 1/1 goes to 3/2 and 8/1 to 10/1; at 16/1 nothing changes and nobody is
// told. It does not scroll, which is why StepKeepingCentre wraps it.
BOOL CViewZoom::StepIn() {
  Ratio r;
  if (!zv::zoom::step_in(m_Ratio, &r)) return FALSE;
  m_Ratio = r;
  m_View->OnImageChanged(kSizeAndResolutionChanged);
  TellFrame();
  return TRUE;
}

BOOL CViewZoom::StepOut() {
  Ratio r;
  if (!zv::zoom::step_out(m_Ratio, &r)) return FALSE;
  m_Ratio = r;
  m_View->OnImageChanged(kSizeAndResolutionChanged);
  TellFrame();
  return TRUE;
}

void CViewZoom::StepKeepingCentre(bool zoom_in) {
  if (m_View->m_Doc.m_Image == nullptr) return;
  CPoint centre;
  // Must come before the step, because the point is worked out from the current ratio and scroll
  // position. If the middle is off the picture, the step is still made but no scroll follows.
  const BOOL noted = CentreImagePoint(&centre);
  if (!(zoom_in ? StepIn() : StepOut())) return;
  if (m_View->m_Doc.m_Image != nullptr && noted) CentreOn(centre);
}

BOOL CViewZoom::CentreImagePoint(CPoint* out) const {
  const PackedDib* picture = m_View->m_Doc.m_Image;
  if (picture == nullptr) return FALSE;
  const CSize c = ClientSize();
  CPoint p(c.cx / 2, c.cy / 2);
  const CPoint s = m_View->GetScrollPosition();
  p.x += s.x;
  p.y += s.y;
  CRect image;
  ImageRect(&image);
  // PtInRect leaves out the right and bottom edges, so the point found is a real pixel; the size
  // checks guard the divisions below.
  if (!image.PtInRect(p) || image.Width() <= 0 || image.Height() <= 0) return FALSE;
  // Undoes the zoom using the displayed size: position 4000 in a 4000-pixel picture shown 8000
  // wide is pixel 2000. The product needs 64 bits, as a picture 100000 wide at 16/1 is shown
  // 1600000 wide.
  out->x = static_cast<LONG>(static_cast<int64_t>(p.x - image.left) * dib_width(picture) / image.Width());
  out->y = static_cast<LONG>(static_cast<int64_t>(p.y - image.top) * std::abs(dib_height(picture)) / image.Height());
  return TRUE;
}

void CViewZoom::CentreOn(CPoint q) {
  if (m_View->m_Doc.m_Image == nullptr) return;
  const CSize c = ClientSize();
  CRect image;
  ImageRect(&image);
  // An axis on which the whole picture fits isn't scrolled. Otherwise pixel 2000 at 2/1 in a
  // client 1000 wide gives 4000 - 500 = 3500; pixels near the left edge give a negative value,
  // raised to 0 below.
  const int32_t x = c.cx < image.Width() ? zv::zoom::mul_div(q.x, m_Ratio.num, m_Ratio.den) - c.cx / 2 : 0;
  const int32_t y = c.cy < image.Height() ? zv::zoom::mul_div(q.y, m_Ratio.num, m_Ratio.den) - c.cy / 2 : 0;
  if (x == 0 && y == 0) return;
  m_View->ScrollToPosition(CPoint(std::max(0, x), std::max(0, y)));
  TellRulersOrigin();
}

// Scrolling and zoom keys: pages, the ends and lines; NumPad * or Ctrl+0 best fit, NumPad / or Ctrl+1
// 100 %, Ctrl+2..5 50, 33, 25 and 20 %, Ctrl with plus or minus one zoom step. Digits, plus and minus
// without Ctrl are swallowed.
bool CViewZoom::Key(UINT key, bool ctrl) {
  struct Scroll {
    UINT key, message, code;
  };
  static const Scroll kScroll[] = {{VK_PRIOR, WM_VSCROLL, SB_PAGEUP},  {VK_NEXT, WM_VSCROLL, SB_PAGEDOWN},
                                   {VK_HOME, WM_VSCROLL, SB_TOP},      {VK_END, WM_VSCROLL, SB_BOTTOM},
                                   {VK_UP, WM_VSCROLL, SB_LINEUP},     {VK_DOWN, WM_VSCROLL, SB_LINEDOWN},
                                   {VK_LEFT, WM_HSCROLL, SB_LINELEFT}, {VK_RIGHT, WM_HSCROLL, SB_LINERIGHT}};
  for (const Scroll& s : kScroll)
    if (s.key == key) {
      // Sent as ordinary scroll messages, so keys take the same path as the scroll bars. This
      // happens with or without Ctrl.
      m_View->SendMessageW(s.message, s.code, 0);
      return true;
    }
  const bool plus = key == VK_ADD || key == VK_OEM_PLUS, minus = key == VK_SUBTRACT || key == VK_OEM_MINUS;
  if (key == VK_MULTIPLY || (ctrl && key == '0')) {
    // Keys go through the command handler, so keys and menu share one table of percentages and the
    // check for a picture.
    OnZoomCommand(IDM_ZOOM_KEY_FIT);
    return true;
  }
  if (key == VK_DIVIDE || (ctrl && key == '1')) {
    OnZoomCommand(IDM_ZOOM_KEY_100);
    return true;
  }
  static const struct {
    UINT key, id;
  } kZoomKeys[] = {{'2', IDM_ZOOM_KEY_50}, {'3', IDM_ZOOM_KEY_33}, {'4', IDM_ZOOM_KEY_25}, {'5', IDM_ZOOM_KEY_20}};
  for (const auto& z : kZoomKeys)
    if (ctrl && key == z.key) {
      OnZoomCommand(z.id);
      return true;
    }
  if (ctrl && (plus || minus)) {
    StepKeepingCentre(plus);
    return true;
  }
  // Ctrl+6 to Ctrl+9 also end here: reported as handled, with no effect.
  return (key >= '0' && key <= '9') || plus || minus;
}

int CViewZoom::CommandPercent(UINT id) {
  static const struct {
    UINT id;
    int percent;
  } kPercent[] = {{ID_VIEW_ACTUALSIZE, 100},
                  {ID_ZOOM_10, 10},
                  {ID_ZOOM_20, 20},
                  {31176, 25},
                  {31177, 50},
                  {31178, 75},
                  {31179, 100},
                  {31180, 150},
                  {31181, 200},
                  {31182, 300},
                  {31183, 400},
                  {IDM_ZOOM_KEY_100, 100},
                  {IDM_ZOOM_KEY_50, 50},
                  {IDM_ZOOM_KEY_33, 33},
                  {IDM_ZOOM_KEY_25, 25},
                  {IDM_ZOOM_KEY_20, 20},
                  {ID_ZOOM_FITWIDTH, zv::zoom::kFitWidth},
                  {ID_ZOOM_FITHEIGHT, zv::zoom::kFitHeight},
                  {ID_ZOOM_FITWINDOW, zv::zoom::kBestFit},
                  {IDM_VIEW_BESTFIT, zv::zoom::kBestFit},
                  {IDM_ZOOM_KEY_FIT, zv::zoom::kBestFit}};
  // The first match wins. 0 can mean "no zoom command" because the entries are either positive
  // percentages or negative fit codes.
  for (const auto& e : kPercent)
    if (e.id == id) return e.percent;
  return 0;
}

void CViewZoom::OnZoomCommand(UINT id) {
  if (m_View->m_Doc.m_Image == nullptr) return;
  // An id that maps to 0 stops here; passed on, it would reach Set as 0/100, which clamp turns
  // into 1/1.
  if (const int percent = CommandPercent(id)) SetPercent(percent);
}

void CViewZoom::OnUpdateZoomCommand(CCmdUI* ui) {
  // Actual Size is greyed when the picture is already at 100 %; comparing the two terms catches
  // 100/100 as well as 1/1.
  if (ui->m_nID == ID_VIEW_ACTUALSIZE)
    ui->Enable(m_View->m_Doc.m_Image != nullptr && !(m_Ratio.num == m_Ratio.den));
  else
    ui->Enable(m_View->m_Doc.m_Image != nullptr);
}

// The calibration line of an image view (see image_calibration.h); the dialog's side is in
// app/views/live/view_calibration.cpp, next to the dialog.
#include "app/views/view/calibration/image_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/views/view/scope_view.h"

BEGIN_MESSAGE_MAP(CImageCalibration, CCmdTarget)
ON_COMMAND(ID_TOOL_CALIBRATE, OnCalibrate)
ON_UPDATE_COMMAND_UI(ID_TOOL_CALIBRATE, OnUpdateCalibrate)
END_MESSAGE_MAP()

void CImageCalibration::Show(const zv::edit::CalibrationLine& line,
                             std::function<void(const zv::edit::CalibrationLine&)> tell) {
  m_Shown = true;
  m_Points = line;
  // No handle is held after a new line is shown, so a drag of the previous line does not carry
  // over.
  m_Handle = -1;
  m_Tell = std::move(tell);
  if (m_View->m_hWnd != nullptr) m_View->Invalidate(FALSE);
}

void CImageCalibration::Hide() {
  // Must come before m_Handle is reset, because the handle tells whether a drag is on. Capture
  // held by another window is left alone.
  if (m_Handle >= 0 && ::GetCapture() == m_View->m_hWnd) ::ReleaseCapture();
  m_Shown = false;
  m_Handle = -1;
  m_Tell = nullptr;
  if (m_View->m_hWnd != nullptr) m_View->Invalidate(FALSE);
}

// Answers 0 or 1 for the end points, 2 for the line between them and -1 for a miss.
int CImageCalibration::HitTest(CPoint point) const {
  if (!m_Shown || m_View->m_Doc.m_Image == nullptr) return -1;
  HDC dc = ::GetDC(nullptr);
  const int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ::ReleaseDC(nullptr, dc);
  // The reach around an end point grows with the screen: 6 pixels at 96 dpi, 9 at 144.
  const int half = ::MulDiv(6, dpi, 96);
  const CPoint a = m_View->ImageToClient(static_cast<float>(m_Points.x1), static_cast<float>(m_Points.y1));
  const CPoint b = m_View->ImageToClient(static_cast<float>(m_Points.x2), static_cast<float>(m_Points.y2));
  // The end points are tried before the line, which also passes through them; where both ends
  // overlap, the first wins.
  if (std::abs(point.x - a.x) <= half && std::abs(point.y - a.y) <= half) return 0;
  if (std::abs(point.x - b.x) <= half && std::abs(point.y - b.y) <= half) return 1;
  // The line: within 4 pixels of the line through both points, between them.
  const double dx = b.x - a.x, dy = b.y - a.y;
  const bool between = point.x >= std::min(a.x, b.x) - 4 && point.x <= std::max(a.x, b.x) + 4 &&
                       point.y >= std::min(a.y, b.y) - 4 && point.y <= std::max(a.y, b.y) + 4;
  if (!between) return -1;
  if (dx == 0) return std::abs(point.x - a.x) <= 4 ? 2 : -1;
  if (dy == 0) return std::abs(point.y - a.y) <= 4 ? 2 : -1;
  const double cross = dx * (point.y - a.y) - dy * (point.x - a.x);
  // This is the squared distance from the line, compared with 4 squared. For a line from (0,0) to
  // (30,40) and the point (20,20), cross is -200 and 40000 / 2500 = 16, just a hit.
  return cross * cross / (dx * dx + dy * dy) <= 16.0 ? 2 : -1;
}

bool CImageCalibration::MoveBy(CPoint to) {
  const zv::zoom::Ratio z = m_View->m_Zoom.Current();
  // Turns client pixels into image pixels: at a zoom of 2/1, a move of 10 on screen is 5 in the
  // image.
  const double ddx = static_cast<double>(to.x - m_DragLast.x) * z.den / z.num;
  const double ddy = static_cast<double>(to.y - m_DragLast.y) * z.den / z.num;
  // Taken over even when the step is too small to count, so the next call measures from here.
  m_DragLast = to;
  if (std::fabs(ddx) < 0.01 && std::fabs(ddy) < 0.01) return false;
  // The height is passed by its size because its sign can tell the row order of the bitmap.
  zv::edit::MoveCalibrationLine(m_Handle, ddx, ddy, m_Points, dib_width(m_View->m_Doc.m_Image),
                                std::abs(dib_height(m_View->m_Doc.m_Image)));
  if (m_Tell) m_Tell(m_Points);
  m_View->Invalidate(FALSE);
  return true;
}

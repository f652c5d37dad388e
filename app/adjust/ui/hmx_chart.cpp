/*
 * Draws a line chart of several data sets in a window and can save it as a bitmap file. Adding or
 * changing data only stores it; the window shows it after Redraw. Paint does all the drawing: it
 * lays out the plot area, derives one scale from all the sets, then draws grid, labels and curves.
 * OnPaint and WriteBitmapFile both give it a memory bitmap of the client size, so the file shows
 * what the window shows.
 */
#include "app/adjust/ui/hmx_chart.h"

#include <algorithm>
#include <cmath>

#include "app/image/gdi/dib_gdi.h"
#include "platform/afx/afxdlgs.h"

BEGIN_MESSAGE_MAP(CHMXChart, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CHMXChart::AddValue(int set, double value) {
  // Sets run from 0 to kDataSets - 1. Another number changes nothing and returns FALSE, here and
  // in the setters below.
  if (set < 0 || set >= kDataSets) return FALSE;
  m_sets[set].values.push_back(value);
  return TRUE;
}
BOOL CHMXChart::SetDataColour(int set, COLORREF colour) {
  if (set < 0 || set >= kDataSets) return FALSE;
  m_sets[set].colour = colour;
  return TRUE;
}
BOOL CHMXChart::SetDataStyle(int set, int style) {
  if (set < 0 || set >= kDataSets) return FALSE;
  m_sets[set].style = style;
  return TRUE;
}
BOOL CHMXChart::SetDataPen(int set, int width) {
  if (set < 0 || set >= kDataSets) return FALSE;
  // A width of 0 or less is stored as 1.
  m_sets[set].pen = width < 1 ? 1 : width;
  return TRUE;
}
BOOL CHMXChart::SetDataName(int set, const CString& name) {
  if (set < 0 || set >= kDataSets) return FALSE;
  m_sets[set].name = name;
  return TRUE;
}

// Colours, styles, pens and names stay, so the chart can be refilled without setting it up again.
void CHMXChart::ClearData() {
  for (DataSet& s : m_sets) s.values.clear();
  m_labels.clear();
}

void CHMXChart::Redraw() {
  if (m_hWnd != nullptr) {
    // No erasing is needed, as Paint fills the whole client area. UpdateWindow then paints at once
    // instead of waiting for the message queue.
    Invalidate(FALSE);
    UpdateWindow();
  }
}

BOOL CHMXChart::ChooseBackground() {
  CColorDialog dlg(m_background, CC_FULLOPEN, GetParent());
  if (dlg.DoModal() != IDOK) return FALSE;
  m_background = dlg.GetColor();
  Redraw();
  return TRUE;
}

BOOL CHMXChart::SaveAsBitmap() {
  CFileDialog dlg(FALSE, L".bmp", L"Chart", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"Bitmap (*.bmp)|*.bmp|",
                  GetParent());
  if (dlg.DoModal() != IDOK) return FALSE;
  return WriteBitmapFile(dlg.GetPathName());
}

BOOL CHMXChart::WriteBitmapFile(const CString& path) {
  if (m_hWnd == nullptr) return FALSE;
  // The chart drawn into a 24-bit section of its client size.
  CRect r;
  GetClientRect(&r);
  if (r.Width() <= 0 || r.Height() <= 0) return FALSE;
  PackedDib* dib = dib_create(r.Width(), r.Height(), 24);
  if (dib == nullptr) return FALSE;
  HDC screen = ::GetDC(m_hWnd);
  HDC mem = ::CreateCompatibleDC(screen);
  // Made from the screen's context, because a new memory context holds a monochrome bitmap and
  // would give one without colours.
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, r.Width(), r.Height());
  HGDIOBJ old = ::SelectObject(mem, bmp);
  // After painting, the bitmap is taken out of the context, since GetDIBits requires one that is
  // not selected. It then converts the pixels to 24 bits.
  Paint(mem, r);
  ::SelectObject(mem, old);
  ::GetDIBits(mem, bmp, 0, static_cast<UINT>(r.Height()), dib_bits(dib), reinterpret_cast<BITMAPINFO*>(dib),
              DIB_RGB_COLORS);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(m_hWnd, screen);
  // Rows of a bitmap are padded to 4 bytes: 101 pixels take 303 bytes, stored as 304, so 50 rows
  // make 15200.
  const DWORD image = static_cast<DWORD>(dib_stride(r.Width(), 24) * static_cast<size_t>(r.Height()));
  BITMAPFILEHEADER fh{};
  // The letters B and M in file order, the mark of a bitmap file.
  fh.bfType = 0x4D42;
  // A 24-bit bitmap needs no colour table, so the pixels follow the two headers directly, at 14 +
  // 40 = 54.
  fh.bfOffBits = sizeof fh + sizeof(BITMAPINFOHEADER);
  fh.bfSize = fh.bfOffBits + image;
  dib->biSizeImage = image;
  BOOL ok = FALSE;
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    // The parts are written in file order, and the first failure stops the rest and makes the
    // result FALSE.
    ok = ::WriteFile(file, &fh, sizeof fh, &n, nullptr) &&
         ::WriteFile(file, dib, sizeof(BITMAPINFOHEADER), &n, nullptr) &&
         ::WriteFile(file, dib_bits(dib), image, &n, nullptr);
    ::CloseHandle(file);
  }
  dib_free(dib);
  return ok;
}

void CHMXChart::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // Drawn off screen first, so the curves do not flicker while the line moves.
  HDC mem = ::CreateCompatibleDC(dc.m_hDC);
  HBITMAP bmp = ::CreateCompatibleBitmap(dc.m_hDC, r.Width(), r.Height());
  HGDIOBJ old = ::SelectObject(mem, bmp);
  Paint(mem, r);
  ::BitBlt(dc.m_hDC, 0, 0, r.Width(), r.Height(), mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
}

namespace {
// The alignment decides whether x is the left edge, the centre or the right edge of the text.
void Text(HDC dc, int x, int y, const CString& s, UINT align) {
  ::SetTextAlign(dc, align);
  ::TextOutW(dc, x, y, s, s.GetLength());
}
}   // namespace

void CHMXChart::Paint(HDC dc, const RECT& r) {
  HBRUSH back = ::CreateSolidBrush(m_background);
  ::FillRect(dc, &r, back);
  ::DeleteObject(back);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  HGDIOBJ old_font = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm;
  ::GetTextMetricsW(dc, &tm);
  const int line = tm.tmHeight;

  // The plot area: room for the title and legend above, the y labels left, the x labels and title below.
  const int left = r.left + 6 * tm.tmAveCharWidth, right = r.right - 10;
  const int top = r.top + 2 * line + 8, bottom = r.bottom - 2 * line - 8;
  if (!m_title.IsEmpty()) Text(dc, (r.left + r.right) / 2, r.top + 2, m_title, TA_CENTER | TA_TOP);
  // The legend: a short line in each named set's colour before its name.
  int lx = left;
  for (const DataSet& s : m_sets) {
    if (s.name.IsEmpty()) continue;
    HPEN pen = ::CreatePen(PS_SOLID, 2, s.colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, lx, r.top + line + 4 + line / 2, nullptr);
    ::LineTo(dc, lx + 16, r.top + line + 4 + line / 2);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
    Text(dc, lx + 20, r.top + line + 4, s.name, TA_LEFT | TA_TOP);
    SIZE ext{};
    ::GetTextExtentPoint32W(dc, s.name, s.name.GetLength(), &ext);
    // The name starts 20 after the line's start, and 8 more separate it from the next entry: a
    // name 50 wide moves the next one by 78.
    lx += 28 + ext.cx;
  }
  // Too small for a plot: title and legend are already drawn, and the font must still be put back.
  if (right <= left || bottom <= top) {
    ::SelectObject(dc, old_font);
    return;
  }

  // The longest set gives the x scale for all of them. The largest value starts at 0, so negative
  // values do not affect the scale.
  size_t count = 0;
  double top_value = 0;
  for (const DataSet& s : m_sets) {
    count = std::max(count, s.values.size());
    for (double v : s.values) top_value = std::max(top_value, v);
  }
  // The y range runs from 0 to a whole multiple of the divisions above the largest value.
  const double unit = std::max(1.0, std::ceil(top_value / m_yDivisions));
  const double y_max = unit * m_yDivisions;
  auto y_of = [&](double v) { return bottom - static_cast<int>(std::lround((bottom - top) * v / y_max)); };
  auto x_of = [&](size_t i) {
    // A single point sits at the left edge, which also avoids dividing by 0. Of 5 points the last
    // falls on the right edge; a shorter set ends before it.
    return count <= 1 ? left : left + static_cast<int>((right - left) * static_cast<double>(i) / (count - 1));
  };

  // Grid and axes.
  HPEN grid = ::CreatePen(PS_DOT, 1, RGB(192, 192, 192));
  HPEN axis = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old_pen = ::SelectObject(dc, grid);
  for (int d = 0; d <= m_yDivisions; ++d) {
    const double v = unit * d;
    const int y = y_of(v);
    ::SelectObject(dc, d == 0 ? axis : grid);
    ::MoveToEx(dc, left, y, nullptr);
    ::LineTo(dc, right, y);
    CString t;
    t.Format(L"%d", static_cast<int>(v));
    Text(dc, left - 4, y - line / 2, t, TA_RIGHT | TA_TOP);
  }
  ::SelectObject(dc, axis);
  ::MoveToEx(dc, left, top, nullptr);
  ::LineTo(dc, left, bottom);
  // Labels beyond the longest set are left out, though the first is drawn even without data. The
  // step must be at least 1 for the loop to advance.
  for (size_t i = 0; i < m_labels.size() && i < std::max<size_t>(count, 1); i += static_cast<size_t>(m_labelStep)) {
    const int x = x_of(i);
    ::MoveToEx(dc, x, bottom, nullptr);
    ::LineTo(dc, x, bottom + 3);
    Text(dc, x, bottom + 4, m_labels[i], TA_CENTER | TA_TOP);
  }
  if (!m_xTitle.IsEmpty()) Text(dc, (left + right) / 2, bottom + line + 6, m_xTitle, TA_CENTER | TA_TOP);

  // The curves.
  for (const DataSet& s : m_sets) {
    if (s.values.empty()) continue;
    HPEN pen = ::CreatePen(PS_SOLID, s.pen, s.colour);
    ::SelectObject(dc, pen);
    ::MoveToEx(dc, x_of(0), y_of(s.values[0]), nullptr);
    // MoveToEx draws nothing, so a lone value gets a line one pixel long to be visible.
    if (s.values.size() == 1) ::LineTo(dc, x_of(0) + 1, y_of(s.values[0]));
    // Afterwards the axis pen is selected again, because a pen must not be deleted while the
    // context still uses it.
    for (size_t i = 1; i < s.values.size(); ++i) ::LineTo(dc, x_of(i), y_of(s.values[i]));
    ::SelectObject(dc, axis);
    ::DeleteObject(pen);
  }
  ::SelectObject(dc, old_pen);
  ::DeleteObject(grid);
  ::DeleteObject(axis);
  ::SelectObject(dc, old_font);
}

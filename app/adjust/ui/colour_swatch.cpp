/*
 * Draws a button as a patch of colour and a static control as a bar of hues. The bar looks up
 * every column in a 360-entry table built from the base colour, the same table HueColour reads, so
 * a slider position and the bar draw on one set of colours.
 */
#include "app/adjust/ui/colour_swatch.h"

#include "app/adjust/core/hue_table.h"

// May be called before the window exists; the values are then kept for the first paint.
void CExtraColorButton::SetSwatch(COLORREF colour, BOOL crossed) {
  m_swatch = colour;
  m_crossed = crossed;
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CExtraColorButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  RECT r = dis->rcItem;
  UINT state = DFCS_BUTTONPUSH;
  if (dis->itemState & ODS_SELECTED) state |= DFCS_PUSHED;
  if (m_crossed) state |= DFCS_CHECKED | DFCS_PUSHED;
  ::DrawFrameControl(dis->hDC, &r, DFC_BUTTON, state);
  ::InflateRect(&r, -3, -3);
  HBRUSH brush = ::CreateSolidBrush(m_crossed ? ::GetSysColor(COLOR_BTNFACE) : m_swatch);
  ::FillRect(dis->hDC, &r, brush);
  ::DeleteObject(brush);
}

BEGIN_MESSAGE_MAP(CGradient, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CGradient::GetHueTable(COLORREF table[360]) const {
  BuildHueTable(m_baseColour, reinterpret_cast<uint32_t*>(table));
}

COLORREF CGradient::HueColour(int position) const {
  COLORREF table[360];
  GetHueTable(table);
  return table[position < 0 ? 0 : position > 359 ? 359 : position];
}

void CGradient::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  COLORREF table[360];
  GetHueTable(table);
  const int w = r.Width();
  for (int x = 0; x < w; ++x) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, table[HueBarEntry(x, w)]);
    // The old pen must go back before the delete, because a pen still selected in a DC must not be
    // deleted.
    HGDIOBJ old = ::SelectObject(dc.m_hDC, pen);
    ::MoveToEx(dc.m_hDC, r.left + x, r.top, nullptr);
    ::LineTo(dc.m_hDC, r.left + x, r.bottom);
    ::SelectObject(dc.m_hDC, old);
    ::DeleteObject(pen);
  }
}

// The owner-drawn button that shows a colour, and the static control that paints the hue circle as a
// horizontal bar.
#pragma once

#include <cstdint>

#include "platform/afx/afxwin.h"

class CExtraColorButton : public CButton {
 public:
  COLORREF m_swatch = RGB(192, 192, 192);
  BOOL m_crossed = FALSE;   // drawn pushed in, without its colour
  void SetSwatch(COLORREF colour, BOOL crossed = FALSE);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
};

class CGradient : public CStatic {
 public:
  COLORREF m_baseColour = RGB(255, 0, 0);
  void GetHueTable(COLORREF table[360]) const;
  // The colour the slider position 0..359 stands for.
  COLORREF HueColour(int position) const;

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

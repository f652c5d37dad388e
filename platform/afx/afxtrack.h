// A rectangle the user moves and resizes with the mouse: handles, hit tests, cursors and a tracking loop.
#pragma once

#include "platform/afx/afxdialog.h"

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8
  };

  CRectTracker() = default;
  CRectTracker(LPCRECT rect, UINT style) : m_rect(rect), m_nStyle(style) {}
  virtual ~CRectTracker() = default;

  CRect m_rect;
  UINT m_nStyle = 0;
  int m_nHandleSize = 7;
  CSize m_sizeMin = CSize(7, 7);

  void Draw(CDC* dc) const;
  void GetTrueRect(LPRECT out) const;   // the rectangle with handles and border
  int HitTest(CPoint pt) const;
  int NormalizeHit(int hit) const;   // swaps handles when the rectangle is inverted
  BOOL SetCursor(CWnd* wnd, UINT hit_test) const;
  // Runs a modal mouse loop until the button is released (true: the rectangle changed) or the move is
  // cancelled with Escape, the right button or a lost capture (false, rectangle restored).
  BOOL Track(CWnd* wnd, CPoint pt, BOOL allow_invert = FALSE, CWnd* clip_to = nullptr);
  BOOL TrackRubberBand(CWnd* wnd, CPoint pt, BOOL allow_invert = TRUE);

  virtual void DrawTrackerRect(LPCRECT rect, CWnd* clip_to, CDC* dc, CWnd* wnd);
  virtual void AdjustRect(int handle, LPRECT rect);
  virtual void OnChangedRect(const CRect& old_rect);
  virtual UINT GetHandleMask() const;

 protected:
  void GetHandleRect(int handle, CRect* out) const;
  BOOL TrackHandle(int handle, CWnd* wnd, CPoint pt, CWnd* clip_to);
  bool m_bAllowInvert = false;
  bool m_bErase = false;
  CRect m_rectLast;
};

// A dialog whose controls follow its size. Each anchored control has two anchors, for its top-left
// and its bottom-right corner, given as a point of the dialog's client area in percent (0,0 the
// top-left corner, 100,100 the bottom-right); when the dialog grows by dx, an anchor at x percent
// moves by dx x percent / 100. The dialog gets a sizing border and cannot be made smaller than it
// opened.
#pragma once

#include <vector>

#include "platform/afx/afxwin.h"

// Anchors in percent of the client area.
inline const CSize TOP_LEFT(0, 0), TOP_CENTER(50, 0), TOP_RIGHT(100, 0), MIDDLE_LEFT(0, 50), MIDDLE_CENTER(50, 50),
    MIDDLE_RIGHT(100, 50), BOTTOM_LEFT(0, 100), BOTTOM_CENTER(50, 100), BOTTOM_RIGHT(100, 100);
// The anchor that keeps a corner where it is relative to the other one (the control keeps its size).
inline const CSize NOANCHOR(-1, -1);

class CResizableDialog : public CDialogEx {
  DECLARE_DYNAMIC(CResizableDialog)
 public:
  using CDialogEx::CDialogEx;

  // Anchors a control by id (or window); bottom_right NOANCHOR keeps the control's size.
  void AddAnchor(UINT id, CSize top_left, CSize bottom_right = NOANCHOR);
  void AddAnchor(HWND control, CSize top_left, CSize bottom_right = NOANCHOR);
  void RemoveAllAnchors() { m_anchors.clear(); }
  // Places every anchored control for the current client size.
  void ArrangeLayout();
  CSize GetMinTrackSize() const { return m_minTrack; }

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  struct Anchor {
    HWND hwnd;
    CSize top_left, bottom_right;
    CRect start;   // the control's rectangle in the client area at the reference size
  };
  std::vector<Anchor> m_anchors;
  CSize m_client;     // the client size the anchors were taken at
  CSize m_minTrack;   // the window size the dialog opened with
};

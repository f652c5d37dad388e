// The frame a floating pane sits in: a small top-level window owned by the dock site, with a caption
// of its own (drawn through the visual manager) that the user drags. Dropped near an edge of the dock
// site it docks the pane there; a double click on its caption docks the pane back where it was.
#pragma once

#include "platform/afx/ext/pane.h"

class CPaneFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CPaneFrameWnd)
 public:
  CPaneFrameWnd() = default;
  ~CPaneFrameWnd() override;

  // rect: screen coordinates of the whole frame.
  virtual BOOL Create(CFrameWnd* dock_site, const RECT& rect);
  // Puts pane into this frame (it becomes the frame's child and fills it below the caption).
  void AddPane(CBasePane* pane);
  // Takes the pane out (it goes back to being a child of the dock site); the frame destroys itself.
  CBasePane* RemovePane();
  CBasePane* GetPane() const { return m_pPane; }
  CFrameWnd* GetDockSite() const { return m_pDockSite; }
  int GetCaptionHeight() const;
  // Follows the mouse from now on as if the caption had been pressed at the screen point given
  // (a docked pane that was torn off keeps moving with the mouse).
  void StartDrag(CPoint screen_point);
  void RecalcLayout();
  // Whether showing was put off because the dock site was hidden.
  BOOL m_bDelayShow = FALSE;

  void PostNcDestroy() override { delete this; }

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnLButtonDblClk(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  void OnRButtonUp(UINT flags, CPoint pt);
  void OnCancelMode();
  void OnClose();
  int OnMouseActivate(CWnd* top, UINT hit, UINT msg);
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
  CRect GetCaptionRect() const;
  CRect GetCloseButtonRect() const;
  void EndDrag(bool dock);

  CFrameWnd* m_pDockSite = nullptr;
  CBasePane* m_pPane = nullptr;
  bool m_bDragging = false;
  CPoint m_ptDragOffset;   // the mouse's offset from the frame's top-left corner
  DECLARE_MESSAGE_MAP()
};

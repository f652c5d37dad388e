// The undo pane: the steps of the active image view's history in a check-box list, with Backward,
// Forward, Copy and Remove on its tool bar, and a step dragged out of the list as CF_DIB.
#pragma once

#include <vector>

#include "app/views/edit/ui/undo_hooks.h"
#include "platform/afx/afxcmn.h"
#include "platform/afx/ext/afxtoolbar.h"
#include "platform/afx/ext/dockablepane.h"

class COleDataSource;
class CVmHeaderCtrl;

// The window of the pane's list (null until the pane is created).
extern HWND g_UrListWnd;

class CUrImplPaneToolBar : public CMFCToolBar {
 public:
  BOOL OnUserToolTip(CMFCToolBarButton* button, CString& tip) const override;
  // The buttons belong to the pane: it decides what is enabled and receives the commands.
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  BOOL OnSendCommand(const CMFCToolBarButton* button) override;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
};

class CUrImplPane : public CDockablePane {
 public:
  CUrImplPane();
  ~CUrImplPane() override;
  // The main frame creates the pane: CDockablePane::Create(caption, frame, rect, TRUE, 23, style).
  void AdjustLayout();
  // The list's colours from the current look (called again by the frame after a style change).
  void UrApplyPaneColors();
  BOOL OnBeforeShowPaneMenu(CMenu& menu) override;

  BOOL IsCommandEnabled(UINT id) const;
  void RunCommand(UINT id);
  // The data a drag of row offers (CF_DIB, a copy of the step's image), or null; the caller runs
  // DoDragDrop and releases it.
  COleDataSource* CreateDragSource(int row);

  CListCtrl& List() { return m_wndList; }
  CUrImplPaneToolBar& ToolBar() { return m_wndToolBar; }
  std::vector<int> SelectedRows() const;

  void OnBackward();
  void OnForward();
  void OnCopyStep();
  void OnRemoveSteps();

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  void OnSetFocus(CWnd* old);
  void OnContextMenu(CWnd* wnd, CPoint point);
  void OnDestroy();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnListDblClk(NMHDR* hdr);
  void OnListClick(NMHDR* hdr);
  void OnListBeginDrag(NMHDR* hdr);

  CUrImplPaneToolBar m_wndToolBar;
  CListCtrl m_wndList;
  CVmHeaderCtrl* m_pHeader = nullptr;
  class ListSink;
  ListSink* m_pSink = nullptr;
  bool m_bUpdatingChecks = false;   // the history is setting the check marks
  DECLARE_MESSAGE_MAP()
};

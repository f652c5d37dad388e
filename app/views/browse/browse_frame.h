// The browse frame: the one MDI child window that holds the browser view.
#pragma once

#include "app/views/browse/browse_view.h"
#include "platform/afx/afxwin.h"

constexpr UINT kBrowseFrameResource = 131;

class CBrowseFrame : public CMDIChildWndEx {
  DECLARE_DYNCREATE(CBrowseFrame)
 public:
  CBrowseFrame() = default;
  ~CBrowseFrame() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void ActivateFrame(int cmd_show = -1) override;
  CBrowseView* View() { return &m_View; }

 protected:
  CBrowseView m_View;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  void OnFrameClose();
  void OnCloseOthers();
  DECLARE_MESSAGE_MAP()
};

extern CBrowseFrame* g_BrowseFrame;

// Brings the browse frame forward, creating it through the browse services' frame factory when there
// is none; FALSE when it could not.
BOOL ShowBrowseFrame();
// Whether a child window of the main frame is the browse frame.
bool IsBrowseWindow(CWnd* child);

// The application's MDI main frame window.
#pragma once

#include "platform/afx/afxwin.h"

namespace zv {

// The window class name of the main frame, the same in every build: a second start finds the first
// instance through it.
extern const WCHAR kMainFrameClass[];

}   // namespace zv

class CMainFrame : public CMDIFrameWndEx {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame() = default;
  ~CMainFrame() override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

 protected:
  DECLARE_MESSAGE_MAP()
};

// The main frame; also the application's main window.
extern CMainFrame* g_MainFrame;

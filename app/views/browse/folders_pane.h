// The folders pane: a tree of the shell's folders with a small tool bar (back, forward, the auto-save
// folder, the browser). Its selection is the folder the browser shows.
#pragma once

#include <memory>

#include "app/views/browse/core/browse_rules.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxshelltreectrl.h"
#include "platform/afx/ext/afxtoolbar.h"

constexpr UINT kFoldersToolBar = 401, kFoldersTreeId = 1;
constexpr UINT kFoldersBack = 32107, kFoldersForward = 32108, kFoldersAutoSave = 32109, kFoldersBrowse = 32111;

class CFolderPaneToolBar : public CMFCToolBar {
 public:
  BOOL OnUserToolTip(CMFCToolBarButton* button, CString& tip) const override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  BOOL OnSendCommand(const CMFCToolBarButton* button) override;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
};

class CFoldersPane : public CDockablePane {
 public:
  CFoldersPane();
  ~CFoldersPane() override;

  // The file-system path of the selected folder with a trailing backslash; FALSE for none or a
  // virtual folder.
  BOOL GetSelectedFolder(WCHAR path[MAX_PATH]) const;
  BOOL SelectFolder(LPCWSTR path) { return m_wndTree.SelectPath(path); }
  void AdjustLayout();
  void ApplyTreeColors();
  bool IsCommandEnabled(UINT id) const;
  void GoBack();
  void GoForward();
  CMFCShellTreeCtrl& Tree() { return m_wndTree; }
  CFolderPaneToolBar& ToolBar() { return m_wndToolBar; }

  // The auto-save button's folder and the folder selected at start-up come from the browse services
  // (browse_services.h).
  static BOOL s_DblclickFolders;

 protected:
  using IdList = std::shared_ptr<ITEMIDLIST>;
  CFolderPaneToolBar m_wndToolBar;
  CMFCShellTreeCtrl m_wndTree;
  zv::browse::FolderHistory<IdList> m_History;

  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  void OnSetFocus(CWnd* old);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void SelectIdList(const IdList& pidl);
  DECLARE_MESSAGE_MAP()
};

// The folders pane of the main frame (set when it is created), or null.
extern CFoldersPane* g_FoldersPane;

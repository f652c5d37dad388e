// The about box (template 134): display name, notice, version and build lines, the maker's link and,
// when a checked update waits, the button that runs it. Ctrl+C copies its texts.
#pragma once

#include "platform/afx/afxdlgs.h"
#include "platform/afx/ext/afxbutton.h"

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // The texts Ctrl+C puts on the clipboard.
  CString CopyText() const;

 protected:
  void OnUpgrade();
  DECLARE_MESSAGE_MAP()
  CMFCLinkCtrl m_link;
};

// The progress dialog of a job (template 1087): a bar that follows the worker's WM_SCOPE_PROGRESS and
// a Cancel button that stops the worker and waits for it while the messages keep flowing. The dialog
// has a window class of its own, so it is told apart from every other dialog.
#pragma once

#include "app/processing/jobs/job_context.h"
#include "platform/afx/afxdialog.h"

namespace zv::jobs {
extern const WCHAR kProgressDialogClass[];
// Registers the class once (the template names it).
void RegisterProgressDialogClass();
}   // namespace zv::jobs

class CProgressDlg : public CDialog {
 public:
  CProgressDlg(const usys_smartptr& job, CWnd* parent = nullptr);
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

 protected:
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  ProcessContextBase* Job() const { return static_cast<ProcessContextBase*>(job.get()); }
  usys_smartptr job;
  bool inCancel = false;
  DECLARE_MESSAGE_MAP()
};

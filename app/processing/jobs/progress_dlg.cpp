/*
 * Shows a job's progress and releases its suspended worker. OnInitDialog publishes the window
 * handle and resumes the thread, OnProgress moves the bar and closes the dialog on 101, and
 * OnCancel sets the cancel flag and waits for the thread to end.
 */
#include "app/processing/jobs/progress_dlg.h"

#include <commctrl.h>

#include "app/common/scope_messages.h"
#include "app/common/translation/dialog_translation.h"
#include "app/processing/jobs/jobs_res.h"

namespace zv::jobs {

const WCHAR kProgressDialogClass[] = L"ZvJobProgress";

void RegisterProgressDialogClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSW wc{};
  ::GetClassInfoW(nullptr, MAKEINTRESOURCEW(32770), &wc);   // the system's dialog class
  wc.style |= CS_GLOBALCLASS;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kProgressDialogClass;
  // An existing class counts as success; after any other error done stays false and the next call
  // tries again.
  done = ::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}   // namespace zv::jobs

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
ON_MESSAGE(WM_SCOPE_PROGRESS, OnProgress)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(const usys_smartptr& context, CWnd* parent) : CDialog(IDD_PROGRESS, parent), job(context) {}

INT_PTR CProgressDlg::DoModal() {
  // The template names this class, so the dialog could not be created without it.
  zv::jobs::RegisterProgressDialogClass();
  return CDialog::DoModal();
}

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::TranslateImageDialog(m_hWnd, L"IDD_PROGRESS");
  SendDlgItemMessageW(IDC_JOB_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ProcessContextBase* context = Job();
  // Without a worker nothing would ever end the dialog.
  if (context == nullptr || context->thread == nullptr) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // Set before the resume so that the worker finds it; RunJob also takes a non-null value as proof
  // that the worker was resumed.
  context->progressWnd = m_hWnd;
  ::ResumeThread(context->thread);
  return TRUE;
}

LRESULT CProgressDlg::OnProgress(WPARAM wParam, LPARAM) {
  SendDlgItemMessageW(IDC_JOB_PROGRESS, PBM_SETPOS, wParam, 0);
  // Calls the base directly, since the override would mark a finished job as cancelled.
  if (wParam > 100) CDialog::OnCancel();
  return 0;
}

void CProgressDlg::OnCancel() {
  // The loop below dispatches messages, so a second Cancel click can arrive here during the wait.
  if (inCancel) return;
  inCancel = true;
  ProcessContextBase* context = Job();
  if (context != nullptr && context->thread != nullptr) {
    context->cancel.store(1);
    bool quit = false;
    WPARAM quit_code = 0;
    for (;;) {
      const DWORD r = ::MsgWaitForMultipleObjects(1, &context->thread, FALSE, INFINITE, QS_ALLINPUT);
      // The value for waiting messages is WAIT_OBJECT_0 + 1; anything else means the thread ended
      // or the wait failed.
      if (r != WAIT_OBJECT_0 + 1) break;
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quit = true;
          quit_code = msg.wParam;
          continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    // Posted again only after the wait, because the loop above would otherwise keep fetching it
    // instead of leaving it to the outer loop.
    if (quit) ::PostQuitMessage(static_cast<int>(quit_code));
  }
  CDialog::OnCancel();
  inCancel = false;
}

// The batch-save dialog (see batch_save_dlg.h).
#include "app/views/browse/batch_save_dlg.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "app/views/browse/browse_module.h"

BOOL (*CBatchSaveDlg::s_LoadFolder)(WCHAR path[MAX_PATH]) = nullptr;
void (*CBatchSaveDlg::s_StoreFolder)(const WCHAR* path) = nullptr;

namespace {

const WCHAR* Text(const char* key, const WCHAR* fallback) {
  const WCHAR* t = g_BrowseHooks.translate ? g_BrowseHooks.translate(key) : nullptr;
  return t != nullptr && *t ? t : fallback;
}

}   // namespace

CBatchSaveDlg::CBatchSaveDlg(CWnd* parent) : CDialog(kBatchSaveTemplate, parent) {}

BOOL CBatchSaveDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (g_BrowseHooks.translate_dialog) g_BrowseHooks.translate_dialog(m_hWnd, "IDD_BATCHSAVE");
  WCHAR folder[MAX_PATH] = {};
  if (s_LoadFolder != nullptr && s_LoadFolder(folder)) ::SetDlgItemTextW(m_hWnd, kBatchSaveFolderEdit, folder);
  return TRUE;
}

BOOL CBatchSaveDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kBatchSaveBrowse && HIWORD(wParam) == BN_CLICKED) {
    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (LPITEMIDLIST pidl = ::SHBrowseForFolderW(&info)) {
      WCHAR path[MAX_PATH] = {};
      if (::SHGetPathFromIDListW(pidl, path)) ::SetDlgItemTextW(m_hWnd, kBatchSaveFolderEdit, path);
      ::CoTaskMemFree(pidl);
    }
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// An empty folder or one that cannot be qualified is refused with the field focused.
void CBatchSaveDlg::OnOK() {
  WCHAR text[MAX_PATH] = {};
  ::GetDlgItemTextW(m_hWnd, kBatchSaveFolderEdit, text, MAX_PATH);
  ::StrTrimW(text, L" \t");
  HWND field = ::GetDlgItem(m_hWnd, kBatchSaveFolderEdit);
  if (text[0] == 0) {
    ::SetFocus(field);
    AfxMessageBox(Text("ids_zoltview_emptydir", L"Please enter a folder."), MB_ICONINFORMATION);
    return;
  }
  WCHAR qualified[MAX_PATH] = {};
  if (!::PathSearchAndQualifyW(text, qualified, MAX_PATH)) {
    ::SetFocus(field);
    AfxMessageBox(Text("ids_zoltview_invaliddir", L"The folder is not valid."), MB_ICONINFORMATION);
    return;
  }
  lstrcpynW(m_szFolder, qualified, MAX_PATH);
  if (s_StoreFolder != nullptr) s_StoreFolder(m_szFolder);
  CDialog::OnOK();
}

// The batch-save dialog (see batch_save_dlg.h).
#include "app/views/browse/batch_save_dlg.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <ctime>

#include "app/views/browse/browse_module.h"
#include "app/views/browse/core/browse_rules.h"

namespace {

// Lets the user choose a folder and a naming, with a live sample of the resulting name. The
// constructor takes the stored naming and the file types from the browse services, and
// OnInitDialog puts them into the controls. From then on OnCommand calls ShowSample at a change,
// which reads the controls back into m_Naming, so that member follows the screen. OnOK checks the
// folder and the prefix before it stores anything. Service and hook pointers may be null and are
// tested before they are called.
const WCHAR* Text(const char* key, const WCHAR* fallback) {
  const WCHAR* t = zv::browse::Services().hooks.translate ? zv::browse::Services().hooks.translate(key) : nullptr;
  // An empty translation counts as none, so the fallback shows instead of a blank text.
  return t != nullptr && *t ? t : fallback;
}

const WCHAR* W(const std::u16string& s) {
  // The pointer belongs to the string and holds only while that string lives unchanged.
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

std::u16string ItemText(HWND dialog, int id) {
  // Text beyond MAX_PATH - 1 characters is cut off; blanks and tabs are trimmed at both ends only.
  WCHAR text[MAX_PATH] = {};
  ::GetDlgItemTextW(dialog, id, text, MAX_PATH);
  ::StrTrimW(text, L" \t");
  return reinterpret_cast<const char16_t*>(text);
}

}   // namespace

std::u16string BatchSampleName(const BatchNaming& naming, long long now) {
  std::tm local{};
  const time_t t = static_cast<time_t>(now);
  // localtime returns null for a time it cannot convert, and local then stays zeroed. The result
  // is copied because it lies in storage the library reuses.
  if (const std::tm* lt = std::localtime(&t)) local = *lt;
  return zv::browse::SampleFileName(naming.prefix, naming.format, naming.type, local);
}

CBatchSaveDlg::CBatchSaveDlg(CWnd* parent) : CDialog(kBatchSaveTemplate, parent) {
  const zv::browse::BrowseServices& svc = zv::browse::Services();
  // Without this service the defaults of BatchNaming stand.
  if (svc.load_batch_naming != nullptr) svc.load_batch_naming(&m_Naming);
  if (svc.batch_file_types != nullptr) m_Types = svc.batch_file_types();
  // The list must never be empty: OnInitDialog indexes it with chosen, which is 0 when no type
  // matches.
  if (m_Types.empty()) m_Types.push_back(u"jpg");
}

BOOL CBatchSaveDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (zv::browse::Services().hooks.translate_dialog)
    zv::browse::Services().hooks.translate_dialog(m_hWnd, "IDD_BATCHSAVE");
  WCHAR folder[MAX_PATH] = {};
  if (auto load_folder = zv::browse::Services().load_batch_folder; load_folder != nullptr && load_folder(folder))
    ::SetDlgItemTextW(m_hWnd, kBatchSaveFolderEdit, folder);
  HWND formats = ::GetDlgItem(m_hWnd, kBatchSaveFormat);
  // The position in this list is the format number itself, read back by ShowSample, so the order
  // must stay: 0 to 3 the time stamps, 4 the running number. A stored format out of range selects
  // 4.
  for (const WCHAR* item : {L"yymmddHHMMSS", L"yyyymmddHHMMSS", L"yy-mm-dd-HH-MM-SS", L"yyyy-mm-dd-HH-MM-SS",
                            Text("ids_zoltview_nameformat_nnnn", L"nnnn (Sequence Number)")})
    ::SendMessageW(formats, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  ::SendMessageW(formats, CB_SETCURSEL, m_Naming.format >= 0 && m_Naming.format <= 4 ? m_Naming.format : 4, 0);
  ::SetDlgItemTextW(m_hWnd, kBatchSavePrefix, W(m_Naming.prefix));
  HWND types = ::GetDlgItem(m_hWnd, kBatchSaveType);
  int chosen = 0;
  for (size_t i = 0; i < m_Types.size(); ++i) {
    ::SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(m_Types[i])));
    // Case is ignored, so a stored "JPG" selects "jpg"; a type that is not offered leaves the
    // first one chosen.
    if (lstrcmpiW(W(m_Types[i]), W(m_Naming.type)) == 0) chosen = static_cast<int>(i);
  }
  ::SendMessageW(types, CB_SETCURSEL, chosen, 0);
  // Takes the list's own spelling, or the first type if the stored one was not found.
  m_Naming.type = m_Types[static_cast<size_t>(chosen)];
  ShowSample();
  return TRUE;
}

// The sample follows the format, the prefix and the type as they are chosen.
void CBatchSaveDlg::ShowSample() {
  const LRESULT format = ::SendDlgItemMessageW(m_hWnd, kBatchSaveFormat, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives a negative value when nothing is selected; the naming is then left alone.
  if (format < 0) return;
  m_Naming.format = static_cast<int>(format);
  m_Naming.prefix = ItemText(m_hWnd, kBatchSavePrefix);
  const LRESULT type = ::SendDlgItemMessageW(m_hWnd, kBatchSaveType, CB_GETCURSEL, 0, 0);
  // With no type selected, as while the list is still unfilled, the earlier type is kept.
  if (type >= 0 && static_cast<size_t>(type) < m_Types.size()) m_Naming.type = m_Types[static_cast<size_t>(type)];
  const std::u16string sample = BatchSampleName(m_Naming, static_cast<long long>(std::time(nullptr)));
  if (!sample.empty()) ::SetDlgItemTextW(m_hWnd, kBatchSaveSample, W(sample));
}

BOOL CBatchSaveDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kBatchSaveBrowse && code == BN_CLICKED) {
    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // Cancelling returns null and leaves the folder field as it was. The returned item list
    // belongs to the caller, hence the CoTaskMemFree.
    if (LPITEMIDLIST pidl = ::SHBrowseForFolderW(&info)) {
      WCHAR path[MAX_PATH] = {};
      // Fails for an item that has no file system path, and the field then keeps its text.
      if (::SHGetPathFromIDListW(pidl, path)) ::SetDlgItemTextW(m_hWnd, kBatchSaveFolderEdit, path);
      ::CoTaskMemFree(pidl);
    }
    return TRUE;
  }
  if ((id == kBatchSavePrefix && code == EN_CHANGE) ||
      ((id == kBatchSaveFormat || id == kBatchSaveType) && code == CBN_SELCHANGE)) {
    ShowSample();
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
  // Tested after trimming, so a field of blanks only counts as empty.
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
  // The prefix becomes part of every file name: characters no name may hold are refused.
  const std::u16string prefix = ItemText(m_hWnd, kBatchSavePrefix);
  if (prefix.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) {
    ::SetFocus(::GetDlgItem(m_hWnd, kBatchSavePrefix));
    AfxMessageBox(
        Text("ids_zoltview_invalidprefix", L"A prefix cannot hold a backslash or any of the characters / : * ? \" < > |."),
        MB_ICONINFORMATION);
    return;
  }
  // Reached only when folder and prefix have passed, so a refused OK leaves the folder member
  // unchanged.
  lstrcpynW(m_szFolder, qualified, MAX_PATH);
  // Reads the controls once more, so that the naming stored below is what the dialog shows.
  ShowSample();
  const zv::browse::BrowseServices& svc = zv::browse::Services();
  if (svc.store_batch_folder != nullptr) svc.store_batch_folder(m_szFolder);
  if (svc.store_batch_naming != nullptr) svc.store_batch_naming(m_Naming);
  // Closes the dialog, so it comes last; the refusals above return without it and keep the dialog
  // open.
  CDialog::OnOK();
}

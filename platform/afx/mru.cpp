// The recent file list and its place in the profile.
#include "platform/afx/afxwin.h"

CRecentFileList::CRecentFileList(UINT start_id, LPCWSTR section, LPCWSTR entry_format, int size, int max_display_length)
    : m_nSize(size < 1 ? 1 : size),
      m_strSectionName(section),
      m_strEntryFormat(entry_format),
      m_nStart(start_id),
      m_nMaxDisplayLength(max_display_length) {
  // The array has m_nSize slots from the start, and an empty string marks an unused one.
  m_arrNames.SetSize(m_nSize);
}

void CRecentFileList::Add(LPCWSTR path) {
  if (!path || !*path) return;
  // Copied before the shifting, because path may point into one of the strings that are about to
  // move.
  CString name = path;
  int at = m_nSize - 1;   // by default the last entry drops out
  for (int i = 0; i < m_nSize; ++i) {
    if (m_arrNames[i].CompareNoCase(name) == 0) {
      at = i;
      break;
    }
  }
  // Entries above the match, or above the last slot, move down by one. Adding C to A, B, C, D
  // gives C, A, B, D; adding E to A, B, C, D gives E, A, B, C.
  for (int i = at; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
  m_arrNames[0] = name;
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= m_nSize) return;
  // Closing the gap keeps the used slots together at the front, which UpdateMenu relies on when it
  // stops at the first empty one.
  for (int i = index; i < m_nSize - 1; ++i) m_arrNames[i] = m_arrNames[i + 1];
  m_arrNames[m_nSize - 1].Empty();
}

void CRecentFileList::ReadList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < m_nSize; ++i) {
    CString entry;
    // Entry names count from 1 while slots count from 0.
    entry.Format(m_strEntryFormat, i + 1);
    m_arrNames[i] = app->GetProfileString(m_strSectionName, entry);
  }
}

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // The section is written afresh so that no stale entry outlives a shorter list.
  app->WriteProfileString(m_strSectionName, nullptr, nullptr);
  for (int i = 0; i < m_nSize; ++i) {
    if (m_arrNames[i].IsEmpty()) continue;
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    app->WriteProfileString(m_strSectionName, entry, m_arrNames[i]);
  }
}

BOOL CRecentFileList::GetDisplayName(CString& out, int index, LPCWSTR cur_dir, int cur_dir_length,
                                     BOOL at_least_name) const {
  // The index is not checked here, so it must lie between 0 and m_nSize - 1.
  const CString& path = m_arrNames[index];
  if (path.IsEmpty()) return FALSE;
  int slash = path.ReverseFind('\\');
  // Equal lengths mean the file lies directly in cur_dir: for C:\work, length 7, C:\work\a.txt has
  // its last backslash at 7 and shows as a.txt, while a file in a subfolder keeps its path.
  if (cur_dir && cur_dir_length > 0 && slash == cur_dir_length &&
      CString(path.Left(slash)).CompareNoCase(CString(cur_dir, cur_dir_length)) == 0) {
    out = path.Mid(slash + 1);
    return TRUE;
  }
  out = path;
  if (m_nMaxDisplayLength > 0 && out.GetLength() > m_nMaxDisplayLength) {
    CString name = path.Mid(slash + 1);
    // The 4 stands for the three dots and the backslash. With a limit of 30 and a name of 10
    // characters, 16 are kept in front: 16 + 4 + 10 = 30. Below 3 there is no room even for the
    // drive and its backslash.
    int keep_front = m_nMaxDisplayLength - name.GetLength() - 4;
    if (keep_front >= 3)
      out = path.Left(keep_front) + L"...\\" + name;
    else if (at_least_name)
      out = name;
    else
      out = path.Left(m_nMaxDisplayLength);
  }
  return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* ui) {
  CMenu* menu = ui->m_pMenu;
  if (!menu) return;
  // Fetched before the item is deleted below, and only once, to serve as the placeholder when the
  // list is empty.
  if (m_strOriginal.IsEmpty()) menu->GetMenuString(ui->m_nID, m_strOriginal, MF_BYCOMMAND);
  // Drop the old entries, then list the files in their place.
  for (int i = 0; i < m_nSize; ++i) menu->DeleteMenu(ui->m_nID + i, MF_BYCOMMAND);
  WCHAR dir[MAX_PATH];
  int dir_length = static_cast<int>(::GetCurrentDirectoryW(MAX_PATH, dir));
  int shown = 0;
  for (int i = 0; i < m_nSize; ++i) {
    CString name;
    if (!GetDisplayName(name, i, dir, dir_length)) break;
    // A single ampersand in a path would be taken as a mnemonic mark.
    name.Replace(L"&", L"&&");
    CString text;
    // The tenth entry gets the digit 0, and the eleventh starts again at 1.
    text.Format(L"&%d %s", (i + 1) % 10, static_cast<LPCWSTR>(name));
    menu->InsertMenu(ui->m_nIndex + shown, MF_STRING | MF_BYPOSITION, ui->m_nID + i, text);
    ++shown;
  }
  if (shown == 0) {
    menu->InsertMenu(ui->m_nIndex, MF_STRING | MF_BYPOSITION | MF_GRAYED, ui->m_nID,
                     m_strOriginal.IsEmpty() ? L"Recent File" : static_cast<LPCWSTR>(m_strOriginal));
    shown = 1;
  }
  // The frame's update walk continues after what was inserted.
  ui->m_nIndex += shown - 1;
  ui->m_nIndexMax = menu->GetMenuItemCount();
  ui->m_bEnableChanged = TRUE;
}

void CWinApp::LoadStdProfileSettings(UINT max_mru) {
  delete m_pRecentFileList;
  // Null means that no list is kept, and the two methods below test for it.
  m_pRecentFileList = nullptr;
  if (max_mru == 0) return;
  if (max_mru > 16) max_mru = 16;
  m_pRecentFileList = new CRecentFileList(ID_FILE_MRU_FILE1, L"Recent File List", L"File%d", static_cast<int>(max_mru));
  m_pRecentFileList->ReadList();
}

void CWinApp::AddToRecentFileList(LPCWSTR path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* ui) {
  if (m_pRecentFileList)
    m_pRecentFileList->UpdateMenu(ui);
  else
    ui->Enable(FALSE);
}

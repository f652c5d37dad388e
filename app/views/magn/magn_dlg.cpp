/*
 * Runs the editing of magnification entries in a list whose row i shows entry i of the working
 * table, so a selected row number serves directly as an entry index. The handlers change m_working
 * first, then bring the list into line, and last recompute which buttons are enabled. OnOK copies
 * the entries back, and RunMagnificationCommand then corrects the current index, saves the table
 * and notifies the main window, in that order. Translation and export name are shared by the whole
 * file and have to be set before a dialog opens to take effect in it.
 */
#include "app/views/magn/magn_dlg.h"

#include <cstring>
#include <utility>

#include "app/layers/core/value_text.h"
#include "app/views/magn/magn_file.h"
#include "platform/afx/afxdlgs.h"
#include "resources/magn_res.h"

namespace zv::magn {

namespace {

const zv::Translation* g_translation = nullptr;
std::u16string g_export_name = u"ZoltView";

// The translated text of key, or the built-in text.
CString Text(const char* key, const WCHAR* built_in) {
  if (g_translation != nullptr)
    if (const WCHAR* t = g_translation->Text(key); t != nullptr && t[0] != 0) return CString(t);
  return CString(built_in);
}

// The pointer belongs to s and is valid only while s lives unchanged, so callers keep the string
// in a variable across the call.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// Pairs of shown text and pattern, parted by "|" and closed by "||", as CFileDialog expects.
constexpr WCHAR kMagnFilter[] = L"Magn Files (*.magn)|*.magn|All Files (*.*)|*.*||";

}   // namespace

void SetMagnTranslation(const zv::Translation* translation) {
  g_translation = translation;
}

void SetMagnExportName(const std::u16string& name) {
  g_export_name = name;
}

}   // namespace zv::magn

using namespace zv::magn;

BEGIN_MESSAGE_MAP(CMagDlg, CResizableDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_MAG_LIST, OnItemChanged)
ON_BN_CLICKED(IDC_MAG_UP, OnUp)
ON_BN_CLICKED(IDC_MAG_DOWN, OnDown)
ON_BN_CLICKED(IDC_MAG_DELETE, OnDelete)
ON_BN_CLICKED(IDC_MAG_CLEARALL, OnClearAll)
ON_BN_CLICKED(IDC_MAG_IMPORT, OnImport)
ON_BN_CLICKED(IDC_MAG_EXPORT, OnExport)
END_MESSAGE_MAP()

CMagDlg::CMagDlg(MagnTable& table, CWnd* parent) : CResizableDialog(IDD_MAG, parent), m_table(table) {
  m_working.entries = table.entries;
}

BOOL CMagDlg::OnInitDialog() {
  if (g_translation != nullptr) g_translation->TranslateDialog(m_hWnd, L"IDD_MAG");
  CResizableDialog::OnInitDialog();
  // The control has to be attached before the columns and rows below can be added through m_list.
  m_list.SubclassDlgItem(IDC_MAG_LIST, this);
  // The list grows with the dialog in both directions, while the buttons keep their distance to
  // the right edge.
  AddAnchor(IDC_MAG_LIST, TOP_LEFT, BOTTOM_RIGHT);
  for (UINT id : {UINT(IDOK), UINT(IDCANCEL), UINT(IDC_MAG_UP), UINT(IDC_MAG_DOWN), UINT(IDC_MAG_DELETE),
                  UINT(IDC_MAG_CLEARALL), UINT(IDC_MAG_IMPORT), UINT(IDC_MAG_EXPORT)})
    AddAnchor(id, TOP_RIGHT);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);

  CRect client;
  m_list.GetClientRect(&client);
  // Room for a vertical scroll bar is set aside, so that a long list does not force a horizontal
  // one. A client width of 400 with a 17 pixel bar gives w = 377 and columns of 120 and 257; a w
  // of 177 is split into 88 and 88.
  const int w = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - 6;
  const int first = w < 240 ? w / 2 : 120, second = w < 240 ? w / 2 : w - 120;
  m_list.InsertColumn(0, Text("ids_mag_column0", L"Name"), LVCFMT_LEFT, first);
  m_list.InsertColumn(1, Text("ids_mag_column1", L"Pixels/Meter"), LVCFMT_CENTER, second);

  for (int id : {IDC_MAG_DELETE, IDC_MAG_UP, IDC_MAG_DOWN}) GetDlgItem(id)->EnableWindow(FALSE);
  FillList();
  UpdateTableButtons();
  return TRUE;
}

void CMagDlg::OnOK() {
  // The base call only marks the dialog as ended, so the members are still usable below. DoModal
  // returns after this handler, and its caller therefore finds the new entries in the table.
  CResizableDialog::OnOK();
  m_table.entries = m_working.entries;
}

bool CMagDlg::ChooseImportFile(CString& path) {
  CFileDialog dlg(TRUE, L".magn", nullptr, OFN_HIDEREADONLY, kMagnFilter, this);
  if (dlg.DoModal() != IDOK) return false;
  path = dlg.GetPathName();
  return true;
}

bool CMagDlg::ChooseExportFile(CString& path) {
  // The system dialog itself asks before an existing file is chosen, so OnExport need not ask
  // again.
  CFileDialog dlg(FALSE, L".magn", W(g_export_name), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kMagnFilter, this);
  if (dlg.DoModal() != IDOK) return false;
  path = dlg.GetPathName();
  return true;
}

void CMagDlg::FillList() {
  // The selection is lost with the old rows. Move selects its row again afterwards, and callers
  // refresh the selection buttons.
  m_list.DeleteAllItems();
  for (int i = 0, n = m_working.Count(); i < n; ++i) {
    const std::u16string name = EntryName(m_working.entries[i]);
    const int item = m_list.InsertItem(i, W(name));
    const std::u16string value = zv::layers::FormatSingle(zv::layers::LayerState(), m_working.entries[i].pixelsPerMetre);
    m_list.SetItemText(item, 1, W(value));
  }
  GetDlgItem(IDC_MAG_CLEARALL)->EnableWindow(m_list.GetItemCount() > 0);
}

void CMagDlg::UpdateTableButtons() {
  const BOOL any = m_working.Count() > 0;
  GetDlgItem(IDC_MAG_EXPORT)->EnableWindow(any);
  GetDlgItem(IDC_MAG_CLEARALL)->EnableWindow(any);
}

int CMagDlg::Selected() const {
  // The search starts before the first row; -1 means that nothing is selected.
  return m_list.GetNextItem(-1, LVNI_SELECTED);
}

void CMagDlg::Select(int item) {
  m_list.SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(item, FALSE);
}

void CMagDlg::UpdateSelectionButtons() {
  const int s = Selected(), n = m_list.GetItemCount();
  GetDlgItem(IDC_MAG_DELETE)->EnableWindow(s >= 0);
  // Up is off on the first row and Down on the last: with three rows, row 0 allows only Down, row
  // 1 both and row 2 only Up. A single row allows neither.
  GetDlgItem(IDC_MAG_UP)->EnableWindow(s >= 0 && n >= 2 && s != 0);
  GetDlgItem(IDC_MAG_DOWN)->EnableWindow(s >= 0 && n >= 2 && s != n - 1);
}

void CMagDlg::OnItemChanged(NMHDR*, LRESULT* result) {
  // Moving the selection notifies for the row that loses it as well as for the one that gains it,
  // so the state is read from the list and not from the notification.
  UpdateSelectionButtons();
  *result = 0;
}

void CMagDlg::Move(int from, int to) {
  const int n = m_working.Count();
  // Also stops a move past either end: Up on row 0 asks for target -1 and changes nothing.
  if (from < 0 || to < 0 || from >= n || to >= n) return;
  std::swap(m_working.entries[from], m_working.entries[to]);
  FillList();
  Select(to);
  UpdateTableButtons();
  UpdateSelectionButtons();
}

void CMagDlg::OnUp() {
  const int s = Selected();
  if (s >= 0) Move(s, s - 1);
}

void CMagDlg::OnDown() {
  const int s = Selected();
  if (s >= 0) Move(s, s + 1);
}

void CMagDlg::OnDelete() {
  if (AfxMessageBox(Text("ids_mag_deleteitem", L"Delete the selected magnification entry?"),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const int s = Selected();
  const int n = m_working.Count();
  if (s < 0 || s >= n) return;
  // Entries in use end at the first empty name, so blanking the last one's name is enough to
  // remove it.
  if (s == n - 1) {
    std::memset(m_working.entries[s].name, 0, sizeof m_working.entries[s].name);
  } else {
    // All slots behind s move up, the empty ones included, so no gap is left to cut the list
    // short: deleting B from A, B, C leaves A, C and then an empty name. In a full table the last
    // slot would otherwise remain as a second copy of its neighbour, hence the blanking
    // afterwards.
    for (int i = s; i + 1 < kMagnEntries; ++i) m_working.entries[i] = m_working.entries[i + 1];
    std::memset(m_working.entries[kMagnEntries - 1].name, 0, sizeof m_working.entries[kMagnEntries - 1].name);
  }
  // Removing the same row keeps rows and entries in step without a refill.
  m_list.DeleteItem(s);
  UpdateTableButtons();
  UpdateSelectionButtons();
}

void CMagDlg::OnClearAll() {
  if (AfxMessageBox(Text("ids_mag_deleteallitem", L"Delete all magnification entries?"), MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return;
  for (MagnEntry& e : m_working.entries) std::memset(e.name, 0, sizeof e.name);
  m_list.DeleteAllItems();
  UpdateTableButtons();
  UpdateSelectionButtons();
}

void CMagDlg::OnImport() {
  // The question is asked only when there are entries to lose.
  if (m_working.Count() > 0 &&
      AfxMessageBox(Text("ids_mag_import", L"Importing replaces the current magnification entries. Continue?"),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CString path;
  if (!ChooseImportFile(path)) return;
  MagnReadFile(m_working, path);   // a bad file leaves the working table empty
  m_working.current = -1;          // the file's index is not the dialog's
  FillList();
  UpdateTableButtons();
  UpdateSelectionButtons();
}

void zv::magn::ReportMagnSaveFailure(LPCWSTR path) {
  const CString format = Text("ids_zoltview_savefilefail2", L"The file \"%s\" could not be saved.");
  std::u16string text(reinterpret_cast<const char16_t*>(format.GetString()));
  // The path is put in by plain replacement, not by a format call, so a "%" within it does no
  // harm. A translation without "%s" is shown as it is.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
    text.replace(at, 2, reinterpret_cast<const char16_t*>(path));
  AfxMessageBox(reinterpret_cast<LPCWSTR>(text.c_str()), MB_OK | MB_ICONWARNING);
}

void CMagDlg::OnExport() {
  CString path;
  if (!ChooseExportFile(path)) return;
  // The exported file carries index 0, not the application's current index.
  if (!MagnWriteFile(m_working, 0, path)) ReportMagnSaveFailure(path);
}

void RunMagnificationCommand(CWnd* parent) {
  MagnTable& table = AppMagnTable();
  CMagDlg dlg(table, parent);
  if (dlg.DoModal() != IDOK) return;
  // The dialog may have left fewer entries than before: index 5 with three entries left becomes 2.
  // This has to precede the save, which writes the index too.
  table.ClampCurrent();
  MagnSaveTable();
  if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->m_hWnd != nullptr)
    ::PostMessageW(main->m_hWnd, zv::WM_SCOPE_MAGNCHANGED, 1, 0);
}

/*
 * Lets the user keep named parameter groups in a camera that answers IZoltcamPgt. The section asks
 * for that interface anew for each operation and passes the combo position as the group index. The
 * management dialog copies the groups in its constructor; edits and imports stay in that copy
 * until OK hands the whole list back through put_Groups, so cancelling leaves the camera's groups
 * alone. The name dialog serves both saving and renaming. Negative codes from saving, loading,
 * overwriting and the pgt file functions share one mapping to a translated message.
 */
#include "app/camera/pane/pgt_sections.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/pane_services.h"
#include "shared/camera_interfaces.h"
#include "shared/pgt_file.h"

using namespace zv::pane;

namespace {

constexpr WCHAR kPgtFilter[] = L"Parameter Files (*.pgt)|*.pgt|All Files (*.*)|*.*||";

// wchar_t and char16_t are both 16 bits wide on Windows, so the buffer is only viewed as the other
// type. The pointer lives no longer than the string: a temporary may be passed only within the
// same expression.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// Stops at the first zero or after 128 units, so a name that fills its whole array without a
// terminator is still read within bounds.
std::u16string NameOf(const ParameterGroupEntry& g) {
  size_t n = 0;
  while (n < 128 && g.name[n]) ++n;
  return std::u16string(g.name, n);
}

void SetName(ParameterGroupEntry* g, const std::u16string& name) {
  // Clearing the array first leaves no tail of a longer old name, and the 127-unit limit below
  // keeps at least one zero at the end.
  std::memset(g->name, 0, sizeof g->name);
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 127), g->name);
}

std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[512] = {};
  ::GetDlgItemTextW(dialog, id, text, 512);
  return reinterpret_cast<const char16_t*>(text);
}

void ShowPgtMessage(HWND owner, int code) {
  ::MessageBoxW(owner, W(PaneText(PgtMessageKey(code))), W(PaneText("ids_zoltview_camerapane_camera")), MB_ICONWARNING);
}

}   // namespace

// Takes the file functions' codes as well as HRESULTs cast to int. Anything outside -2 to -6, such
// as E_FAIL, gets the generic message, so a new specific code needs its own case here.
const char* zv::pane::PgtMessageKey(int code) {
  switch (code) {
    case -2: return "ids_pgt_msg_nullname";
    case -3: return "ids_pgt_msg_samename";
    case -4: return "ids_pgt_msg_openfile";
    case -5: return "ids_pgt_msg_fileformat";
    case -6: return "ids_pgt_msg_product";
    default: return "ids_pgt_msg_generic";
  }
}

// ---- CPgtnameDlg ----

BEGIN_MESSAGE_MAP(CPgtnameDlg, CDialog)
ON_EN_CHANGE(IDC_PGT_NAME, OnEditChange)
END_MESSAGE_MAP()

CPgtnameDlg::CPgtnameDlg(CWnd* parent, const std::u16string& name) : CDialog(IDD_PGT_NAME, parent), m_name(name) {}

// Strips spaces and tabs at both ends, so "  abc " gives "abc". Text made only of blanks comes
// back empty, which is what OnEditChange and OnOK test for.
std::u16string CPgtnameDlg::Trimmed() const {
  std::u16string text = ItemText(m_hWnd, IDC_PGT_NAME);
  const auto space = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && space(text.back())) text.pop_back();
  size_t b = 0;
  while (b < text.size() && space(text[b])) ++b;
  return text.substr(b);
}

BOOL CPgtnameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  TranslateDialog(m_hWnd, L"IDD_PGTNAME");
  ::SetDlgItemTextW(m_hWnd, IDC_PGT_NAME, W(m_name));
  EnableDlgItem(m_hWnd, IDOK, !m_name.empty());
  return TRUE;
}

void CPgtnameDlg::OnEditChange() {
  EnableDlgItem(m_hWnd, IDOK, !Trimmed().empty());
}

void CPgtnameDlg::OnOK() {
  std::u16string name = Trimmed();
  // Returning without EndDialog keeps the dialog open on a blank name.
  if (name.empty()) return;
  // A name of 200 units is cut to 127, which leaves room for the terminator in the group's
  // 128-unit name. m_name must be set before EndDialog because callers read Name() once DoModal
  // returns.
  if (name.size() >= 128) name.resize(127);
  m_name = name;
  EndDialog(IDOK);
}

// ---- CPgtManagementDlg ----

BEGIN_MESSAGE_MAP(CPgtManagementDlg, CDialog)
ON_BN_CLICKED(IDC_PGT_RENAME, OnRename)
ON_BN_CLICKED(IDC_PGT_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_PGT_UP, OnUp)
ON_BN_CLICKED(IDC_PGT_DOWN, OnDown)
ON_BN_CLICKED(IDC_PGT_IMPORT, OnImport)
ON_BN_CLICKED(IDC_PGT_EXPORT, OnExport)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_PGT_LIST, OnItemChanged)
END_MESSAGE_MAP()

CPgtManagementDlg::CPgtManagementDlg(CWnd* parent, IZoltcamPgt* pgt)
    : CDialog(IDD_PGT_MANAGEMENT, parent), m_pPgt(pgt) {
  // The dialog holds its own reference until the destructor, so the caller may release its pointer
  // as soon as the constructor returns.
  m_pPgt->AddRef();
  WCHAR model[32] = {};
  // If the model name cannot be read, m_model stays empty. The forced zero at index 31 ends a name
  // that fills the buffer.
  if (SUCCEEDED(m_pPgt->get_ModelName(model))) std::copy_n(reinterpret_cast<const char16_t*>(model), 32, m_model);
  m_model[31] = 0;
  const unsigned n = m_pPgt->get_Count();
  for (unsigned i = 0; i < n; ++i) {
    ParameterGroupEntry g{};
    if (SUCCEEDED(m_pPgt->get_Group(i, &g))) m_groups.push_back(g);
  }
}

CPgtManagementDlg::~CPgtManagementDlg() {
  m_pPgt->Release();
}

BOOL CPgtManagementDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  TranslateDialog(m_hWnd, L"IDD_PGTMAN");
  HWND list = ::GetDlgItem(m_hWnd, IDC_PGT_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  RECT client;
  ::GetClientRect(list, &client);
  // These strings must outlive the InsertColumn calls, because col.pszText points into them.
  const std::u16string index = PaneText("ids_index"), name = PaneText("ids_name");
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 50;
  col.pszText = const_cast<LPWSTR>(W(index));
  ListView_InsertColumn(list, 0, &col);
  // The name column takes what the 50-pixel index column leaves, less a 10-pixel margin: a client
  // width of 300 gives 240.
  col.cx = client.right - 60;
  col.pszText = const_cast<LPWSTR>(W(name));
  ListView_InsertColumn(list, 1, &col);
  Fill(-1);
  return TRUE;
}

// Rebuilds the list so that row i shows m_groups[i] with the number i + 1; the handlers rely on
// this when they use a row as a vector index. A selection outside the list, such as -1, selects
// nothing.
void CPgtManagementDlg::Fill(int selection) {
  HWND list = ::GetDlgItem(m_hWnd, IDC_PGT_LIST);
  ListView_DeleteAllItems(list);
  for (size_t i = 0; i < m_groups.size(); ++i) {
    std::wstring number = std::to_wstring(i + 1);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = number.data();
    ListView_InsertItem(list, &item);
    std::u16string text = NameOf(m_groups[i]);
    ListView_SetItemText(list, static_cast<int>(i), 1, const_cast<LPWSTR>(W(text)));
  }
  if (selection >= 0 && selection < static_cast<int>(m_groups.size()))
    ListView_SetItemState(list, selection, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EnableButtons();
}

int CPgtManagementDlg::Selection() const {
  HWND list = ::GetDlgItem(m_hWnd, IDC_PGT_LIST);
  // Several selected rows count as no selection, since the actions work on one group.
  if (ListView_GetSelectedCount(list) != 1) return -1;
  return ListView_GetNextItem(list, -1, LVNI_SELECTED);
}

void CPgtManagementDlg::EnableButtons() {
  const bool one = Selection() >= 0;
  EnableDlgItem(m_hWnd, IDC_PGT_RENAME, one);
  EnableDlgItem(m_hWnd, IDC_PGT_REMOVE, one);
  // Moving needs at least two groups. The buttons don't look at the row's position; OnUp and
  // OnDown return at the ends of the list.
  EnableDlgItem(m_hWnd, IDC_PGT_UP, one && m_groups.size() > 1);
  EnableDlgItem(m_hWnd, IDC_PGT_DOWN, one && m_groups.size() > 1);
}

void CPgtManagementDlg::OnItemChanged(NMHDR*, LRESULT* result) {
  EnableButtons();
  *result = 0;
}

void CPgtManagementDlg::OnRename() {
  const int i = Selection();
  if (i < 0) return;
  CPgtnameDlg dlg(this, NameOf(m_groups[static_cast<size_t>(i)]));
  if (dlg.DoModal() != IDOK) return;
  SetName(&m_groups[static_cast<size_t>(i)], dlg.Name());
  // The row is read back from the stored entry, so it shows the name as kept. Changing just this
  // cell preserves the selection.
  std::u16string text = NameOf(m_groups[static_cast<size_t>(i)]);
  ListView_SetItemText(::GetDlgItem(m_hWnd, IDC_PGT_LIST), i, 1, const_cast<LPWSTR>(W(text)));
}

void CPgtManagementDlg::OnRemove() {
  const int i = Selection();
  if (i < 0) return;
  m_groups.erase(m_groups.begin() + i);
  Fill(-1);
}

void CPgtManagementDlg::OnUp() {
  const int i = Selection();
  if (i <= 0) return;
  std::swap(m_groups[static_cast<size_t>(i)], m_groups[static_cast<size_t>(i - 1)]);
  // Selects the new row, so the same group can be moved again: the group at index 2 goes to index
  // 1 and stays selected.
  Fill(i - 1);
}

void CPgtManagementDlg::OnDown() {
  const int i = Selection();
  // The negative test must come first: -1 converted to size_t plus 1 wraps to 0 and would pass the
  // size test.
  if (i < 0 || static_cast<size_t>(i) + 1 >= m_groups.size()) return;
  std::swap(m_groups[static_cast<size_t>(i)], m_groups[static_cast<size_t>(i + 1)]);
  Fill(i + 1);
}

void CPgtManagementDlg::Warn(int code) {
  ShowPgtMessage(m_hWnd, code);
}

void CPgtManagementDlg::OnImport() {
  CFileDialog dlg(TRUE, L"pgt", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPgtFilter, this);
  if (dlg.DoModal() != IDOK) return;
  const int code = zv::ImportPgtFile(dlg.GetPathName().GetString(), m_model, &m_groups);
  if (code < 0)
    Warn(code);
  else
    Fill(-1);
}

void CPgtManagementDlg::OnExport() {
  CFileDialog dlg(FALSE, L"pgt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPgtFilter, this);
  if (dlg.DoModal() != IDOK) return;
  // Writes the dialog's working copy, including edits not yet confirmed with OK.
  const int code = zv::ExportPgtFile(dlg.GetPathName().GetString(), m_model, m_groups);
  if (code < 0) Warn(code);
}

void CPgtManagementDlg::OnOK() {
  // The only place where the dialog changes the camera's groups; an empty list is passed as null
  // with count 0.
  m_pPgt->put_Groups(m_groups.empty() ? nullptr : m_groups.data(), static_cast<unsigned>(m_groups.size()));
  EndDialog(IDOK);
}

// ---- CCameraPgtDlg ----

BEGIN_MESSAGE_MAP(CCameraPgtDlg, CCameraBaseDlg)
ON_CBN_SELCHANGE(IDC_PGT_COMBO, OnChoice)
ON_BN_CLICKED(IDC_PGT_SAVE, OnSave)
ON_BN_CLICKED(IDC_PGT_LOAD, OnLoad)
ON_BN_CLICKED(IDC_PGT_OVERWRITE, OnOverwrite)
ON_BN_CLICKED(IDC_PGT_MANAGEMENT, OnManagement)
END_MESSAGE_MAP()

CCameraPgtDlg::CCameraPgtDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_PGT, state) {
  static const std::pair<int, int> kLayout[] = {
      {IDC_PGT_COMBO, 1}, {IDC_PGT_SAVE, 64}, {IDC_PGT_MANAGEMENT, 64}, {IDC_PGT_LOAD, 32}, {IDC_PGT_OVERWRITE, 32}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

// A non-null result carries a reference that the caller must release on every path.
IZoltcamPgt* CCameraPgtDlg::Pgt() const {
  IZoltcam* c = Camera();
  IZoltcamPgt* pgt = nullptr;
  if (!c || FAILED(c->QueryInterface(IID_IZoltcamPgt, reinterpret_cast<void**>(&pgt)))) return nullptr;
  return pgt;
}

int CCameraPgtDlg::Selection() const {
  return static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_PGT_COMBO, CB_GETCURSEL, 0, 0));
}

void CCameraPgtDlg::UpdateFromDevice() {
  EnableDlgItem(m_hWnd, IDC_PGT_SAVE, Camera() != nullptr);
  // Disabled up front because Fill returns early when the camera has no group interface, and the
  // controls must then stay off.
  for (int id : {IDC_PGT_LOAD, IDC_PGT_OVERWRITE, IDC_PGT_MANAGEMENT, IDC_PGT_COMBO}) EnableDlgItem(m_hWnd, id, false);
  Fill(0);
}

void CCameraPgtDlg::Fill(int selection) {
  ::SendDlgItemMessageW(m_hWnd, IDC_PGT_COMBO, CB_RESETCONTENT, 0, 0);
  IZoltcamPgt* pgt = Pgt();
  if (!pgt) return;
  EnableDlgItem(m_hWnd, IDC_PGT_COMBO, true);
  EnableDlgItem(m_hWnd, IDC_PGT_MANAGEMENT, true);
  const unsigned n = pgt->get_Count();
  for (unsigned i = 0; i < n; ++i) {
    ParameterGroupEntry g{};
    // An entry is added even when the read fails, so later positions still match the indexes that
    // Load and Overwrite take.
    pgt->get_Group(i, &g);
    const std::u16string name = NameOf(g);
    ::SendDlgItemMessageW(m_hWnd, IDC_PGT_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(name)));
  }
  pgt->Release();
  // With no groups the selection of 0 fails and the combo reports -1, so OnChoice disables Load
  // and Overwrite.
  if (selection < 0 || static_cast<unsigned>(selection) >= n) selection = 0;
  ::SendDlgItemMessageW(m_hWnd, IDC_PGT_COMBO, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  OnChoice();
}

void CCameraPgtDlg::OnChoice() {
  const bool chosen = Selection() >= 0;
  EnableDlgItem(m_hWnd, IDC_PGT_LOAD, chosen);
  EnableDlgItem(m_hWnd, IDC_PGT_OVERWRITE, chosen);
}

void CCameraPgtDlg::Warn(int code) {
  ShowPgtMessage(m_hWnd, code);
}

void CCameraPgtDlg::OnSave() {
  IZoltcamPgt* pgt = Pgt();
  if (!pgt) return;
  CPgtnameDlg dlg(this, std::u16string());
  if (dlg.DoModal() == IDOK) {
    const HRESULT hr = pgt->Save(W(dlg.Name()));
    if (hr < 0) {
      Warn(static_cast<int>(hr));
    } else {
      // UpdateFromDevice goes back to the first group, so the position is taken before it and
      // restored by the second Fill.
      const int keep = Selection();
      UpdateFromDevice();
      Fill(keep);
    }
  }
  pgt->Release();
}

void CCameraPgtDlg::OnLoad() {
  const int i = Selection();
  IZoltcamPgt* pgt = i >= 0 ? Pgt() : nullptr;
  if (!pgt) return;
  const HRESULT hr = pgt->Load(static_cast<unsigned>(i));
  pgt->Release();
  if (hr < 0)
    Warn(static_cast<int>(hr));
  else if (m_pPane)
    m_pPane->ReloadAllSections();
}

void CCameraPgtDlg::OnOverwrite() {
  const int i = Selection();
  IZoltcamPgt* pgt = i >= 0 ? Pgt() : nullptr;
  if (!pgt) return;
  const HRESULT hr = pgt->Overwrite(static_cast<unsigned>(i));
  pgt->Release();
  if (hr < 0) Warn(static_cast<int>(hr));
}

void CCameraPgtDlg::OnManagement() {
  IZoltcamPgt* pgt = Pgt();
  if (!pgt) return;
  CPgtManagementDlg dlg(this, pgt);
  // Drops only this function's reference; the dialog keeps the one it took in its constructor.
  pgt->Release();
  if (dlg.DoModal() == IDOK) Fill(0);
}

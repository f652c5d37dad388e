/*
 * Edits the list of fluorescent dyes kept in a text file and lets a user pick a colour from hues,
 * basic colours or those dyes. The path functions locate the user's copy and the default copy, and
 * both dialogs read the user's copy first and fall back to the default. In the editor, combo box
 * items carry indexes into the record vector, while the edits in progress live apart in the shown
 * values. They reach the records only through StoreShown and the disk only through SaveDyes, so a
 * store must come before the save. Select Color keeps one selected colour and brings its other
 * controls into line with it.
 */
#include "app/adjust/ui/dye_dialogs.h"

#include <commctrl.h>
#include <shlobj.h>

#include "app/adjust/core/hue_table.h"
#include "app/adjust/ui/composite_dlg.h"
#include "app/adjust/ui/pd_text.h"
#include "app/adjust/ui/pixel_commands.h"
#include "app/adjust/ui/profile3d_res.h"
#include "app/image/save/tft_file_win.h"
#include "platform/afx/afxdlgs.h"

using zv::adjust::FormatText;
using zv::adjust::MessageBox16;
using zv::adjust::Text;
using zv::adjust::W;

namespace {

CString g_userPath, g_defaultPath;
// Goes up with each proposal, also when the dialog is cancelled or the name refused: after a
// cancelled "New Dye 3" the next proposal is "New Dye 4".
int g_newDyeCounter = 0;   // "New Dye %d" for the whole process

// The buffer starts zeroed, so a failed call gives an empty path.
CString ExePath() {
  WCHAR path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}
// Gives the path up to but without its last backslash, or an empty text when there is none.
// Applied twice to a program path it yields the parent of the program's folder.
CString FolderOf(const CString& path) {
  const int slash = path.ReverseFind(L'\\');
  return slash < 0 ? CString() : path.Left(slash);
}
// The program's file name with ".dye" for its extension.
CString DyeFileName() {
  CString name = ExePath();
  name = name.Mid(name.ReverseFind(L'\\') + 1);
  // "scope.exe" becomes "scope.dye". A dot in first place is no extension, so such a name is kept
  // whole.
  const int dot = name.ReverseFind(L'.');
  if (dot > 0) name = name.Left(dot);
  return name + L".dye";
}
// A folder of that name does not count as the file.
bool Exists(const CString& path) {
  const DWORD a = ::GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Dye names are bytes in the system code page in the file and UTF-16 in the controls. The first
// call measures and the second converts. The explicit length keeps a terminating null out of the
// result, and an empty text, for which the measured size is 0, stays empty.
std::string ToAnsi(const CString& s) {
  const int n = ::WideCharToMultiByte(CP_ACP, 0, s, s.GetLength(), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, s, s.GetLength(), out.data(), n, nullptr, nullptr);
  return out;
}
CString FromAnsi(const std::string& s) {
  const int n = ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), reinterpret_cast<WCHAR*>(out.data()), n);
  return CString(W(out));
}

// A new file beside the old one, then the swap: a failed write leaves the old list as it was.
bool WriteText(const CString& path, const std::string& text) {
  return zv::WriteFileReplacing(path, text.data(), text.size());
}

CString RgbText(COLORREF c) {
  return W(FormatText("ids_extra_rgb", GetRValue(c), GetGValue(c), GetBValue(c)));
}

void SetSlider(HWND dlg, int id, int pos) {
  ::SendDlgItemMessageW(dlg, id, TBM_SETPOS, TRUE, pos);
}

}   // namespace

void SetDyeFilePaths(const CString& user, const CString& default_copy) {
  g_userPath = user;
  g_defaultPath = default_copy;
}

// Asking for the path has a side effect: the company and application folders are created on the
// way, one level at a time because CreateDirectoryW makes only the last one. Their results are
// ignored, since failing on an existing folder is the usual case. Without a local application data
// folder, the file goes beside the program.
CString DyeUserFilePath() {
  if (!g_userPath.IsEmpty()) return g_userPath;
  WCHAR local[MAX_PATH] = {};
  if (::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local) != S_OK)
    return FolderOf(ExePath()) + L"\\" + DyeFileName();
  CString folder = CString(local) + L"\\" + W(PdCompanyName());
  ::CreateDirectoryW(folder, nullptr);
  folder += CString(L"\\") + W(PdApplicationName());
  ::CreateDirectoryW(folder, nullptr);
  return folder + L"\\" + DyeFileName();
}

// For C:\App\bin\scope.exe this tries C:\App\scope.dye and, when that file does not exist, answers
// C:\App\bin\scope.dye without testing it.
CString DyeDefaultFilePath() {
  if (!g_defaultPath.IsEmpty()) return g_defaultPath;
  const CString exe_folder = FolderOf(ExePath());
  const CString parent = FolderOf(exe_folder) + L"\\" + DyeFileName();
  return Exists(parent) ? parent : exe_folder + L"\\" + DyeFileName();
}

bool ReadDyeFileText(const CString& path, std::string* text) {
  HANDLE f = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The limit is 64 x 1048576 = 67108864 bytes, exclusive. It also keeps the size within the DWORD
  // that ReadFile takes.
  bool ok = ::GetFileSizeEx(f, &size) && size.QuadPart < (64 << 20);   // a dye list is small
  if (ok) {
    text->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD n = 0;
    // An empty file counts as read and skips ReadFile. A short read counts as a failure, though
    // text has then already been resized, so callers must look at the result first.
    ok = text->empty() ||
         (::ReadFile(f, text->data(), static_cast<DWORD>(text->size()), &n, nullptr) && n == text->size());
  }
  ::CloseHandle(f);
  return ok;
}

bool CanEditDyeList() {
  if (ColorCompositeWindowExists()) return false;
  return Exists(DyeUserFilePath()) || Exists(DyeDefaultFilePath());
}

bool DoEditDyeList() {
  CDialogDyeList dlg(AfxGetMainWnd());
  return dlg.DoModal() == IDOK;
}

// ---- the editor

BEGIN_MESSAGE_MAP(CDialogDyeList, CDialog)
ON_CBN_SELCHANGE(IDC_DYE_NAME, OnNameChange)
ON_EN_CHANGE(IDC_DYE_EXTRACTION, OnEditChange)
ON_EN_CHANGE(IDC_DYE_EMISSION, OnEditChange)
ON_EN_KILLFOCUS(IDC_DYE_EXTRACTION, OnExtractionLeave)
ON_EN_KILLFOCUS(IDC_DYE_EMISSION, OnEmissionLeave)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_BN_CLICKED(IDC_DYE_SWATCH, OnSwatch)
ON_BN_CLICKED(IDC_DYE_SAVE, OnSave)
ON_BN_CLICKED(IDC_DYE_RESET, OnReset)
ON_BN_CLICKED(IDC_DYE_DELETE, OnDelete)
ON_BN_CLICKED(IDC_DYE_NEW, OnNew)
ON_BN_CLICKED(IDC_DYE_RELOAD, OnReload)
END_MESSAGE_MAP()

BOOL CDialogDyeList::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_DIALOG_DYE_LIST");
  CDialog::OnInitDialog();
  // The controls have to be attached before LoadDyes fills the names and before Refresh asks the
  // hue bar for its table.
  m_names.SubclassDlgItem(IDC_DYE_NAME, this);
  m_hueBar.SubclassDlgItem(IDC_DYE_HUEBAR, this);
  m_swatch.SubclassDlgItem(IDC_DYE_SWATCH, this);
  m_ready = TRUE;
  LoadDyes(false);
  // The slider's range must be set before Refresh positions it: a trackbar starts with 0 to 100
  // and would clip a hue of 240 to 100.
  for (int id : {IDC_DYE_EXTRACTION_SPIN, IDC_DYE_EMISSION_SPIN})
    ::SendDlgItemMessageW(m_hWnd, id, UDM_SETRANGE32, kDyeWaveMin, kDyeWaveMax);
  ::SendDlgItemMessageW(m_hWnd, IDC_DYE_HUE, TBM_SETRANGE, TRUE, MAKELPARAM(0, 359));
  Refresh();
  return TRUE;
}

// Maps a combo box position to an index in m_dyes. The two differ as soon as the box orders its
// items otherwise than the vector. No selection (-1), a position past the end and stale item data
// all give -1, which callers treat as nothing to do.
int CDialogDyeList::RecordOf(int item) const {
  if (item < 0 || item >= m_names.GetCount()) return -1;
  const int r = static_cast<int>(m_names.GetItemData(item));
  return r >= 0 && static_cast<size_t>(r) < m_dyes.size() ? r : -1;
}

// The list is replaced only after a successful read, so a failure leaves the records and the names
// as they were. Any edits in progress are dropped on success, because the first record is shown
// afresh.
BOOL CDialogDyeList::LoadDyes(bool default_copy) {
  std::string text;
  const bool read = default_copy
                        ? ReadDyeFileText(DyeDefaultFilePath(), &text)
                        : ReadDyeFileText(DyeUserFilePath(), &text) || ReadDyeFileText(DyeDefaultFilePath(), &text);
  if (!read) {
    MessageBox16(Text("ids_extra_openfail"), MB_OK);
    return FALSE;
  }
  const DyeFile file = ParseDyeFile(text, true);
  m_names.ResetContent();
  m_header = file.header;
  m_dyes = file.dyes;
  for (size_t i = 0; i < m_dyes.size(); ++i) {
    const int item = m_names.AddString(FromAnsi(m_dyes[i].name));
    // AddString returns where the item landed, which in a sorted box need not be i; the index is
    // therefore tied to the item itself.
    m_names.SetItemData(item, i);
  }
  m_selected = -1;
  if (!m_dyes.empty()) {
    m_selected = 0;
    m_names.SetCurSel(0);
    ShowRecord(0);
  }
  m_modified = FALSE;
  return TRUE;
}

// Writes the records in the order of the combo box, with the names it shows, while m_dyes keeps
// its own order. Edits in progress are not included unless StoreShown ran before.
BOOL CDialogDyeList::SaveDyes() {
  std::vector<DyeRecord> ordered;
  for (int i = 0; i < m_names.GetCount(); ++i)
    if (const int r = RecordOf(i); r >= 0) {
      DyeRecord d = m_dyes[static_cast<size_t>(r)];
      CString name;
      m_names.GetLBText(i, name);
      d.name = ToAnsi(name);
      ordered.push_back(d);
    }
  if (!WriteText(DyeUserFilePath(), WriteDyeFile(m_header, ordered))) {
    MessageBox16(Text("ids_extra_openfail"), MB_OK);
    return FALSE;
  }
  return TRUE;
}

void CDialogDyeList::ShowRecord(int item) {
  const int r = RecordOf(item);
  if (r < 0) return;
  m_extraction = m_dyes[static_cast<size_t>(r)].extraction;
  m_emission = m_dyes[static_cast<size_t>(r)].emission;
  m_colour = m_dyes[static_cast<size_t>(r)].colour;
}

void CDialogDyeList::StoreShown(int item) {
  const int r = RecordOf(item);
  if (r < 0) return;
  m_dyes[static_cast<size_t>(r)].extraction = m_extraction;
  m_dyes[static_cast<size_t>(r)].emission = m_emission;
  m_dyes[static_cast<size_t>(r)].colour = m_colour;
}

// Brings every control into line with the shown values and m_modified. The slider can only
// approximate a colour that is not a pure hue; m_colour itself is not changed by that.
void CDialogDyeList::Refresh() {
  COLORREF table[360];
  m_hueBar.GetHueTable(table);
  SetSlider(m_hWnd, IDC_DYE_HUE, NearestHue(m_colour, reinterpret_cast<uint32_t*>(table)));
  m_swatch.SetSwatch(m_colour);
  SetDlgItemText(IDC_DYE_RGB, RgbText(m_colour));
  GetDlgItem(IDC_DYE_SAVE)->EnableWindow(m_modified);
  GetDlgItem(IDC_DYE_RESET)->EnableWindow(m_modified);
  // SetDlgItemInt sends EN_CHANGE at once, and OnEditChange would enable the Save and Reset
  // buttons just set above. The former flag is put back, not TRUE, so an outer guard would
  // survive.
  const BOOL was_ready = m_ready;
  m_ready = FALSE;   // showing the values is no typing
  ::SetDlgItemInt(m_hWnd, IDC_DYE_EXTRACTION, static_cast<UINT>(m_extraction), FALSE);
  ::SetDlgItemInt(m_hWnd, IDC_DYE_EMISSION, static_cast<UINT>(m_emission), FALSE);
  m_ready = was_ready;
  m_names.SetCurSel(m_selected);
}

// The box has already moved when this runs, so m_selected still names the record being edited.
// Storing must happen before it is overwritten. Cancel moves the box back; No lets ShowRecord
// replace the edits.
void CDialogDyeList::OnNameChange() {
  const int chosen = m_names.GetCurSel();
  if (chosen == m_selected) return;
  if (m_modified) {
    const int answer = MessageBox16(Text("ids_extra_saveit"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
      m_names.SetCurSel(m_selected);
      return;
    }
    if (answer == IDYES) {
      StoreShown(m_selected);
      SaveDyes();
    }
  }
  m_selected = chosen;
  ShowRecord(chosen);
  m_modified = FALSE;
  Refresh();
}

// Typing only enables the buttons. The number is checked, and m_modified set, when the field loses
// the focus, which a click on Save causes before OnSave runs.
void CDialogDyeList::OnEditChange() {
  if (!m_ready) return;
  GetDlgItem(IDC_DYE_SAVE)->EnableWindow(TRUE);
  GetDlgItem(IDC_DYE_RESET)->EnableWindow(TRUE);
}

// Takes over a typed wavelength when it lies within kDyeWaveMin to kDyeWaveMax, both included;
// otherwise the last good value is written back. Retyping the same number does not count as a
// change.
void CDialogDyeList::LeaveField(int id, int* value) {
  BOOL ok = FALSE;
  const int typed = static_cast<int>(::GetDlgItemInt(m_hWnd, id, &ok, TRUE));
  if (!ok || typed < kDyeWaveMin || typed > kDyeWaveMax) {
    MessageBox16(u"Please enter an integer between 300 and 800.", MB_OK | MB_ICONEXCLAMATION);
    ::SetDlgItemInt(m_hWnd, id, static_cast<UINT>(*value), FALSE);
    return;
  }
  if (typed != *value) {
    *value = typed;
    m_modified = TRUE;
  }
  GetDlgItem(IDC_DYE_SAVE)->EnableWindow(m_modified);
  GetDlgItem(IDC_DYE_RESET)->EnableWindow(m_modified);
}

// Both fields are read because the handler does not ask which spin button moved. A field that
// holds no valid number keeps its former value, and Refresh then writes that value back into it.
void CDialogDyeList::OnVScroll(UINT, UINT, CScrollBar*) {
  // A spin button stepped its field.
  BOOL ok = FALSE;
  const int extraction = static_cast<int>(::GetDlgItemInt(m_hWnd, IDC_DYE_EXTRACTION, &ok, TRUE));
  if (ok && extraction >= kDyeWaveMin && extraction <= kDyeWaveMax) m_extraction = extraction;
  const int emission = static_cast<int>(::GetDlgItemInt(m_hWnd, IDC_DYE_EMISSION, &ok, TRUE));
  if (ok && emission >= kDyeWaveMin && emission <= kDyeWaveMax) m_emission = emission;
  m_modified = TRUE;
  Refresh();
}

void CDialogDyeList::OnHScroll(UINT, UINT, CScrollBar*) {
  const int pos = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_DYE_HUE, TBM_GETPOS, 0, 0));
  m_colour = m_hueBar.HueColour(pos);
  m_modified = TRUE;
  Refresh();
}

void CDialogDyeList::OnSwatch() {
  CColorDialog dlg(m_colour, CC_FULLOPEN, this);
  if (dlg.DoModal() != IDOK) return;
  m_colour = dlg.GetColor();
  m_modified = TRUE;
  Refresh();
}

void CDialogDyeList::OnSave() {
  if (m_selected < 0 || !m_modified) return;
  if (MessageBox16(Text("ids_extra_savedata"), MB_YESNO) != IDYES) return;
  StoreShown(m_selected);
  SaveDyes();
  m_modified = FALSE;
  Refresh();
}

void CDialogDyeList::OnReset() {
  if (m_selected < 0 || !m_modified) return;
  ShowRecord(m_selected);
  m_modified = FALSE;
  Refresh();
}

void CDialogDyeList::OnDelete() {
  if (m_selected < 0) return;
  if (MessageBox16(Text("ids_extra_deleteitem"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const int r = RecordOf(m_selected);
  if (r >= 0) {
    m_dyes.erase(m_dyes.begin() + r);
    // Erasing moves the later records down by one, so their indexes must follow. With r = 1, item
    // data 0, 2, 3 become 0, 1, 2; the deleted item's own data no longer matters.
    for (int i = 0; i < m_names.GetCount(); ++i) {
      const int d = static_cast<int>(m_names.GetItemData(i));
      if (d > r) m_names.SetItemData(i, static_cast<DWORD_PTR>(d - 1));
    }
  }
  m_names.DeleteString(static_cast<UINT>(m_selected));
  SaveDyes();
  m_modified = FALSE;
  const int count = m_names.GetCount();
  if (count == 0)
    m_selected = -1;
  else {
    // Deleting the last of three items leaves a count of 2 and moves the selection from 2 to 1.
    // Otherwise the position stays and now names the following item.
    if (m_selected >= count) m_selected = count - 1;
    ShowRecord(m_selected);
  }
  Refresh();
}

// Settles edits in progress first, since the new record takes over the shown values. Then it asks
// for a name until one is accepted or the dialog is cancelled; each attempt opens a new dialog
// with the next proposed number.
void CDialogDyeList::OnNew() {
  if (m_modified) {
    if (m_selected < 0) return;
    if (MessageBox16(Text("ids_extra_saveit"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
      StoreShown(m_selected);
      SaveDyes();
    } else {
      ShowRecord(m_selected);
    }
    m_modified = FALSE;
  }
  for (;;) {
    CString proposed;
    proposed.Format(L"New Dye %d", ++g_newDyeCounter);
    CDialogNewDye dlg(proposed, this);
    if (dlg.DoModal() != IDOK) break;
    const std::string name = ToAnsi(dlg.m_name);
    if (name.empty()) continue;
    if (static_cast<size_t>(dlg.m_name.GetLength()) > kDyeNameMax) {
      MessageBox16(Text("ids_extra_nametoolong"), MB_OK);
      continue;
    }
    bool taken = false;
    for (int i = 0; i < m_names.GetCount() && !taken; ++i) {
      CString existing;
      m_names.GetLBText(i, existing);
      // Names are compared as the bytes the file will hold, so two names that convert to the same
      // bytes count as one.
      taken = DyeNamesEqual(ToAnsi(existing), name);
    }
    if (taken) {
      MessageBox16(Text("ids_extra_dyeexist"), MB_OK);
      continue;
    }
    DyeRecord record;   // extraction 546, emission 647, red
    record.name = name;
    m_dyes.push_back(record);
    const int item = m_names.AddString(dlg.m_name);
    // The new record is the last of the vector, wherever its name landed in the box.
    m_names.SetItemData(item, m_dyes.size() - 1);
    m_selected = item;
    ShowRecord(item);
    SaveDyes();
    m_modified = FALSE;
    break;
  }
  Refresh();
}

// Replaces the user's list with the default copy, on disk as well. When the default cannot be
// read, neither the list nor the user's file is touched.
void CDialogDyeList::OnReload() {
  if (MessageBox16(Text("ids_extra_reloaddata"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (LoadDyes(true)) {
    SaveDyes();
    Refresh();
  }
}

// Answering No drops the edits but still closes with IDOK, so DoEditDyeList returns true either
// way.
void CDialogDyeList::OnOK() {
  if (m_modified && MessageBox16(Text("ids_extra_saveit"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
    if (m_selected >= 0) StoreShown(m_selected);
    SaveDyes();
  }
  EndDialog(IDOK);
}

// ---- New Dye

BOOL CDialogNewDye::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_DIALOG_NEW_DYE");
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_NEWDYE_NAME, m_name);
  return TRUE;
}

void CDialogNewDye::OnOK() {
  // The length excludes the terminating null: one more character is allocated for it and cut off
  // again. m_name must be set before the dialog ends, because OnNew reads it after DoModal.
  const int n = ::GetWindowTextLengthW(::GetDlgItem(m_hWnd, IDC_NEWDYE_NAME));
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  ::GetDlgItemTextW(m_hWnd, IDC_NEWDYE_NAME, reinterpret_cast<WCHAR*>(text.data()), n + 1);
  text.resize(static_cast<size_t>(n));
  m_name = W(text);
  CDialog::OnOK();
}

// ---- Select Color

namespace {
struct BasicColour {
  int id;
  COLORREF colour;
};
// A COLORREF holds red in its lowest byte, so 0x0000FF is red and 0x00FFFF, red plus green, is
// yellow. The order here fixes m_swatches 0 to 6; 7 shows the dye, 8 the selected and 9 the
// current colour.
constexpr BasicColour kBasicColours[] = {
    {IDC_SEL_RED, 0x0000FF},  {IDC_SEL_GREEN, 0x00FF00},   {IDC_SEL_BLUE, 0xFF0000},  {IDC_SEL_YELLOW, 0x00FFFF},
    {IDC_SEL_CYAN, 0xFFFF00}, {IDC_SEL_MAGENTA, 0xFF00FF}, {IDC_SEL_WHITE, 0xFFFFFF},
};
}   // namespace

BEGIN_MESSAGE_MAP(CDialogSelectColor, CDialog)
ON_COMMAND_RANGE(IDC_SEL_RED, IDC_SEL_BLUE, OnColourButton)
ON_CBN_SELCHANGE(IDC_SEL_DYES, OnDyeChange)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

BOOL CDialogSelectColor::OnInitDialog() {
  PdTranslateDialog(m_hWnd, L"IDD_DIALOG_SELECT_COLOR");
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_SEL_FORFILE, CString(W(Text("ids_extra_forfile"))) + m_name);
  m_hueBar.SubclassDlgItem(IDC_DYE_HUEBAR, this);
  ::SendDlgItemMessageW(m_hWnd, IDC_DYE_HUE, TBM_SETRANGE, TRUE, MAKELPARAM(0, 359));
  int k = 0;
  for (const BasicColour& b : kBasicColours) {
    m_swatches[k].SubclassDlgItem(b.id, this);
    m_swatches[k++].SetSwatch(b.colour);
  }
  m_swatches[7].SubclassDlgItem(IDC_SEL_DYE_SWATCH, this);
  m_swatches[8].SubclassDlgItem(IDC_SEL_SELECTED, this);
  m_swatches[9].SubclassDlgItem(IDC_SEL_CURRENT, this);
  m_dyes.SubclassDlgItem(IDC_SEL_DYES, this);
  std::string text;
  if (ReadDyeFileText(DyeUserFilePath(), &text) || ReadDyeFileText(DyeDefaultFilePath(), &text))
    for (const DyeRecord& d : ParseDyeFile(text, false).dyes) {
      const int item = m_dyes.AddString(FromAnsi(d.name));
      // Here the item data is the colour itself, not an index as in the dye list editor, so no
      // record list has to be kept.
      m_dyes.SetItemData(item, d.colour);
    }
  Refresh();
  return TRUE;
}

// Moves the controls that did not cause the change, as told by m_source. After a click on blue,
// the dye list and the slider both go to their nearest match while m_selected stays exactly
// 0xFF0000. Skipping the source keeps the user's own choice, for instance the second of two dyes
// with the same colour. At the start m_source is 0 and both are set.
void CDialogSelectColor::Refresh() {
  if (m_source != 3) {
    std::vector<uint32_t> colours;
    for (int i = 0; i < m_dyes.GetCount(); ++i) colours.push_back(static_cast<uint32_t>(m_dyes.GetItemData(i)));
    m_dye = NearestColour(m_selected, colours);
    m_dyes.SetCurSel(m_dye);
  }
  if (m_source != 1) {
    COLORREF table[360];
    m_hueBar.GetHueTable(table);
    m_hue = NearestHue(m_selected, reinterpret_cast<uint32_t*>(table));
    SetSlider(m_hWnd, IDC_DYE_HUE, m_hue);
  }
  // A negative m_dye means no dye is chosen; the swatch then blends into the dialog's background.
  if (m_dye >= 0)
    m_swatches[7].SetSwatch(static_cast<COLORREF>(m_dyes.GetItemData(m_dye)));
  else
    m_swatches[7].SetSwatch(::GetSysColor(COLOR_BTNFACE));
  m_swatches[8].SetSwatch(m_selected);
  SetDlgItemText(IDC_SEL_SELECTED_RGB, RgbText(m_selected));
  m_swatches[9].SetSwatch(m_current);
  SetDlgItemText(IDC_SEL_CURRENT_RGB, RgbText(m_current));
}

void CDialogSelectColor::OnColourButton(UINT id) {
  for (const BasicColour& b : kBasicColours)
    if (static_cast<UINT>(b.id) == id) {
      m_selected = b.colour;
      m_source = 2;
      Refresh();
    }
}

void CDialogSelectColor::OnDyeChange() {
  m_dye = m_dyes.GetCurSel();
  if (m_dye < 0) return;
  m_selected = static_cast<COLORREF>(m_dyes.GetItemData(m_dye));
  m_source = 3;
  Refresh();
}

void CDialogSelectColor::OnHScroll(UINT, UINT, CScrollBar*) {
  m_hue = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_DYE_HUE, TBM_GETPOS, 0, 0));
  m_selected = m_hueBar.HueColour(m_hue);
  m_source = 1;
  Refresh();
}

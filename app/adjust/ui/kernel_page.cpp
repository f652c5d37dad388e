// The kernel page of the filter sheet, the kernel editor with its fill dialog, and the two kernel
// files in the user's folder.
#include <shlobj.h>

#include <algorithm>

#include "app/adjust/core/kernel_file.h"
#include "app/adjust/ui/filter_res.h"
#include "app/adjust/ui/filter_sheet.h"
#include "app/adjust/ui/pd_text.h"

using zv::adjust::FilterValues;
using zv::adjust::MessageBox16;
using zv::adjust::Text;
using zv::adjust::W;

namespace {

// OnInitDialog and SaveKernels run i over 0 and 1 and use it for the file name, for m_damaged and
// to choose m_elements or m_convolution. Changing the order here alone would load one list from
// the other's file.
const WCHAR* const kFileNames[2] = {L"morkernel.dat", L"conkernel.dat"};   // elements, convolution

void Write(const WCHAR* section, const WCHAR* name, int value) {
  PdWriteSetting(section, name, static_cast<DWORD>(value));
}
// UDM_SETRANGE32 takes the low end in wParam and the high end in lParam as full ints, so a
// negative limit such as the boost's -255 needs no packing.
void SpinRange(HWND dlg, int id, int lo, int hi) {
  ::SendDlgItemMessageW(dlg, id, UDM_SETRANGE32, static_cast<WPARAM>(lo), static_cast<LPARAM>(hi));
}
// The range check must directly follow the exchange of the same field, because MFC reports a
// failed check on the control exchanged last and then throws out of UpdateData.
void Number(CDataExchange* dx, int id, int& value, int lo, int hi) {
  DDX_Text(dx, id, value);
  DDV_MinMaxInt(dx, value, lo, hi);
}
void SetInt(HWND dlg, int id, int value) {
  ::SetDlgItemInt(dlg, id, static_cast<UINT>(value), TRUE);
}
// Empty or non-numeric text reads as 0. The size checks rely on this to refuse a blank width or
// height, and a blank grid cell counts as 0.
int GetInt(HWND dlg, int id, bool* ok = nullptr) {
  BOOL good = FALSE;
  const int v = static_cast<int>(::GetDlgItemInt(dlg, id, &good, TRUE));
  if (ok != nullptr) *ok = good != FALSE;
  return good ? v : 0;
}

// Handed to ReadKernelFile as its text decoder. The first call measures and the second converts;
// since the byte count is passed explicitly, no terminator is needed in the input or counted in
// the result.
std::u16string DecodeAnsi(const uint8_t* bytes, size_t count) {
  if (count == 0) return {};
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(count), nullptr, 0);
  std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(count),
                          reinterpret_cast<WCHAR*>(out.data()), n);
  return out;
}

// The three states decide what OnInitDialog may do with the file: create it when kMissing, take
// its records when kRead, and leave it untouched on disk when kUnreadable.
enum class FileState { kMissing, kRead, kUnreadable };

FileState ReadWhole(const std::u16string& path, std::vector<uint8_t>* out) {
  HANDLE f =
      ::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    // A locked file or denied access must not pass for a missing one, or OnInitDialog would write
    // the built-in list to a path where the user's file still exists.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? FileState::kMissing : FileState::kUnreadable;
  }
  LARGE_INTEGER size = {};
  // The limit is 67,108,864 bytes, exclusive, which also keeps the size within the DWORD that
  // ReadFile takes.
  bool ok = ::GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart < (64 << 20);   // far above any list
  if (ok) {
    out->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file counts as read without calling ReadFile. A read that returns fewer bytes than
    // the size asked for is a failure, so the caller does not parse a partly filled buffer.
    ok = out->empty() ||
         (::ReadFile(f, out->data(), static_cast<DWORD>(out->size()), &read, nullptr) && read == out->size());
  }
  ::CloseHandle(f);
  return ok ? FileState::kRead : FileState::kUnreadable;
}

// Writes the file; a failure is told with the framework's message for that file error.
bool WriteWhole(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  try {
    // modeCreate cuts an existing file to zero length as it opens, so callers must have dealt with
    // a file worth keeping before they get here. If Write throws, unwinding destroys the CFile,
    // which closes the handle.
    CFile file(W(path), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
    return true;
  } catch (CFileException* e) {
    // MFC throws its exceptions by pointer, so the handler has to release the object with Delete
    // once the message has been shown.
    e->ReportError();
    e->Delete();
  }
  return false;
}

}   // namespace

// Returns the folder without a trailing backslash; callers add one before the file name. The
// folder lies under the user's local application data, or is the program's own folder when that
// location can't be had.
std::u16string KernelFolder() {
  WCHAR local[MAX_PATH] = {};
  if (SUCCEEDED(
          ::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local))) {
    std::u16string folder = reinterpret_cast<const char16_t*>(local);
    for (const std::u16string& part : {PdCompanyName(), PdApplicationName()}) {
      if (part.empty()) continue;
      // CreateDirectoryW makes just the last part of a path, so the folder is built one level at a
      // time. Its result is ignored because it also reports failure when the folder already
      // exists.
      folder += u"\\" + part;
      ::CreateDirectoryW(W(folder), nullptr);
    }
    return folder;
  }
  WCHAR exe[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::u16string path(reinterpret_cast<const char16_t*>(exe), n);
  const size_t slash = path.find_last_of(u"\\/");
  // Cuts the module path before its last slash, so C:\Tools\a.exe gives C:\Tools. Without a slash
  // the current directory stands in.
  return slash == std::u16string::npos ? std::u16string(u".") : path.substr(0, slash);
}

// ---- the fill dialog

class CFillDialog : public CDialog {
 public:
  explicit CFillDialog(CWnd* parent) : CDialog(IDD_KERNEL_FILL, parent) {}
  // OnFill reads this after DoModal returns IDOK; by then the exchange below has limited it to 0
  // to 100.
  int m_value = 1;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    PdTranslateDialog(m_hWnd, L"IDD_FILLDIALOG");
    SpinRange(m_hWnd, IDC_FILL_SPIN, 0, 100);
    UpdateData(FALSE);
    return TRUE;
  }
  void DoDataExchange(CDataExchange* dx) override { Number(dx, IDC_FILL_VALUE, m_value, 0, 100); }
};

// ---- the kernel editor

class CKerStructDlg : public CDialog {
 public:
  // A null editing means a new kernel that starts from the member defaults, 3 by 3 with the centre
  // at 1, 1. Otherwise the header values are copied here, while the cells wait for OnInitDialog
  // because their edit windows don't exist yet.
  CKerStructDlg(CKerPage* page, KERNAL* editing, int type)
      : CDialog(IDD_KERNEL_EDITOR, page), m_page(page), m_editing(editing), m_type(type) {
    if (editing != nullptr) {
      m_name = editing->name;
      m_width = editing->width, m_height = editing->height;
      m_x = editing->anchorX, m_y = editing->anchorY, m_boost = editing->bias;
    }
  }
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void BuildCells(int n, int m, int value);
  void SetCentre(int width, int x, int y);
  bool StoreKernel();
  void OnSizeLeft(UINT id);
  void OnOffsetLeft(UINT id);
  void OnChanged(UINT id);
  void OnFill();
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

  CKerPage* m_page;
  // Not owned: the page's lists own the kernel. Overwriting in StoreKernel can free it, so it must
  // not be read after OnInitDialog has copied its cells.
  KERNAL* m_editing;
  int m_type;
  // Tells StoreKernel whether a kernel of the same name has to be replaced, after asking, or can
  // stay as it is.
  bool m_modified = false;
  // While false, OnChanged ignores EN_CHANGE, so filling the fields from code does not count as an
  // edit by the user.
  bool m_ready = false;
  std::u16string m_name;
  int m_width = 3, m_height = 3, m_x = 1, m_y = 1, m_boost = 0;
  // The size the cell windows were really built for, which can differ from what the size fields
  // say while the user types. m_centre is an index into m_cells, or -1 for no outline.
  int m_gridW = 0, m_gridH = 0, m_centre = -1;
  // The cell edits row by row, the order in which StoreKernel collects the values for
  // KernelFromCells.
  std::vector<HWND> m_cells;
};

// The cell range ends at + 80 because the last cell of a 9 by 9 grid gets the offset 8 * 9 + 8 =
// 80. A larger side limit needs a wider range here, or edits in the added cells would not set
// m_modified.
BEGIN_MESSAGE_MAP(CKerStructDlg, CDialog)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_KED_WIDTH, IDC_KED_WIDTH, OnSizeLeft)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_KED_HEIGHT, IDC_KED_HEIGHT, OnSizeLeft)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_KED_XOFFSET, IDC_KED_YOFFSET, OnOffsetLeft)
ON_CONTROL_RANGE(EN_CHANGE, IDC_KED_CELL_FIRST, IDC_KED_CELL_FIRST + 80, OnChanged)
ON_CONTROL_RANGE(EN_CHANGE, IDC_KED_NAME, IDC_KED_NAME, OnChanged)
ON_BN_CLICKED(IDC_KED_FILL, OnFill)
ON_WM_VSCROLL()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CKerStructDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  PdTranslateDialog(m_hWnd, L"IDD_KERSTRUCT");
  SpinRange(m_hWnd, IDC_KED_WIDTH_SPIN, 1, zv::adjust::kKernelMaxSide);
  SpinRange(m_hWnd, IDC_KED_HEIGHT_SPIN, 1, zv::adjust::kKernelMaxSide);
  SpinRange(m_hWnd, IDC_KED_BOOST_SPIN, -255, 255);
  ::SendDlgItemMessageW(m_hWnd, IDC_KED_NAME, EM_LIMITTEXT, zv::adjust::kKernelMaxName, 0);
  // Structuring elements have no boost.
  if (m_type == 1)
    for (int id : {IDC_KED_BOOST_LABEL, IDC_KED_BOOST, IDC_KED_BOOST_SPIN})
      ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
  ::SetDlgItemTextW(m_hWnd, IDC_KED_NAME, W(m_name));
  SetInt(m_hWnd, IDC_KED_WIDTH, m_width);
  SetInt(m_hWnd, IDC_KED_HEIGHT, m_height);
  SetInt(m_hWnd, IDC_KED_BOOST, m_boost);
  // The grid must exist before the stored values and the centre are set, since both address
  // m_cells. It is filled with 0, so the loop below writes just the nonzero values.
  BuildCells(m_width, m_height, 0);
  SetInt(m_hWnd, IDC_KED_XOFFSET, m_x);
  SetInt(m_hWnd, IDC_KED_YOFFSET, m_y);
  if (m_editing != nullptr) {
    const std::vector<int> cells = zv::adjust::KernelCells(m_editing);
    for (size_t i = 0; i < cells.size() && i < m_cells.size(); ++i)
      if (cells[i] != 0) SetInt(m_hWnd, ::GetDlgCtrlID(m_cells[i]), cells[i]);
  }
  SetCentre(m_width, m_x, m_y);
  // Comes last, after all the SetInt calls above, whose change notifications would otherwise mark
  // an untouched kernel as modified.
  m_ready = true;
  return TRUE;
}

// Replaces all cell windows by n columns and m rows holding value, so what was typed in the old
// cells is lost. The caller must call SetCentre next: m_centre still refers to the old grid, and
// OnPaint uses it as an index without checking it against the size of m_cells.
void CKerStructDlg::BuildCells(int n, int m, int value) {
  const bool was_ready = m_ready;
  m_ready = false;
  // Offsets count from 0, so a grid 5 wide allows 0 to 4.
  SpinRange(m_hWnd, IDC_KED_XOFFSET_SPIN, 0, n - 1);
  SpinRange(m_hWnd, IDC_KED_YOFFSET_SPIN, 0, m - 1);
  RECT client, width_edit, x_edit;
  ::GetClientRect(m_hWnd, &client);
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_KED_WIDTH), &width_edit);
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_KED_XOFFSET), &x_edit);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&width_edit), 2);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&x_edit), 2);
  // The grid lies centred between the size row and the offset row.
  const int w = client.right, cw = w * 3 / 32, gx = cw / 6;
  // Cell height and gap come from the free height: 230 pixels give cells of 20 and gaps of 5, so
  // nine rows take 9 * 20 + 8 * 5 = 220 and still fit.
  const int h = x_edit.top - width_edit.bottom, ch = h / 23 * 2, gy = ch / 4;
  // With a client width of 320 a cell is 30 wide and a gap 5. Nine columns take 310, which leaves
  // 5 on the left; three take 100, which leaves 110.
  const int left = (w - (n - 1) * gx - n * cw) / 2;
  const int top = width_edit.bottom + (h - (m - 1) * gy - m * ch) / 2;
  // The old windows go first because the new cells reuse their control ids, and lookups by id, as
  // in GetInt, would otherwise find a stale one.
  for (HWND c : m_cells) ::DestroyWindow(c);
  m_cells.clear();
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  WCHAR text[16];
  wsprintfW(text, L"%d", value);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) {
      // Ids by row and column of the largest grid, so that no two cells share one.
      const int id = IDC_KED_CELL_FIRST + r * zv::adjust::kKernelMaxSide + c;
      HWND e = ::CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT, L"EDIT", text,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, left + c * (cw + gx),
                                 top + r * (ch + gy), cw, ch, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 AfxGetInstanceHandle(), nullptr);
      ::SendMessageW(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      m_cells.push_back(e);
    }
  m_gridW = n, m_gridH = m;
  // Restores the former state instead of setting true, because OnInitDialog calls this while the
  // dialog is still being filled.
  m_ready = was_ready;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Turns column x and row y into an index into m_cells: in a grid 5 wide, x = 2 and y = 1 give 1 *
// 5 + 2 = 7. An index outside the grid becomes -1, which OnPaint takes as no outline.
void CKerStructDlg::SetCentre(int width, int x, int y) {
  const int index = y * width + x;
  m_centre = index >= 0 && index < static_cast<int>(m_cells.size()) ? index : -1;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CKerStructDlg::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (m_centre >= 0) {
    RECT r;
    ::GetWindowRect(m_cells[static_cast<size_t>(m_centre)], &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // The frame is drawn on the dialog itself, just outside the cell's window. The first point is
    // repeated at the end because Polyline does not close the figure.
    const POINT outline[5] = {{r.left - 3, r.top - 2},
                              {r.right + 3, r.top - 2},
                              {r.right + 3, r.bottom + 2},
                              {r.left - 3, r.bottom + 2},
                              {r.left - 3, r.top - 2}};
    ::Polyline(dc, outline, 5);
  }
  ::EndPaint(m_hWnd, &ps);
}

// Runs when the width or height field loses the focus. A refused size leaves the old grid standing
// while the field keeps the bad number; StoreKernel later catches that mismatch.
void CKerStructDlg::OnSizeLeft(UINT) {
  const int w = GetInt(m_hWnd, IDC_KED_WIDTH), h = GetInt(m_hWnd, IDC_KED_HEIGHT);
  if (w < 1 || w > zv::adjust::kKernelMaxSide || h < 1 || h > zv::adjust::kKernelMaxSide) {
    MessageBox16(Text("ids_pddll_exceed"), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Leaving the field without a new size keeps the cells.
  if (w == m_gridW && h == m_gridH) return;
  BuildCells(w, h, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_KED_XOFFSET_SPIN, UDM_SETPOS32, 0, (w - 1) / 2);
  ::SendDlgItemMessageW(m_hWnd, IDC_KED_YOFFSET_SPIN, UDM_SETPOS32, 0, (h - 1) / 2);
  // A new size moves the centre to the middle, rounded down for even sides: 5 gives 2 and 4 gives
  // 1.
  SetCentre(w, (w - 1) / 2, (h - 1) / 2);
  m_modified = true;
}

void CKerStructDlg::OnOffsetLeft(UINT) {
  // The inner max matters because std::clamp requires its upper limit not to be below the lower
  // one, and a grid width of 0 would give -1. The clamped value just places the outline; the
  // field's text stays as typed.
  const int x = std::clamp(GetInt(m_hWnd, IDC_KED_XOFFSET), 0, std::max(m_gridW - 1, 0));
  const int y = std::clamp(GetInt(m_hWnd, IDC_KED_YOFFSET), 0, std::max(m_gridH - 1, 0));
  SetCentre(m_gridW, x, y);
}

void CKerStructDlg::OnChanged(UINT) {
  if (m_ready) m_modified = true;
}

// The spin controls report here, with bar being the spin that moved. A step of the width or height
// spin rebuilds the grid with zeros; a step of another spin merely marks the kernel modified and
// refreshes the outline.
void CKerStructDlg::OnVScroll(UINT code, UINT, CScrollBar* bar) {
  // SB_ENDSCROLL follows when the button is released; acting on it would rebuild the grid a second
  // time for no change.
  if (code == SB_ENDSCROLL || bar == nullptr) return;
  m_modified = true;
  const int id = ::GetDlgCtrlID(bar->m_hWnd);
  const int w = GetInt(m_hWnd, IDC_KED_WIDTH), h = GetInt(m_hWnd, IDC_KED_HEIGHT);
  int x = GetInt(m_hWnd, IDC_KED_XOFFSET), y = GetInt(m_hWnd, IDC_KED_YOFFSET);
  if (id == IDC_KED_WIDTH_SPIN || id == IDC_KED_HEIGHT_SPIN) {
    if (w < 1 || h < 1) return;
    BuildCells(w, h, 0);
    const zv::adjust::GridCentre c = zv::adjust::CentreAfterSizeStep({x, y}, w, h);
    x = c.x, y = c.y;
    SetInt(m_hWnd, IDC_KED_XOFFSET, x);
    SetInt(m_hWnd, IDC_KED_YOFFSET, y);
  }
  // Uses m_gridW and m_gridH rather than the fields, because they describe the cells that exist
  // now, including those BuildCells may just have made.
  SetCentre(m_gridW, std::clamp(x, 0, std::max(m_gridW - 1, 0)), std::clamp(y, 0, std::max(m_gridH - 1, 0)));
}

void CKerStructDlg::OnFill() {
  CFillDialog fill(this);
  if (fill.DoModal() != IDOK) return;
  const int w = GetInt(m_hWnd, IDC_KED_WIDTH), h = GetInt(m_hWnd, IDC_KED_HEIGHT);
  // Besides refusing a bad size, this guarantees that w - 1 and h - 1 are valid upper limits for
  // the clamps below.
  if (w < 1 || w > zv::adjust::kKernelMaxSide || h < 1 || h > zv::adjust::kKernelMaxSide) return;
  BuildCells(w, h, fill.m_value);
  SetCentre(w, std::clamp(GetInt(m_hWnd, IDC_KED_XOFFSET), 0, w - 1),
            std::clamp(GetInt(m_hWnd, IDC_KED_YOFFSET), 0, h - 1));
  m_modified = true;
}

// Checks the fields and puts the result into the page's shown list; false keeps the editor open.
// The kernel to replace is found by name, not through m_editing, so saving an edited kernel under
// a new name adds a second one and leaves the first in place.
bool CKerStructDlg::StoreKernel() {
  const std::u16string name = zv::adjust::WindowText(::GetDlgItem(m_hWnd, IDC_KED_NAME));
  if (name.empty()) {
    MessageBox16(Text("ids_pddll_mustname"), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  const int w = GetInt(m_hWnd, IDC_KED_WIDTH), h = GetInt(m_hWnd, IDC_KED_HEIGHT);
  // A size that was typed but not turned into a grid has to be refused, since the number of cells
  // collected below would not match w * h.
  if (w * h == 0 || w != m_gridW || h != m_gridH) {
    MessageBox16(Text("ids_pddll_kernelsize"), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::vector<int> cells;
  for (HWND c : m_cells) cells.push_back(GetInt(m_hWnd, ::GetDlgCtrlID(c)));
  if (std::count(cells.begin(), cells.end(), 0) == static_cast<long>(cells.size())) {
    MessageBox16(Text("ids_pddll_inputvalue"), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  const int existing = m_page->FindName(name);
  if (existing >= 0) {
    // The stored kernel stays as it is, and true still lets the editor close.
    if (!m_modified) return true;
    if (MessageBox16(Text("ids_pddll_overwrite"), MB_YESNO | MB_ICONINFORMATION) != IDYES) return false;
    m_page->RemoveKernel(existing);
  }
  const int x = std::clamp(GetInt(m_hWnd, IDC_KED_XOFFSET), 0, w - 1);
  const int y = std::clamp(GetInt(m_hWnd, IDC_KED_YOFFSET), 0, h - 1);
  // The boost field is hidden for structuring elements, so they get 0 whatever the field holds.
  const int boost = m_type == 1 ? 0 : std::clamp(GetInt(m_hWnd, IDC_KED_BOOST), -255, 255);
  KERNAL* k = zv::adjust::KernelFromCells(cells, w, h, x, y, boost, name);
  if (k == nullptr) return false;
  // From here the page's list owns k and frees it in RemoveKernel or FreeKernels.
  m_page->InsertKernel(k);
  return true;
}

// EndDialog is reached only after the kernel is stored, so a refused entry leaves the dialog open
// with its fields intact. Both files are written before it closes.
void CKerStructDlg::OnOK() {
  if (!StoreKernel()) return;
  m_page->SaveKernels();
  EndDialog(IDOK);
}

// ---- the page

BEGIN_MESSAGE_MAP(CKerPage, CFilterPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_KER_CONVOLUTION, IDC_KER_CONVOLUTION, OnType)
ON_CONTROL_RANGE(BN_CLICKED, IDC_KER_MORPHOLOGICAL, IDC_KER_MORPHOLOGICAL, OnType)
ON_LBN_SELCHANGE(IDC_KER_LIST, OnSelChange)
ON_LBN_DBLCLK(IDC_KER_LIST, OnEdit)
ON_BN_CLICKED(IDC_KER_EDIT, OnEdit)
ON_BN_CLICKED(IDC_KER_NEW, OnNew)
ON_BN_CLICKED(IDC_KER_DELETE, OnDelete)
END_MESSAGE_MAP()

CKerPage::CKerPage()
    : CFilterPage(IDD_FILTER_KERNEL, zv::adjust::kPageKernel, "ids_pddll_filter_kern", "ids_pddll_kernel",
                  L"IDD_KERPAGE", false) {}

CKerPage::~CKerPage() {
  zv::adjust::FreeKernels(&m_elements);
  zv::adjust::FreeKernels(&m_convolution);
}

// Returned by reference so that callers can insert, erase or replace the list in place. Type 1
// selects the structuring elements, and other values the convolution kernels.
std::vector<KERNAL*>& CKerPage::ShownList() {
  return Values().kernel.type == 1 ? m_elements : m_convolution;
}
int& CKerPage::ShownSelection() {
  return Values().kernel.type == 1 ? Values().kernel.element : Values().kernel.convolution;
}

// The const_cast is there because the two helpers hand out writable references; nothing is changed
// through them here. The bounds check covers an empty list, where the selection may still be 0.
const KERNAL* CKerPage::SelectedKernel() const {
  auto* self = const_cast<CKerPage*>(this);
  const std::vector<KERNAL*>& list = self->ShownList();
  const int i = self->ShownSelection();
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}

void CKerPage::SetRanges() {
  SpinRange(m_hWnd, IDC_FS_PASSES_SPIN, 1, 10);
  SpinRange(m_hWnd, IDC_FS_STRENGTH_SPIN, 1, 10);
}

void CKerPage::Exchange(CDataExchange* dx, FilterValues& v) {
  DDX_Radio(dx, IDC_KER_CONVOLUTION, v.kernel.type);
  DDX_Radio(dx, IDC_KER_ERODE, v.kernel.operation);
  Number(dx, IDC_FS_PASSES, v.passes, 1, 10);
  Number(dx, IDC_FS_STRENGTH, v.strength, 1, 10);
  // DDX_Radio yields -1 when no button of the group is checked, so both values fall back to the
  // first choice.
  if (v.kernel.type < 0) v.kernel.type = 0;
  if (v.kernel.operation < 0) v.kernel.operation = 0;
}

void CKerPage::SaveSettings() {
  const FilterValues& v = Values();
  Write(L"Kernel_Page", L"FilterType", v.kernel.type);
  Write(L"Kernel_Page", L"KerFilterType", v.kernel.operation);
  Write(L"Kernel_Page", L"ConvoluteStruct", v.kernel.convolution);
  Write(L"Kernel_Page", L"MorphologicalStruct", v.kernel.element);
  SavePassesStrength();
}

void CKerPage::ShowOptions() {
  const int type = Values().kernel.type;
  Show({IDC_KER_ERODE, IDC_KER_DILATE, IDC_KER_OPEN, IDC_KER_CLOSE}, type == 1);
  Show({IDC_FS_STRENGTH_LABEL, IDC_FS_STRENGTH, IDC_FS_STRENGTH_SPIN}, type == 0);
  FillList();
}

BOOL CKerPage::OnInitDialog() {
  CFilterPage::OnInitDialog();
  // Frees what an earlier run of this method may have loaded, because the lists are replaced below
  // and hold raw pointers.
  zv::adjust::FreeKernels(&m_elements);
  zv::adjust::FreeKernels(&m_convolution);
  // Each file on its own: an existing file is always read (never replaced by the built-in lists),
  // a missing one starts from them and is created, a damaged one keeps its whole records and is
  // not written over.
  const std::u16string folder = KernelFolder();
  bool all_present = true;
  for (int i = 0; i < 2; ++i) {
    std::vector<KERNAL*>& list = i == 0 ? m_elements : m_convolution;
    const std::u16string path = folder + u"\\" + reinterpret_cast<const char16_t*>(kFileNames[i]);
    std::vector<uint8_t> bytes;
    switch (ReadWhole(path, &bytes)) {
      case FileState::kRead: {
        zv::adjust::KernelFileContents c = zv::adjust::ReadKernelFile(bytes.data(), bytes.size(), DecodeAnsi);
        list = std::move(c.kernels);
        m_damaged[i] = c.damaged;
        break;
      }
      case FileState::kUnreadable:
        list = zv::adjust::BuiltinKernelList(i == 0);
        // The list shown is the built-in one, but the flag makes SaveKernels move the user's file
        // aside before it writes.
        m_damaged[i] = true;
        break;
      case FileState::kMissing:
        list = zv::adjust::BuiltinKernelList(i == 0);
        // WriteWhole stands first in the condition on purpose: with all_present first, a failure
        // on the first file would skip creating the second.
        all_present = WriteWhole(path, zv::adjust::WriteKernelFile(list)) && all_present;
        break;
    }
  }
  if (all_present) Write(L"Share_Data", L"FirstOpen", 0);
  // A damaged file is said, with its path: its list is short (or the built-in one) for that reason.
  for (int i = 0; i < 2; ++i)
    if (m_damaged[i])
      MessageBox16(
          Text("ids_pddll_kerneldamaged") + u"\n" + folder + u"\\" + reinterpret_cast<const char16_t*>(kFileNames[i]),
          MB_OK | MB_ICONWARNING);
  return TRUE;
}

void CKerPage::FillList() {
  HWND box = ::GetDlgItem(m_hWnd, IDC_KER_LIST);
  ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
  // The array follows the list box's sorted order, so that a position names the same kernel in both.
  std::vector<KERNAL*>& list = ShownList();
  std::vector<KERNAL*> sorted;
  for (KERNAL* k : list) {
    const LRESULT at = ::SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(k->name));
    if (at < 0) continue;
    // Inserting at the position the box reports repeats its sorting: "b" goes in at 0, then "a"
    // also at 0, which gives a, b in both.
    sorted.insert(sorted.begin() + std::min<LRESULT>(at, static_cast<LRESULT>(sorted.size())), k);
  }
  list = std::move(sorted);
  int& selection = ShownSelection();
  // A remembered selection can lie beyond a list that has become shorter, or belong to no entry at
  // all; it then falls back to the first.
  if (selection < 0 || selection >= static_cast<int>(list.size())) selection = 0;
  if (!list.empty()) ::SendMessageW(box, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void CKerPage::OnType(UINT) {
  // The exchange must come first, since SaveSettings and ShowOptions both read the type it stores.
  // If a field fails its check, the page stays as it was.
  if (!UpdateData(TRUE)) return;
  SaveSettings();
  ShowOptions();
}

void CKerPage::OnSelChange() {
  const int i = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_KER_LIST, LB_GETCURSEL, 0, 0));
  if (i >= 0) ShownSelection() = i;
}

// Searches the list box, so it covers just the kernels of the shown type. The position found is
// also the index in ShownList, which is what RemoveKernel expects.
int CKerPage::FindName(const std::u16string& name) const {
  // The whole name, case ignored.
  const LRESULT at = ::SendDlgItemMessageW(m_hWnd, IDC_KER_LIST, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(W(name)));
  return at == LB_ERR ? -1 : static_cast<int>(at);
}

// Takes ownership of kernel. It goes into the list at the position the sorted box gave it, which
// keeps the two in step, and becomes the selection.
void CKerPage::InsertKernel(KERNAL* kernel) {
  HWND box = ::GetDlgItem(m_hWnd, IDC_KER_LIST);
  std::vector<KERNAL*>& list = ShownList();
  const LRESULT at = ::SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kernel->name));
  const size_t pos = at < 0 ? list.size() : std::min<size_t>(static_cast<size_t>(at), list.size());
  list.insert(list.begin() + static_cast<long>(pos), kernel);
  ::SendMessageW(box, LB_SETCURSEL, pos, 0);
  ShownSelection() = static_cast<int>(pos);
}

// Removes the entry from box and list together and frees the kernel, so pointers to it are dead
// afterwards. The selection is left alone: OnDelete resets it and StoreKernel sets it through
// InsertKernel.
void CKerPage::RemoveKernel(int position) {
  std::vector<KERNAL*>& list = ShownList();
  if (position < 0 || position >= static_cast<int>(list.size())) return;
  ::SendDlgItemMessageW(m_hWnd, IDC_KER_LIST, LB_DELETESTRING, static_cast<WPARAM>(position), 0);
  pd_kernal_free(list[static_cast<size_t>(position)]);
  list.erase(list.begin() + position);
}

void CKerPage::SaveKernels() {
  const std::u16string folder = KernelFolder();
  for (int i = 0; i < 2; ++i) {
    const std::u16string path = folder + u"\\" + reinterpret_cast<const char16_t*>(kFileNames[i]);
    if (m_damaged[i]) {
      // The damaged file is kept beside the new one, never written over.
      const std::u16string kept = path + u".damaged";
      // When the move fails but the file is still there, this list is not saved and its flag stays
      // set, so a later save tries again. When the file has gone, nothing can be lost and a new
      // one is written.
      if (!::MoveFileExW(W(path), W(kept), MOVEFILE_REPLACE_EXISTING) &&
          ::GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES)
        continue;
      m_damaged[i] = false;
    }
    WriteWhole(path, zv::adjust::WriteKernelFile(i == 0 ? m_elements : m_convolution));
  }
  Write(L"Share_Data", L"FirstOpen", 0);
}

// The result of DoModal is not needed: on OK the editor has already inserted the kernel and saved
// the files, and Cancel leaves the lists unchanged.
void CKerPage::RunEditor(KERNAL* editing) {
  CKerStructDlg dlg(this, editing, Values().kernel.type);
  dlg.DoModal();
}

void CKerPage::OnEdit() {
  KERNAL* k = const_cast<KERNAL*>(SelectedKernel());
  const int shown = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_KER_LIST, LB_GETCURSEL, 0, 0));
  if (k == nullptr || shown < 0) {
    MessageBox16(Text("ids_pddll_muststructure"), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  RunEditor(k);
}

void CKerPage::OnNew() {
  RunEditor(nullptr);
}

void CKerPage::OnDelete() {
  HWND box = ::GetDlgItem(m_hWnd, IDC_KER_LIST);
  if (::SendMessageW(box, LB_GETCOUNT, 0, 0) <= 0) {
    MessageBox16(Text("ids_pddll_nostructure"), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const int i = static_cast<int>(::SendMessageW(box, LB_GETCURSEL, 0, 0));
  if (i < 0) {
    MessageBox16(Text("ids_pddll_selectstructure"), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (MessageBox16(Text("ids_pddll_deletesure"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The box position doubles as the list index. The selection is then set back to 0, because the
  // old index could now lie past the end.
  RemoveKernel(i);
  ShownSelection() = 0;
  ::SendMessageW(box, LB_SETCURSEL, 0, 0);
  SetModified(TRUE);
  // The deletion goes to disk at once and does not wait for the sheet to be applied.
  SaveKernels();
}

// The parameter-group page: the camera's stored groups in a list, saved, loaded (every page of the
// frame then reads the camera again), overwritten, renamed, removed, reordered, and exported to or
// imported from ".pgt" files.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/filter/pages/mui.h"
#include "driver/filter/pages/mui_page.h"
#include "driver/filter/pages/page_catalogue.h"
#include "shared/pgt_file.h"

namespace zv::filter {

namespace {

// Ids of the page's controls, plus the name dialog and its edit field. They have to match the
// dialog resources.
enum : int {
  kList = 1005,
  kLoad = 1113,
  kSave = 1112,
  kOverwrite = 1114,
  kRename = 1120,
  kRemove = 1121,
  kDown = 1119,
  kUp = 1118,
  kExport = 1117,
  kImport = 1116,
  kNameDialog = 144,
  kNameEdit = 1044,
};

// A group name holds at most 127 characters and its terminator.
constexpr int kNameChars = 128;

// The name dialog's parameter: the language and the buffer it edits (at least kNameChars long).
struct PgtNameRequest {
  LANGID lang;
  WCHAR* name;
};

// Asks for a group name. The request arrives as the dialog's creation parameter, is kept in
// DWLP_USER and is written only on OK with a non-empty text, so cancelling leaves the caller's
// buffer as it was.
INT_PTR CALLBACK PgtNameDlgProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(hwnd, DWLP_USER, lp);
      auto* request = reinterpret_cast<PgtNameRequest*>(lp);
      MuiTranslateDialog(request->lang, hwnd, true);
      SendDlgItemMessageW(hwnd, kNameEdit, EM_LIMITTEXT, kNameChars - 1, 0);
      if (request->name[0]) SetDlgItemTextW(hwnd, kNameEdit, request->name);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        auto* request = reinterpret_cast<PgtNameRequest*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        WCHAR text[kNameChars] = {};
        if (!GetDlgItemTextW(hwnd, kNameEdit, text, kNameChars)) return TRUE;   // empty: stay open
        // Copies the whole array of 128 characters, not just the string, which is why the caller's
        // buffer must be at least that long.
        std::memcpy(request->name, text, sizeof text);
        EndDialog(hwnd, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      break;
    default: break;
  }
  return FALSE;
}

// Posts rather than sends, so the Load command does not wait for the pages to read the camera.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK PostReloaded(HWND hwnd, LPARAM) {
  PostMessageW(hwnd, kSettingsReloadedMessage, 0, 0);
  return TRUE;
}

}   // namespace

// Keeps groups_ as a copy of the camera's list, where row i of the list view stands for
// groups_[i]. Save, load and overwrite call the camera directly, while rename, remove and move
// edit the copy and send it back whole through PutGroups. FillList reads the camera again and
// rebuilds the rows, so an index taken before it may name another group afterwards.
class CPgtPropertyPage : public CMuiPropertyPage {
 public:
  explicit CPgtPropertyPage(IUnknown* outer) : CMuiPropertyPage(L"Parameters", outer, 1085, 118) {}

  HRESULT OnConnect(IUnknown* object) override {
    HRESULT hr = ConnectCamera(object, IID_IZoltcamPgt, &pgt_);
    if (FAILED(hr)) return hr;
    WCHAR name[kPgtModelNameChars] = {};
    // A failed call may have left part of a name behind. Clearing it gives modelName_, which goes
    // to both export and import, a defined empty value.
    if (FAILED(pgt_->get_ModelName(name))) std::memset(name, 0, sizeof name);
    std::memcpy(modelName_, name, sizeof modelName_);
    FillList(-1);   // no dialog yet: only the copy is loaded
    active_ = false;
    return S_OK;
  }
  // Commands reach the camera as soon as they are clicked, so Apply has nothing left to write.
  HRESULT OnApplyChanges() override { return ConnectedResult(pgt_); }

  HRESULT OnActivate() override {
    TranslatePage();
    active_ = true;
    HWND list = Item(kList);
    RECT client{};
    GetClientRect(list, &client);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // The structure wants a writable pointer, but inserting a column only reads the text.
    column.pszText = const_cast<WCHAR*>(MuiText(m_LangId, L"Index"));
    column.cx = 50;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = const_cast<WCHAR*>(MuiText(m_LangId, L"Name"));
    // Leaves room for the 50-pixel index column and 10 pixels more: a client width of 300 gives
    // 240. A very narrow list still gets 20.
    column.cx = std::max<int>(client.right - 60, 20);
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    FillList(-1);
    return S_OK;
  }

  // A selection change only refreshes the buttons. Clicks are taken only while the page is active
  // and connected, and then never reach the base class.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_NOTIFY && lp) {
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      if (header->idFrom == kList && header->code == LVN_ITEMCHANGED) UpdateButtons();
    }
    if (msg == WM_COMMAND && active_ && pgt_ && HIWORD(wp) == BN_CLICKED) {
      OnButton(LOWORD(wp));
      return TRUE;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, msg, wp, lp);
  }

 private:
  HWND List() const { return Item(kList); }

  void ReloadGroups() {
    groups_.clear();
    if (!pgt_) return;
    // The count comes from the camera; a list never holds more groups than a file may.
    const unsigned n = std::min<unsigned>(pgt_->get_Count(), kPgtMaxRecords);
    for (unsigned i = 0; i < n; ++i) {
      // An entry the camera does not fill stays zeroed but keeps its place, so indexes here still
      // match the camera's.
      ParameterGroupEntry entry{};
      pgt_->get_Group(i, &entry);
      // The name is later handed to controls as a string, so it must end within the array.
      entry.name[kNameChars - 1] = 0;
      groups_.push_back(entry);
    }
  }

  // Rebuilds the copy and the rows, then selects the row given by selection; a negative value
  // selects none.
  void FillList(int selection) {
    ReloadGroups();
    if (!m_hwnd) return;
    HWND list = List();
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < groups_.size(); ++i) {
      WCHAR index[16];
      wsprintfW(index, L"%u", static_cast<unsigned>(i + 1));
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(i);
      item.pszText = index;
      // The control returns the row it really used, and the name must go to that one.
      const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
      item.iItem = at;
      item.iSubItem = 1;
      item.pszText = reinterpret_cast<WCHAR*>(groups_[i].name);
      SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&item));
    }
    if (selection >= 0) {
      LVITEMW state{};
      state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(list, LVM_SETITEMSTATE, selection, reinterpret_cast<LPARAM>(&state));
    }
    UpdateButtons();
    EnableWindow(Item(kExport), !groups_.empty());
  }

  // Enables the buttons that need one selected group. With one row selected of one, Up and Down
  // stay off; with one of three they come on, even at the ends, where OnButton ignores a move out
  // of range.
  void UpdateButtons() {
    HWND list = List();
    const bool one = SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1;
    for (int id : {kLoad, kOverwrite, kRename, kRemove}) EnableWindow(Item(id), one);
    const bool more = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 1;
    for (int id : {kUp, kDown}) EnableWindow(Item(id), one && more);
  }

  // The single selected item's index into the copy, or -1.
  int Selected() const {
    HWND list = List();
    if (SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) != 1) return -1;
    // Starting from -1 makes the search include the first row.
    const int i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return i >= 0 && static_cast<size_t>(i) < groups_.size() ? i : -1;
  }

  // Takes file codes and camera results in one switch; a value without a case gets the generic
  // text.
  void ShowPgtError(HRESULT code) {
    const WCHAR* text = L"Generic error.";
    switch (code) {
      case kPgtOtherModel: text = L"Product model mismatch."; break;
      case kPgtBadFormat: text = L"Bad file format."; break;
      case kPgtCannotOpen: text = L"Failed to open file."; break;
      case -3: text = L"Same name exist."; break;
      case -2: text = L"Name cannot be empty."; break;
      default: break;
    }
    MuiMessageBox(m_LangId, m_hwnd, text, L"Error", MB_OK | MB_ICONWARNING);
  }

  // The buffer supplies the initial text and receives the new one. A dialog that cannot be created
  // does not return IDOK either, so it counts as cancelled.
  bool AskName(WCHAR* buffer) {
    PgtNameRequest request{m_LangId, buffer};
    return DialogBoxParamW(g_hInst, MAKEINTRESOURCEW(kNameDialog), m_hwnd, PgtNameDlgProc,
                           reinterpret_cast<LPARAM>(&request)) == IDOK;
  }

  // Replaces the camera's whole list with the copy; an empty copy is sent as null with a count of
  // 0.
  HRESULT PutGroups() {
    return pgt_->put_Groups(groups_.empty() ? nullptr : groups_.data(), static_cast<unsigned>(groups_.size()));
  }

  // A file name from the common dialog: Export asks for a new name, Import for an existing file.
  bool AskFile(bool save, WCHAR path[MAX_PATH]) {
    // The common dialog reads this buffer as the initial file name, so it must be a valid string
    // beforehand.
    path[0] = 0;
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hwnd;
    // Pairs of label and pattern, each ended by a null. The literal's own terminator adds the
    // second null that closes the list.
    ofn.lpstrFilter = L"Parameter Files (*.pgt)\0*.pgt\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"pgt";
    ofn.lpstrTitle = MuiText(m_LangId, save ? L"Export" : L"Import");
    ofn.Flags = OFN_ENABLESIZING | OFN_EXPLORER |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    return save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  }

  // Works in two stages: save, export and import need no selection and return from the first
  // switch, while the other commands go on only with exactly one selected row.
  void OnButton(int id) {
    switch (id) {
      case kSave: {
        WCHAR name[2 * kNameChars] = {};
        if (!AskName(name)) return;
        const HRESULT hr = pgt_->Save(name);
        if (FAILED(hr)) return ShowPgtError(hr);
        // Selected() is evaluated before FillList clears the rows, so the same row is selected
        // again afterwards.
        FillList(Selected());
        return;
      }
      case kExport: {
        WCHAR path[MAX_PATH];
        if (!AskFile(true, path)) return;
        int code = ExportPgtFile(path, modelName_, groups_);
        if (code == kPgtOk) code = PutGroups();
        if (code < 0) return ShowPgtError(code);
        FillList(-1);
        return;
      }
      case kImport: {
        WCHAR path[MAX_PATH];
        if (!AskFile(false, path)) return;
        int code = ImportPgtFile(path, modelName_, &groups_);
        // The import has replaced only the copy; this sends it to the camera, and FillList then
        // shows what the camera holds.
        if (code == kPgtOk) code = PutGroups();
        if (code < 0) return ShowPgtError(code);
        FillList(-1);
        return;
      }
      default: break;
    }
    const int i = Selected();
    if (i < 0) return;
    switch (id) {
      case kLoad: {
        const HRESULT hr = pgt_->Load(static_cast<unsigned>(i));
        if (FAILED(hr)) return ShowPgtError(hr);
        // Every page of the frame (the parent of the page's parent) reads the camera again.
        if (HWND frame = GetParent(GetParent(m_hwnd))) EnumChildWindows(frame, PostReloaded, 0);
        return;
      }
      case kOverwrite: {
        const HRESULT hr = pgt_->Overwrite(static_cast<unsigned>(i));
        if (FAILED(hr)) return ShowPgtError(hr);
        // The copy must follow the camera here: a later PutGroups sends all of groups_ and would
        // write the old contents back.
        ReloadGroups();
        return;
      }
      case kRename: {
        // Edits the name in place within the copy; on cancel nothing has changed and nothing is
        // sent.
        if (!AskName(reinterpret_cast<WCHAR*>(groups_[static_cast<size_t>(i)].name))) return;
        const HRESULT hr = PutGroups();
        if (FAILED(hr)) return ShowPgtError(hr);
        LVITEMW item{};
        item.iSubItem = 1;
        item.pszText = reinterpret_cast<WCHAR*>(groups_[static_cast<size_t>(i)].name);
        SendMessageW(List(), LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        return;
      }
      case kRemove: {
        groups_.erase(groups_.begin() + i);
        const HRESULT hr = PutGroups();
        if (FAILED(hr)) return ShowPgtError(hr);
        FillList(-1);
        return;
      }
      case kUp:
      case kDown: {
        // For row 2, Up gives 1 and Down gives 3. FillList later selects this row, so the
        // selection follows the moved group and repeated clicks carry it further.
        const int other = id == kUp ? i - 1 : i + 1;
        if (other < 0 || static_cast<size_t>(other) >= groups_.size()) return;   // first up, last down
        SwapGroupEntries(&groups_[static_cast<size_t>(i)], &groups_[static_cast<size_t>(other)]);
        const HRESULT hr = PutGroups();
        if (FAILED(hr)) return ShowPgtError(hr);
        FillList(other);
        return;
      }
      default: return;
    }
  }

  static void SwapGroupEntries(ParameterGroupEntry* a, ParameterGroupEntry* b) {
    const ParameterGroupEntry t = *a;
    *a = *b;
    *b = t;
  }

  // The reference belongs to the base class, which releases it and clears this pointer on
  // disconnect; it must not be released here.
  IZoltcamPgt* pgt_ = nullptr;
  std::vector<ParameterGroupEntry> groups_;
  char16_t modelName_[kPgtModelNameChars] = {};
};

}   // namespace zv::filter

// Stands outside the namespace because the macro writes the creator's name with its full
// qualification.
ZV_DEFINE_PAGE_CREATOR(Pgt, CPgtPropertyPage)

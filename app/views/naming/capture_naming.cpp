// Capture file naming on Win32: folders, record names, the shared naming choice and the steps the
// naming dialogs and pages share.
#include "app/views/naming/capture_naming.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <ctime>

#include "app/views/dialogs/image_dialogs.h"
#include "app/views/naming/naming_res.h"
#include "app/views/view/view_services.h"
#include "platform/pictio/codec.h"

// The choice shared by the dialogs: RememberCaptureNaming changes it and CaptureNamingFields
// starts from it.
zv::live::CaptureNaming g_CaptureNaming;

namespace zv::naming {
namespace {

// Both types are 16-bit units on Windows, so only the pointer type changes. The result is valid as
// long as s lives unchanged.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
std::u16string U(const WCHAR* s) {
  return reinterpret_cast<const char16_t*>(s);
}

// The comparison with INVALID_FILE_ATTRIBUTES is needed: that value has all bits set, so a missing
// path would otherwise pass as a folder.
bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(W(path));
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True for files and folders alike. The record naming takes it as its test for names already in
// use.
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
}

// The system's text of an error code, without its line end.
std::u16string SystemReason(DWORD code) {
  WCHAR text[512] = {};
  // System texts may hold placeholders such as %1. No arguments are passed here, so
  // FORMAT_MESSAGE_IGNORE_INSERTS keeps them from being looked up.
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512,
                     nullptr) == 0)
    wsprintfW(text, L"error %lu", code);
  std::u16string s = U(text);
  while (!s.empty() && (s.back() == u'\n' || s.back() == u'\r' || s.back() == u' ')) s.pop_back();
  return s;
}

// Makes the folder with its missing parents; empty on success, else why not.
std::u16string MakeFolder(HWND owner, const std::u16string& folder) {
  // What counts is whether the folder is there at the end, so IsFolder has the last word after
  // each attempt.
  if (IsFolder(folder)) return {};
  // The plain call is enough when only the last level is missing. Asking IsFolder again covers a
  // folder that someone else made in the meantime.
  if (CreateDirectoryW(W(folder), nullptr) || IsFolder(folder)) return {};
  // Makes the missing parents too. It returns its error code directly, so GetLastError is not
  // consulted.
  const int code = SHCreateDirectoryExW(owner, W(folder), nullptr);
  if (IsFolder(folder)) return {};
  DWORD reason = static_cast<DWORD>(code);
  // Reached only when no folder is there, so a reported success would otherwise turn into a
  // message saying that all went well.
  if (code == ERROR_SUCCESS || code == ERROR_ALREADY_EXISTS) reason = ERROR_ALREADY_EXISTS;   // a file of that name
  return SystemReason(reason);
}

std::tm Now() {
  const time_t t = time(nullptr);
  std::tm local{};
  // localtime returns a pointer into a buffer the runtime reuses, so the value is copied at once;
  // when it fails, the zeroed structure is returned.
  if (const std::tm* lt = localtime(&t)) local = *lt;
  return local;
}

// AfxMessageBox returns only after the user has closed the box, so callers set the focus to the
// field at fault beforehand.
void Refuse(HWND, const std::u16string& text) {
  AfxMessageBox(W(text), MB_OK | MB_ICONINFORMATION);
}

// Widens byte by byte, which suits the plain ASCII section and key names. The cast stops bytes
// above 0x7F from being sign-extended.
std::wstring Wide(const char* s) {
  std::wstring w;
  for (; *s != 0; ++s) w.push_back(static_cast<unsigned char>(*s));
  return w;
}

// The image windows' settings when the program set them, else the framework's profile.
class NamingProfile : public ProfileReader, public ProfileWriter {
 public:
  // Asks the services on each call and keeps nothing, so a profile set after start-up takes effect
  // at once. With neither a profile nor an application object the default comes back.
  int32_t GetInt(const char* s, const char* k, int32_t d) const override {
    if (const ProfileReader* p = views::Services().profile) return p->GetInt(s, k, d);
    CWinApp* app = AfxGetApp();
    return app != nullptr ? static_cast<int32_t>(app->GetProfileInt(Wide(s).c_str(), Wide(k).c_str(), d)) : d;
  }
  std::u16string GetString(const char* s, const char* k, const std::u16string& d) const override {
    if (const ProfileReader* p = views::Services().profile) return p->GetString(s, k, d);
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return d;
    // The CString is kept in a variable, so its buffer is still alive when U copies the text out
    // of it.
    const CString v = app->GetProfileString(Wide(s).c_str(), Wide(k).c_str(), W(d));
    return U(static_cast<LPCWSTR>(v));
  }
  // Follows the same order as reading. With neither a writer nor an application object the value
  // is dropped silently.
  void WriteInt(const char* s, const char* k, int32_t v) override {
    if (ProfileWriter* w = views::Services().profile_writer) return w->WriteInt(s, k, v);
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(Wide(s).c_str(), Wide(k).c_str(), v);
  }
  void WriteString(const char* s, const char* k, const std::u16string& v) override {
    if (ProfileWriter* w = views::Services().profile_writer) return w->WriteString(s, k, v);
    if (CWinApp* app = AfxGetApp()) app->WriteProfileString(Wide(s).c_str(), Wide(k).c_str(), W(v));
  }
};
NamingProfile g_Profile;

// Handed to NextRecordBase for every recording, so its state carries over from one to the next but
// ends with the program.
RecordCounter g_RecordCounter;

}   // namespace

std::u16string NamingText(const char* key, const char16_t* english) {
  return views::ImageDialogText(key, english);
}

void WriteSetting(const char* section, const char* key, int value) {
  g_Profile.WriteInt(section, key, value);
}
void WriteSetting(const char* section, const char* key, const std::u16string& value) {
  g_Profile.WriteString(section, key, value);
}
int ReadSetting(const char* section, const char* key, int def) {
  return g_Profile.GetInt(section, key, def);
}

RecordSettings CurrentRecordSettings() {
  return ReadRecordSettings(g_Profile);
}

}   // namespace zv::naming

using namespace zv::naming;

// Takes the "Path" setting of the section, else a subfolder of the user's documents, else the
// current directory. The result is TRUE in each case and a failure of MakeFolder is not reported,
// so a caller that depends on the folder has to check it, as BuildRecordFileName does.
BOOL GetDefaultSaveFolder(HWND owner, WCHAR folder[260], const char* section) {
  std::u16string path = Trim(zv::naming::g_Profile.GetString(section, "Path", u""));
  if (path.size() > kMaxPathChars) path.clear();   // never a cut folder: the default instead
  if (path.empty()) {
    WCHAR docs[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, docs))) {
      path = U(docs);
      path += zv::views::Services().astronomy ? u"\\ZoltSky" : u"\\ZoltView";
    } else {
      // Only when the documents folder cannot be found: the current directory is used as it is,
      // with no subfolder and nothing to create.
      GetCurrentDirectoryW(MAX_PATH, docs);
      lstrcpynW(folder, docs, 260);
      return TRUE;
    }
  }
  MakeFolder(owner, path);
  // Copies at most 259 characters and always terminates the text.
  lstrcpynW(folder, W(path), 260);
  return TRUE;
}

// Goes from the settings to the folder, the title, a proposed name, the optional rename dialog and
// finally a free path. A refusal shows its reason and returns FALSE, while cancelling the rename
// dialog does so without a message. In both cases path is empty, and seconds and frames are not
// written.
BOOL BuildRecordFileName(WCHAR path[MAX_PATH], int* seconds, int* frames, BOOL allow_rename) {
  path[0] = 0;
  // Read afresh for each recording, so changes made in the settings apply to the next one.
  const RecordSettings s = CurrentRecordSettings();
  HWND owner = AfxGetMainWnd() != nullptr ? AfxGetMainWnd()->m_hWnd : nullptr;
  std::u16string folder = s.folder;
  if (folder.size() > kMaxPathChars) {
    Refuse(owner, NamingText("ids_zoltview_invaliddir", u"The folder is not valid.") + u"\n" + U(W(folder)));
    return FALSE;
  }
  if (folder.empty()) {
    // Without a folder in the settings, the default for the "Record" section is used, and the
    // check below covers it too.
    WCHAR def[260];
    GetDefaultSaveFolder(nullptr, def, "Record");
    folder = U(def);
  }
  // The folder is settled before any name is tried, so a folder that cannot be made is reported as
  // that and not as a naming problem.
  const std::u16string why = MakeFolder(owner, folder);
  if (!why.empty()) {
    Refuse(owner, u"The record folder \"" + folder + u"\" cannot be made:\n" + why);
    return FALSE;
  }
  if (CheckNamePart(s.title, true) != NameFault::kNone) {
    Refuse(owner, u"The recording title \"" + s.title + u"\" cannot be part of a file name.\n" +
                      NameFaultText(CheckNamePart(s.title, true)));
    return FALSE;
  }
  // Exists lets the search see what the folder already holds. An empty result means that no name
  // fits the path limit.
  std::u16string base = NextRecordBase(folder, s, Now(), g_RecordCounter, Exists);
  if (base.empty()) {
    Refuse(owner, u"No file name can be made in \"" + folder + u"\": the name would be longer than 259 characters.");
    return FALSE;
  }
  // Both must agree: the user's setting asks for the dialog, and the caller can still suppress it
  // with allow_rename.
  if (s.show_rename && allow_rename) {
    zv::views::CRecordRenameDlg dlg(base, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK) return FALSE;
    base = dlg.Name();
  }
  // A name typed in the dialog takes the same way as the automatic one, and r.error explains a
  // refusal.
  const NameResult r = FreeRecordPath(folder, base, s.avi, Exists);
  if (!r.ok()) {
    Refuse(owner, u"The recording cannot be named \"" + base + u"\".\n" + r.error);
    return FALSE;
  }
  lstrcpynW(path, W(r.path), MAX_PATH);
  // Either pointer may be null. 0 stands for no limit, even when a number is stored beside a limit
  // that is switched off.
  if (seconds) *seconds = s.limit_time ? s.time_limit : 0;
  if (frames) *frames = s.limit_frames ? s.frame_limit : 0;
  return TRUE;
}

// Appends to list without clearing it. When the library or its export is not there, formats stays
// empty and SaveFormatList decides what is still offered.
void BuildSaveFormatList(std::vector<std::u16string>& list) {
  std::vector<CodecFormat> formats;
  using FmtInfoFn = const pictio::FormatInfo*(WINAPI*)();
  // GetModuleHandleW finds only a module that is already loaded and takes no reference, so there
  // is nothing to release. The format table ends at the entry with id 0, and a null extension is
  // read as an empty one.
  if (HMODULE lib = GetModuleHandleW(L"pictio.dll"))
    if (auto fmt_info = reinterpret_cast<FmtInfoFn>(GetProcAddress(lib, "PictIO_FmtInfo")))
      for (const pictio::FormatInfo* f = fmt_info(); f != nullptr && f->id != 0; ++f)
        formats.push_back({f->extension != nullptr ? f->extension : u"", f->caps, f->kinds});
  for (std::u16string& t : SaveFormatList(formats, zv::views::Services().astronomy)) list.push_back(std::move(t));
}

void RememberCaptureNaming(int kind, int format_index, const WCHAR* extension, const WCHAR* title) {
  // Held by reference, so the assignments below reach the shared services and not a copy.
  zv::views::ViewServices& svc = zv::views::Services();
  zv::live::RememberCaptureNaming(g_CaptureNaming, kind, format_index, reinterpret_cast<const char16_t*>(extension),
                                  reinterpret_cast<const char16_t*>(title), svc.astronomy);
  // The automatic names follow the choice at once.
  svc.auto_names.format = g_CaptureNaming.format_index;
  // These values come from g_CaptureNaming and not from the arguments, so the shared choice must
  // be updated first.
  svc.auto_names.default_ext = g_CaptureNaming.extension;
  svc.auto_names.prefix = g_CaptureNaming.title;
}

namespace {
int g_SequenceMode = -1;   // -1: not read yet
}

bool SequenceModeOn() {
  // Read from the profile once and then kept. The comparison with 0 folds any other stored number
  // into 1, which the test in the next line relies on.
  if (g_SequenceMode < 0) g_SequenceMode = ReadSetting("SequenceOptions", "seqmode", 0) != 0;
  return g_SequenceMode == 1;
}

void SetSequenceMode(bool on) {
  // Changes only the kept value; the profile is not written. Called before the first
  // SequenceModeOn, it also prevents the profile from being read.
  g_SequenceMode = on ? 1 : 0;
}

namespace zv::naming {

// Fills the controls from f and then lets ShowNamingSample read them back. It can run again on the
// same dialog: the formats and the object names are added only to empty boxes, while the types are
// rebuilt each time.
void OpenNamingFields(HWND dialog, NamingFields& f, const char* section, bool record_page) {
  HWND format = GetDlgItem(dialog, IDC_NAMING_FORMAT);
  if (format != nullptr && SendMessageW(format, CB_GETCOUNT, 0, 0) == 0) {
    // The position in the box is the format number kept in NamingFields: 0 to 3 for the date
    // patterns and 4 for the sequence number added below.
    static const WCHAR* const kFormats[] = {L"yymmddHHMMSS", L"yyyymmddHHMMSS", L"yy-mm-dd-HH-MM-SS",
                                            L"yyyy-mm-dd-HH-MM-SS"};
    for (const WCHAR* t : kFormats) SendMessageW(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    const std::u16string nnnn = NamingText("ids_zoltview_nameformat_nnnn", u"nnnn (Sequence Number)");
    SendMessageW(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(nnnn)));
  }
  // A stored number outside the list is brought to its nearer end: -1 selects 0 and 9 selects 4.
  SendMessageW(format, CB_SETCURSEL, static_cast<WPARAM>(f.format < 0 ? 0 : f.format > 4 ? 4 : f.format), 0);
  WCHAR folder[260];
  // This also tries to create the folder, so opening the dialog may already leave a new one on
  // disk.
  GetDefaultSaveFolder(dialog, folder, section);
  SetDlgItemTextW(dialog, IDC_NAMING_FOLDER, folder);
  HWND prefix = GetDlgItem(dialog, IDC_NAMING_PREFIX);
  WCHAR cls[32] = {};
  GetClassNameW(prefix, cls, 32);
  // The prefix control may be a combo box or a plain edit field, and only the former understands
  // the CB_ messages.
  if (lstrcmpiW(cls, L"ComboBox") == 0 && SendMessageW(prefix, CB_GETCOUNT, 0, 0) == 0)
    for (const WCHAR* t : {L"Sun", L"Moon", L"Venus", L"Mars", L"Jupiter", L"Saturn"})
      SendMessageW(prefix, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SetWindowTextW(prefix, W(f.prefix));
  HWND type = GetDlgItem(dialog, IDC_NAMING_TYPE);
  SendMessageW(type, CB_RESETCONTENT, 0, 0);
  if (record_page) {
    // SER must stay at 0 and AVI at 1, because ShowNamingSample turns the position straight back
    // into the extension.
    SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"SER"));
    SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"AVI"));
    SendMessageW(type, CB_SETCURSEL, f.ext == u"avi" ? 1 : 0, 0);
  } else {
    for (const std::u16string& t : f.types) SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(t)));
    const int sel = SelectType(f.types, f.ext);
    SendMessageW(type, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
    // The selected type may differ from the remembered extension, so f is brought in line with
    // what the box shows. A negative sel clears the selection and leaves f.ext alone.
    if (sel >= 0) f.ext = f.types[static_cast<size_t>(sel)];
  }
  ShowNamingSample(dialog, f, record_page);
}

// Reads prefix, format and type from the controls into f before it shows the sample, so
// ConfirmNamingFields also uses it to collect the input. Leaving early keeps the fields not yet
// read, and the sample, as they were.
void ShowNamingSample(HWND dialog, NamingFields& f, bool record_page, bool prefix_from_list) {
  WCHAR text[260] = {};
  HWND prefix = GetDlgItem(dialog, IDC_NAMING_PREFIX);
  // While a combo box reports a new selection, its edit part still holds the old text, so the
  // caller can ask for the list item instead.
  const LRESULT item = prefix_from_list ? SendMessageW(prefix, CB_GETCURSEL, 0, 0) : -1;
  // The length does not count the terminator, so anything below 260 fits the buffer; a longer item
  // falls back to the window text.
  if (item >= 0 && SendMessageW(prefix, CB_GETLBTEXTLEN, item, 0) < 260)
    SendMessageW(prefix, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
  else
    GetWindowTextW(prefix, text, 260);
  f.prefix = Trim(U(text));
  const LRESULT format = SendDlgItemMessageW(dialog, IDC_NAMING_FORMAT, CB_GETCURSEL, 0, 0);
  if (format < 0) return;
  f.format = static_cast<int>(format);
  const LRESULT type = SendDlgItemMessageW(dialog, IDC_NAMING_TYPE, CB_GETCURSEL, 0, 0);
  if (type < 0) return;   // no type the library can write: the sample stays as it was
  if (record_page)
    f.ext = type == 1 ? u"avi" : u"ser";
  else if (static_cast<size_t>(type) < f.types.size())
    f.ext = f.types[static_cast<size_t>(type)];
  const std::u16string sample = SampleName(f.prefix, f.format, f.ext, Now());
  if (!sample.empty()) SetDlgItemTextW(dialog, IDC_NAMING_SAMPLE, W(sample));
}

// Checks the folder first and then the prefix, stopping at the first refusal. folder is written
// only on success, but f may already hold new values when the prefix is refused.
bool ConfirmNamingFields(HWND dialog, NamingFields& f, WCHAR folder[260]) {
  // Much larger than a path may be, so an overlong entry arrives overlong and is refused instead
  // of being cut to a different folder.
  WCHAR text[1024] = {};
  GetDlgItemTextW(dialog, IDC_NAMING_FOLDER, text, 1024);
  const std::u16string typed = Trim(U(text));
  HWND field = GetDlgItem(dialog, IDC_NAMING_FOLDER);
  if (typed.empty()) {
    SetFocus(field);
    Refuse(dialog, NamingText("ids_zoltview_emptydir", u"Please enter a folder."));
    return false;
  }
  WCHAR qualified[MAX_PATH] = {};
  // Completes a relative entry to a full path, which is what the caller receives in place of the
  // typed text.
  if (typed.size() > kMaxPathChars || !PathSearchAndQualifyW(W(typed), qualified, MAX_PATH)) {
    SetFocus(field);
    Refuse(dialog, NamingText("ids_zoltview_invaliddir", u"The folder is not valid."));
    return false;
  }
  ShowNamingSample(dialog, f, false);
  const NameFault fault = CheckNamePart(f.prefix, true);
  if (fault != NameFault::kNone) {
    SetFocus(GetDlgItem(dialog, IDC_NAMING_PREFIX));
    Refuse(dialog, u"\"" + f.prefix + u"\" cannot begin a file name.\n" + NameFaultText(fault));
    return false;
  }
  lstrcpynW(folder, qualified, 260);
  return true;
}

void BrowseNamingFolder(HWND dialog) {
  BROWSEINFOW bi{};
  bi.hwndOwner = dialog;
  // The new dialog style needs COM initialized on this thread as a single-threaded apartment.
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
  // Null when the user cancels; the folder field keeps its text.
  if (pidl == nullptr) return;
  WCHAR path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(pidl, path)) SetDlgItemTextW(dialog, IDC_NAMING_FOLDER, path);
  // The shell hands the item list over to the caller, so it is freed whether or not it had a file
  // system path.
  CoTaskMemFree(pidl);
}

// On failure *value stays as it was, the focus goes to the field and the reason is shown. Negative
// results of the parser mean failure, so low must not be below 0.
bool ReadNamingNumber(HWND dialog, int id, int low, int high, int* value) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, id, text, 64);
  const long long v = ParseBoundedUnsigned(U(text), low, high);
  if (v >= 0) {
    *value = static_cast<int>(v);
    return true;
  }
  SetFocus(GetDlgItem(dialog, id));
  // The parser gives -1 for text that is no integer; other negative results are reported as out of
  // range.
  Refuse(dialog, v == -1 ? NamingText("ids_vidlink_util_integer", u"Please enter an integer.")
                         : NamingText("ids_outofrange", u"The value is out of range."));
  return false;
}

NamingFields CaptureNamingFields(bool raw, bool astronomy) {
  NamingFields f;
  f.prefix = g_CaptureNaming.title;
  f.ext = g_CaptureNaming.extension;
  f.format = g_CaptureNaming.format_index;
  f.raw = raw;
  // Raw captures offer a single type. The extension still comes from the shared choice and may not
  // be in the list; OpenNamingFields settles that through SelectType.
  if (raw)
    f.types = {astronomy ? u"fit" : u"dng"};
  else
    BuildSaveFormatList(f.types);
  return f;
}

void ShowTimeLapseChoice(HWND dialog, const TimeLapseChoice& choice) {
  // Clears every control whose id lies between the two, so the ids of the radio buttons must stay
  // next to each other.
  CheckRadioButton(dialog, IDC_NAMING_EVERY_FRAME, IDC_NAMING_TIME_SLOT,
                   choice.every_frame ? IDC_NAMING_EVERY_FRAME : IDC_NAMING_TIME_SLOT);
  CheckDlgButton(dialog, IDC_NAMING_LIMIT, choice.limited ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessageW(dialog, IDC_NAMING_SLOT, EM_LIMITTEXT, 4, 0);
  SendDlgItemMessageW(dialog, IDC_NAMING_TIMES, EM_LIMITTEXT, 4, 0);
  // The ranges 1 to 3600 and 1 to 9999 are repeated in ReadTimeLapseChoice and have to change
  // together; the limit of four characters fits both.
  SendDlgItemMessageW(dialog, IDC_NAMING_SLOT_SPIN, UDM_SETRANGE32, 1, 3600);
  SendDlgItemMessageW(dialog, IDC_NAMING_TIMES_SPIN, UDM_SETRANGE32, 1, 9999);
  SetDlgItemInt(dialog, IDC_NAMING_SLOT, static_cast<UINT>(choice.slot), FALSE);
  SetDlgItemInt(dialog, IDC_NAMING_TIMES, static_cast<UINT>(choice.times), FALSE);
}

// Goes by the buttons as they stand in the dialog, so it has to run after ShowTimeLapseChoice and
// again after each click on one of them.
void EnableTimeLapseFields(HWND dialog) {
  const bool every = IsDlgButtonChecked(dialog, IDC_NAMING_EVERY_FRAME) == BST_CHECKED;
  const bool limited = IsDlgButtonChecked(dialog, IDC_NAMING_LIMIT) == BST_CHECKED;
  EnableWindow(GetDlgItem(dialog, IDC_NAMING_SLOT), !every);
  EnableWindow(GetDlgItem(dialog, IDC_NAMING_SLOT_SPIN), !every);
  EnableWindow(GetDlgItem(dialog, IDC_NAMING_TIMES), limited);
  EnableWindow(GetDlgItem(dialog, IDC_NAMING_TIMES_SPIN), limited);
}

bool ReadTimeLapseChoice(HWND dialog, TimeLapseChoice* choice) {
  // Works on a copy, so a refused number leaves the caller's choice untouched, including the
  // buttons already read.
  TimeLapseChoice c = *choice;
  c.every_frame = IsDlgButtonChecked(dialog, IDC_NAMING_EVERY_FRAME) == BST_CHECKED;
  c.limited = IsDlgButtonChecked(dialog, IDC_NAMING_LIMIT) == BST_CHECKED;
  // The number of a switched-off option is not read: whatever its field holds is ignored and the
  // earlier value is kept.
  if (!c.every_frame && !ReadNamingNumber(dialog, IDC_NAMING_SLOT, 1, 3600, &c.slot)) return false;
  if (c.limited && !ReadNamingNumber(dialog, IDC_NAMING_TIMES, 1, 9999, &c.times)) return false;
  *choice = c;
  return true;
}

}   // namespace zv::naming

// Least forms of the capture-naming module and the trigger section (see capture_naming.h).
#include "app/views/live/capture_naming.h"

#include <shlobj.h>

#include <string>

#include "app/views/view/view_services.h"

zv::live::CaptureNaming g_CaptureNaming;
uint8_t g_TriggerMode = 0;
int32_t g_TriggerState = 0;

namespace {

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Without a profile reader each setting reads as empty, so callers fall back to their defaults.
std::u16string Setting(const char* section, const char* key) {
  const zv::ProfileReader* p = zv::views::Services().profile;
  return p ? p->GetString(section, key, u"") : u"";
}

// Strips spaces and tabs at both ends; a text of nothing else becomes empty and so counts as not
// set.
std::u16string Trimmed(std::u16string s) {
  const size_t a = s.find_first_not_of(u" \t");
  if (a == std::u16string::npos) return {};
  const size_t b = s.find_last_not_of(u" \t");
  return s.substr(a, b - a + 1);
}

bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(W(path));
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}   // namespace

// Takes the section's "Path", else a program folder under the user's documents, else the current
// directory. The result is TRUE even if the folder could not be created, so a caller that needs it
// must test it, as BuildRecordFileName does.
BOOL GetDefaultSaveFolder(HWND owner, WCHAR folder[260], const char* section) {
  std::u16string path = Trimmed(Setting(section, "Path"));
  if (path.empty()) {
    WCHAR docs[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, docs))) {
      path = reinterpret_cast<const char16_t*>(docs);
      path += zv::views::Services().astronomy ? u"\\ZoltSky" : u"\\ZoltView";
    } else {
      GetCurrentDirectoryW(MAX_PATH, docs);
      path = reinterpret_cast<const char16_t*>(docs);
    }
  }
  // 259 characters and the terminator fill the caller's buffer of 260.
  if (path.size() >= 260) path.resize(259);
  if (!IsFolder(path)) SHCreateDirectoryExW(owner, W(path), nullptr);
  lstrcpynW(folder, W(path), 260);
  return TRUE;
}

BOOL BuildRecordFileName(WCHAR path[MAX_PATH], int* seconds, int* frames, BOOL) {
  // Counts on through the whole run, so a later recording starts after the last number tried
  // instead of at 1.
  static unsigned counter = 0;
  path[0] = 0;
  WCHAR folder[260];
  GetDefaultSaveFolder(nullptr, folder, "Record");
  if (!IsFolder(reinterpret_cast<const char16_t*>(folder))) return FALSE;
  const std::u16string title = Trimmed(Setting("Record", "Title"));
  const bool avi = zv::views::SettingInt("Record", "Ext", 0) > 0;
  // Tries numbers until a name is not taken: with the title "Moon" and Moon-0001.ser present, the
  // next is Moon-0002.ser. If every try fails, path stays empty and the function returns FALSE.
  for (int tries = 0; tries < 100000; ++tries) {
    WCHAR name[MAX_PATH];
    ++counter;
    if (title.empty())
      wsprintfW(name, L"%s\\%04u.%s", folder, counter, avi ? L"avi" : L"ser");
    else
      wsprintfW(name, L"%s\\%s-%04u.%s", folder, W(title.substr(0, 100)), counter, avi ? L"avi" : L"ser");
    if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) {
      lstrcpynW(path, name, MAX_PATH);
      break;
    }
  }
  if (path[0] == 0) return FALSE;
  const int limit_time = zv::views::SettingInt("Record", "LimitTime", 60);
  const int limit_frame = zv::views::SettingInt("Record", "LimitFrame", 1000);
  // 0 means no limit. A limit that is switched on is held between 1 and 36000, so a stored 0 gives
  // 1 and 50000 gives 36000.
  if (seconds)
    *seconds = zv::views::SettingInt("Record", "bLimitTime", 0) ? (limit_time <= 0      ? 1
                                                                   : limit_time > 36000 ? 36000
                                                                                        : limit_time)
                                                                : 0;
  // The same rule for frames, between 1 and 1000000.
  if (frames)
    *frames = zv::views::SettingInt("Record", "bLimitFrame", 0) ? (limit_frame <= 0        ? 1
                                                                   : limit_frame > 1000000 ? 1000000
                                                                                           : limit_frame)
                                                                : 0;
  return TRUE;
}

// Opens no window: it fills the members from the "Auto" settings and answers IDOK, so callers go
// on as if the user had accepted.
INT_PTR CAutoDlg::DoModal() {
  GetDefaultSaveFolder(m_pParent ? m_pParent->m_hWnd : nullptr, m_Folder, "Auto");
  m_CaptureAll = zv::views::SettingInt("Auto", "CaptureAll", 0);
  m_Slot = zv::views::SettingInt("Auto", "Slot", 6);
  m_Limit = zv::views::SettingInt("Auto", "Limit", 1);
  m_Times = zv::views::SettingInt("Auto", "Times", 100);
  return IDOK;
}

INT_PTR CSequenceOptionsDlg::DoModal() {
  GetDefaultSaveFolder(m_pParent ? m_pParent->m_hWnd : nullptr, m_Folder, "Auto");
  return IDOK;
}

void RememberCaptureNaming(int kind, int format_index, const WCHAR* extension, const WCHAR* title) {
  // The qualified name picks the function of zv::live that works on the given state; this one
  // supplies g_CaptureNaming and the astronomy flag.
  zv::live::RememberCaptureNaming(g_CaptureNaming, kind, format_index, reinterpret_cast<const char16_t*>(extension),
                                  reinterpret_cast<const char16_t*>(title), zv::views::Services().astronomy);
}

bool SequenceModeOn() {
  return zv::views::SettingInt("SequenceOptions", "seqmode", 0) != 0;
}

void CCameraTriggerDlg::OnTriggerFrame() {}

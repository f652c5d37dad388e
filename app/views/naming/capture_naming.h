// Capture file naming for the live windows, the camera pane and the preferences: the default
// folders, the next recording's name (with its rename dialog), the offered file types, the shared
// naming choice and the time-lapse and sequence options dialogs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/camera/pane/rules/trigger_rules.h"
#include "app/views/naming/rules/capture_rules.h"
#include "app/views/naming/rules/naming_rules.h"
#include "platform/afx/afxwin.h"

class CScopeFrame;

// The folder stored under the section's "Path" (trimmed, made with its missing parents when absent),
// else the documents folder with the program's folder name, else the current directory. Always TRUE:
// a folder that cannot be made is reported by the save that needs it.
BOOL GetDefaultSaveFolder(HWND owner, WCHAR folder[260], const char* section);

// The next recording's full path in the "Record" folder, and the stored time and frame limits (0 =
// none). With allow_rename and "ShowRenameDlg" the user edits the name first. FALSE, after telling
// the user why, when the folder cannot be made, the name is refused or would be too long, or the
// rename is cancelled (no message then).
BOOL BuildRecordFileName(WCHAR path[MAX_PATH], int* seconds, int* frames, BOOL allow_rename);

// The types a picture can be saved as (the codec library's list, "fit" in astronomy mode).
void BuildSaveFormatList(std::vector<std::u16string>& list);

// The capture-naming choice shared by the naming dialogs, and its update on their OK.
extern zv::live::CaptureNaming g_CaptureNaming;
void RememberCaptureNaming(int kind, int format_index, const WCHAR* extension, const WCHAR* title);

// Sequence frames are saved to disk ("SequenceOptions" "seqmode") rather than opened in windows.
bool SequenceModeOn();
void SetSequenceMode(bool on);

namespace zv::naming {

// The values the naming dialogs share (controls 1006 prefix, 1007 type, 1014 folder, 1024 sample,
// 1054 format), and their steps: opening, the sample, confirming the folder and prefix.
struct NamingFields {
  std::u16string prefix, ext;
  int format = kCounterFormat;
  std::vector<std::u16string> types;
  bool raw = false;
};
void OpenNamingFields(HWND dialog, NamingFields& f, const char* section, bool record_page);
// prefix_from_list: a prefix list's item was just chosen (its edit does not show it yet).
void ShowNamingSample(HWND dialog, NamingFields& f, bool record_page, bool prefix_from_list = false);
// Reads and qualifies the folder of 1014 and checks the prefix of 1006; false after refusing (focus
// on the field, a message).
bool ConfirmNamingFields(HWND dialog, NamingFields& f, WCHAR folder[260]);
void BrowseNamingFolder(HWND dialog);
// A number field of a naming dialog within low..high; false after refusing it.
bool ReadNamingNumber(HWND dialog, int id, int low, int high, int* value);
// The fields of the program's capture naming choice (prefix, extension, format) with the file types a
// capture may take: the raw type of the mode (FITS in astronomy mode, else DNG) or every save format.
NamingFields CaptureNamingFields(bool raw, bool astronomy);

// The time-lapse choice of the naming dialogs: every frame or one every `slot` seconds (1..3600), and
// whether the count is limited to `times` (1..9999).
struct TimeLapseChoice {
  bool every_frame = false, limited = true;
  int slot = 6, times = 100;
};
// Its radio buttons, check box and the two number fields with their ranges.
void ShowTimeLapseChoice(HWND dialog, const TimeLapseChoice& choice);
// The slot enabled with "time slot", the count with "limit".
void EnableTimeLapseFields(HWND dialog);
// The choice the dialog shows; a number field not in use keeps `choice`'s value. False after refusing
// a number (`choice` unchanged).
bool ReadTimeLapseChoice(HWND dialog, TimeLapseChoice* choice);
// The translated text of a naming key with its English text.
std::u16string NamingText(const char* key, const char16_t* english);
void WriteSetting(const char* section, const char* key, int value);
void WriteSetting(const char* section, const char* key, const std::u16string& value);
// The image windows' settings when the program set them, else the framework's profile.
int ReadSetting(const char* section, const char* key, int def);
// The stored record settings, read now.
RecordSettings CurrentRecordSettings();

}   // namespace zv::naming

// The time-lapse dialog (template 165): folder, format, prefix, type; every frame or a time slot,
// and a total.
class CAutoDlg : public CDialog {
 public:
  CAutoDlg(CWnd* parent, BOOL raw);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL m_bRaw;
  WCHAR m_Folder[260] = {};
  int32_t m_CaptureAll = 0, m_Slot = 6, m_Limit = 1, m_Times = 100;

 protected:
  zv::naming::NamingFields m_fields;
  bool m_ready = false;
  void OnChange();
  void OnBrowse();
  DECLARE_MESSAGE_MAP()
};

// The sequence options (template 1149): show the frames in windows, or save them to disk under the
// naming choice.
class CSequenceOptionsDlg : public CDialog {
 public:
  CSequenceOptionsDlg(CWnd* parent, BOOL raw);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL m_bRaw;
  WCHAR m_Folder[260] = {};

 protected:
  zv::naming::NamingFields m_fields;
  bool m_ready = false;
  void OnChange();
  void OnBrowse();
  void OnModeClicked();
  void EnableSaveControls();
  DECLARE_MESSAGE_MAP()
};

// Runs the sequence options for a live frame and takes the folder it chose.
void RunSequenceOptionsDlg(CScopeFrame* frame);

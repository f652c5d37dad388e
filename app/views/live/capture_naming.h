// What the live capture takes from the camera pane and the capture-naming module, which are not
// built yet: each in its least form, under the name and arguments those modules declare, doing only
// what the live window relies on. Each module replaces its entry here when it arrives.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/views/live/capture_rules.h"
#include "platform/afx/afxwin.h"

class CScopeFrame;

// The folder stored under the section's "Path" (trimmed, created when missing), else the documents
// folder with the program's folder name. Always TRUE.
BOOL GetDefaultSaveFolder(HWND owner, WCHAR folder[260], const char* section);

// The next recording's path in the "Record" folder (counter names "%04u.ser", or "<title>-%04u.avi"
// with "Ext" 1 and a title) and the stored time and frame limits (0 = none). The least form shows no
// rename dialog. FALSE when the folder cannot be made.
BOOL BuildRecordFileName(WCHAR path[MAX_PATH], int* seconds, int* frames, BOOL allow_rename);

// The time-lapse dialog. The least form shows nothing: DoModal answers IDOK with the stored "Auto"
// values (folder from GetDefaultSaveFolder).
class CAutoDlg {
 public:
  CAutoDlg(CWnd* parent, BOOL raw) : m_pParent(parent), m_bRaw(raw) {}
  INT_PTR DoModal();
  CWnd* m_pParent;
  BOOL m_bRaw;
  WCHAR m_Folder[260] = {};
  int32_t m_CaptureAll = 0, m_Slot = 6, m_Limit = 1, m_Times = 100;
};

// The sequence options dialog. The least form answers IDOK with the "Auto" folder.
class CSequenceOptionsDlg {
 public:
  CSequenceOptionsDlg(CWnd* parent, BOOL raw) : m_pParent(parent), m_bRaw(raw) {}
  INT_PTR DoModal();
  CWnd* m_pParent;
  BOOL m_bRaw;
  WCHAR m_Folder[260] = {};
};

// Runs the sequence options for a live frame and takes the folder it chose.
void RunSequenceOptionsDlg(CScopeFrame* frame);

// The capture-naming choice shared by the naming dialogs, and its update on their OK.
extern zv::live::CaptureNaming g_CaptureNaming;
void RememberCaptureNaming(int kind, int format_index, const WCHAR* extension, const WCHAR* title);

// The trigger section's state: mode 0 video, 1 software, 2 external trigger; run state 0 idle,
// 1 single, 2 and 3 loop, 4 sequence.
extern uint8_t g_TriggerMode;
extern int32_t g_TriggerState;
// Sequence frames are grabbed to files ("SequenceOptions" "seqmode", read on use in the least form).
bool SequenceModeOn();

// The trigger section's handling of one triggered frame; the least form does nothing.
class CCameraTriggerDlg {
 public:
  static void OnTriggerFrame();
};

// What the camera pane and its sections use of the application around them: the running mode, the
// translated texts, the main frame's window and the live frame's countdown. The frame that makes the
// pane hands it its PaneHost (the pane's constructor) and keeps it for the pane's life; nothing here
// needs the frame's own types.
#pragma once

#include <windows.h>

#include <string>

namespace zv::pane {

// Messages to the main frame (its window in PaneHost::mainFrame).
constexpr UINT WM_SCOPE_LIVECOMMAND = 1151;
constexpr UINT WM_SCOPE_CAMERAFLAGS = 1152;
constexpr UINT WM_SCOPE_RESOLUTION = 1153;
constexpr UINT WM_SCOPE_CAMERARECTS = 1154;
constexpr UINT kFirstDeviceCommand = 31201;
constexpr UINT kExpandAllCommand = 32140, kCollapseAllCommand = 32141;

struct PaneHost {
  bool astroMode = false;        // g_AstroMode
  bool centigrade = true;        // g_Centigrade: temperatures in Celsius, else Fahrenheit
  std::string cameraSidebar;     // the product configuration's camerasidebar word, "" for none
  std::string language = "en";   // the current language code ("pl", "hans", ...)
  HWND mainFrame = nullptr;      // receives the WM_SCOPE_ messages and device commands
  // The live frame's exposure countdown (seconds); null while no live frame exists.
  void (*startExposureCountdown)(unsigned seconds) = nullptr;
  // The live window's values (null: no live window code in the process): the still size chosen for
  // it and its capture size, whether its camera takes a region, and the running trigger sequence.
  void (*liveSizes)(int* stillWidth, int* stillHeight, int* captureWidth, int* captureHeight) = nullptr;
  bool (*roiSupported)() = nullptr;
  int (*triggerState)() = nullptr;
  // The live window's trigger mode: 0 video, 1 software, 2 external (null: video).
  int (*triggerMode)() = nullptr;
  // The live view's region operation on the current own camera: 1 applies the drawn rectangle,
  // 0 clears the region (null: no live window).
  void (*liveRoi)(int apply) = nullptr;
  // The size a dark field must have now: the region's while one is active, else the capture size.
  bool (*darkFieldSize)(int* width, int* height) = nullptr;
  // The translation every docking pane's menu gets before the pane adds its own items (null: none).
  void (*translatePaneMenu)(HMENU menu) = nullptr;
  // The trigger section's calls on the live window (null: no live window): its frame-rate text, a
  // sequence's target with its counter reset, the sequence options, the time-left pane emptied.
  void (*updateFrameRateText)() = nullptr;
  void (*startSequence)(int total) = nullptr;
  void (*runSequenceOptions)() = nullptr;
  void (*clearTimeLeft)() = nullptr;
  // The next recording's path and limits by the record naming (null: recordings cannot be named).
  BOOL (*buildRecordFileName)(WCHAR path[MAX_PATH], int* seconds, int* frames, BOOL allowRename) = nullptr;
};
// The translation of a key through i18n.dll when the process has loaded it, else the English text
// the pane ships for its own keys, else the key. Never null; valid until the next call with a
// different key is no promise: copy it.
std::u16string PaneText(const char* key);
// i18n_dialog / i18n_dlgtext when i18n.dll is loaded; nothing otherwise.
void TranslateDialog(HWND dialog, const WCHAR* key);
void TranslateControl(HWND control, const WCHAR* key);

// Section window helpers.
std::string IntText(int value);   // a value as the sections show it: decimal, no grouping
void SetDlgText(HWND dialog, int id, const std::string& text);
void SetDlgText(HWND dialog, int id, const std::u16string& text);
void EnableDlgItem(HWND dialog, int id, bool enable);
void CheckDlgItem(HWND dialog, int id, bool checked);
bool IsDlgItemChecked(HWND dialog, int id);
void SetSliderRange(HWND dialog, int id, int min, int max);
void SetSliderPos(HWND dialog, int id, int pos);
int SliderPos(HWND dialog, int id);
// The message to the host's main frame; nothing without one.
void PostToMainFrame(const PaneHost& host, UINT message, WPARAM wParam, LPARAM lParam);

}   // namespace zv::pane

// Entry points of modules that start-up and shut-down call and that are not built yet, each in its
// least form: the declared name and arguments, and only what these callers rely on. Each module
// replaces its entry here when it arrives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "platform/afx/afxstr.h"

// ---- capture-graph library: overlay markers and shut-down (vidlink.dll) ----
#include "platform/vidlink/client/vidlink_client.h"

// ---- online update client ----
// Keeps copies of the application name and version text that the check reads.
void mxupdate_init(const WCHAR* application, const WCHAR* version);
// Starts the update check on the description at url. A missing url or one beginning with "0" switches
// the client off; the check itself (download, digest and signature checks) is not built yet, so no
// network access is made.
void mxupdate_update(const char* url);
// Frees the client's copy of the application name (shut-down).
void mxupdate_free();
// Whether mxupdate_update would start a check for this url.
bool mxupdate_wanted(const char* url);

// ---- browser ----
// Built: app/views/browse; the application's hooks and settings are browse_hooks.cpp.
void BrowseInit();
void BrowseExit();

// ---- measurement layers ----
// The module itself (start-up, unit file, settings) is app/layers/ui/layer_module.h.
// The application's reaction to a layer event (open_images.cpp), installed as the module's callback
// at start-up: codes 17 and 18 go to the main frame and all its windows as WM_SCOPE_LAYERTOOL; 10 and
// 15 show the measurement pane when g_AutoMeasurePane is set; then the event goes to its view.
void OnLayerModuleEvent(int event, void* view);
// Number of units the module defines (the pixel and the length units).
int LayerUnitCount();

// ---- application services of the image windows (open_images.cpp) ----
void* OpenDibAsNewImage(const PackedDib* image, int flags);
// ---- undo history ----
// Built: app/views/edit/ui/undo_hooks.h (UrCreateHistory, UrRecordImageStep, UrRestoreCurrent, UrRemoveLastStep).
#include "app/views/edit/ui/undo_hooks.h"

// ---- colour-composite dialog ----
// Destroys the process-wide dialog's window when it has one.
void DestroyColorCompositeWindow();

// ---- main frame ----
// The layer module's panes, unit and tool entries: app/layers/panes (layer_pane.h, layer_entry.h).
#include "app/layers/panes/layer_entry.h"
#include "app/layers/panes/layer_pane.h"
using zv::layers::AbortAllToolShapes;
using zv::layers::SetCurrentUnit;
class CFrameWnd;
class CWnd;
class CMDIChildWnd;
// The hidden service dialog "Secret Settings" (template 347); not built yet.
void RunDeviceFilterDialog(CWnd* owner);
// The device filter the service dialog switches: while on, only the configured DirectShow devices are
// listed. On, as the dialog would leave it.
extern bool g_DeviceFilter;

// ---- live video ----
// Whether live and playback frames can run a capture graph: true once vidlink.dll is beside the
// program (app/views/live); otherwise the main frame opens no such frame and frees the payload.
bool LiveFramesAvailable();
// The capture-graph library's broadcast dialog: the address goes into a buffer of 2048 characters;
// nonzero when one was chosen. The least form shows nothing and answers 0.
int vidlink_openbroadcat(HWND owner, WCHAR* address);
// The least forms above show nothing: their commands stay disabled until the dialogs arrive.
constexpr bool kBroadcastChoiceBuilt = false;
constexpr bool kOpenUrlDialogBuilt = false;
// The Open URL dialog (template 477). The least form shows nothing and answers IDCANCEL.
class COpenurlDlg {
 public:
  explicit COpenurlDlg(CWnd* parent = nullptr) : m_pParent(parent) {}
  INT_PTR DoModal();
  CWnd* m_pParent;
  CString m_strUrl;
};
// Set by the main frame: records (current) or forgets a frame as its current live frame.
extern void (*g_SetCurrentLiveFrame)(CMDIChildWnd* frame, bool current);

// ---- application commands ----
// TRUE when the camera pane's still capture saves straight to a file (capture mode 1); FALSE without
// a camera pane.
BOOL CameraPaneCapturesToFile();

// The preferences sheet (parent, automatic-capture flag, page to select). The least form shows no
// window and answers IDCANCEL.
class CPreferencesSheet {
 public:
  CPreferencesSheet(CWnd* parent, BOOL capture_to_file, int page = 0);
  INT_PTR DoModal();
  // The least form shows nothing: Preferences stays disabled until the sheet arrives.
  static constexpr bool kBuilt = false;
  CWnd* m_pParent;
  BOOL m_bCaptureToFile;
  int m_nPage;
};

// The about box (template 134). The least form shows the application's name and version in a
// message box.
class CAboutDlg {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr) : m_pParent(parent) {}
  INT_PTR DoModal();
  CWnd* m_pParent;
};

// The application object: start-up in one fixed order (InitInstance) and shut-down (ExitInstance), the
// process-wide globals the start-up sets, and the recorded trace of both (ZV_STARTUP_TRACE names a
// file that receives one line per step).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/common/settings/app_settings.h"
#include "app/image/core/capture_info.h"
#include "app/image/core/dib.h"
#include "app/shell/config/product_config.h"
#include "app/shell/prefs/prefs_host.h"
#include "app/shell/startup/program_libraries.h"
#include "platform/afx/afxwin.h"

namespace zv {

// Window messages of the program that start-up posts or installs.
constexpr UINT WM_SCOPE_NEWIMAGE = 1141;
constexpr UINT WM_SCOPE_REFRESHCAMERAS = 1426;
constexpr UINT WM_SCOPE_SHOWPANE = 1927;

// The named mutex of the single-instance rule.
inline constexpr WCHAR kInstanceMutexName[] = L"####zoltview####";
// The layer clipboard format's name: the one the layer module copies shapes under, so that the views'
// Paste, enabled when the clipboard offers this format, finds the module's data.
inline constexpr WCHAR kLayerClipboardFormatName[] = L"{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";
// The program's version text handed to the update client.
inline constexpr WCHAR kProgramVersion[] = L"3.7.7480";

extern ProductConfig g_Product;   // g_AstroMode, g_AppName, g_CompanyName, ... of the configuration
extern AppSettings g_Settings;
extern LayoutMetrics g_Layout;
extern int g_ScreenDpiX, g_ScreenDpiY, g_ShapeLineWidth;
extern UINT g_LayerClipboardFormat;
extern std::vector<SaveFormatEntry> g_SaveFormats;
extern bool g_SeqMode;
extern int g_UiStyleApplied;   // the visual style ApplyUiStyle set last
struct NewImageTarget {
  HWND window = nullptr;
  UINT message = 0;
};
extern NewImageTarget g_NewImageTarget;   // microscope mode: where the mosaic composer sends images

// The drawing objects and registered messages shared by the curve, range and threshold controls and
// the property pane, made before the first start-up step and released with the application object.
struct SharedObjects {
  HBRUSH white_brush = nullptr, red_brush = nullptr, green_brush = nullptr, blue_brush = nullptr;
  HPEN black_pen = nullptr, red_pen = nullptr, green_pen = nullptr, blue_pen = nullptr, grey_pen = nullptr;
  HCURSOR size_we_cursor = nullptr, size_all_cursor = nullptr, arrow_cursor = nullptr;
  UINT msg_property_edit_dlg = 0, msg_property_edit_name = 0;

  void Create();
  void Destroy();
};
extern SharedObjects g_Shared;

// Appends a line to the trace file, when one is asked for.
void TraceStep(const std::string& step);

}   // namespace zv

// The recent-file list with a display count: how many of its entries the menu shows.
class CRecentFileListEx : public CRecentFileList {
 public:
  CRecentFileListEx(UINT start_id, LPCWSTR section, LPCWSTR entry_format, int size, int max_display_length,
                    int display_count);
  int GetDisplayCount() const { return m_nDisplay; }
  // Nothing is added while the display count is 0; entries beyond the count are cleared.
  void Add(LPCWSTR path) override;
  void SetDisplayCount(int count);
  // Drops every entry (the list is then written empty).
  void Clear();
  // The menu lists only the first display-count entries.
  BOOL GetDisplayName(CString& out, int index, LPCWSTR cur_dir, int cur_dir_length,
                      BOOL at_least_name = TRUE) const override;

 private:
  int m_nDisplay;
};

class CScopeApp;
namespace zv::shell {
struct ModuleServices;
}

// The preference pages' host: the process's settings, configuration and save formats, the visual
// style, the translation library as bound, and the application's recent-file list and print font.
class AppPrefsHost : public zv::prefs::PrefsHost {
 public:
  explicit AppPrefsHost(CScopeApp* app) : app_(app) {}
  zv::AppSettings& Settings() override;
  const zv::ProductConfig& Product() override;
  std::vector<zv::SaveFormatEntry>& SaveFormats() override;
  int UiStyleApplied() override;
  void ApplyUiStyle(int style) override;
  void TranslateDialog(HWND dialog, const WCHAR* key) override;
  const WCHAR* Text(const char* key) override;
  const I18nLanguage* Languages() override;
  int RecentFileCount() override;
  void SetMaxRecentFiles(int count) override;
  LOGFONTW& PrintFont() override;
  void SetPaneCentigrade(bool centigrade) override;

 private:
  CScopeApp* app_;
};

class CScopeApp : public CWinAppEx {
 public:
  CScopeApp();
  ~CScopeApp() override;

  BOOL InitInstance() override;
  BOOL GetPrinterDeviceDefaults(PRINTDLGW* pd) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  int ExitInstance() override;

  // Framework names, registry key and language from the configuration.
  void SetProductNames();
  // TRUE when the saved docking layout belongs to this program version and language and no reset was
  // asked for (a pending reset request is consumed).
  BOOL IsWorkspaceLayoutCurrent();
  // Rebuilds g_CameraList from the capture-graph library; TRUE when the list changed.
  BOOL EnumerateDevices();

  // ---- image windows (open_images.cpp) ----
  // Hands the image windows the codec entries, the settings, the recent-file list and the folders.
  void InstallImageWindowServices();
  // Hands every module that shows dialogs or texts of its own the translation library.
  void InstallTranslations();
  // Opens a heap path (taken over) or activates the window that shows it.
  BOOL OpenImagePath(WCHAR* heap_path);
  BOOL OpenDocumentFile(LPCWSTR path);
  void OnFileOpen();
  void OnPasteAsNewFile();
  void OnUpdatePasteAsNewFile(CCmdUI* ui);
  class CScopeView* NewImageFromDib(PackedDib* image, uint8_t* layer_block, size_t layer_bytes,
                                    const CaptureInfo* capture, int calibrated, double pixels_per_metre);
  BOOL OpenDibInNewFrame(PackedDib* image, const CaptureInfo* capture, int calibrated, double pixels_per_metre);
  BOOL SaveAllModified();
  BOOL PromptSaveModified();
  BOOL BatchSave();
  void SetMaxRecentFiles(int n);

  // ---- application commands and the visual style (app_commands.cpp) ----
  // Clamps the style to 0..10, stores it as Settings/UIStyle, installs its look and repaints the main
  // frame with every pane (docked and floating).
  void ApplyUiStyle(int style);
  void OnFilePrintSetup();
  void OnPreferences();
  void OnUpdatePreferences(CCmdUI* ui);
  void OnRulerSettings();
  // The magnification dialog (microscope mode).
  void OnMagnification();
  void OnUpdateMagnification(CCmdUI* ui);
  void OnResetLayout();
  void OnAbout();
  void OnViewStyle(UINT id);
  void OnUpdateViewStyle(CCmdUI* ui);
  // Stores the chosen language (Settings/LanguageName) for the next start.
  void OnLanguage(UINT id);
  void OnUpdateLanguage(CCmdUI* ui);
  // Batch Save (enabled while an image is modified) and the recent-file entries.
  void OnBatchSave();
  void OnBrowse();   // the browse frame, created or brought forward (browse_hooks.cpp)
  void OnUpdateBatchSave(CCmdUI* ui);
  void OnMosaic();   // the mosaic page composer over the open images (browse_hooks.cpp)
  void OnUpdateMosaic(CCmdUI* ui);
  void OnOpenRecentFile(UINT id);
  DECLARE_MESSAGE_MAP()
 public:
  // Print settings (microscope mode).
  LOGFONTW m_PrintFont{};
  int m_nPreviewPages = 0;
  // The printer chosen in Print Setup: movable global blocks, or null for the default printer.
  HGLOBAL m_hDevMode = nullptr;
  HGLOBAL m_hDevNames = nullptr;
  // The translations handed to the image windows and rulers, and to the other modules, each made
  // when it is handed over.
  zv::LibraryTranslation m_ImageTranslation, m_ModuleTranslation;

 private:
  // Shows a start-up failure's fixed text with the error icon; the process then ends with code 0.
  BOOL Fail(const std::string& text);
  void DeleteWorkspaceKeys(bool whole);
  // InitInstance's start-up steps in their order; the numbers are those of the start-up trace. A
  // step that returns false (or null) ends the start.
  bool ClaimSingleInstance();                  // 1: one instance; a second start activates the first
  void InitControlsAndLocale();                // 2-3: common controls, locale
  bool InitFramework();                        // 4: the framework and OLE
  bool ReadProductConfiguration();             // 5-6: configuration, names, language, the settings
  void ReadScreenAndShowSplash();              // 7-9: screen DPI, splash
  bool StartLibraries();                       // 10-15: markers, SDKs, clipboard, update, workers
  void RestoreWorkspaceAndStyle();             // 16-24: profile, layout, style, metrics, save formats
  void StartModules();                         // 25-29: browser, layers, commands, recent files, magnification, undo
  class CMainFrame* CreateMainFrame();         // 30-31: the main frame shown, the splash's close timer
  void ListDevices(class CMainFrame* frame);   // 32-33: cameras, device notifications
  void ReadPrintSettings(class CMainFrame* frame);   // 34-36: print font, file names, mosaic target, printer
  void FinishStart();                                // 37-38: the splash closed, started; the command line's files

  // The services the application makes for the modules below it (the image windows, their frames,
  // the live windows, the camera pane and the browser), fills with the shell's entries and hands them
  // when it is constructed (module_services.h).
  std::unique_ptr<zv::shell::ModuleServices> m_Services;
  void HandServicesDown();
  // Set as the preference pages' host while the application object exists.
  AppPrefsHost m_PrefsHost{this};

  HANDLE m_hInstanceMutex = nullptr;
  HDEVNOTIFY m_hDeviceNotify = nullptr;
  std::vector<uint8_t> m_SplashPicture;
  std::vector<zv::ExmlUnitRecord> m_UnitRecords;
  bool m_bStarted = false;   // InitInstance went through: ExitInstance runs the shut-down steps
};

extern CScopeApp theApp;

// The DEVMODE and DEVNAMES of a printer, as movable global blocks the caller owns; FALSE when the
// printer cannot be opened or has no device mode.
BOOL GetPrinterDevMode(LPCWSTR printer, HGLOBAL* dev_names, HGLOBAL* dev_mode);

// The capture devices last enumerated (path, display text, kind), ended by a record with a null path;
// null before the first enumeration. The texts are owned heap copies.
struct CameraListRecord;
extern CameraListRecord* g_CameraList;

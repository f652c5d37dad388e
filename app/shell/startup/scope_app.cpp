// Start-up in the order the application needs it: the configuration decides the product before any
// name, key or outside library is used; translations come before the splash and every translated
// text; the SDKs are bound before the settings that refer to them; the modules get their callbacks
// before the main frame creates the panes that use them. A failure before the main frame ends the
// process with exit code 0.
#include "app/shell/startup/scope_app.h"

#include <dbt.h>
#include <winspool.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <iterator>

#include "app/adjust/ui/pixel_commands.h"
#include "app/camera/pane/pane_services.h"
#include "app/common/colorpicker/color_button.h"
#include "app/common/sdk/camera_sdk.h"
#include "app/common/sdk/program_module.h"
#include "app/common/settings/registry_profile.h"
#include "app/focus/engine/edf.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_dialogs.h"
#include "app/layers/ui/layer_module.h"
#include "app/processing/cv/processing.h"
#include "app/shell/config/exml_load.h"
#include "app/shell/main_frame.h"
#include "app/shell/splash/splash_wnd.h"
#include "app/shell/startup/command_line.h"
#include "app/shell/startup/edf_host_win.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/module_services.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/wide_text.h"
#include "app/views/browse/browse_services.h"
#include "app/views/frame/frame_services.h"
#include "app/views/live/live_services.h"
#include "app/views/magn/magn_dlg.h"
#include "app/views/magn/magn_file.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/view/view_services.h"
#include "platform/treeopt/tree_options.h"
#include "resources/zoltview_res.h"
#include "shared/temp_journal.h"

namespace zv {

ProductConfig g_Product;
AppSettings g_Settings;
// The derived browser sizes exist from the base values before start-up scales them.
LayoutMetrics g_Layout = [] {
  LayoutMetrics m;
  m.DeriveBrowserSizes();
  return m;
}();
SharedObjects g_Shared;
int g_ScreenDpiX = 96, g_ScreenDpiY = 96, g_ShapeLineWidth = 3;
UINT g_LayerClipboardFormat = 0;
std::vector<SaveFormatEntry> g_SaveFormats;
bool g_SeqMode = false;
int g_UiStyleApplied = 0;
NewImageTarget g_NewImageTarget;

void SharedObjects::Create() {
  if (white_brush != nullptr) return;
  msg_property_edit_dlg = RegisterWindowMessageW(L"MSG_PROPERTY_EDITDLG");
  msg_property_edit_name = RegisterWindowMessageW(L"MSG_PROPERTY_EDITNAME");
  white_brush = CreateSolidBrush(RGB(255, 255, 255));
  red_brush = CreateSolidBrush(RGB(255, 0, 0));
  green_brush = CreateSolidBrush(RGB(0, 255, 0));
  blue_brush = CreateSolidBrush(RGB(0, 0, 255));
  black_pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  red_pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  green_pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  blue_pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  grey_pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  size_we_cursor = LoadCursorW(nullptr, IDC_SIZEWE);
  size_all_cursor = LoadCursorW(nullptr, IDC_SIZEALL);
  arrow_cursor = LoadCursorW(nullptr, IDC_ARROW);
}

void SharedObjects::Destroy() {
  for (HGDIOBJ o :
       {static_cast<HGDIOBJ>(white_brush), static_cast<HGDIOBJ>(red_brush), static_cast<HGDIOBJ>(green_brush),
        static_cast<HGDIOBJ>(blue_brush), static_cast<HGDIOBJ>(black_pen), static_cast<HGDIOBJ>(red_pen),
        static_cast<HGDIOBJ>(green_pen), static_cast<HGDIOBJ>(blue_pen), static_cast<HGDIOBJ>(grey_pen)})
    if (o != nullptr) DeleteObject(o);
  *this = SharedObjects{};
}

void TraceStep(const std::string& step) {
  char path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("ZV_STARTUP_TRACE", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string line = step + "\n";
  DWORD put = 0;
  WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
  CloseHandle(f);
}

namespace {

void Step(int n, const std::string& what) {
  TraceStep("init " + std::to_string(n) + " " + what);
}
void ExitStep(int n, const std::string& what) {
  TraceStep("exit " + std::to_string(n) + " " + what);
}

using wide::Ascii;
using wide::U16;
using wide::W;
std::string Narrow(const std::u16string& s, UINT code_page) {
  const int n = WideCharToMultiByte(code_page, 0, W(s), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(code_page, 0, W(s), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The configuration's unit records as the layer module's entries (the same fields in the same order).
std::vector<layers::UnitEntry> LayerPresets(const std::vector<ExmlUnitRecord>& records) {
  std::vector<layers::UnitEntry> presets(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ExmlUnitRecord& r = records[i];
    layers::UnitEntry& e = presets[i];
    e.system = r.one_a;
    e.used = r.one_b;
    e.factor = r.ratio;
    std::copy(std::begin(r.name), std::end(r.name), e.name);
    std::copy(std::begin(r.display_abbr), std::end(r.display_abbr), e.symbol);
    std::copy(std::begin(r.abbr), std::end(r.abbr), e.stored_symbol);
  }
  return presets;
}

LPWSTR Duplicate(const std::u16string& s) {
  auto* p = new WCHAR[s.size() + 1];
  for (size_t i = 0; i < s.size(); ++i) p[i] = s[i];
  p[s.size()] = 0;
  return p;
}

// The settings through the framework's profile functions.
class AppProfile : public ProfileReader, public ProfileWriter {
 public:
  explicit AppProfile(CWinApp* app) : app_(app) {}
  int32_t GetInt(const char* section, const char* key, int32_t def) const override {
    return static_cast<int32_t>(app_->GetProfileInt(W(Ascii(section)), W(Ascii(key)), def));
  }
  std::u16string GetString(const char* section, const char* key, const std::u16string& def) const override {
    const CString value = app_->GetProfileString(W(Ascii(section)), W(Ascii(key)), W(def));
    return std::u16string(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(value)),
                          static_cast<size_t>(value.GetLength()));
  }
  void WriteInt(const char* section, const char* key, int32_t value) override {
    app_->WriteProfileInt(W(Ascii(section)), W(Ascii(key)), value);
  }
  void WriteString(const char* section, const char* key, const std::u16string& value) override {
    app_->WriteProfileString(W(Ascii(section)), W(Ascii(key)), W(value));
  }

 private:
  CWinApp* app_;
};

NONCLIENTMETRICSW MenuMetrics() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) metrics.cbSize = 0;
  return metrics;
}

}   // namespace

}   // namespace zv

using namespace zv;

// ---- recent files ----

CRecentFileListEx::CRecentFileListEx(UINT start_id, LPCWSTR section, LPCWSTR entry_format, int size,
                                     int max_display_length, int display_count)
    : CRecentFileList(start_id, section, entry_format, size, max_display_length), m_nDisplay(display_count) {}

void CRecentFileListEx::SetDisplayCount(int count) {
  m_nDisplay = ClampInt(count, 0, m_nSize);
}

void CRecentFileListEx::Clear() {
  for (int i = 0; i < m_nSize; ++i) m_arrNames[i].Empty();
}

BOOL CRecentFileListEx::GetDisplayName(CString& out, int index, LPCWSTR cur_dir, int cur_dir_length,
                                       BOOL at_least_name) const {
  if (index >= m_nDisplay) return FALSE;
  return CRecentFileList::GetDisplayName(out, index, cur_dir, cur_dir_length, at_least_name);
}

// ---- printer ----

BOOL GetPrinterDevMode(LPCWSTR printer, HGLOBAL* dev_names, HGLOBAL* dev_mode) {
  *dev_names = *dev_mode = nullptr;
  HANDLE handle = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &handle, nullptr)) return FALSE;
  DWORD needed = 0;
  GetPrinterW(handle, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  const bool got = needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(handle, 2, buffer.data(), needed, &needed) &&
                   info->pDevMode != nullptr;
  ClosePrinter(handle);
  if (!got) return FALSE;

  const DEVMODEW* mode = info->pDevMode;
  const SIZE_T mode_size = SIZE_T{mode->dmSize} + mode->dmDriverExtra;
  HGLOBAL mode_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, mode_size);
  const std::u16string driver = U16(info->pDriverName), device = U16(info->pPrinterName), port = U16(info->pPortName);
  // DEVNAMES: four offsets in characters (the header is four characters long), then the texts.
  const size_t chars = 4 + driver.size() + 1 + device.size() + 1 + port.size() + 1;
  HGLOBAL names_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(WCHAR));
  if (mode_block == nullptr || names_block == nullptr) {
    if (mode_block != nullptr) GlobalFree(mode_block);
    if (names_block != nullptr) GlobalFree(names_block);
    return FALSE;
  }
  memcpy(GlobalLock(mode_block), mode, mode_size);
  GlobalUnlock(mode_block);
  auto* names = static_cast<DEVNAMES*>(GlobalLock(names_block));
  auto* text = reinterpret_cast<WCHAR*>(names);
  names->wDriverOffset = 4;
  names->wDeviceOffset = static_cast<WORD>(names->wDriverOffset + driver.size() + 1);
  names->wOutputOffset = static_cast<WORD>(names->wDeviceOffset + device.size() + 1);
  names->wDefault = 0;
  std::copy(driver.begin(), driver.end(), text + names->wDriverOffset);
  std::copy(device.begin(), device.end(), text + names->wDeviceOffset);
  std::copy(port.begin(), port.end(), text + names->wOutputOffset);
  GlobalUnlock(names_block);
  *dev_names = names_block;
  *dev_mode = mode_block;
  return TRUE;
}

// ---- the application object ----

namespace {
zv::shell::ModuleServices* g_ModuleServices = nullptr;
}   // namespace

zv::shell::ModuleServices& zv::shell::Services() {
  return *g_ModuleServices;
}

void zv::shell::FillModuleServices(ModuleServices& services) {
  FillLiveCaptureEntries(services.live, services.pane);
  FillLivePaneEntries(services.live);
  FillLiveFrameEntry(services.live);
  FillViewEntries(services.frames, services.views);
}

AppSettings& AppPrefsHost::Settings() {
  return g_Settings;
}
const ProductConfig& AppPrefsHost::Product() {
  return g_Product;
}
std::vector<SaveFormatEntry>& AppPrefsHost::SaveFormats() {
  return g_SaveFormats;
}
int AppPrefsHost::UiStyleApplied() {
  return g_UiStyleApplied;
}
void AppPrefsHost::ApplyUiStyle(int style) {
  app_->ApplyUiStyle(style);
}
void AppPrefsHost::TranslateDialog(HWND dialog, const WCHAR* key) {
  if (g_Libs.i18n_dialog != nullptr) g_Libs.i18n_dialog(dialog, key);
}
const WCHAR* AppPrefsHost::Text(const char* key) {
  return TranslatedText(key);
}
const I18nLanguage* AppPrefsHost::Languages() {
  return g_Libs.i18n_list != nullptr ? g_Libs.i18n_list() : nullptr;
}
int AppPrefsHost::RecentFileCount() {
  return app_->m_pRecentFileList != nullptr
             ? static_cast<CRecentFileListEx*>(app_->m_pRecentFileList)->GetDisplayCount()
             : -1;
}
void AppPrefsHost::SetMaxRecentFiles(int count) {
  app_->SetMaxRecentFiles(count);
}
LOGFONTW& AppPrefsHost::PrintFont() {
  return app_->m_PrintFont;
}
void AppPrefsHost::SetPaneCentigrade(bool centigrade) {
  zv::shell::Services().pane.centigrade = centigrade;
}

CScopeApp::CScopeApp() {
  zv::prefs::SetPrefsHost(&m_PrefsHost);
  // Before anything runs, so the program and the window tests (which make the application but never
  // start it) answer the modules through the same objects.
  HandServicesDown();
}

CScopeApp::~CScopeApp() {
  if (&zv::prefs::Host() == &m_PrefsHost) zv::prefs::SetPrefsHost(nullptr);
  if (m_Services != nullptr && &zv::views::Services() == &m_Services->views) {
    zv::views::UseServices(nullptr);
    zv::views::UseFrames(nullptr);
    zv::browse::UseServices(nullptr);
  }
  if (g_ModuleServices == m_Services.get()) g_ModuleServices = nullptr;
  if (m_hDevMode != nullptr) GlobalFree(m_hDevMode);
  if (m_hDevNames != nullptr) GlobalFree(m_hDevNames);
  if (m_hInstanceMutex != nullptr) CloseHandle(m_hInstanceMutex);
}

BOOL CScopeApp::Fail(const std::string& text) {
  TraceStep("fail: " + text);
  if (g_SplashWnd != nullptr) ::DestroyWindow(g_SplashWnd->hwnd());
  const std::u16string caption =
      Utf8ToWide(g_Product.app_name.empty() ? kDefaultMicroscopeAppName : g_Product.app_name);
  ::MessageBoxW(nullptr, W(Utf8ToWide(text)), W(caption), MB_OK | MB_ICONERROR);
  return FALSE;
}

void CScopeApp::SetProductNames() {
  // The configuration reader has filled in the default names; the framework takes them over.
  delete[] const_cast<LPWSTR>(m_pszAppName);
  m_pszAppName = Duplicate(Utf8ToWide(g_Product.app_name));
  SetRegistryKey(W(Utf8ToWide(g_Product.company) + u"\\" + Utf8ToWide(g_Product.app_name)));

  // The translations lie in "..\i18n" seen from the program's own folder (not from the current
  // directory, which anyone may choose).
  AppProfile profile(this);
  const std::string language = Narrow(profile.GetString("Settings", "LanguageName", u"auto"), CP_ACP);
  // The library takes a narrow folder name: a folder the ANSI code page cannot spell is handed over by
  // its short name.
  std::u16string folder = ProgramFolder() + u"..\\i18n";
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, 0, W(folder), -1, nullptr, 0, nullptr, &lossy);
  if (lossy) {
    WCHAR short_name[MAX_PATH];
    const DWORD n = GetShortPathNameW(W(folder), short_name, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folder = U16(short_name);
  }
  const std::string narrow_folder = Narrow(folder, CP_ACP);
  // The library builds its search pattern in a buffer of MAX_PATH characters.
  if (g_Libs.i18n_init != nullptr && narrow_folder.size() < MAX_PATH - 8)
    g_Libs.i18n_init(narrow_folder.c_str(), language.c_str());
}

BOOL CScopeApp::IsWorkspaceLayoutCurrent() {
  AppProfile profile(this);
  const bool reset = profile.GetInt("Ui", "ResetLayout", 0) == kResetLayoutRequest;
  if (reset) profile.WriteInt("Ui", "ResetLayout", 0);
  const char* current = g_Libs.i18n_current != nullptr ? g_Libs.i18n_current() : "en";
  return !reset && profile.GetInt("Ui", "UiVersion", 0) == kUiVersion &&
         profile.GetString("Ui", "UiLangName", u"") == Ascii(current);
}

void CScopeApp::DeleteWorkspaceKeys(bool whole) {
  HKEY profile = nullptr;
  const std::u16string base = u"Software\\" + U16(m_pszRegistryKey) + u"\\" + U16(m_pszProfileName);
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(base), 0, KEY_READ | KEY_WRITE, &profile) != ERROR_SUCCESS) return;
  for (const char16_t* workspace : {u"Workspace", u"WorkspaceSmall"}) {
    if (whole) {
      DelRegTree(profile, CString(W(workspace)));
      continue;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(profile, W(workspace), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) continue;
    for (const char16_t* sub : {u"Keyboard-0", u"MFCToolBarParameters", u"MFCToolBar-1", u"CommandManager"})
      DelRegTree(key, CString(W(sub)));
    RegCloseKey(key);
  }
  RegCloseKey(profile);
}

CameraListRecord* g_CameraList = nullptr;

namespace {

// The layer module's events reach the application here.
struct LayerEventsToShell final : layers::LayerEventSink {
  void OnLayerEvent(int32_t event, void* view, const void*) override { OnLayerModuleEvent(event, view); }
} g_LayerEvents;

WCHAR* HeapCopy(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(malloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy) {
    std::copy(text.begin(), text.end(), reinterpret_cast<char16_t*>(copy));
    copy[text.size()] = 0;
  }
  return copy;
}

// The device path in lower-case ASCII (other characters as '?'), for the pidvid match.
std::string LowerAscii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? static_cast<char>(tolower(static_cast<int>(c))) : '?';
  return out;
}

void FreeCameraList(CameraListRecord* list) {
  for (CameraListRecord* r = list; r && r->first; ++r) {
    free(const_cast<WCHAR*>(r->first));
    free(const_cast<WCHAR*>(r->display));
  }
  free(list);
}

}   // namespace

BOOL CScopeApp::EnumerateDevices() {
  // 1. The old list's texts, for the comparison.
  std::vector<std::pair<std::u16string, std::u16string>> before;
  for (const CameraListRecord* r = g_CameraList; r && r->first; ++r)
    before.emplace_back(reinterpret_cast<const char16_t*>(r->first),
                        r->display ? reinterpret_cast<const char16_t*>(r->display) : u"");
  // 2. With the device filter on, only the configured DirectShow devices are listed.
  std::u16string pattern;
  if (g_DeviceFilter && !g_Product.wdm_devices.empty()) {
    pattern = u"usb#";
    for (size_t i = 0; i < g_Product.wdm_devices.size(); ++i)
      pattern += (i ? u"|(" : u"(") + Ascii(g_Product.wdm_devices[i].pidvid.c_str()) + u")";
    pattern += u".*\\global";
  }
  // 3.
  const std::vector<VidlinkDevice> devices =
      VidlinkEnumerateDevices(pattern.empty() ? nullptr : W(pattern), g_Product.astro_mode ? 1 : 0);
  // 4. A DirectShow device shows the configuration's name for its pidvid.
  auto* list = static_cast<CameraListRecord*>(calloc(devices.size() + 1, sizeof(CameraListRecord)));
  if (list == nullptr) return FALSE;
  std::vector<std::pair<std::u16string, std::u16string>> after;
  for (size_t i = 0; i < devices.size(); ++i) {
    std::u16string display = devices[i].name;
    if (devices[i].kind == 3) {
      const std::string path = LowerAscii(devices[i].path);
      for (const WdmDeviceEntry& entry : g_Product.wdm_devices) {
        if (entry.pidvid.empty() || path.find(LowerAscii(Ascii(entry.pidvid.c_str()))) == std::string::npos) continue;
        if (!entry.name.empty()) display = Ascii(entry.name.c_str());
        break;
      }
    }
    list[i].first = HeapCopy(devices[i].path);
    list[i].display = HeapCopy(display);
    list[i].kind = devices[i].kind;
    after.emplace_back(devices[i].path, display);
  }
  CameraListRecord* old = g_CameraList;
  g_CameraList = list;
  CCameraPane::SetCameraList(g_CameraList);
  // The pane reads the list again when it changed.
  const BOOL changed = before != after;
  if (g_MainFrame && g_MainFrame->m_wndCameraPane.m_hWnd) g_MainFrame->m_wndCameraPane.UpdateCameraList();
  FreeCameraList(old);
  return changed;
}

void CScopeApp::HandServicesDown() {
  m_Services = std::make_unique<zv::shell::ModuleServices>();
  zv::shell::FillModuleServices(*m_Services);
  g_ModuleServices = m_Services.get();
  zv::views::UseServices(&m_Services->views);
  zv::views::UseFrames(&m_Services->frames);
  zv::browse::UseServices(&m_Services->browse);
}

BOOL CScopeApp::InitInstance() {
  g_Shared.Create();
  // The start-up steps in their order (scope_app.h); each that fails ends the start.
  if (!ClaimSingleInstance()) return FALSE;
  InitControlsAndLocale();
  if (!InitFramework()) return FALSE;
  if (!ReadProductConfiguration()) return FALSE;
  ReadScreenAndShowSplash();
  if (!StartLibraries()) return FALSE;
  RestoreWorkspaceAndStyle();
  StartModules();
  CMainFrame* frame = CreateMainFrame();
  if (frame == nullptr) return FALSE;
  ListDevices(frame);
  ReadPrintSettings(frame);
  FinishStart();
  return TRUE;
}

bool CScopeApp::ClaimSingleInstance() {
  // 1. One instance: a second start brings the first one's window forward and ends.
  m_hInstanceMutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  if (m_hInstanceMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND first = FindWindowW(kMainFrameClass, nullptr);
    if (first != nullptr) {
      if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
      SetForegroundWindow(first);
      // Files this start was given open in the running instance.
      zv::SendPathsToRunningInstance(first, zv::CommandLinePaths(GetCommandLineW()));
    }
    Step(1, first != nullptr ? "single instance: activated the first" : "single instance: another is starting");
    return false;
  }
  Step(1, "single instance");
  // The temporary files of saves killed before their rename (recorded while they were written) go,
  // now that no other instance can be writing.
  zv::remove_stale_temps();
  // Libraries are never looked for in the current directory.
  SetDllDirectoryW(L"");

  return true;
}

void CScopeApp::InitControlsAndLocale() {
  // 2.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  Step(2, "common controls");

  // 3. The user's locale, except for numbers: file formats written and read with the C library's
  // number conversions (FITS headers, value texts in files) must keep the decimal point.
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  srand(static_cast<unsigned>(time(nullptr)));
  Step(3, "locale");
}

bool CScopeApp::InitFramework() {
  // 4.
  if (!CWinAppEx::InitInstance() || FAILED(OleInitialize(nullptr))) {
    Step(4, "ole: failed");
    return false;
  }
  Step(4, "ole");

  return true;
}

bool CScopeApp::ReadProductConfiguration() {
  std::string error;
  // 5. Product configuration (its reader also walks the child elements and fills in the defaults).
  BindProgramLibraries();
  if (!LoadOwnProductConfiguration(&g_Product, &error)) {
    Fail(error);
    return false;
  }
  Step(5, g_Product.astro_mode ? "configuration: astronomy" : "configuration: microscope");

  // 6. Names, registry key, language; the unit records of microscope mode.
  SetProductNames();
  if (!g_Product.astro_mode)
    m_UnitRecords = BuildUnitRecords(g_Product.units, [](const std::string& key) -> const std::u16string* {
      static std::u16string text;
      const WCHAR* t = TranslatedText(key.c_str());
      if (t == nullptr) return nullptr;
      text = U16(t);
      return &text;
    });
  Step(6, "product names: " + g_Product.app_name + ", language " +
              (g_Libs.i18n_current != nullptr ? g_Libs.i18n_current() : "none"));

  // The settings with their defaults and clamps, read once the registry key is known.
  {
    AppProfile profile(this);
    SettingsContext context;
    context.astro_mode = g_Product.astro_mode;
    context.ui_style = g_Product.ui_style;
    context.user_nation = static_cast<int>(GetUserGeoID(GEOCLASS_NATION));
    if (g_Libs.i18n_current != nullptr) context.language = Ascii(g_Libs.i18n_current());
    if (const WCHAR* t = TranslatedText("ids_zoltview_prndlg_header")) context.header = U16(t);
    if (const WCHAR* t = TranslatedText("ids_zoltview_prndlg_footer")) context.footer = U16(t);
    const NONCLIENTMETRICSW metrics = MenuMetrics();
    if (metrics.cbSize != 0) {
      context.menu_font = U16(metrics.lfMenuFont.lfFaceName);
      context.menu_font_height = metrics.lfMenuFont.lfHeight;
    }
    g_Settings = ReadAppSettings(profile, context);
  }
  return true;
}

void CScopeApp::ReadScreenAndShowSplash() {
  // 7. Control containers and taskbar interaction have no counterpart in this framework.
  Step(7, "framework options");

  // 8.
  {
    HDC screen = GetDC(nullptr);
    g_ScreenDpiX = GetDeviceCaps(screen, LOGPIXELSX);
    g_ScreenDpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    g_ShapeLineWidth = MulDiv(3, g_ScreenDpiX, 96);
  }
  Step(8, "screen dpi " + std::to_string(g_ScreenDpiX));

  // 9.
  WCHAR own[MAX_PATH + 1];
  const DWORD own_length = GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
  if (own_length > 0 && own_length <= MAX_PATH &&
      LoadSplashPicture(std::u16string(reinterpret_cast<const char16_t*>(own), own_length), &m_SplashPicture))
    CSplashWnd::Create(std::move(m_SplashPicture), g_Settings.splash_wnd);
  m_SplashPicture.clear();
  Step(9, g_SplashWnd != nullptr ? "splash: shown" : "splash: none");
}

bool CScopeApp::StartLibraries() {
  // 10.
  const std::u16string company = Utf8ToWide(g_Product.company), app = Utf8ToWide(g_Product.app_name);
  VidlinkMarkerInit(HKEY_CURRENT_USER, W(company), W(app));
  Step(10, "markers");

  // 11.
  std::string error;
  if (!BindCameraSdks(g_Product.camera_sdk_dll, g_Product.net_camera_sdk_dll, &error)) {
    Fail(error);
    return false;
  }
  Step(11, "sdk bound");

  // 12. (read with the other settings above)
  g_LayerClipboardFormat = RegisterClipboardFormatW(kLayerClipboardFormatName);
  Step(12, "settings");

  // 13.
  mxupdate_init(W(app), kProgramVersion);
  mxupdate_update(g_Product.update_url.c_str());
  Step(13, mxupdate_wanted(g_Product.update_url.c_str()) ? "update check" : "update check: off");

  // 14.
  edf_set_host(Win32EdfHost());
  InstallWin32JobFiles();
  edf_start();
  Step(14, "focus stacking worker");

  // 15. Every image block of the processing code must be one dib_free releases.
  SetDibAllocator(nullptr);   // dib_alloc
  Step(15, "image allocator");

  return true;
}

void CScopeApp::RestoreWorkspaceAndStyle() {
  // 16.
  LoadStdProfileSettings(16);
  Step(16, "profile settings");

  // 17.
  if (m_pszRegistryKey != nullptr && m_pszProfileName != nullptr) {
    if (IsWorkspaceLayoutCurrent()) {
      DeleteWorkspaceKeys(false);
      Step(17, "workspace layout kept");
    } else {
      AppProfile profile(this);
      profile.WriteInt("Ui", "UiVersion", kUiVersion);
      profile.WriteString("Ui", "UiLangName", Ascii(g_Libs.i18n_current != nullptr ? g_Libs.i18n_current() : "en"));
      DeleteWorkspaceKeys(true);
      Step(17, "workspace layout reset");
    }
  }

  // 18. The framework's managers arrive with the extended frame.
  Step(18, "framework managers");

  // 19.
  ApplyUiStyle(g_Settings.ui_style);
  Step(19, "visual style " + std::to_string(g_UiStyleApplied));

  // 20.
  if (GetOpenClDeviceName()[0] != '\0') SetOpenClEnabled(g_Settings.opencl);
  Step(20, "opencl");

  // 21. The menu font follows the system's through the menus' own drawing.
  Step(21, "menu font");

  // 22.
  g_Layout = ScaleLayoutMetrics(g_ScreenDpiX, g_ScreenDpiY);
  Step(22, "layout metrics");

  // 23.
  g_SeqMode = g_Settings.seq_mode;
  Step(23, "sequence mode");

  // 24.
  {
    AppProfile profile(this);
    g_SaveFormats =
        BuildSaveFormats(g_Product.astro_mode, g_Libs.PictIO_ExtFmt != nullptr ? g_Libs.PictIO_ExtFmt() : nullptr,
                         g_Libs.PictIO_GetFmtInfo != nullptr
                         ? +[](int32_t id) -> const pictio::FormatInfo* { return g_Libs.PictIO_GetFmtInfo(id); }
                         : nullptr,
                         [&profile](const std::u16string& extension) {
                           std::string key;
                           for (char16_t ch : extension) key += ch < 0x80 ? static_cast<char>(ch) : '_';
                           return profile.GetInt("filefmt", key.c_str(), 1) != 0;
                         });
  }
  Step(24, "save formats " + std::to_string(g_SaveFormats.size()));
}

void CScopeApp::InstallTranslations() {
  m_ModuleTranslation = LibraryTranslation(g_Libs.i18n_dialog);
  if (!g_Product.astro_mode) {
    // The measurement layers' texts and dialogs, and the magnification table's dialogs.
    layers::LayerState().services.translate = [](const char* key) { return U16(TranslatedText(key)); };
    layers::SetDialogTranslation(&m_ModuleTranslation);
    magn::SetMagnTranslation(&m_ModuleTranslation);
  }
  // The ready-made tree-options control takes its few texts from the translation library too.
  SetTreeOptionsTextLookup(&TranslatedText);
  // So does every colour picker.
  SetColorPickerTexts({&TranslatedText, +[]() -> const char* {
                         return g_Libs.i18n_current != nullptr ? g_Libs.i18n_current() : nullptr;
                       }});
  // The image commands' dialogs and step names.
  PdSetTranslation(&m_ModuleTranslation);
  // The browser's dialogs (batch save, mosaic, the open dialog's preview) and menus.
  InstallBrowseTranslations();
}

void CScopeApp::StartModules() {
  const std::u16string company = Utf8ToWide(g_Product.company), app = Utf8ToWide(g_Product.app_name);
  // 25.
  if (g_Libs.iopt_init != nullptr) g_Libs.iopt_init(HKEY_CURRENT_USER, W(company), W(app));
  BrowseInit();
  std::string modules = "modules";
  InstallTranslations();
  if (!g_Product.astro_mode) {
    const std::vector<layers::UnitEntry> presets = LayerPresets(m_UnitRecords);
    const bool layers_ready = layers::InitLayerModule(presets.data(), static_cast<int>(presets.size()), company, app);
    m_UnitRecords.clear();
    m_UnitRecords.shrink_to_fit();
    layers::SetLayerEventSink(&g_LayerEvents);
    modules += ": " + std::to_string(LayerUnitCount()) + " units, " +
               (layers_ready ? "layers ready" : "layers without registry or cursors");
  }
  if (!PdModuleInitialised()) InitPdModule(W(company), W(app));
  Step(25, modules);

  // 26. The recent-file list holds 8 entries; the settings say how many the menu shows.
  delete m_pRecentFileList;
  auto* recent = new CRecentFileListEx(ID_FILE_MRU_FILE1, L"Recent File List", L"File%d", 8, 30, 8);
  m_pRecentFileList = recent;
  recent->ReadList();
  recent->SetDisplayCount(g_Settings.max_recent_files);
  m_nPreviewPages = g_Settings.preview_pages;
  Step(26, "recent files " + std::to_string(recent->GetDisplayCount()));
  InstallImageWindowServices();

  // 27.
  if (!g_Product.astro_mode) {
    magn::SetMagnFolderNames(g_Product.company, g_Product.app_name);
    magn::SetMagnExportName(Utf8ToWide(g_Product.app_name));
    MagnLoadTable();
  }
  Step(27, g_Product.astro_mode ? "magnification table: none" : "magnification table");

  // 28.
  UrCreateHistory();
  Step(28, "undo history");

  // 29. (ruler and mouse values read with the settings)
  Step(29, "ruler and mouse");
}

CMainFrame* CScopeApp::CreateMainFrame() {
  const std::u16string company = Utf8ToWide(g_Product.company), app = Utf8ToWide(g_Product.app_name);
  // 30.
  auto* frame = new CMainFrame;
  m_pMainWnd = frame;
  g_MainFrame = frame;
  const UINT resource = g_Product.astro_mode ? IDR_ASTROFRAME : IDR_MAINFRAME;
  if (!frame->LoadFrame(resource, WS_OVERLAPPEDWINDOW)) {
    // A frame that failed to be created has released itself.
    m_pMainWnd = nullptr;
    g_MainFrame = nullptr;
    Step(30, "main frame: failed");
    return nullptr;
  }
  std::u16string title = app;
  if (g_Product.show_company_on_main_window) title = company + u" " + title;
  frame->SetWindowText(W(title));
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  frame->UpdateWindow();
  Step(30, "main frame " + std::to_string(resource));

  // 31.
  CSplashWnd::StartCloseTimer();
  Step(31, "splash close timer");

  return frame;
}

void CScopeApp::ListDevices(CMainFrame* frame) {
  // 32.
  EnumerateDevices();
  frame->PostMessage(WM_SCOPE_REFRESHCAMERAS, 0, 1);
  if (g_Settings.startup_camera_pane) frame->PostMessage(WM_SCOPE_SHOWPANE, 21, 0);
  frame->PostMessage(WM_SCOPE_SHOWPANE, static_cast<WPARAM>(-1), 0);
  std::string listed;
  for (const CameraListRecord* r = g_CameraList; r && r->first; ++r) {
    std::string name;
    for (const WCHAR* c = r->display; c && *c; ++c) name += *c < 128 ? static_cast<char>(*c) : '?';
    listed += (listed.empty() ? ": " : "; ") + name;
  }
  Step(32, "devices" + listed);

  // 33. KSCATEGORY_VIDEO
  {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
    m_hDeviceNotify = RegisterDeviceNotificationW(frame->m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
  Step(33, m_hDeviceNotify != nullptr ? "device notifications" : "device notifications: none");
}

void CScopeApp::ReadPrintSettings(CMainFrame* frame) {
  // 34.
  if (!g_Product.astro_mode) {
    m_PrintFont = LOGFONTW{};
    const std::u16string face = g_Settings.font_name.substr(0, LF_FACESIZE - 1);
    for (size_t i = 0; i < face.size(); ++i) m_PrintFont.lfFaceName[i] = face[i];
    m_PrintFont.lfHeight = g_Settings.font_size;
    m_PrintFont.lfWeight = FW_NORMAL;
    m_PrintFont.lfCharSet = DEFAULT_CHARSET;
  }
  Step(34, g_Product.astro_mode ? "print settings: none" : "print settings");

  // 35. (title, extension and name pattern read with the settings)
  Step(35, "file names");

  // 36.
  std::string printer = "default printer";
  if (!g_Product.astro_mode) {
    g_NewImageTarget = {frame->m_hWnd, WM_SCOPE_NEWIMAGE};
    HGLOBAL names = nullptr, mode = nullptr;
    if (!g_Settings.printer_dev_name.empty()) {
      if (GetPrinterDevMode(W(g_Settings.printer_dev_name), &names, &mode)) {
        m_hDevNames = names;
        m_hDevMode = mode;
        printer = "printer " + Narrow(g_Settings.printer_dev_name, CP_UTF8);
      } else {
        printer = "printer not found";
      }
    }
  }
  Step(36, g_Product.astro_mode ? "mosaic target: none" : "mosaic target, " + printer);
}

void CScopeApp::FinishStart() {
  // 37.
  CSplashWnd::CloseIfShownLongEnough();
  Step(37, "splash");

  // 38.
  m_bStarted = true;
  Step(38, "started");
  // The image files named on the command line open in windows of their own.
  for (const std::u16string& path : zv::CommandLinePaths(GetCommandLineW()))
    OpenDocumentFile(reinterpret_cast<LPCWSTR>(path.c_str()));
}

BOOL CScopeApp::PreTranslateMessage(MSG* msg) {
  if (CSplashWnd::PreTranslateAppMessage(msg)) return TRUE;
  // While a shape is being drawn, input aimed at the tool bar's zoom box is dropped (it would change
  // the zoom under the tool).
  if (!g_Product.astro_mode && layers::IsInputBlockedByDrawing(msg) && msg->hwnd != nullptr && g_MainFrame != nullptr &&
      g_MainFrame->m_hWnd != nullptr && g_MainFrame->IsZoomBoxMessage(msg))
    return TRUE;
  return CWinAppEx::PreTranslateMessage(msg);
}

int CScopeApp::ExitInstance() {
  if (!m_bStarted) {
    // A start that did not get through leaves everything as it was.
    if (g_SplashWnd != nullptr) ::DestroyWindow(g_SplashWnd->hwnd());
    g_Shared.Destroy();
    return 0;
  }
  AppProfile profile(this);

  // The unit file, then the layer settings.
  if (!g_Product.astro_mode) layers::ExitLayerModule();
  ExitStep(1, "layer module");
  BrowseExit();
  ExitStep(2, "browser");
  if (g_Libs.iopt_fini != nullptr) g_Libs.iopt_fini();
  ExitStep(3, "save options");
  // The naming dialogs' last choice is what the next start reads (once the image windows had it).
  if (zv::views::Services().profile != nullptr) {
    g_Settings.title = g_CaptureNaming.title;
    g_Settings.ext = g_CaptureNaming.extension;
    g_Settings.filename_format = g_CaptureNaming.format_index;
  }
  WriteTitleSettingsAtExit(profile, g_Settings);
  ExitStep(4, "file names");
  WriteSaveFormats(profile, g_SaveFormats);
  ExitStep(5, "save formats");
  DestroyColorCompositeWindow();
  ExitStep(6, "colour composite");
  VidlinkFini();
  VidlinkMarkerFini();
  ExitStep(7, "capture graph");
  if (!g_Product.astro_mode) MagnSaveTable();
  ExitStep(8, "magnification table");
  if (g_Settings.clear_recent_files && m_pRecentFileList != nullptr) {
    auto* recent = static_cast<CRecentFileListEx*>(m_pRecentFileList);
    recent->SetDisplayCount(0);
    recent->Clear();
  }
  ExitStep(9, "recent files");
  edf_stop();
  ExitStep(10, "focus stacking worker");
  mxupdate_free();
  ExitStep(11, "update client");
  WCHAR dir[MAX_PATH + 1];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, dir);
  WriteCurrentDirectoryAtExit(profile, g_Settings,
                              n > 0 && n <= MAX_PATH ? std::u16string(reinterpret_cast<const char16_t*>(dir), n) : u"");
  ExitStep(12, "current directory");

  if (g_SplashWnd != nullptr) ::DestroyWindow(g_SplashWnd->hwnd());
  if (m_hDeviceNotify != nullptr) UnregisterDeviceNotification(m_hDeviceNotify);
  m_hDeviceNotify = nullptr;
  PdModuleClose();
  OleUninitialize();
  const int code = CWinAppEx::ExitInstance();
  ExitStep(13, "ole and framework");
  // The shared drawing objects outlive every window; the system would release them at the end of the
  // process anyway, but not while the graphics library is already being taken down.
  g_Shared.Destroy();
  return code;
}

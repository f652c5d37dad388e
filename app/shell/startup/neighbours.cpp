// Least forms of the neighbouring modules' entries (see neighbours.h).
#include "app/shell/startup/neighbours.h"

#include "app/layers/core/units.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/scope_app.h"

namespace {

std::u16string g_update_app, g_update_version;
HKEY g_pd_key = nullptr;

std::u16string Copy(const WCHAR* s) {
  return s != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}

HKEY CreateModuleKey(const std::u16string& company, const std::u16string& application, const char16_t* module) {
  const std::u16string path = u"SOFTWARE\\" + company + u"\\" + application + u"\\" + module;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

}   // namespace

void mxupdate_init(const WCHAR* application, const WCHAR* version) {
  g_update_app = Copy(application);
  g_update_version = Copy(version);
}
bool mxupdate_wanted(const char* url) {
  return url != nullptr && url[0] != '\0' && url[0] != '0' && !g_update_app.empty();
}
void mxupdate_update(const char* url) {
  (void)mxupdate_wanted(url);
}
void mxupdate_free() {
  g_update_app.clear();
  g_update_app.shrink_to_fit();
}

void BrowseInit() {}
void BrowseExit() {}

void (*LayerNotifyProc)(int event, void* view) = nullptr;

int LayerUnitCount() {
  return zv::layers::Units().Count();
}

void OnLayerModuleEvent(int event, void*) {
  if ((event == 10 || event == 15) && zv::g_Settings.auto_measure_pane && g_MainFrame != nullptr &&
      g_MainFrame->m_hWnd != nullptr)
    ::PostMessageW(g_MainFrame->m_hWnd, zv::WM_SCOPE_SHOWPANE, 12, 0);
}

void* (*PdHookOpenImage)(const PackedDib* image, int flags) = nullptr;
int (*PdHookRecordUndo)(void* view, const WCHAR* step, const PackedDib* image) = nullptr;
int (*PdHookRevertImage)(void* view) = nullptr;
void (*PdHookDropLastUndo)(void* view) = nullptr;

void InitPdModule(const WCHAR* company, const WCHAR* application) {
  if (g_pd_key == nullptr) g_pd_key = CreateModuleKey(Copy(company), Copy(application), u"pddll");
}
bool PdModuleInitialised() {
  return g_pd_key != nullptr;
}
void PdModuleClose() {
  if (g_pd_key != nullptr) RegCloseKey(g_pd_key);
  g_pd_key = nullptr;
}

void* OpenDibAsNewImage(const PackedDib*, int) {
  return nullptr;   // no image windows yet: nothing opens
}

void UrCreateHistory() {}
int UrRecordImageStep(void*, const WCHAR*, const PackedDib*) {
  return 0;   // no view has a history yet
}
int UrRestoreCurrent(void*) {
  return 0;
}
void UrRemoveLastStep(void*) {}

void DestroyColorCompositeWindow() {}

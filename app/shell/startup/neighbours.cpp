// Least forms of the neighbouring modules' entries (see neighbours.h).
#include "app/shell/startup/neighbours.h"

#include "app/layers/core/units.h"
#include "app/shell/main_frame.h"
#include "app/shell/settings/registry_profile.h"
#include "app/shell/startup/app_commands.h"
#include "app/shell/startup/scope_app.h"

namespace {

std::u16string g_update_app, g_update_version;

std::u16string Copy(const WCHAR* s) {
  return s != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}

}   // namespace

void mxupdate_init(const WCHAR* application, const WCHAR* version) {
  g_update_app = Copy(application);
  g_update_version = Copy(version);
}
// Also false before mxupdate_init and after mxupdate_free, since the application name is empty
// then.
bool mxupdate_wanted(const char* url) {
  return url != nullptr && url[0] != '\0' && url[0] != '0' && !g_update_app.empty();
}
void mxupdate_update(const char* url) {
  (void)mxupdate_wanted(url);
}
void mxupdate_free() {
  g_update_app.clear();
  // clear() alone may keep the buffer; this asks for the memory back.
  g_update_app.shrink_to_fit();
}


int LayerUnitCount() {
  return zv::layers::Units().Count();
}

void DestroyColorCompositeWindow() {}

// ---- main frame ----
void RunDeviceFilterDialog(CWnd*) {}
bool g_DeviceFilter = true;

// The live frame registers itself as the main frame's current live frame.
static const bool g_live_frame_slot = [] {
  // The lambda captures nothing, which lets it convert to the plain function pointer. The
  // assignment runs while the program's static objects are set up; the constant exists only to
  // trigger it.
  g_SetCurrentLiveFrame = [](CMDIChildWnd* frame, bool current) {
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (main == nullptr) return;
    // A frame clears the slot only while it still holds it: if B registers before A lets go, B
    // stays current.
    if (current)
      main->m_pLiveFrame = frame;
    else if (main->m_pLiveFrame == frame)
      main->m_pLiveFrame = nullptr;
  };
  return true;
}();

int vidlink_openbroadcat(HWND, WCHAR* address) {
  // The caller's buffer holds a terminated, empty text even though nothing was chosen.
  if (address) address[0] = 0;
  return 0;
}

INT_PTR COpenurlDlg::DoModal() {
  return IDCANCEL;
}

BOOL CameraPaneCapturesToFile() {
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  // The pane object is part of the main frame and can exist without a window, so the handle is
  // tested before the mode is asked for.
  return main != nullptr && main->m_wndCameraPane.m_hWnd != nullptr && main->m_wndCameraPane.GetCaptureMode() == 1;
}

CPreferencesSheet::CPreferencesSheet(CWnd* parent, BOOL capture_to_file, int page)
    : m_pParent(parent), m_bCaptureToFile(capture_to_file), m_nPage(page) {}

INT_PTR CPreferencesSheet::DoModal() {
  return IDCANCEL;
}

INT_PTR CAboutDlg::DoModal() {
  const std::u16string app = zv::Utf8ToWide(zv::g_Product.app_name), version = Copy(zv::kProgramVersion);
  const std::u16string title = zv::FormatTranslated("ids_zoltview_about_about", u"About %s", {app});
  const std::u16string text = zv::FormatTranslated("ids_zoltview_about_version", u"%s Version %s", {app, version});
  ::MessageBoxW(m_pParent != nullptr ? m_pParent->m_hWnd : nullptr, reinterpret_cast<LPCWSTR>(text.c_str()),
                reinterpret_cast<LPCWSTR>(title.c_str()), MB_OK | MB_ICONINFORMATION);
  return IDOK;
}

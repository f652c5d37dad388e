// The application's side of the module entries that start-up and the main frame call (module_entries.h).
#include "app/shell/startup/module_entries.h"

#include "app/common/settings/registry_profile.h"
#include "app/layers/core/units.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/app_commands.h"
#include "app/shell/startup/module_services.h"
#include "app/shell/startup/scope_app.h"

int LayerUnitCount() {
  return zv::layers::Units().Count();
}

// ---- main frame ----
// The live frame registers itself as the main frame's current live frame.
void zv::shell::FillLiveFrameEntry(zv::live::LiveServices& live) {
  live.setCurrentLiveFrame = [](CMDIChildWnd* frame, bool current) {
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (main == nullptr) return;
    if (current)
      main->m_pLiveFrame = frame;
    else if (main->m_pLiveFrame == frame)
      main->m_pLiveFrame = nullptr;
  };
}

BOOL CameraPaneCapturesToFile() {
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return main != nullptr && main->m_wndCameraPane.m_hWnd != nullptr && main->m_wndCameraPane.GetCaptureMode() == 1;
}

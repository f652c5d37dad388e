// The main frame's docking panes: camera, folders and undo tabbed on the left, the histogram at the
// bottom in the astronomy edition; showing and hiding them.
#include "app/camera/pane/pane_services.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/app_commands.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/module_services.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/live/live_panes.h"
#include "app/views/live/live_rules.h"
#include "app/views/live/live_services.h"
#include "app/views/live/video_frame.h"
#include "app/views/magn/magn_file.h"
#include "resources/zoltview_res.h"
#include "shared/camera_interfaces.h"

namespace {

// A null translation and an empty one are treated alike, so each call supplies the English caption
// to show in either case.
CString Tr(const char* key, LPCWSTR fallback) {
  const WCHAR* text = zv::TranslatedText(key);
  return CString(text && *text ? text : fallback);
}

// Creates one pane and allows it to dock on any side, but leaves the docking to the caller, which
// may tab it onto another pane instead. FALSE means that the window was not created; a missing
// icon is tolerated and the pane just goes without one.
BOOL CreatePane(CMainFrame* frame, CDockablePane& pane, const char* key, LPCWSTR fallback, UINT id, DWORD side,
                UINT icon_id, int width) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | side | CBRS_FLOAT_MULTI;
  // The framework builds the tabbed container from this class when another pane is attached, so it
  // is set before any AttachToTabWnd.
  pane.SetTabbedPaneRTC(RUNTIME_CLASS(CTabbedPaneEx));
  if (!pane.Create(Tr(key, fallback), frame, CRect(0, 0, width, 640), TRUE, id, style, AFX_CBRS_REGULAR_TABS,
                   AFX_DEFAULT_DOCKING_PANE_STYLE))
    return FALSE;
  // The icon is loaded at the system's small-icon size. LR_SHARED leaves its ownership with the
  // system, so it must not be destroyed here.
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  if (HICON icon = static_cast<HICON>(
          ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon_id), IMAGE_ICON, size, size, LR_SHARED)))
    pane.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  pane.EnableDocking(CBRS_ALIGN_ANY);
  return TRUE;
}

// Null when there is no main window or it is of another class, so callers must test the result.
CMainFrame* MainFrame() {
  return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

}   // namespace

// Starts from the shell services' pane host and sets the product and settings fields. The window
// handle and the countdown callback wait for CreatePanes, since they need a frame window.
CMainFrame::CameraPaneHostSetup::CameraPaneHostSetup() : host(zv::shell::Services().pane) {
  host.astroMode = zv::g_Product.astro_mode;
  host.cameraSidebar = zv::g_Product.camera_sidebar;
  host.centigrade = zv::g_Settings.centigrade;
  // The library entry may be null, and its answer may be null or empty; each of these cases gives
  // "en".
  const char* language = zv::g_Libs.i18n_current ? zv::g_Libs.i18n_current() : nullptr;
  host.language = language && *language ? language : "en";
}

// Needs the frame's window to exist, because its handle goes to the pane host. Each pane may fail
// on its own: the later ones then tab onto whichever earlier pane exists, or dock by themselves.
void CMainFrame::CreatePanes() {
  EnsureScreenDpi();
  // The camera pane's messages come here; its countdown requests go to the live frame.
  zv::pane::PaneHost& host = m_cameraPaneHost.host;
  host.mainFrame = m_hWnd;
  // The callback captures nothing and looks up the frame and its live window on each call, so a
  // request that arrives when either is absent is simply dropped.
  host.startExposureCountdown = [](unsigned seconds) {
    CMainFrame* main = MainFrame();
    if (zv::live::LiveWindow* live = main ? zv::live::LiveWindowOf(main->m_pLiveFrame) : nullptr)
      live->StartExposureCountdown(seconds);
  };
  // The width is 300 pixels at 96 DPI and scales from there, for example to 450 at 144 DPI.
  // EnsureScreenDpi has to run first.
  const int width = MulDiv(300, zv::g_ScreenDpiX, 96);
  const BOOL camera =
      CreatePane(this, m_wndCameraPane, "ids_camera", L"Camera", zv::kCameraPaneId, CBRS_LEFT, IDI_CAMERA_PANE, width);
  if (camera) DockPane(&m_wndCameraPane);
  const BOOL folders = CreatePane(this, m_wndFoldersPane, "ids_folders", L"Folders", zv::kFoldersPaneId, CBRS_LEFT,
                                  IDI_FOLDERS_PANE, width);
  if (folders) {
    if (camera)
      m_wndFoldersPane.AttachToTabWnd(&m_wndCameraPane, DM_SHOW, TRUE);
    else
      DockPane(&m_wndFoldersPane);
  }
  const BOOL undo = CreatePane(this, m_wndUndoPane, "ids_zoltview_undoredo", L"Undo/Redo", zv::kUndoPaneId, CBRS_LEFT,
                               IDI_UNDO_PANE, width);
  if (undo) {
    // The folders pane is the preferred partner. If only the camera pane was made, undo joins that
    // one.
    if (folders)
      m_wndUndoPane.AttachToTabWnd(&m_wndFoldersPane, DM_SHOW, TRUE);
    else if (camera)
      m_wndUndoPane.AttachToTabWnd(&m_wndCameraPane, DM_SHOW, TRUE);
    else
      DockPane(&m_wndUndoPane);
  }
  // Outside astronomy mode the pane's window is not created here, which is why other code tests
  // its m_hWnd before using it.
  if (zv::g_Product.astro_mode &&
      CreatePane(this, m_wndHistogramPane, "ids_zoltview_camerapane_histogram", L"Histogram", zv::kHistogramPaneId,
                 CBRS_BOTTOM, IDI_HISTOGRAM_PANE, width)) {
    DockPane(&m_wndHistogramPane);
    auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
    // A first run hides it on the side of its divider.
    if (app && !app->IsStateExists(app->GetRegistryBase())) {
      CPaneDivider* divider = m_wndHistogramPane.GetDefaultPaneDivider();
      // Without a divider the bottom is assumed, matching the CBRS_BOTTOM style the pane was
      // created with.
      const DWORD align = divider ? divider->GetCurrentAlignment() : CBRS_ALIGN_BOTTOM;
      m_wndHistogramPane.SetAutoHideMode(TRUE, align & CBRS_ALIGN_ANY, nullptr, FALSE);
    }
  }
}

// The wParam is -1 for the menu and tool bars, one of the private numbers 2, 3 and 24, or
// otherwise a pane's control id. A pane that is already visible is left alone, so this only shows
// and does not toggle.
LRESULT CMainFrame::OnShowPaneMsg(WPARAM wParam, LPARAM) {
  const int which = static_cast<int>(static_cast<INT_PTR>(wParam));
  if (which == -1) {
    if (m_wndMenuBar.m_hWnd && !m_wndMenuBar.IsVisible()) ShowPane(&m_wndMenuBar, TRUE, FALSE, FALSE);
    if (m_wndToolBar.m_hWnd && !m_wndToolBar.IsVisible()) ShowPane(&m_wndToolBar, TRUE, FALSE, FALSE);
    return 0;
  }
  CBasePane* pane = nullptr;
  if (which == 2)
    pane = m_wndFoldersPane.m_hWnd ? &m_wndFoldersPane : nullptr;
  else if (which == 3)
    pane = m_wndUndoPane.m_hWnd ? &m_wndUndoPane : nullptr;
  // The live frame's device-property request (24) brings up the camera pane.
  else if (which == 24)
    pane = m_wndCameraPane.m_hWnd ? &m_wndCameraPane : nullptr;
  else
    pane = GetPane(static_cast<UINT>(which));
  if (pane && !pane->IsVisible()) ShowPane(pane, TRUE, FALSE, TRUE);
  return 0;
}

// Both the toggle and its update handler go through this lookup, so a menu item is enabled exactly
// when the command has a pane to act on. Null covers unknown commands as well as panes without a
// window.
CDockablePane* CMainFrame::PaneOfToggle(UINT cmd) {
  CDockablePane* pane = nullptr;
  switch (cmd) {
    case ID_PANE_CAMERA: pane = &m_wndCameraPane; break;
    case ID_PANE_FOLDERS: pane = &m_wndFoldersPane; break;
    case ID_PANE_UNDO: pane = &m_wndUndoPane; break;
    case ID_PANE_HISTOGRAM: pane = &m_wndHistogramPane; break;
    // The layer module's panes, when it made them (microscope mode).
    case ID_PANE_MEASURESHEET: pane = dynamic_cast<CDockablePane*>(GetPane(10)); break;
    case ID_PANE_LAYER: pane = dynamic_cast<CDockablePane*>(GetPane(11)); break;
    case ID_PANE_MEASURE: pane = dynamic_cast<CDockablePane*>(GetPane(12)); break;
    default: break;
  }
  return pane && pane->m_hWnd ? pane : nullptr;
}

void CMainFrame::TogglePane(UINT cmd) {
  // A pane that shows comes to the front of its tab group.
  if (CDockablePane* pane = PaneOfToggle(cmd)) {
    // The same flag serves as the activate argument, so a pane being hidden is not activated.
    const BOOL show = !pane->IsVisible();
    ShowPane(pane, show, FALSE, show);
  }
}

void CMainFrame::OnUpdatePaneToggle(CCmdUI* ui) {
  CDockablePane* pane = PaneOfToggle(ui->m_nID);
  ui->Enable(pane != nullptr);
  ui->SetCheck(pane && pane->IsVisible());
}

// The live frame's running source goes to the camera pane (and leaves it when the graph ends), and its
// view shows the current magnification entry. In the astronomy edition the histogram pane takes the
// depth histogram of the camera object behind the graph, and lets it go (the feed unregistered) when
// the graph ends.
void zv::shell::FillLivePaneEntries(zv::live::LiveServices& live) {
  live.attachCameraToPanes = [](void* graph, void* camera, int kind, bool fbs) {
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (main == nullptr) return;
    if (main->m_wndCameraPane.m_hWnd != nullptr)
      main->m_wndCameraPane.AttachDevice(graph, camera, static_cast<UINT>(kind), fbs ? 1 : 0);
    if (zv::g_Product.astro_mode && main->m_wndHistogramPane.m_hWnd != nullptr) {
      // The previous camera is called to drop its callback before the pointer is replaced, so it
      // must still be alive here. Going from camera A to B unregisters A first; a null graph
      // unregisters A and stores null.
      if (main->m_pHistogramCamera != nullptr) main->m_pHistogramCamera->put_DepthHistogramCallback(nullptr, nullptr);
      // Only graphs of kind 1 supply a histogram camera. For the rest the body is given null and
      // kind 0.
      ZoltcamImplBase* source = graph != nullptr && kind == 1 ? LiveHistogramCamera(graph) : nullptr;
      main->m_pHistogramCamera = source;
      main->m_wndHistogramPane.m_wndBody.AttachCamera(source, source != nullptr ? kind : 0);
    }
  };
  live.liveMagnification = [] { return MagnGetCurrent(); };
  // The three outputs are cleared first, so they are all false whenever the lookup returns false.
  live.lookupWdmDeviceFlags = [](const WCHAR* path, bool* trigger, bool* still_match, bool* fbs) {
    *trigger = *still_match = *fbs = false;
    if (path == nullptr) return false;
    // Built in the order of wdm_devices, so the index of the match also selects the device entry
    // below.
    std::vector<std::string> pidvids;
    for (const zv::WdmDeviceEntry& entry : zv::g_Product.wdm_devices) pidvids.emplace_back(entry.pidvid.c_str());
    std::string ascii;
    // Each non-ASCII character becomes one question mark, which keeps the length and positions of
    // the path.
    for (const WCHAR* p = path; *p; ++p) ascii += *p < 128 ? static_cast<char>(*p) : '?';
    const int i = zv::live::FirstPidvidMatch(pidvids, ascii);
    if (i < 0) return false;
    const zv::WdmDeviceEntry& entry = zv::g_Product.wdm_devices[static_cast<size_t>(i)];
    *trigger = entry.trigger;
    *still_match = entry.stillmatch;
    *fbs = entry.fbs;
    return true;
  };
  live.setCameraPaneState = [](bool set, unsigned bits) {
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (main != nullptr && main->m_wndCameraPane.m_hWnd != nullptr) main->m_wndCameraPane.SetCaptureState(set, bits);
  };
}

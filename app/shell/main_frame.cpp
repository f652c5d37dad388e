/*
 * Builds the MDI main window and ties it to the rest of the program. LoadFrame creates the window,
 * which runs OnCreate and, inside its base call, OnCreateClient; only afterwards are the MDI tab
 * groups switched on. OnCreate makes menu, bars and panes first, and then installs the callbacks
 * through which image windows get their frames and write to the status bar. OnDestroy takes those
 * callbacks back, because they point at this frame. The MDI client's erase messages pass through a
 * window procedure of this class, which must also work while g_MainFrame is null.
 */
#include "app/shell/main_frame.h"

#include "app/adjust/ui/pixel_commands.h"
#include "app/camera/pane/pane_services.h"
#include "app/common/helpers/tool_tips.h"
#include "app/common/scope_messages.h"
#include "app/common/sdk/camera_sdk.h"
#include "app/common/styles/ui_styles.h"
#include "app/shell/frame/frame_jobs.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/view_services.h"
#include "resources/zoltview_res.h"

namespace zv {

// The extern declaration in the header gives this constant external linkage; without it a
// namespace-level const would be private to this source file.
const WCHAR kMainFrameClass[] = L"{5B7A9C31-2E44-4F0B-9D1C-7A3E6F2B8D10}";

}   // namespace zv

// The code below only reads or clears this pointer, so each use copes with null.
CMainFrame* g_MainFrame = nullptr;
BOOL g_HelpFileExists = FALSE;

namespace {

bool g_ScreenDpiRead = false;
// Window property that holds the MDI client's previous procedure, for messages that arrive when
// the frame object cannot be reached.
const WCHAR kClientProcProp[] = L"ZvClientProc";

// Converts UTF-8 in two passes, first measuring and then filling. Empty text, or text the system
// cannot convert, gives an empty string.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  // The length is passed explicitly, so n counts UTF-16 units without a terminator: the two bytes
  // of "é" give n = 1.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  out.resize(static_cast<size_t>(n));
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), reinterpret_cast<WCHAR*>(out.data()), n);
  return out;
}

}   // namespace

void EnsureScreenDpi() {
  if (g_ScreenDpiRead) return;
  // Set before the device context is requested, so a failed GetDC is not tried again and the DPI
  // globals keep the values they had.
  g_ScreenDpiRead = true;
  HDC dc = ::GetDC(nullptr);
  if (!dc) return;
  zv::g_ScreenDpiX = ::GetDeviceCaps(dc, LOGPIXELSX);
  zv::g_ScreenDpiY = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
}

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWndEx)

CMainFrame::CMainFrame() {
  // The map stores only pointers to the table's key texts, and emplace keeps the first key if a
  // command is listed twice.
  for (const zv::ToolTipKey& t : zv::kToolTipKeys) m_mapToolTipKeys.emplace(t.command, t.key);
  m_wndStatusBar.EnablePaneDoubleClick(TRUE);
  // FALSE only looks for the file. The answer must be known before OnCreate, which trims the Help
  // menu by it.
  g_HelpFileExists = OpenHelpFile(FALSE);
}

CMainFrame::~CMainFrame() {
  // OnDestroy releases TWAIN too; this call also covers a frame whose window was never created.
  ReleaseTwain();
  // The comparison keeps the pointer intact when it already names another frame.
  if (g_MainFrame == this) g_MainFrame = nullptr;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CMDIFrameWndEx::PreCreateWindow(cs)) return FALSE;
  // The frame's own class name, so that a second instance can find this window. The framework
  // subclasses the window when it is created, whatever the class's window procedure.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class stays registered for the life of the process, so a later frame finds it here and skips
  // the registration.
  if (!::GetClassInfoExW(cs.hInstance, zv::kMainFrameClass, &wc)) {
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = cs.hInstance;
    wc.hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_APP));
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush is given as its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = zv::kMainFrameClass;
    if (!::RegisterClassExW(&wc)) return FALSE;
  }
  cs.lpszClass = zv::kMainFrameClass;
  cs.style |= WS_CLIPCHILDREN;
  return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  // A -1 from OnCreate surfaces here as FALSE, before the tab settings touch a client area that
  // may not exist.
  if (!CMDIFrameWndEx::LoadFrame(id, style, parent, context)) return FALSE;
  CMDITabInfo tabs;
  tabs.m_style = CMFCTabCtrl::STYLE_3D_ONENOTE;
  tabs.m_bAutoColor = TRUE;
  EnableMDITabbedGroups(TRUE, tabs);
  ApplyMDITabColors();
  return TRUE;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) {
  if (!CMDIFrameWndEx::OnCreateClient(cs, context)) return FALSE;
  // The procedure replaced here is the one that still handles everything except background
  // erasing.
  m_pfnClientWndProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(m_hWndMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MdiClientWndProc)));
  // Kept with the window too, so the client works on while no main frame pointer is set.
  ::SetPropW(m_hWndMDIClient, kClientProcProp, reinterpret_cast<HANDLE>(m_pfnClientWndProc));
  return TRUE;
}

// Paints the client background itself and hands every other message to the previous procedure.
// That comes from the frame if wnd is its client, otherwise from the window property, and
// DefWindowProcW stands in if neither has one.
LRESULT CALLBACK CMainFrame::MdiClientWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CMainFrame* frame = g_MainFrame;
  WNDPROC previous = frame && frame->m_hWndMDIClient == wnd
                         ? frame->m_pfnClientWndProc
                         : reinterpret_cast<WNDPROC>(::GetPropW(wnd, kClientProcProp));
  // WM_NCDESTROY is the last message, so the property goes now; previous was read beforehand and
  // can still take this message.
  if (msg == WM_NCDESTROY) ::RemovePropW(wnd, kClientProcProp);
  if (msg != WM_ERASEBKGND) {
    if (previous) return ::CallWindowProcW(previous, wnd, msg, wParam, lParam);
    return ::DefWindowProcW(wnd, msg, wParam, lParam);
  }
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  CRect client;
  ::GetClientRect(wnd, &client);
  // Three painters are tried in turn: the frame's own hook, the visual manager, then a plain fill.
  BOOL painted = frame ? frame->OnEraseMDIClientBackground(dc) : FALSE;
  if (!painted && CMFCVisualManager::GetInstance())
    painted = CMFCVisualManager::GetInstance()->OnEraseMDIClientArea(dc, client);
  if (!painted) {
    // The class brush may be a colour index plus one instead of a real handle; FillRect accepts
    // both.
    HBRUSH brush = frame ? reinterpret_cast<HBRUSH>(::GetClassLongPtrW(frame->m_hWnd, GCLP_HBRBACKGROUND)) : nullptr;
    ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush ? brush : ::GetSysColorBrush(COLOR_APPWORKSPACE));
  }
  // Nonzero tells Windows that the background is already erased.
  return 1;
}

void CMainFrame::RemoveHelpContents(CMenu* menu) {
  if (!menu) return;
  // Zero-based place of the Help pop-up in the menu bar. It must follow the menu resources: a
  // pop-up added to the left of Help shifts it by one.
  const int position = zv::g_Product.astro_mode ? 10 : 12;
  HMENU help = ::GetSubMenu(menu->m_hMenu, position);
  if (!help) return;
  WCHAR about[256] = {};
  // Read after the menu has been translated, so the new title of the pop-up is in the user's
  // language too.
  const BOOL have_about = ::GetMenuStringW(help, ID_APP_ABOUT, about, 256, MF_BYCOMMAND) > 0;
  ::DeleteMenu(help, ID_HELP_CONTENTS, MF_BYCOMMAND);
  // A separator left at the top of the pop-up goes too.
  if (::GetMenuItemCount(help) > 0 && (::GetMenuState(help, 0, MF_BYPOSITION) & MF_SEPARATOR))
    ::DeleteMenu(help, 0, MF_BYPOSITION);
  // Without the About text the pop-up keeps its old title.
  if (!have_about) return;
  // Trailing dots are cut because the text now names a pop-up: "About..." has n = 8 and ends as
  // "About" at n = 5.
  for (int n = lstrlenW(about); n > 0 && about[n - 1] == L'.'; --n) about[n - 1] = 0;
  // The entry keeps the About item as its drop-down, so the About box stays reachable.
  ::ModifyMenuW(menu->m_hMenu, static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP | MF_STRING,
                reinterpret_cast<UINT_PTR>(help), about);
}

namespace {

// The image windows make their frames through the main frame's factory.
CMDIChildWnd* CreateThroughMainFrame(CRuntimeClass* rc, UINT resource_id) {
  // While g_MainFrame is unset the application's main window is tried; the cast gives null for any
  // other kind of window, and then no child is made.
  CMainFrame* frame = g_MainFrame ? g_MainFrame : dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return frame ? frame->CreateChildFrame(rc, resource_id) : nullptr;
}

void CloseThroughMainFrame(HWND keep) {
  if (g_MainFrame && g_MainFrame->m_hWnd) g_MainFrame->CloseAllChildren(keep);
}

}   // namespace

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  // 1. The menu, translated; without a help file the Help menu loses its help item.
  if (HMENU menu = ::GetMenu(m_hWnd)) {
    // Filled before the translation call, so i18n_menu receives a menu that already holds these
    // entries.
    FillMenuLists(menu);
    // The DLL is not loaded here, only looked up; if the function is not found, the menu keeps its
    // resource texts.
    if (auto translate =
            reinterpret_cast<void(WINAPI*)(HMENU)>(::GetProcAddress(::GetModuleHandleW(L"i18n.dll"), "i18n_menu")))
      translate(menu);
    if (!g_HelpFileExists) {
      CMenu* m = CMenu::FromHandle(menu);
      RemoveHelpContents(m);
    }
  }
  // 2. The small icon.
  m_hSmallIcon = static_cast<HICON>(
      ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  // 3. The base.
  if (CMDIFrameWndEx::OnCreate(cs) == -1) return -1;
  // 4. Both icons of the window.
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
  SendMessage(WM_SETICON, ICON_BIG,
              reinterpret_cast<LPARAM>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 32,
                                                    32, LR_DEFAULTCOLOR | LR_SHARED)));
  // 5. The title.
  if (!zv::g_Product.app_name.empty()) {
    std::u16string title = Utf16(zv::g_Product.app_name);
    if (zv::g_Product.show_company_on_main_window && !zv::g_Product.company.empty())
      title = Utf16(zv::g_Product.company) + u" " + title;
    SetWindowText(reinterpret_cast<LPCWSTR>(title.c_str()));
  }
  // 6.-11. Menu bar, status bar, tool bar, command images, docking.
  if (!CreateBars()) return -1;
  // 12.-14. The panes (layer panes in microscope mode).
  CreatePanes();
  if (!zv::g_Product.astro_mode) {
    // The measurement sheet at the bottom; the layer and measurement panes as tabs behind the undo pane.
    EnsureScreenDpi();
    // Null when the undo pane has no window, so there is nothing to tab with. The size of 300
    // applies at 96 DPI; at 144 DPI MulDiv gives 450.
    CDockablePane* tab_with = m_wndUndoPane.m_hWnd ? static_cast<CDockablePane*>(&m_wndUndoPane) : nullptr;
    if (!zv::layers::CreateLayerPanes(this, tab_with, MulDiv(300, zv::g_ScreenDpiX, 96))) return -1;
    zv::layers::SetLayerPaneColors(VmTextColor(), VmBackgroundColor(),
                                   CMFCVisualManager::GetInstance()->GetCustomPropertyGridAccentColor());
  }
  auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
  // With no saved state in the registry, as on a first start, the camera pane is shown and
  // activated.
  if (app && !app->IsStateExists(app->GetRegistryBase())) ShowPane(&m_wndCameraPane, TRUE, FALSE, TRUE);
  // 15. TWAIN (microscope mode): quietly unavailable when no source manager is installed.
  if (!zv::g_Product.astro_mode && CTwain::IsManagerAvailable()) {
    // A failure is reported but does not stop the window from opening.
    if (!InitTwain(m_hWnd)) ::MessageBoxW(m_hWnd, L"A TWAIN error occurred.", nullptr, MB_ICONWARNING);
  }
  // 16. Drop targets.
  m_dropTarget.SetHandler(MainFrameDropHandler());
  m_dropTarget.Register(this);
  // These hooks are set after the last step that can return -1, so a failed creation never
  // installs them.
  zv::views::Frames().childFrameFactory = &CreateThroughMainFrame;
  zv::views::Frames().closeAllChildren = &CloseThroughMainFrame;
  m_wndStatusBar.m_dropTarget.SetHandler(MainFrameDropHandler());
  if (m_wndStatusBar.m_hWnd) m_wndStatusBar.m_dropTarget.Register(&m_wndStatusBar);
  // The views' readouts (selection band, position, colour) reach the status bar.
  zv::views::Services().set_pane_text = [this](UINT pane, const std::u16string& text) {
    SetStatusPaneText(pane, text);
  };
  // Both closures hold this, so OnDestroy must empty them before the frame is gone.
  zv::views::Services().show_zoom = [this](int numerator, int denominator) { UpdateZoomCombo(numerator, denominator); };
  // 17. The capture-graph library.
  const std::u16string company = Utf16(zv::g_Product.company), application = Utf16(zv::g_Product.app_name),
                       camera_dll = Utf16(zv::g_Product.camera_sdk_dll),
                       net_dll = Utf16(zv::g_Product.net_camera_sdk_dll);
  VidlinkInit(HKEY_CURRENT_USER, reinterpret_cast<const WCHAR*>(company.c_str()),
              reinterpret_cast<const WCHAR*>(application.c_str()), reinterpret_cast<const WCHAR*>(camera_dll.c_str()),
              reinterpret_cast<const WCHAR*>(net_dll.c_str()), WM_SCOPE_GRAPHNOTIFY, WM_SCOPE_VIDEOSIZE,
              WM_SCOPE_GRAPHSTATE, WM_SCOPE_DFCPROGRESS, WM_SCOPE_RECORDFRAME, zv::g_Product.net_camera_enabled ? 1 : 0,
              zv::g_Product.astro_mode ? 1 : 0, m_hWnd, WM_SCOPE_DEVICESCHANGED);
  // 18. The network camera's RTP switch.
  if (zv::g_CameraSdk.Zoltnam_PriFlag) zv::g_CameraSdk.Zoltnam_PriFlag(zv::g_Product.rtp_over_rtsp ? 1 : 0, 1);
  return 0;
}

void CMainFrame::OnDestroy() {
  zv::views::FrameServices& frames = zv::views::Frames();
  // Each hook is cleared only if it is still this file's function, so a replacement set by other
  // code survives.
  if (frames.childFrameFactory == &CreateThroughMainFrame) frames.childFrameFactory = nullptr;
  if (frames.closeAllChildren == &CloseThroughMainFrame) frames.closeAllChildren = nullptr;
  zv::views::Services().set_pane_text = nullptr;
  zv::views::Services().show_zoom = nullptr;
  // The host is only referenced by this frame and can outlive it, so it must not keep the dead
  // window handle.
  if (m_cameraPaneHost.host.mainFrame == m_hWnd) m_cameraPaneHost.host.mainFrame = nullptr;
  ReleaseTwain();
  DestroyColorCompositeWindow();
  PdDestroyProfileWindow();
  m_dropTarget.Revoke();
  m_wndStatusBar.m_dropTarget.Revoke();
  for (int i = 0; i < zv::kDeviceTimers; ++i) {
    // One KillTimer is enough however high the count is; index 2, for example, is timer 1166.
    if (m_nDeviceTimerCount[i] > 0) KillTimer(zv::kFirstDeviceTimer + static_cast<UINT>(i));
    m_nDeviceTimerCount[i] = 0;
  }
  CMDIFrameWndEx::OnDestroy();
}

std::vector<CScopeView*> CMainFrame::GetImageViews() const {
  return g_ImageViews;
}

void CMainFrame::OnVisualStyleChanged() {
  // The panes that colour their contents themselves take the new style's colours.
  if (m_wndUndoPane.m_hWnd != nullptr) m_wndUndoPane.UrApplyPaneColors();
  // Panes whose window was not created are skipped.
  if (m_wndFoldersPane.m_hWnd != nullptr) m_wndFoldersPane.ApplyTreeColors();
  if (m_wndCameraPane.m_hWnd != nullptr) m_wndCameraPane.OnVisualStyleChanged();
  m_wndToolBar.RecreateBrush();
  ApplyMDITabColors();
  GetDockingManager()->RedrawAllMiniFrames();
  // Laid out before the repaint, since a new style can change bar sizes; the redraw then shows the
  // final positions.
  RecalcLayout();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The main frame's message table, the child-frame factory, the device-change timers, the status-bar
// clicks, the tab menu and the messages that carry a heap payload.

#include <cstdlib>

#include "app/camera/pane/pane_services.h"
#include "app/common/scope_messages.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/app_command_ids.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/module_services.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/browse/browse_frame.h"
#include "app/views/frame/image_window.h"
#include "app/views/live/video_frame.h"
#include "app/views/magn/magn_file.h"
#include "resources/zoltview_res.h"

// clang-format off
#include <shellapi.h>   // after windows.h, whose types it uses
// clang-format on

namespace {

// Routes the main frame's messages and commands to their handlers, and creates the child windows
// some of them need. OnCommand sees each command before the message map does and takes the combo
// boxes, drop-down tools, panes and status-bar double clicks itself. Camera and video requests
// arrive with a heap payload, which is either handed on to a new child or freed. Device events
// start counted timers, and their ticks post the message that lists the cameras again. Menus are
// loaded, trimmed where needed, translated and then shown.
void TranslateMenu(HMENU menu) {
  // Looked up once, at the first call, and kept for the whole run. GetModuleHandleW does not load
  // i18n.dll, so the library has to be loaded before the first menu; without the function the menu
  // keeps its resource texts.
  static auto translate =
      reinterpret_cast<void(WINAPI*)(HMENU)>(::GetProcAddress(::GetModuleHandleW(L"i18n.dll"), "i18n_menu"));
  if (menu && translate) translate(menu);
}

// The live and playback frames, once they can run a capture graph (null until then).
CRuntimeClass* LiveFrameClass(bool live) {
  // Callers treat null as "make no frame" and free their payload.
  if (!LiveFramesAvailable()) return nullptr;
  return live ? RUNTIME_CLASS(CVideoFrame) : RUNTIME_CLASS(CPlaybackFrame);
}

// Shows a menu's first pop-up at a screen point through the context-menu manager, owned by wnd.
void ShowPopup(UINT menu_id, CPoint screen, CWnd* owner, HMENU (*prepare)(HMENU) = nullptr) {
  HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(menu_id));
  if (!menu) return;
  // The loaded resource is a menu bar, which can't be shown as a pop-up itself; its first submenu
  // is used, and destroying the bar later frees both.
  HMENU popup = ::GetSubMenu(menu, 0);
  // The hook may return another menu, so it runs before the translation, which then covers what it
  // added.
  if (prepare) popup = prepare(popup);
  TranslateMenu(popup);
  auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
  if (app && app->GetContextMenuManager())
    app->GetContextMenuManager()->ShowPopupMenu(popup, screen.x, screen.y, owner, TRUE);
  else
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner->m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

}   // namespace

void CMainFrame::ZoomActiveImage(CMDIChildWnd* child, int value) {
  // A child without an image view is left alone.
  if (CScopeView* view = zv::views::ImageViewOf(child)) view->m_Zoom.SetPercent(value);
}

// A command arrives here only when OnCommand has passed it to the base class. Range entries
// include both ends, so the device commands cover 30 ids, from the first to the first plus 29. The
// four stitching and HDR completion messages share OnJobDone, which tells them apart by nothing
// but wParam.
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWndEx)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_DEVICECHANGE()
ON_MESSAGE(WM_SCOPE_LAYOUT_IMAGE, OnLayoutImage)
ON_MESSAGE(WM_SCOPE_LAYOUT_VIDEO, OnLayoutVideo)
ON_MESSAGE(WM_SCOPE_LAYOUT_BROWSE, OnLayoutBrowse)
ON_MESSAGE(WM_SCOPE_RESETSTATUS, OnResetStatus)
ON_MESSAGE(WM_SCOPE_STATUSCLICK, OnStatusClick)
ON_MESSAGE(WM_SCOPE_SHOWPANE, OnShowPaneMsg)
ON_MESSAGE(WM_SCOPE_DEVICESCHANGED, OnDevicesChanged)
ON_MESSAGE(WM_SCOPE_PLAYVIDEO, OnPlayVideo)
ON_MESSAGE(WM_SCOPE_OPENCAMERA, OnOpenCamera)
ON_REGISTERED_MESSAGE(AFX_WM_RESETTOOLBAR, OnResetToolBar)
ON_REGISTERED_MESSAGE(AFX_WM_TOOLBARMENU, OnToolBarMenu)
ON_COMMAND(ID_WINDOW_WINDOWS, OnWindowsDialog)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_APP, OnUpdateStatusApp)
ON_UPDATE_COMMAND_UI(ID_TOOL_CIRCLE, OnUpdateDropDownTool)
ON_UPDATE_COMMAND_UI(ID_TOOL_TWOCIRCLE, OnUpdateDropDownTool)
ON_UPDATE_COMMAND_UI(ID_TOOL_VERTICAL, OnUpdateDropDownTool)
ON_UPDATE_COMMAND_UI(ID_TOOL_ANGLE, OnUpdateDropDownTool)
ON_UPDATE_COMMAND_UI(ID_ZOOM_COMBO, OnUpdateCombo)
ON_UPDATE_COMMAND_UI(ID_UNIT_COMBO, OnUpdateCombo)
ON_UPDATE_COMMAND_UI(ID_MAGN_COMBO, OnUpdateCombo)
ON_UPDATE_COMMAND_UI(ID_PANE_CAMERA, OnUpdatePaneToggle)
ON_UPDATE_COMMAND_UI(ID_PANE_FOLDERS, OnUpdatePaneToggle)
ON_UPDATE_COMMAND_UI(ID_PANE_UNDO, OnUpdatePaneToggle)
ON_UPDATE_COMMAND_UI(ID_PANE_HISTOGRAM, OnUpdatePaneToggle)
ON_UPDATE_COMMAND_UI(ID_PANE_MEASURESHEET, OnUpdatePaneToggle)
ON_UPDATE_COMMAND_UI(ID_PANE_LAYER, OnUpdatePaneToggle)
ON_UPDATE_COMMAND_UI(ID_PANE_MEASURE, OnUpdatePaneToggle)
ON_WM_CLOSE()
ON_WM_CANCELMODE()
ON_MESSAGE(WM_SCOPE_OPENFILE, OnOpenFileMsg)
ON_MESSAGE(WM_COPYDATA, OnCopyDataMsg)
ON_MESSAGE(WM_SCOPE_NEWIMAGE, OnNewImage)
ON_MESSAGE(WM_SCOPE_UPDATEUI, OnUpdateUiMsg)
ON_MESSAGE(WM_SCOPE_MAGNCHANGED, OnMagnChanged)
ON_MESSAGE(WM_SCOPE_LIVECOMMAND, OnLiveCommand)
ON_MESSAGE(WM_SCOPE_MARKERS, OnToLiveFrame)
ON_MESSAGE(WM_SCOPE_CAMERAFLAGS, OnCameraFlags)
ON_MESSAGE(WM_SCOPE_CAMERARECTS, OnCameraRects)
ON_MESSAGE(WM_SCOPE_RESOLUTION, OnScopeResolution)
ON_MESSAGE(WM_SCOPE_NETCAPTURE, OnNetCapture)
ON_MESSAGE(WM_SCOPE_LAYERTOOL, OnLayerTool)
ON_MESSAGE(WM_SCOPE_REFRESHCAMERAS, OnRefreshCameras)
ON_MESSAGE(WM_SCOPE_GRAPHFAILED, OnGraphFailed)
ON_MESSAGE(WM_SCOPE_CLOSEOTHERS, OnCloseOthers)
ON_MESSAGE(WM_SCOPE_EDFDONE, OnEdfDone)
ON_MESSAGE(WM_SCOPE_EDFIMAGE, OnEdfImage)
ON_MESSAGE(WM_SCOPE_FRAMEPOS, OnFramePos)
ON_MESSAGE(WM_SCOPE_COMPOSITE, OnComposite)
ON_COMMAND_RANGE(zv::pane::kFirstDeviceCommand, zv::pane::kFirstDeviceCommand + 29, OnCameraEntry)
ON_COMMAND(ID_OPEN_VIDEO, OnOpenVideo)
ON_COMMAND(ID_OPEN_BROADCAST, OnOpenBroadcast)
ON_COMMAND(ID_OPEN_URL, OnOpenUrl)
ON_COMMAND(IDM_VIDEO_OVERLAY, OnVideoOverlay)
ON_COMMAND(IDM_VIDEO_WATERMARK, OnVideoWatermark)
ON_UPDATE_COMMAND_UI(IDM_VIDEO_WATERMARK, OnUpdateVideoWatermark)
ON_MESSAGE(WM_SCOPE_RUNUPDATE, OnRunUpdate)
ON_UPDATE_COMMAND_UI(ID_OPEN_VIDEO, OnUpdateNoLiveFrame)
ON_UPDATE_COMMAND_UI(ID_OPEN_BROADCAST, OnUpdateOpenBroadcast)
ON_UPDATE_COMMAND_UI(ID_OPEN_URL, OnUpdateOpenUrl)
ON_UPDATE_COMMAND_UI(IDM_START_BROADCAST, OnUpdateStartBroadcast)
ON_COMMAND(ID_MEASURE_OPTIONS, OnMeasurementOptions)
ON_COMMAND(ID_UNIT_CUSTOMIZE, OnUnitCustomize)
ON_COMMAND(ID_RULER_ANGLE_UNIT, OnAngleUnit)
ON_COMMAND(IDM_AUTO_CORRECTION, OnAutoCorrection)
ON_COMMAND(IDM_EDIT_DYES, OnEditDyeList)
ON_UPDATE_COMMAND_UI(IDM_EDIT_DYES, OnUpdateEditDyeList)
ON_UPDATE_COMMAND_UI(ID_CLOSE_ALL, OnUpdateCloseAll)
ON_COMMAND_RANGE(ID_NEW_HORZ_GROUP, ID_MOVE_PREV_GROUP, OnTabGroup)
ON_UPDATE_COMMAND_UI_RANGE(ID_NEW_HORZ_GROUP, ID_MOVE_PREV_GROUP, OnUpdateTabGroup)
ON_COMMAND(ID_CLOSE_ALL, OnCloseAll)
ON_COMMAND(ID_HELP_CONTENTS, OnHelpContents)
ON_COMMAND_RANGE(ID_RULER_UNIT_FIRST, ID_UNIT_LAST, OnUnit)
ON_UPDATE_COMMAND_UI_RANGE(ID_RULER_UNIT_FIRST, ID_UNIT_LAST, OnUpdateUnit)
ON_COMMAND(ID_TWAIN_SELECT, OnTwainSelect)
ON_COMMAND(ID_TWAIN_ACQUIRE, OnTwainAcquire)
ON_UPDATE_COMMAND_UI(ID_TWAIN_SELECT, OnUpdateTwainSelect)
ON_UPDATE_COMMAND_UI(ID_TWAIN_ACQUIRE, OnUpdateTwainAcquire)
ON_MESSAGE(WM_SCOPE_STITCHDONE, OnJobDone)
ON_MESSAGE(WM_SCOPE_STITCHFILESDONE, OnJobDone)
ON_MESSAGE(WM_SCOPE_STITCHVIDEODONE, OnJobDone)
ON_MESSAGE(WM_SCOPE_HDRDONE, OnJobDone)
END_MESSAGE_MAP()

// ---- commands the frame answers itself ----

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word is the command id and the high word the notification code: 0 from a menu, 1 from
  // an accelerator, otherwise the control's own code, such as CBN_SELENDOK.
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (lParam == 0 || code == 0) {
    // Double clicks on status panes arrive as the pane's command.
    static const struct {
      UINT pane, command;
    } kPaneCommands[] = {{149, ID_FILE_PROPERTIES},  {152, ID_VIEW_ACTUALSIZE},  {154, ID_IMAGE_SCALE},
                         {158, ID_IMAGE_RESOLUTION}, {31259, ID_UNIT_CUSTOMIZE}, {173, ID_VIEW_PROPERTIES},
                         {31262, ID_MAGNIFICATION},  {140, ID_CAMERA_PROPERTY}};
    for (const auto& p : kPaneCommands) {
      if (id == p.pane) {
        // Posted rather than called, so the real command takes the normal route after this one has
        // returned. Pane 154, for example, comes back as ID_IMAGE_SCALE.
        PostMessage(WM_COMMAND, p.command, 0);
        return TRUE;
      }
    }
  }
  switch (id) {
    case ID_ZOOM_COMBO:
      // A choice from the list passes FALSE, a plain command with code 0 passes TRUE. Other
      // notifications leave the switch and go to the base class.
      if (code == CBN_SELENDOK)
        ApplyZoomComboText(FALSE);
      else if (code == 0)
        ApplyZoomComboText(TRUE);
      else
        break;
      return TRUE;
    case ID_UNIT_COMBO:
      if (code == 0 || code == CBN_SELENDOK) {
        // GetCurSel is negative when nothing is selected; the unit then stays as it is.
        if (CMFCToolBarComboBoxButton* combo = CMFCToolBarComboBoxButton::GetByCmd(ID_UNIT_COMBO);
            combo && combo->GetCurSel() >= 0)
          SetCurrentUnit(combo->GetCurSel());
        // The focus goes back to the image or video even without a selection, so that the next
        // keys don't land in the combo box.
        if (CMDIChildWnd* child = MDIGetActive()) child->SetFocus();
        return TRUE;
      }
      break;
    case ID_MAGN_COMBO:
      if (code == 0 || code == CBN_SELENDOK) {
        if (CMFCToolBarComboBoxButton* combo = CMFCToolBarComboBoxButton::GetByCmd(ID_MAGN_COMBO);
            combo && combo->GetCurSel() >= 0) {
          zv::magn::MagnTable& table = zv::magn::AppMagnTable();
          const int index = combo->GetCurSel();
          // The range test must come first, since the list may hold more rows than the table. A
          // row past the table or with an empty name gives -1, meaning no current magnification.
          const bool named = index < zv::magn::kMagnEntries && table.entries[static_cast<size_t>(index)].name[0];
          table.current = named ? index : -1;
          // The table is changed before the live frame is told, so the frame reads the new entry
          // when it handles the message.
          if (m_pLiveFrame) m_pLiveFrame->PostMessage(WM_SCOPE_MAGNCHANGED, 0, 1);
        }
        if (CMDIChildWnd* child = MDIGetActive()) child->SetFocus();
        return TRUE;
      }
      break;
    case ID_TOOL_CIRCLE:
    case ID_TOOL_TWOCIRCLE:
    case ID_TOOL_VERTICAL:
    case ID_TOOL_ANGLE:
      // Only the plain command opens the drop-down; other codes go on to the base class.
      if (code == 0) {
        ShowDropDownOf(id);
        return TRUE;
      }
      break;
    case ID_PANE_CAMERA:
    case ID_PANE_FOLDERS:
    case ID_PANE_UNDO:
    case ID_PANE_HISTOGRAM:
    case ID_PANE_MEASURESHEET:
    case ID_PANE_LAYER:
    case ID_PANE_MEASURE:
      // The same id both shows and hides the pane, through TogglePane.
      if (code == 0) {
        TogglePane(id);
        return TRUE;
      }
      break;
    default: break;
  }
  return CMDIFrameWndEx::OnCommand(wParam, lParam);
}

void CMainFrame::OnUpdateStatusApp(CCmdUI* ui) {
  std::string name = zv::g_Product.app_name.empty() ? std::string("ZoltView") : zv::g_Product.app_name;
  // The company goes in front with one space, so company A and program B show as "A B".
  if (zv::g_Product.show_company_on_main_window && !zv::g_Product.company.empty())
    name = zv::g_Product.company + " " + name;
  // The limit of 255 below leaves the last of the 256 zeroed characters as the terminator.
  WCHAR text[256] = {};
  ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, text, 255);
  ui->SetText(text);
  ui->Enable(TRUE);
}

void CMainFrame::OnUpdateDropDownTool(CCmdUI* ui) {
  // Routing asks the active child first, so this answer counts only when no child has enabled the
  // tool.
  ui->Enable(FALSE);
}

// The combo boxes are always usable; what they act on decides what happens.
void CMainFrame::OnUpdateCombo(CCmdUI* ui) {
  // Without a window the zoom box shows what it shows at start, not the last window's zoom.
  if (ui->m_nID == ID_ZOOM_COMBO && MDIGetActive() == nullptr) {
    CMFCToolBarComboBoxButton* zoom = CMFCToolBarComboBoxButton::GetByCmd(ID_ZOOM_COMBO);
    // Update handlers run again and again while the program is idle; the comparison keeps the box
    // from being rewritten each time.
    if (zoom != nullptr && m_strZoomText != L"100%") {
      m_strZoomText = L"100%";
      zoom->SetText(m_strZoomText);
    }
  }
  ui->Enable(TRUE);
}

void CMainFrame::OnWindowsDialog() {
  CMFCWindowsManagerDialogEx dialog(this);
  dialog.DoModal();
}

// ---- the child-frame factory ----

CMDIChildWnd* CMainFrame::CreateChildFrame(CRuntimeClass* rc, UINT resource_id) {
  AbortAllToolShapes();
  // While this is set, SetLayout ignores requests. It has to be cleared before the layout messages
  // posted below are handled, or the new window would get no status bar of its own.
  m_bCreatingChild = 1;
  // Every window is made with the application's services; a live frame takes them in its constructor.
  CMDIChildWnd* child = rc ? AfxCreateNewChild(this, rc, resource_id, &zv::shell::Services().windows) : nullptr;
  m_bCreatingChild = 0;
  // The layout follows the kind of window made. wParam 1 asks for the status bar to be rebuilt.
  if (child) {
    // A playback frame is a live window too: live windows are tested before the image frames.
    if (zv::live::LiveWindowOf(child) != nullptr)
      PostMessage(WM_SCOPE_LAYOUT_VIDEO, 1, 0);
    else if (zv::views::IsImageWindow(child))
      PostMessage(WM_SCOPE_LAYOUT_IMAGE, 1, 0);
    else if (IsBrowseWindow(child))
      PostMessage(WM_SCOPE_LAYOUT_BROWSE, 1, 0);
  }
  ApplyMDITabColors();
  return child;
}

// ---- payload messages ----

LRESULT CMainFrame::OnPlayVideo(WPARAM wParam, LPARAM lParam) {
  // This handler owns the malloc'ed path from here on. A nonzero lParam asks for a live frame,
  // zero for a playback frame.
  auto* path = reinterpret_cast<WCHAR*>(wParam);
  if (!path) return 0;
  // Only one live or playback frame at a time; the path is freed whatever happens to it.
  CRuntimeClass* rc = m_pLiveFrame ? nullptr : LiveFrameClass(lParam != 0);
  // No class and a failed creation both end in a null child, so one branch frees the path for
  // both.
  CMDIChildWnd* child = rc ? CreateChildFrame(rc, 130) : nullptr;
  if (!child) {
    std::free(path);
    return 0;
  }
  // The path now goes with the posted message and must not be used or freed here any more.
  PostScopeHeap(child->m_hWnd, WM_SCOPE_OPENVIDEO, wParam, lParam, path);
  return 0;
}

LRESULT CMainFrame::OnOpenCamera(WPARAM wParam, LPARAM) {
  auto* record = reinterpret_cast<ScopeDeviceRecord*>(wParam);
  if (!record) return 0;
  CMDIChildWnd* child = nullptr;
  // A record without both a path and a name opens nothing; child stays null and the record is
  // freed below.
  if (record->path && record->name) {
    if (CRuntimeClass* rc = LiveFrameClass(true)) child = CreateChildFrame(rc, 130);
  }
  if (!child) {
    FreeScopeDevice(record);
    return 0;
  }
  // The release function goes along with the record, because a plain free would not match how the
  // failure branch above releases it.
  PostScopePayload(child->m_hWnd, WM_SCOPE_OPENDEVICE, wParam, 0, record, &FreeScopeDevice);
  return 0;
}

// ---- device changes ----

void CMainFrame::CountUpTimer(int index, UINT elapse) {
  // Only the first event starts the timer; later ones add one tick each without restarting the
  // interval. Two arrivals close together give a count of 2, so the 500 ms timer ticks twice, at
  // about 500 and 1000 ms, and then stops.
  if (++m_nDeviceTimerCount[index] == 1) SetTimer(zv::kFirstDeviceTimer + static_cast<UINT>(index), elapse, nullptr);
}

BOOL CMainFrame::OnDeviceChange(UINT event, DWORD_PTR) {
  if (event == 0x0007 || event == 0x8004) {   // DBT_DEVNODES_CHANGED, DBT_DEVICEREMOVECOMPLETE
    OSVERSIONINFOW version{};
    // GetVersionExW fails unless the size is set. A failure counts as an older system and takes
    // the slower delays.
    version.dwOSVersionInfoSize = sizeof version;
    const bool windows7 = ::GetVersionExW(&version) &&
                          (version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 1));
    // One event lists the cameras several times at growing delays, so a device that settles late
    // is still noticed. Version 6.1 and later use 300, 600 and 1200 ms; older ones use 500, 1000,
    // 2000 and 4000 ms.
    CountUpTimer(0, windows7 ? 300 : 500);
    CountUpTimer(1, windows7 ? 600 : 1000);
    CountUpTimer(2, windows7 ? 1200 : 2000);
    if (!windows7) CountUpTimer(3, 4000);
  } else if (event == 0x8000) {   // DBT_DEVICEARRIVAL
    CountUpTimer(4, 500);
  }
  // TRUE also answers the events not handled here; for a removal query it means that the removal
  // may go ahead.
  return TRUE;
}

void CMainFrame::OnTimer(UINT_PTR id) {
  // Other timers belong to the base class, which needs its own ticks.
  if (id < zv::kFirstDeviceTimer || id >= zv::kFirstDeviceTimer + zv::kDeviceTimers) {
    CMDIFrameWndEx::OnTimer(id);
    return;
  }
  const int index = static_cast<int>(id - zv::kFirstDeviceTimer);
  // Posted, so the listing runs from the message loop and not inside the timer handler.
  PostMessage(WM_SCOPE_DEVICESCHANGED, 0, 0);
  // A late tick can arrive when the count is already 0 and take it to -1. Setting it back to 0
  // matters, because CountUpTimer starts the timer only when the count reaches exactly 1.
  if (--m_nDeviceTimerCount[index] <= 0) {
    m_nDeviceTimerCount[index] = 0;
    KillTimer(id);
  }
}

LRESULT CMainFrame::OnDevicesChanged(WPARAM, LPARAM) {
  if (auto* app = dynamic_cast<CScopeApp*>(AfxGetApp())) app->EnumerateDevices();
  return 0;
}

// ---- status-bar right clicks ----

LRESULT CMainFrame::OnStatusClick(WPARAM wParam, LPARAM lParam) {
  // lParam holds client coordinates of this frame. The signed casts keep negative values intact,
  // and the menu needs screen coordinates.
  CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
  ClientToScreen(&point);
  switch (wParam) {
    case 149: ShowPopup(IDR_MENU_STATUS_FILE, point, this); break;
    case 152: ShowPopup(IDR_MENU_STATUS_ZOOM, point, this); break;
    case 31259: ShowPopup(IDR_MENU_UNITS, point, this); break;
    default: break;
  }
  return 0;
}

// ---- the MDI tab menu ----

BOOL CMainFrame::OnShowMDITabContextMenu(CPoint point, DWORD allowed_items, BOOL tab_drop) {
  // Dropping a tab keeps the standard menu; the program's own menu is for the right click.
  if (tab_drop) return CMDIFrameWndEx::OnShowMDITabContextMenu(point, allowed_items, tab_drop);
  CMDIChildWnd* child = MDIGetActive();
  if (!child) return FALSE;
  const bool image = zv::views::IsImageWindow(child);
  HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(image ? IDR_MENU_TAB_IMAGE : IDR_MENU_TAB_OTHER));
  if (!menu) return FALSE;
  HMENU popup = ::GetSubMenu(menu, 0);
  // With tab groups, each command whose bit is missing from allowed_items is removed. Without
  // them, all four group commands go.
  if (IsMDITabbedGroup()) {
    if (!(allowed_items & AFX_MDI_CREATE_HORZ_GROUP)) ::DeleteMenu(popup, ID_NEW_HORZ_GROUP, MF_BYCOMMAND);
    if (!(allowed_items & AFX_MDI_CREATE_VERT_GROUP)) ::DeleteMenu(popup, ID_NEW_VERT_GROUP, MF_BYCOMMAND);
    if (!(allowed_items & AFX_MDI_CAN_MOVE_NEXT)) ::DeleteMenu(popup, ID_MOVE_NEXT_GROUP, MF_BYCOMMAND);
    if (!(allowed_items & AFX_MDI_CAN_MOVE_PREV)) ::DeleteMenu(popup, ID_MOVE_PREV_GROUP, MF_BYCOMMAND);
  } else {
    for (UINT cmd : {ID_NEW_VERT_GROUP, ID_NEW_HORZ_GROUP, ID_MOVE_NEXT_GROUP, ID_MOVE_PREV_GROUP})
      ::DeleteMenu(popup, cmd, MF_BYCOMMAND);
  }
  // A separator left at the end goes too.
  const int count = ::GetMenuItemCount(popup);
  // Positions count from 0, so with 5 items left the last one is number 4.
  if (count > 0 && (::GetMenuState(popup, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
    ::DeleteMenu(popup, static_cast<UINT>(count - 1), MF_BYPOSITION);
  TranslateMenu(popup);
  // The choice goes to the frame, whose routing asks the active child first: the tab-group commands
  // are the frame's, the window commands the child's.
  auto* app = dynamic_cast<CWinAppEx*>(AfxGetApp());
  if (app && app->GetContextMenuManager())
    app->GetContextMenuManager()->ShowPopupMenu(popup, point.x, point.y, this, FALSE);
  else
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
  // TRUE says that the menu has been handled, so the standard one does not appear as well.
  return TRUE;
}

// ---- help file ----

BOOL OpenHelpFile(BOOL open) {
  // The help folder is looked for beside the program's own folder, not in it. With open FALSE the
  // function only tells whether a help file exists, which suits enabling a command.
  WCHAR path[MAX_PATH] = {};
  if (!::GetModuleFileNameW(nullptr, path, MAX_PATH)) return FALSE;
  // Cut the file name and one more folder level.
  for (int cut = 0; cut < 2; ++cut) {
    // For C:\Apps\View\bin\view.exe the first pass leaves C:\Apps\View\bin and the second
    // C:\Apps\View, so the file sought is C:\Apps\View\help\en.pdf.
    WCHAR* slash = nullptr;
    for (WCHAR* p = path; *p; ++p)
      if (*p == L'\\' || *p == L'/') slash = p;
    // A path with fewer than two separators has no parent folder to search.
    if (!slash) return FALSE;
    *slash = 0;
  }
  // Without the language function the language is English.
  const char* language = zv::g_Libs.i18n_current ? zv::g_Libs.i18n_current() : "en";
  // The 32 extra characters hold the folder name, a code of up to 15 characters, the extension and
  // the terminator.
  WCHAR file[MAX_PATH + 32] = {};
  bool found = false;
  if (language && lstrcmpA(language, "en") != 0) {
    WCHAR code[16] = {};
    ::MultiByteToWideChar(CP_UTF8, 0, language, -1, code, 15);
    wsprintfW(file, L"%s\\help\\%s.pdf", path, code);
    found = ::GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES;
  }
  // English is the fallback for a language without its own file, and the direct choice for "en" or
  // a null language.
  if (!found) {
    wsprintfW(file, L"%s\\help\\en.pdf", path);
    found = ::GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES;
  }
  if (!found) return FALSE;
  if (open) ::ShellExecuteW(nullptr, L"open", file, nullptr, nullptr, SW_SHOWNORMAL);
  // TRUE means that a help file was found; the result of ShellExecuteW is not part of it.
  return TRUE;
}

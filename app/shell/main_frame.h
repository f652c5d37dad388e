// The application's MDI main frame window: menu bar, tool bar, status bar, the docking panes, the
// child-frame factory and the status-bar arrangements that follow the active child window.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/camera/pane/camera_pane.h"
#include "app/shell/frame/frame_bars.h"
#include "app/shell/frame/histogram_pane.h"
#include "app/views/browse/folders_pane.h"
#include "app/views/drop/ole_drop_target_ex.h"
#include "app/views/edit/ui/undo_pane.h"
#include "platform/afx/afxwin.h"
#include "platform/twain/twain.h"

class CScopeView;
class FrameJobHost;
struct ZoltcamImplBase;
namespace zv::jobs {
class CJobCommands;
}

namespace zv {

// The window class name of the main frame, the same in every build: a second start finds the first
// instance through it.
extern const WCHAR kMainFrameClass[];

// Pane ids of the main frame.
constexpr UINT kCameraPaneId = 21, kFoldersPaneId = 22, kUndoPaneId = 23, kHistogramPaneId = 30;
// The device-change timers (ids 1164 to 1168).
constexpr UINT kFirstDeviceTimer = 1164;
constexpr int kDeviceTimers = 5;

}   // namespace zv

// Whether a help file exists (asked once by the frame's constructor).
extern BOOL g_HelpFileExists;

// Reads the screen's DPI into g_ScreenDpiX/Y once; later calls do nothing.
void EnsureScreenDpi();
// Looks for the help file of the current language (else English) two folder levels above the
// executable; opens it when asked. FALSE when none exists.
BOOL OpenHelpFile(BOOL open);

class CMainFrame : public CMDIFrameWndEx, public CTwain {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame();
  ~CMainFrame() override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  // In microscope mode an enabled TWAIN source sees each message first and keeps what is its own.
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  // The Window menu, where the MDI client lists the open windows: the pop-up with "&Windows...".
  HMENU GetWindowMenuPopup(HMENU menu_bar) override;
  BOOL OnShowMDITabContextMenu(CPoint point, DWORD allowed_items, BOOL tab_drop) override;
  BOOL GetToolbarButtonToolTipText(CMFCToolBarButton* button, CString& text) override;
  // The usual routing; then the commands of image, live and browse windows (and of windows still to
  // come) show disabled while no window takes them (frame_routing.cpp).
  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;

  // The child-frame factory: every MDI child window is made here. Null when it cannot be made.
  CMDIChildWnd* CreateChildFrame(CRuntimeClass* rc, UINT resource_id);
  // The open image views, in creation order (a copy: callers may close views while walking it).
  std::vector<CScopeView*> GetImageViews() const;
  // After a new visual manager: panes, tool-bar brush, tab colours and the whole window repainted.
  void OnVisualStyleChanged();
  // The zoom combo shows numerator/denominator as a percentage.
  void UpdateZoomCombo(int numerator, int denominator);
  void FillUnitCombo(BOOL rebuild);
  void FillMagnificationCombo(BOOL rebuild);
  // The zoom combo's text applied to the active image (typed: Enter in the edit field).
  void ApplyZoomComboText(BOOL typed);
  // Zooms the active child's image view to a percentage or fit mode (-1, -2, -3) through the view's
  // zoom (its SetPercent); nothing for a window without an image view.
  virtual void ZoomActiveImage(CMDIChildWnd* child, int value);
  // Re-colours the arrow and close buttons of every MDI tab strip for the current style.
  void ApplyMDITabColors();

  // Closes every MDI child but keep (null: all), with one "Save Files" prompt when several images are
  // modified; Cancel there keeps every window that still needs saving open (frame_commands.cpp).
  void CloseAllChildren(HWND keep);
  // The status-bar arrangement in force: 0 none, 1 still image, 2 live or video, 3 browser.
  int GetLayout() const { return m_nLayout; }
  // Whether a message is aimed at the tool bar's zoom box: its edit field, drop-down or list, or a
  // mouse press on its button (held back while a shape is being drawn).
  BOOL IsZoomBoxMessage(const MSG* msg);
  // A window's readout in the status pane of that id; nothing when the arrangement has no such pane.
  void SetStatusPaneText(UINT pane, const std::u16string& text);
  // The job and tool commands (app/processing/jobs), routed after the frame's own; made on first use
  // (frame_jobs.cpp).
  zv::jobs::CJobCommands& JobCommands();

  CMFCStatusBarMoreClick m_wndStatusBar;
  CMFCMenuBarNoState m_wndMenuBar;
  CMFCToolBarNoClose m_wndToolBar;
  // The application's camera-pane host, given its values (edition, camera sidebar word, language)
  // from the product configuration before the pane, which reads them when it is constructed, is made
  // with it; the frame's window follows in CreatePanes.
  struct CameraPaneHostSetup {
    CameraPaneHostSetup();
    zv::pane::PaneHost& host;
  } m_cameraPaneHost;
  // The camera, undo and folders panes (plain docking panes until their contents arrive).
  CCameraPane m_wndCameraPane{m_cameraPaneHost.host};
  CUrImplPane m_wndUndoPane;
  CFoldersPane m_wndFoldersPane;
  CHistogramPane m_wndHistogramPane;
  ZoltcamImplBase* m_pHistogramCamera = nullptr;
  HICON m_hSmallIcon = nullptr;
  CString m_strZoomText;
  int m_nLayout = 0;
  int m_bCreatingChild = 0;
  COleDropTargetEx m_dropTarget;
  std::map<UINT, const char*> m_mapToolTipKeys;
  CMDIChildWnd* m_pLiveFrame = nullptr;
  int m_nDeviceTimerCount[zv::kDeviceTimers] = {};
  WNDPROC m_pfnClientWndProc = nullptr;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  BOOL OnDeviceChange(UINT event, DWORD_PTR data);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLayoutImage(WPARAM wParam, LPARAM lParam);
  LRESULT OnLayoutVideo(WPARAM wParam, LPARAM lParam);
  LRESULT OnLayoutBrowse(WPARAM wParam, LPARAM lParam);
  LRESULT OnResetStatus(WPARAM wParam, LPARAM lParam);
  LRESULT OnStatusClick(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowPaneMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnDevicesChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnPlayVideo(WPARAM wParam, LPARAM lParam);
  LRESULT OnOpenCamera(WPARAM wParam, LPARAM lParam);
  LRESULT OnResetToolBar(WPARAM wParam, LPARAM lParam);
  LRESULT OnToolBarMenu(WPARAM wParam, LPARAM lParam);
  void OnUpdateStatusApp(CCmdUI* ui);
  void OnUpdateDropDownTool(CCmdUI* ui);
  void OnUpdateCombo(CCmdUI* ui);
  void OnWindowsDialog();
  void OnUpdatePaneToggle(CCmdUI* ui);
  // Commands and messages of frame_commands.cpp.
  void OnClose();
  void OnCancelMode();
  LRESULT OnOpenFileMsg(WPARAM wParam, LPARAM lParam);
  // A path a second start of the program hands over (WM_COPYDATA): opened as a file of this instance.
  LRESULT OnCopyDataMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnNewImage(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateUiMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnMagnChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnLiveCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnToLiveFrame(WPARAM wParam, LPARAM lParam);
  LRESULT OnCameraFlags(WPARAM wParam, LPARAM lParam);
  LRESULT OnCameraRects(WPARAM wParam, LPARAM lParam);
  LRESULT OnScopeResolution(WPARAM wParam, LPARAM lParam);
  LRESULT OnNetCapture(WPARAM wParam, LPARAM lParam);
  LRESULT OnLayerTool(WPARAM wParam, LPARAM lParam);
  LRESULT OnRefreshCameras(WPARAM wParam, LPARAM lParam);
  LRESULT OnGraphFailed(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseOthers(WPARAM wParam, LPARAM lParam);
  LRESULT OnEdfDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnEdfImage(WPARAM wParam, LPARAM lParam);
  void OnOpenVideo();
  void OnOpenBroadcast();
  void OnOpenUrl();
  // The overlay sheet, the watermark of the live window's graph and the waiting update.
  void OnVideoOverlay();
  void OnVideoWatermark();
  void OnUpdateVideoWatermark(CCmdUI* ui);
  LRESULT OnRunUpdate(WPARAM wParam, LPARAM lParam);
  void OnUpdateNoLiveFrame(CCmdUI* ui);
  void OnCameraEntry(UINT id);
  LRESULT OnFramePos(WPARAM wParam, LPARAM lParam);
  LRESULT OnComposite(WPARAM wParam, LPARAM lParam);
  void OnTabGroup(UINT id);
  void OnUpdateTabGroup(CCmdUI* ui);
  void OnCloseAll();
  void OnHelpContents();
  void OnUnit(UINT id);
  void OnUpdateUnit(CCmdUI* ui);
  void OnTwainSelect();
  // The option and unit commands and update handlers of frame_routing.cpp.
  void OnMeasurementOptions();
  void OnUnitCustomize();
  void OnAngleUnit();
  void OnAutoCorrection();
  void OnEditDyeList();
  void OnUpdateEditDyeList(CCmdUI* ui);
  void OnUpdateCloseAll(CCmdUI* ui);
  void OnUpdateStartBroadcast(CCmdUI* ui);
  void OnUpdateOpenBroadcast(CCmdUI* ui);
  void OnUpdateOpenUrl(CCmdUI* ui);
  void OnTwainAcquire();
  void OnUpdateTwainSelect(CCmdUI* ui);
  void OnUpdateTwainAcquire(CCmdUI* ui);
  // The completion messages of the jobs: their results open (frame_jobs.cpp).
  LRESULT OnJobDone(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  // Bars and panes made by OnCreate (frame_bars.cpp, frame_panes.cpp).
  BOOL CreateBars();
  void CreatePanes();
  void ResetToolBarCombos();
  void ShowDropDownOf(UINT cmd);
  void TogglePane(UINT cmd);
  CDockablePane* PaneOfToggle(UINT cmd);
  // The arrangement of a layout (frame_layout.cpp).
  void SetLayout(int layout, BOOL rebuild);
  void ResetLayout();
  // The device-change timers (frame_messages.cpp).
  void CountUpTimer(int index, UINT elapse);
  void RemoveHelpContents(CMenu* menu);
  // The language, style and unit pop-ups of the menu bar's menu filled from their tables.
  void FillMenuLists(HMENU menu);
  // TWAIN hooks: no capability is asked for; an image opens in a new window; errors are reported.
  BOOL NegotiateCapabilities(int images) override;
  void CopyImage(HANDLE dib, const zv::twain::TwImageInfo& info) override;
  void OnError(zv::twain::TwUInt16 data, zv::twain::TwUInt16 message, zv::twain::TwUInt16 code) override;
  static LRESULT CALLBACK MdiClientWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  CMenu m_menu;
  std::unique_ptr<FrameJobHost> m_jobHost;
  std::unique_ptr<zv::jobs::CJobCommands> m_jobCommands;
};

// The main frame's drop decisions, shared by the frame, its status bar and the image views: image
// files open, video files play (while no live frame exists), a dropped picture opens as a new image,
// and the program's own live-frame drag asks that frame for a capture.
DropHandler* MainFrameDropHandler();
// The private drag format of a live view's drag (registered once).
UINT LiveDragClipboardFormat();

// Whether a command belongs to an image, live or browse window, so
// that the main frame shows it disabled while no such window takes it.
bool IsCommandOfAnotherWindow(UINT id);

// The main frame; also the application's main window.
extern CMainFrame* g_MainFrame;

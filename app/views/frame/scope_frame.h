// The MDI child frame of every image window: it owns its view, the two rulers and the seek slider,
// lays them out, relays the view's ruler and zoom notices and carries the close commands.
#pragma once

#include <memory>

#include "app/views/drop/ole_drop_target_ex.h"
#include "app/views/edit/ui/ruler_res.h"
#include "app/views/edit/ui/scope_ruler.h"
#include "app/views/frame/frame_services.h"
#include "app/views/frame/view_factory.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_frame.h"
#include "platform/afx/afxwin.h"
#include "resources/frame/menu_ids.h"

// Ids of the frame's children and the resource id every image window is created with.
constexpr UINT kImageFrameResource = 130;
constexpr UINT kViewId = 59651, kHorzRulerId = 59649, kVertRulerId = 59650, kSeekSliderId = 59653;
constexpr UINT ID_FRAME_CLOSE = 57602;
constexpr UINT kUnitPane = 31259;   // the status pane of the ruler unit

struct VidlinkGraph;
namespace zv::views {
struct WindowServices;
}

class CScopeFrame : public CViewFrame {
  DECLARE_DYNCREATE(CScopeFrame)
 public:
  CScopeFrame();
  ~CScopeFrame() override;

  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void RecalcLayout(BOOL notify = TRUE) override;
  void ActivateFrame(int cmd_show = -1) override;

  CScopeView* View() { return m_View.get(); }
  // Replaces the view before the window is made; the rulers follow it.
  void ReplaceView(std::unique_ptr<CScopeView> view);
  int Kind() const { return m_Kind; }
  // What each kind of frame does its own way: the children it has beside the view and the rulers
  // (playback and SER frames: a seek slider; false when one could not be made), and what the main
  // frame learns when the window is activated or left (a still or SER window: the zoom box shows its
  // zoom and the image layout is used; a live or playback window reports its own zoom and uses the
  // video layout).
  virtual bool CreateKindChildren() { return true; }
  virtual void AnnounceActivation(bool active);
  // The seek slider moved to position (code: the scroll code); true when the kind took the move.
  virtual bool SeekSliderMoved(UINT /*code*/, int /*position*/) { return false; }
  // Ruler thickness and slider height at the screen's DPI.
  static int RulerThickness();
  static int SliderHeight();
  // What the view asks of its frame (view_frame.h).
  void ShowSeekSlider(int count) override;
  void SetSeekPosition(int position) override;
  void SetSeekRange(int count) override;
  void SetRulerResolution(double pixels_per_metre) override;
  zv::zoom::Ratio FitZoom(int w, int h, bool allow_near) override;
  CScopeView* OpenPicture(PackedDib* image, const CaptureInfo* capture, int calibrated,
                          double pixels_per_metre) override;
  CScopeView* OpenPictureCopy(const PackedDib* image) override;

  int m_Kind;   // the kind the window was made for (ViewKind); CreateScopeView makes its view
  std::unique_ptr<CScopeView> m_View;
  CScopeRuler m_HorzRuler;
  CScopeRuler m_VertRuler;
  CWnd m_Slider;
  int m_LayoutReady = 0;
  // Files and pictures dropped on the view are taken as if dropped on the main frame.
  COleDropTargetEx m_ViewDrop;

  // ---- the state of live and playback windows (app/views/live; their methods are CVideoFrame's) ----
  int32_t m_BatchDone = 0;
  uint32_t m_BatchNumber = 10, m_BatchInterval = 10;
  int32_t m_LapseEveryFrame = 0;
  uint32_t m_LapseInterval = 6;
  int32_t m_LapseTotal = 0, m_LapseLeft = 0;
  int32_t m_SeqCount = 0, m_SeqTotal = 0;

  int32_t m_WindowsReady = 0;
  int32_t m_StillPending = 0;
  int32_t m_LapseRunning = 0;
  int32_t m_BatchActive = 0;
  WCHAR m_CaptureFolder[260] = {};
  WCHAR* m_SourceName = nullptr;
  WCHAR* m_SourcePath = nullptr;
  int32_t m_SourceKind = 0;
  VidlinkGraph* m_Graph = nullptr;
  void* m_Camera = nullptr;
  bool m_FbsDevice = false;
  bool m_NetCanCapture = false;
  std::u16string m_VideoName;
  // Frames of the current (or last) recording, as the library reports them, and its file (empty
  // before the first recording of this window).
  uint32_t m_RecordedFrames = 0;
  std::u16string m_RecordFile;
  std::u16string m_FrameRateText;
  int32_t m_SeekDragging = 0;
  int32_t m_SeekPosition = 0;   // where the frame last put the seek slider
  uint32_t m_ExposureSeconds = 0, m_ExposureLeft = 0, m_ExposureFactor = 0;
  // The camera's trigger mode and state, kept by the camera pane; the readouts only show them (the
  // time-lapse and sequence counters they show are the recording side's, above).
  int32_t m_TriggerMode = 0, m_TriggerState = 0;

  // ---- the seek slider of every frame that has one, and the status panes a seek updates
  // (app/views/live/live_playback.cpp, live_readouts.cpp) ----
  // Panes 140, 173 and 31261 from the frame's state.
  void UpdateStatusPanes();
  std::u16string PositionPaneText();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnSeekReleased(NMHDR* header, LRESULT* result);
  // One step of the seek slider from the position before, to the thumb's position for a dropped thumb.
  void SeekSlider(UINT code, int before, int thumb);

 protected:
  // The frame of each kind makes its view of that kind with its maker (a live view only in a
  // CVideoFrame, whose maker is the live module's).
  explicit CScopeFrame(int kind, ViewMaker make = CreateScopeView);
  // The seek slider under the view, hidden until the kind shows it; false when it could not be made.
  bool CreateSeekSlider();
  int OnCreate(LPCREATESTRUCT cs);
  void OnClose();
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  void OnFrameClose();
  void OnTabClose();
  void OnTabCloseOthers();
  LRESULT OnCloseFrame(WPARAM, LPARAM);
  LRESULT OnRulerOrigin(WPARAM, LPARAM);
  LRESULT OnRulerCursor(WPARAM, LPARAM);
  // Shows the zoom in the main frame's zoom box while this frame is the active window.
  void ShowZoomIfActive(int numerator, int denominator);
  LRESULT OnZoomChanged(WPARAM, LPARAM);
  LRESULT OnRulerRepaint(WPARAM, LPARAM);
  void OnGridMode(UINT id);
  void OnUpdateGridMode(CCmdUI* ui);
  void OnRemoveAllGrids();
  void OnUpdateRemoveAllGrids(CCmdUI* ui);
  void OnUpdateUnitPane(CCmdUI* ui);
  // Next and Previous Frame are off unless the view (a SER view) takes them.
  void OnUpdateNoSerStep(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()
};

// The zoom a new picture of w x h first shows at in the view's window: the MDI client's size (else the
// maximised-window size) less the margins and the caption, stepped down the fit ladder; allow_near
// lets it overfill the space slightly.
zv::zoom::Ratio ComputeFitZoom(CScopeView* view, int w, int h, bool allow_near);

// Creates an image window of the run-time class in the main frame's MDI client (resource id 130),
// through the main frame's child-frame factory (frame_services.h) while it has one, which hands the
// window the application's services; without that factory the window is made with services (a
// test's). Null when no window could be made, among them a live frame without services.
CScopeFrame* CreateImageChildFrame(CRuntimeClass* frame_class, zv::views::WindowServices* services = nullptr);

// The frame that holds the view (null without one).
CScopeFrame* FrameOf(const CScopeView* view);

namespace zv::views {
// Closes every image window but keep: through the main frame's closing pass (one "Save Files" prompt)
// when it filled FrameServices::closeAllChildren, else each window asked through its own close prompt.
void CloseAllChildren(HWND keep);
}   // namespace zv::views

// The live-video side of the image windows: the values of the current live window, the
// live view, and the capture-graph library's entries as the windows call them.
#pragma once

#include <cstdint>
#include <string>

#include "app/views/live/calibrate_dlg.h"
#include "app/views/live/live_panes.h"
#include "app/views/live/live_rules.h"
#include "app/views/live/live_services.h"
#include "app/views/live/live_window.h"
#include "app/views/live/video_frame.h"
#include "platform/vidlink/vidlink.h"
#include "resources/frame/menu_ids.h"

// The exposure and model name of the frame's source into a grab's capture information.
void FillCaptureSource(CScopeFrame* frame, CaptureInfo* info);
// The network-camera SDK's still callback (its thread: copies and posts WM_SCOPE_NETCAPTURE to the
// main frame; HandleNetCaptureMessage in live_window.h takes the message).
void CALLBACK NetCaptureCallback(void* ctx, const void* bytes, int length, const BITMAPINFOHEADER* header);
// Whether a network camera's instance record names the still capability (flag value 8).
bool NetCameraTakesStills(void* camera);
// The library's entries of stills from the still pin and named recordings (null when missing).
struct CaptureVidlinkApi {
  decltype(&::vidlink_grabber_stillimage) vidlink_grabber_stillimage = nullptr;
  decltype(&::vidlink_start_capture_astro) vidlink_start_capture_astro = nullptr;
  decltype(&::vidlink_get_capture_error) vidlink_get_capture_error = nullptr;
  decltype(&::vidlink_get_capture_file) vidlink_get_capture_file = nullptr;
};
// Pane 140 while a recording runs or after one ended in this window: the state, the file and the
// frame count ("Recording: <file>, n frames"); empty without a recording.
std::u16string RecordingPaneText(CScopeFrame* frame);
const CaptureVidlinkApi& CaptureVidlink();
// The view's image selection in live-image pixels; false without one.
bool LiveSelection(CScopeView* view, double* left, double* top, double* right, double* bottom);

// The camera's event callback (the camera's thread): posts WM_SCOPE_CAMERAEVENT with the code to the
// frame window in ctx while that window exists.
void CALLBACK CameraEventCallback(void* ctx, int code);

// The capture-graph library's entries (null each when the library or the entry is missing).
struct VidlinkApi {
#define ZV_VIDLINK_ENTRIES(X)                                                                                          \
  X(vidlink_device)                                                                                                    \
  X(vidlink_file)                                                                                                      \
  X(vidlink_start)                                                                                                     \
  X(vidlink_stop)                                                                                                      \
  X(vidlink_get_state)                                                                                                 \
  X(vidlink_fCapturing) X(vidlink_fBroadcasting) X(vidlink_fSource) X(vidlink_get_interface) X(vidlink_get_capability) \
      X(vidlink_get_stillimage_capability) X(vidlink_free_capability) X(vidlink_video_size) X(vidlink_stillimage_size) \
          X(vidlink_can_grabber) X(vidlink_grabber) X(vidlink_draw) X(vidlink_start_capture_micro)                     \
              X(vidlink_stop_capture) X(vidlink_notify) X(vidlink_set_record_folder) X(vidlink_init)
// The entries of the readouts, playback control, markers, watermark and broadcast.
// clang-format off
#define ZV_VIDLINK_READOUT_ENTRIES(X)                                                                                  \
  X(vidlink_set_state)                                                                                                 \
  X(vidlink_fPreviewing) X(vidlink_fDialog) X(vidlink_get_seek) X(vidlink_get_pos) X(vidlink_set_pos)                  \
      X(vidlink_get_property) X(vidlink_dialog) X(vidlink_set_markergeo) X(vidlink_set_markertxt) X(vidlink_water_can) \
          X(vidlink_water_move) X(vidlink_water_rotate) X(vidlink_water_movedlg) X(vidlink_water_rotatedlg)            \
              X(vidlink_markergeo_move) X(vidlink_markergeo_can) X(vidlink_start_broadcast) X(vidlink_stop_broadcast)  \
                  X(vidlink_get_broadcast_address) X(marker_get_markergeo) X(marker_get_markertxt)
// clang-format on
#define ZV_VIDLINK_MEMBER(name) decltype(&::name) name = nullptr;
  ZV_VIDLINK_ENTRIES(ZV_VIDLINK_MEMBER)
  ZV_VIDLINK_READOUT_ENTRIES(ZV_VIDLINK_MEMBER)
#undef ZV_VIDLINK_MEMBER
};
const VidlinkApi& Vidlink();

// A camera rectangle over the live video, in live-image pixels (relative to the ROI while one is set).
struct CameraRect {
  int32_t shown = 0;
  int32_t handle = -1;   // the handle being dragged, -1 none
  zv::live::RectF rect;
};

// The reticule styles over a live camera picture.
enum ReticuleStyle : int32_t { kReticuleNone = 0, kReticuleCross = 1, kReticuleCircle = 2, kReticuleHole = 3 };

// The view of a live window (a camera, a stream or a broadcast; a played video file is CPlaybackView):
// paints the newest frame of its frame's graph and hears the library's notices. The picture commands
// of the image view act on a grab of the current frame.
class CLiveView : public CScopeView, public CalibrationHost {
 public:
  explicit CLiveView(CVideoFrame* frame) : CLiveView(frame, kViewLive) {}
  ~CLiveView() override;
  // The frame that holds the view: only a CVideoFrame (or CPlaybackFrame) makes a live view.
  CVideoFrame* VideoFrame() const { return m_VideoFrame; }
  // The live values of the view's window.
  LiveVideoValues& Live() const { return m_VideoFrame->m_Live; }
  void OnDraw(CDC* dc) override;

  // ---- the image view's commands on the live picture (live_view_commands.cpp) ----
  // The video repaints under a dragged band; live windows keep no undo history.
  void SetLayerBandRepaint() override;
  void EnsureHistory() override {}
  VidlinkGraph* ShownGraph() const override;
  bool VideoImageSize(int* width, int* height) const override;
  // The caption is the frame's (the source's name), never a picture's.
  void UpdateFrameTitle() override {}
  // Save and Save As ask for a name for a grab of the current frame; Quick Save names it itself.
  int DoFileSave() override;
  void OnFileSaveAs() override;
  void OnQuickSave() override;
  // Crop captures the current frame instead (F8).
  bool ImageCommandEnabled(UINT id) const override;
  BOOL OnCropCommand() override;
  // Without a picture of its own, the export commands take a grab at the live pixel size.
  PackedDib* GetExportPicture(double* pixels_per_metre) override;
  // A video file's path (sources 4 and 6), else none.
  std::u16string CommandPath() const override;
  bool HasBackingFile() const override { return !CommandPath().empty(); }
  // No print preview in full screen.
  bool CanPrintPreview() const override;
  void PausePrintedVideo() override;
  void ResumePrintedVideo() override;
  bool PrintVideo(HDC dc, const CRect& dst, const CRect& src) override;
  // Export to image is off while a live window fills the screen.
  void OnExportImage() override;
  int32_t m_PrintPausedLive = 0;   // the video stands still while it is printed
  // The drag-out is BeginLiveDragOut's; its data is a reference to the frame, from which the drop
  // target grabs.
  bool BeginDragOut(UINT, CPoint) override { return false; }
  COleDataSource* CreateDragOutSource() const override;
  // The rectangle of the client area the video is drawn into: the live image at the live zoom,
  // centred where it fits, else moved by the live scroll position.
  CRect VideoRect() const;
  // The live zoom in effect: the explicit one, else the fit to the window.
  zv::zoom::Ratio CurrentLiveZoom() const;

  // ---- camera rectangles and ROI (live_roi.cpp) ----
  void ShowCameraRect(BOOL shown, int which);   // which: 0 auto exposure, 1 white balance, 2 ROI
  void RefreshCameraRects();
  zv::live::RectF MirrorCameraRect(zv::live::RectF rect) const;
  void ResetAeRect();
  void ResetAwbRect();
  void ApplyAeRect();
  void ApplyWbRect();
  // apply: program the drawn ROI rectangle; FALSE: clear the ROI.
  void ApplyRoi(BOOL apply);
  void EndLiveTools();
  BOOL GetCameraRectInView(int which, CRect* out) const;
  BOOL GetGreyRectInView(CRect* out) const;
  CameraRect* CameraRectOf(int which);
  // ---- zoom and full screen (live_roi.cpp) ----
  void SetLiveZoom(int den, int num, BOOL centre_on_image);
  void FitLiveZoom();
  void OnFullScreen();
  // ---- image selection (live_view.cpp): a band drawn in the image-select mode, in live-image pixels ----
  bool LiveSelectPress(CPoint point);
  bool LiveSelectDrag(CPoint point);
  bool LiveSelectRelease(CPoint point);
  void DrawLiveSelection(HDC dc, const CRect& video);
  // The client point in live-image pixels, kept inside the image; false without a video size.
  bool ClientToLive(CPoint point, float* x, float* y) const;
  void EndLiveSelectBand();
  bool m_LiveBand = false;   // a band is being drawn
  float m_BandX = 0, m_BandY = 0;
  // ---- measurement tools and mouse modes on the live picture (live_view.cpp) ----
  // The tool, Track and Image Select commands work while the window shows a picture of its graph.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  bool LiveToolPress(UINT flags, CPoint point);
  bool LiveToolDrag(UINT flags, CPoint point);
  bool LiveToolRelease();
  // The right button: a tool's own use of it (ending a polygon), else back to Track; in Image Select
  // it removes the selection.
  void OnRButtonDown(UINT flags, CPoint point);
  // The layer set's mapping: live-image pixel (0, 0) at the video's corner, at the live zoom.
  void SyncLiveLayerMapping();
  // A change of source: the grey-calibration dialog, the calibration sheet (unless it shows a message)
  // and a reticule placement end.
  void CloseToolWindows();
  // ---- the measurements' scale (live_view.cpp) ----
  // The layer set's pixel size: the current magnification at the current video size (not in
  // astronomy mode, and only for camera and video views).
  void UpdateLiveLayerScale();
  // ---- calibration (live_overlays.cpp) ----
  void OnCalibrate();
  void InitCalibrationLine();
  void SetCalibPoints(const double points[4]);
  void CalibrationRepaint() override;
  void CalibrationClosed() override;
  void SetCalibrationMessageFlag(int on) override;
  void OnGreyCalibration();
  HWND OpenGreyCalibrationDialog(const RECT& region);
  // ---- reticules (live_overlays.cpp) ----
  void OnReticule(UINT id);
  void ScaleReticule(int new_width, int new_height);
  // ---- hidden service settings (live_roi.cpp) ----
  void ApplyProcessFlags(int flags);
  void ApplyCameraOption(int demosaic_method);

  CameraRect m_WbRect, m_AeRect, m_RoiRect;
  zv::live::RectF m_GreyRect;
  HWND m_GreyCalDlg = nullptr;   // the grey-calibration dialog while open
  int32_t m_GreyHandle = -1;
  CCalibrateDlg* m_CalibSheet = nullptr;
  int32_t m_CalibModal = 0;
  int32_t m_CalibHandle = -1;
  CSize m_CalibImageSize{0, 0};
  double m_CalibPoints[4] = {};              // x1, y1, x2, y2 in image pixels
  zv::zoom::Ratio m_AppliedLiveZoom{0, 0};   // an explicit live zoom; 0/0: fit to the window
  zv::zoom::Ratio m_SavedLiveZoom{0, 0};
  CPoint m_LiveScroll{0, 0};
  CPoint m_SavedScroll{0, 0};
  LONG_PTR m_PaneId = 0;   // the view's child id while full screen makes it a top-level window
  int32_t m_MouseMode = 0;   // 3, 4, 5: the reticule commands
  int32_t m_ReticuleKind = kReticuleNone;
  CPoint m_ReticulePos{-1, -1};   // video pixels; negative: not placed
  bool m_ReticuleDrag = false;
  CPoint m_DragStart{0, 0}, m_DragLast{0, 0};
  HCURSOR m_HoverCursor = nullptr;
  // Panes 31262 (magnification) and 147 (live image size).
  void UpdateViewPanes();
  // Opens the ST4 test dialog (one at a time) and closes it.
  void OnSt4Test();
  void OnUpdateSt4Test(CCmdUI* ui);
  void CloseSt4Dialog();
  class CSt4Dlg* m_St4Dlg = nullptr;

 protected:
  CLiveView(CVideoFrame* frame, int kind) : CScopeView(frame, kind), m_VideoFrame(frame) {}
  CVideoFrame* const m_VideoFrame;
  // Save, Save As and Quick Save are enabled while a frame can be grabbed.
  void OnUpdateSaveCommand(CCmdUI* ui);
  void OnUpdateFileSave(CCmdUI* ui) override { OnUpdateSaveCommand(ui); }
  void OnUpdateFileSaveAs(CCmdUI* ui) override { OnUpdateSaveCommand(ui); }
  void OnUpdateQuickSave(CCmdUI* ui) override { OnUpdateSaveCommand(ui); }
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnGraphStarted(WPARAM, LPARAM);
  LRESULT OnVideoSize(WPARAM, LPARAM);
  LRESULT OnGraphNotify(WPARAM, LPARAM);
  LRESULT OnCaptureState(WPARAM, LPARAM);
  LRESULT OnRecordProgress(WPARAM, LPARAM);
  // The unit table or the current unit changed: the scale bar and the rulers speak the new unit.
  LRESULT OnUnitsChanged(WPARAM event, LPARAM);
  // ---- overlay mouse editing, commands and sizes (live_roi.cpp, live_overlays.cpp) ----
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  // Shift or Ctrl with a press arms the drag-out of a grab from this frame (Shift a still image).
  bool BeginLiveDragOut(UINT flags, CPoint point);
  // Manual grid lines dragged in from the rulers, in video pixels.
  int GuideScreenPos(int orientation, int position) const override;
  void EndGuideDrag(int orientation, int screen_pos, int index) override;
  // The rulers measure the video: plain video pixels at the live zoom, or calibrated with the zoom
  // from the sensor's full size to the screen.
  bool RulerScale(int orientation, int* zoom_num, int* zoom_den, double* pixels_per_metre) const override;
  // A live picture zoomed beyond the window scrolls: scroll bars over the zoomed size.
  void UpdateLiveScrollBars();
  void ScrollLiveTo(CPoint to);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  // The calibration points move by a video pixel with the arrow keys (left Ctrl/Shift the first).
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  // Ctrl moves the overlay marker, Shift the watermark, Ctrl+Shift with Left or Right turns it.
  bool OverlayKey(UINT key, bool ctrl, bool shift) override;
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  // While full screen, closing the view or a double click leaves full screen.
  void OnClose();
  void OnLButtonDblClk(UINT flags, CPoint point);
  LRESULT OnCameraFlags(WPARAM shown, LPARAM which);
  LRESULT OnCameraRects(WPARAM, LPARAM);
  void OnLiveZoomCommand(UINT id);
  void OnUpdateLiveZoom(CCmdUI* ui);
  void OnUpdateFullScreen(CCmdUI* ui);
  void OnUpdateCalibrate(CCmdUI* ui);
  void OnUpdateGreyCalibration(CCmdUI* ui);
  void OnUpdateReticule(CCmdUI* ui);
  void OnViewProperties();
  void OnUpdateViewProperties(CCmdUI* ui);
  // "Video &Watermark..." (the main frame's dialog) is enabled while the graph previews or records.
  void OnUpdateVideoWatermark(CCmdUI* ui);
  // Overlays drawn over the video: grid, camera and grey rectangles, calibration line, reticule.
  void DrawLiveOverlays(HDC dc, const CRect& video);
  // The measurement layers over the video (not in astronomy mode).
  void DrawLiveLayers(HDC dc, const CRect& video);
  // The camera's rectangles, the grey rectangle and the reticule: a live source has them, a played
  // video file none (CPlaybackView draws, places and offers none of them).
  virtual void DrawCameraRects(HDC dc, const CRect& video);
  virtual void DrawReticule(HDC dc, const CRect& video);
  // An astronomy camera window puts the reticule where the user left it last time (w x h: the image).
  virtual void RestoreReticulePosition(int w, int h);
  // A press in a reticule mode moves the reticule there; false when the view keeps no reticule.
  virtual bool PlaceReticuleAt(CPoint point, const CRect& video);
  // The reticule commands: the mode chosen (3, 4, 5), and whether their menu items are enabled.
  virtual void ChooseReticule(int mode);
  virtual bool OffersReticuleCommands() const { return true; }
  void DrawCalibrationLine(HDC dc, const CRect& video);
  void DrawLiveGrid(HDC dc, const CRect& video);
  // Mouse editing: the press, drag and end of an overlay drag; false when the point is not on one.
  bool PressOverlay(CPoint point);
  bool HoverOverlay(CPoint point);
  void DragOverlay(CPoint point);
  void EndOverlayDrag(CPoint point, bool apply);
  bool OverlayDragActive() const;
  DECLARE_MESSAGE_MAP()
};

// Command ids of the live view's overlays.
constexpr UINT ID_VIEW_PROPERTIES = 31055;

// The live values' LivePixelsPerMetre from the magnification table's current entry (0 while a video
// size is unknown).
void UpdateLivePixelSize(LiveVideoValues& values);
// The current magnification entry's name for the scale bar (the table's current entry, which the
// main frame's magnification list chooses).
std::u16string CurrentMagnificationName();

// ---- readouts, playback control, markers, watermark, broadcast and the ST4 test ----
// Status panes of the live frame and view, and the main frame's SER frame position.
constexpr UINT kPaneFrameRate = 173, kPaneTemperature = 31260, kPaneTimeLeft = 31263, kPaneVideoName = 140,
               kPanePosition = 31261, kPaneMagnification = 31262, kPaneImageSize = 147, kPaneFramePos = 159;
constexpr UINT ID_DEVICE_DIALOG1 = 30802;
// The camera pane's pane id (the main frame shows it for the device dialogs of an own camera).
constexpr int kCameraPaneShowId = 24;

// A UTF-16 text as UTF-8, and a printf-style format of a translated text (%s takes UTF-8).
std::string LiveUtf8(const std::u16string& s);
std::u16string LiveFormat(const std::u16string& format, ...);

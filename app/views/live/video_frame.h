// The frames of the live-video windows: a live source (camera, stream, broadcast) and a played video
// file, with their capture graph, readouts and capture commands (live_frame.cpp and its neighbours;
// the recording state they keep is CScopeFrame's, the live values their own); the view is CLiveView
// or CPlaybackView, which the frame makes.
#pragma once

#include "app/views/frame/scope_frame.h"
#include "app/views/frame/window_services.h"
#include "app/views/live/live_services.h"
#include "app/views/live/live_window.h"

class CLiveView;

// The live-camera frame (its capture graph comes with the live-video windows). The application around
// it calls it as a zv::live::LiveWindow. It is made only with the application's window services
// (AfxCreateNewChild), whose live part it keeps for its whole life.
class CVideoFrame : public CScopeFrame, public zv::live::LiveWindow {
  DECLARE_DYNAMIC(CVideoFrame)
 public:
  explicit CVideoFrame(zv::views::WindowServices& services);
  ~CVideoFrame() override;

  // What the application around the window answers it (the camera pane, the main frame's record of
  // its live frame, the panes); its view and dialogs reach them through the frame.
  zv::live::LiveServices& m_LiveServices;
  // The camera pane's capture mode (1 = raw file, else a new image window; 0 without a camera pane).
  int CaptureMode() const;
  // Whether stills take their own road: the camera pane's device kind 0 with a still size other than
  // the preview's.
  bool WantsStill() const;

  // ---- the window's live values and its live view ----
  LiveVideoValues m_Live;
  CLiveView* LiveView() const { return m_LiveView; }
  // The calls of the application around the window (live_window.h).
  const LiveVideoValues& Values() const override { return m_Live; }
  void ChooseSize(uint32_t choice, bool still) override;
  void ApplyRoi(bool apply) override;
  void ApplyProcessFlags(int flags) override;
  void ApplyCameraOption(int demosaic_method) override;
  void StartSequence(int total) override;
  void RunSequenceOptions() override;
  void TakeNetCapture(WPARAM record) override;
  // The scale-bar values handed to the capture graph (live_overlays.cpp): the current unit, the
  // astronomy switch and the magnification name come from the application.
  void UpdateVideoScale();

  // A live or playback window reports its own zoom; the main frame uses the video layout.
  void AnnounceActivation(bool active) override;
  // A live source records, batches and broadcasts (a playback frame's file does not): the Record,
  // Batch and broadcast commands are greyed without one.
  virtual bool ShowsLiveSource() const { return true; }

  // ---- the capture graph and its notices (live_frame.cpp) ----
  LRESULT OnOpenDevice(WPARAM record, LPARAM);
  LRESULT OnOpenVideo(WPARAM path, LPARAM url);
  // WM_SCOPE_OPENURL: a broadcast address (heap text, owned from here on) becomes the source (kind 5).
  LRESULT OnOpenBroadcast(WPARAM address, LPARAM);
  // The library's notice that a stream source ended (its sender stopped, or it stalled: failed).
  void OnSourceEnded(bool failed);
  LRESULT OnGraphStart(WPARAM, LPARAM);
  LRESULT OnFrameVideoSize(WPARAM, LPARAM);
  LRESULT OnStillImage(WPARAM, LPARAM);
  // The magnification table or its current entry changed: live pixel size, rulers and scale bar.
  LRESULT OnMagnChanged(WPARAM, LPARAM);
  // The camera pane's rectangle switches and flip changes, passed on to the live view.
  LRESULT OnCameraFlags(WPARAM shown, LPARAM which);
  LRESULT OnCameraRects(WPARAM, LPARAM);
  void MarkGraphRunning(BOOL running);
  // "Video - name", with the address it is broadcast on while it is.
  void ShowVideoTitle();
  void ReadVideoCapabilities();
  // Releases the camera object and stops the graph; with mark the live values are reset too.
  void TearDownGraph(bool mark);
  void OnDestroy();
  BOOL CanGrabFrame() override;
  // Focus stacking over frames captured from this window (live_edf.cpp).
  void OnEdf();
  void OnUpdateEdf(CCmdUI* ui);
  // A new 24-bit picture of the newest frame (cropped to the selection when asked), or null.
  PackedDib* GrabFrame(BOOL still, int mode, CaptureInfo* info, RECT* crop, BOOL do_crop);
  void OnCaptureImage();
  void OnUpdateCaptureImage(CCmdUI* ui);
  void OnRecord();
  void OnUpdateRecord(CCmdUI* ui);

  // ---- live capture: stills, raw files, batch recording, time-lapse, sequences (live_capture.cpp,
  // live_recording.cpp) ----
  void GetResolutionRatio(int32_t ratio[2]);
  void GetStillResolutionRatio(int32_t ratio[2]);
  // Opens a grabbed picture in a new image window (layers optional); frees it when none is made.
  void OpenCapturedPicture(PackedDib* picture, const CaptureInfo* info, uint8_t* layers, size_t layer_bytes,
                           double pixels_per_metre);
  void OnNetCapture(const void* picture, size_t length, const BITMAPINFOHEADER* header);
  void EndPendingCapture();
  BOOL SaveFrameFits(PackedDib* picture, const CaptureInfo* info, const WCHAR* folder, BOOL automatic);
  BOOL SaveFrameDng(PackedDib* picture, const CaptureInfo* info, const WCHAR* folder, BOOL automatic);
  PackedDib* GrabCalibratedFrame() override;
  void OnBatchRecord();
  void OnUpdateBatchRecord(CCmdUI* ui);
  void OnBatchTimer();
  void AdvanceBatchRecord(WPARAM state, LPARAM failed);
  void OnTimeLapse();
  void OnUpdateTimeLapse(CCmdUI* ui);
  void TimeLapseStep();
  void SaveTimeLapseFrame(PackedDib* picture, const CaptureInfo* info, int mode);
  void OnTriggerFrame();
  void SaveSequenceFrame(PackedDib* picture, const CaptureInfo* info, int mode);
  void SetPaneCaptureState(BOOL set, UINT bits);

  // ---- live readouts, timers and playback control (live_readouts.cpp, live_playback.cpp) ----
  void OnTimer(UINT_PTR id);
  // The graph's timers: keep-awake, seek position (with a slider), frame rate, temperature (a camera).
  void StartLiveTimers();
  void StartExposureCountdown(uint32_t seconds) override;
  void ShowTimeLeft();
  void UpdateFrameRateText() override;
  void UpdateTemperatureText() override;
  void OnStartPause();
  void OnUpdateStartPause(CCmdUI* ui);
  void OnDeviceDialog(UINT id);
  void OnUpdateDeviceDialog(CCmdUI* ui);
  LRESULT OnMarkerChanged(WPARAM which, LPARAM);
  void OnWatermark(UINT id);
  void OnUpdateWatermark(CCmdUI* ui);
  BOOL CanBroadcast();
  void OnBroadcast();
  void OnUpdateBroadcast(CCmdUI* ui);

 protected:
  CVideoFrame(zv::views::WindowServices& services, int kind);
  int OnCreate(LPCREATESTRUCT cs);
  CLiveView* m_LiveView = nullptr;   // the view the frame made (owned as CScopeFrame::m_View)
  // A camera event posted from the camera's thread (wParam: its code) is acknowledged to the camera.
  LRESULT OnCameraEvent(WPARAM code, LPARAM);
  DECLARE_MESSAGE_MAP()
};

// The video-file playback frame: a seek slider under the view; no recording, batches or broadcast.
class CPlaybackFrame : public CVideoFrame {
  DECLARE_DYNAMIC(CPlaybackFrame)
 public:
  explicit CPlaybackFrame(zv::views::WindowServices& services) : CVideoFrame(services, kViewVideo) {}

  bool CreateKindChildren() override { return CreateSeekSlider(); }
  bool ShowsLiveSource() const override { return false; }
};

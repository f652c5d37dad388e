// The live-video side of the image windows: the process-wide values of the current live window, the
// live view, and the capture-graph library's entries as the windows call them.
#pragma once

#include <cstdint>
#include <string>

#include "app/views/frame/scope_frame.h"
#include "app/views/live/live_panes.h"
#include "platform/vidlink/vidlink.h"

// Values of the current live window (one at a time); reset by a new live frame and at teardown.
extern int32_t g_MaxVideoWidth, g_MaxVideoHeight, g_CaptureWidth, g_CaptureHeight;
extern bool g_RoiActive, g_RoiSupported;
extern int32_t g_RoiLeft, g_RoiTop, g_RoiWidth, g_RoiHeight;
extern int32_t g_MaxStillWidth, g_MaxStillHeight, g_StillWidth, g_StillHeight;
extern int32_t g_LiveZoomNum, g_LiveZoomDen;
extern double g_LivePixelsPerMetre;
extern bool g_FullScreen;

void ResetLiveVideoValues();
void ClearRoiGlobals();
// The live image's size: the ROI while one is set, else the video size.
void LiveImageSize(int* width, int* height);

// The camera pane's capture mode (1 = raw file, else a new image window), through the hook the
// main frame sets to its camera pane (0 without one).
int GetCaptureMode();
// The camera pane as the live window asks it (set by the main frame; null: no pane): the capture
// mode, whether a still size other than the preview's is chosen, the pane's device kind, and its
// capture-state bits (1 recording, 4 still pending, 8 time-lapse).
extern int (*g_CaptureModeProc)();
extern BOOL (*g_WantsStillCaptureProc)();
extern int (*g_PaneDeviceKindProc)();
extern void (*g_SetCaptureStateProc)(BOOL set, UINT bits);
// The exposure and model name of the frame's source into a grab's capture information.
void FillCaptureSource(CScopeFrame* frame, CaptureInfo* info);
// The network-camera SDK's still callback (its thread: copies and posts WM_SCOPE_NETCAPTURE to the
// main frame), and the main frame's handling of that message for its current live frame (which
// may be null); the record is freed in every case.
void CALLBACK NetCaptureCallback(void* ctx, const void* bytes, int length, const BITMAPINFOHEADER* header);
void HandleNetCaptureMessage(CScopeFrame* current, WPARAM record);
// Whether a network camera's instance record names the still capability (flag value 8).
bool NetCameraTakesStills(void* camera);
// The library's entries of stills from the still pin and named recordings (null when missing).
struct CaptureVidlinkApi {
  decltype(&::vidlink_grabber_stillimage) vidlink_grabber_stillimage = nullptr;
  decltype(&::vidlink_start_capture_astro) vidlink_start_capture_astro = nullptr;
  decltype(&::vidlink_get_capture_error) vidlink_get_capture_error = nullptr;
};
const CaptureVidlinkApi& CaptureVidlink();
// The view's image selection in image pixels. Least form until the editing view's selection is
// part of the view: none.
bool LiveSelection(CScopeView* view, double* left, double* top, double* right, double* bottom);

// The main frame's current-live-frame record (app/shell/startup/neighbours.h; null: none kept).
extern void (*g_SetCurrentLiveFrame)(CMDIChildWnd* frame, bool current);

// The capture-graph library's entries (null each when the library or the entry is missing).
struct VidlinkApi {
#define ZV_VIDLINK_ENTRIES(X)                                                                                          \
  X(vidlink_device)                                                                                                    \
  X(vidlink_file) X(vidlink_start) X(vidlink_stop) X(vidlink_get_state) X(vidlink_fCapturing) X(vidlink_fBroadcasting) \
      X(vidlink_fSource) X(vidlink_get_interface) X(vidlink_get_capability) X(vidlink_get_stillimage_capability)       \
          X(vidlink_free_capability) X(vidlink_video_size) X(vidlink_stillimage_size) X(vidlink_can_grabber)           \
              X(vidlink_grabber) X(vidlink_draw) X(vidlink_start_capture_micro) X(vidlink_stop_capture)                \
                  X(vidlink_notify) X(vidlink_set_record_folder) X(vidlink_init)
// The entries of the readouts, playback control, markers, watermark and broadcast.
// clang-format off
#define ZV_VIDLINK_READOUT_ENTRIES(X)                                                                                  \
  X(vidlink_set_state)                                                                                                 \
  X(vidlink_fPreviewing) X(vidlink_fDialog) X(vidlink_get_seek) X(vidlink_get_pos) X(vidlink_set_pos)                  \
      X(vidlink_get_property) X(vidlink_dialog) X(vidlink_set_markergeo) X(vidlink_set_markertxt) X(vidlink_water_can) \
          X(vidlink_water_move) X(vidlink_water_rotate) X(vidlink_water_movedlg) X(vidlink_water_rotatedlg)            \
              X(vidlink_markergeo_move) X(vidlink_start_broadcast) X(vidlink_stop_broadcast) X(marker_get_markergeo)   \
                  X(marker_get_markertxt)
// clang-format on
#define ZV_VIDLINK_MEMBER(name) decltype(&::name) name = nullptr;
  ZV_VIDLINK_ENTRIES(ZV_VIDLINK_MEMBER)
  ZV_VIDLINK_READOUT_ENTRIES(ZV_VIDLINK_MEMBER)
#undef ZV_VIDLINK_MEMBER
};
const VidlinkApi& Vidlink();

// The view of a live or playback window: paints the newest frame and hears the library's notices.
class CLiveView : public CScopeView {
 public:
  CLiveView(CScopeFrame* frame, int kind) : CScopeView(frame, kind) {}
  void OnDraw(CDC* dc) override;
  // The rectangle of the client area the video is drawn into (fit, centred).
  CRect VideoRect() const;
  // Panes 31262 (magnification) and 147 (live image size).
  void UpdateViewPanes();
  // Opens the ST4 test dialog (one at a time) and closes it.
  void OnSt4Test();
  void OnUpdateSt4Test(CCmdUI* ui);
  void CloseSt4Dialog();
  ~CLiveView() override;
  class CSt4Dlg* m_St4Dlg = nullptr;

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnGraphStarted(WPARAM, LPARAM);
  LRESULT OnVideoSize(WPARAM, LPARAM);
  LRESULT OnGraphNotify(WPARAM, LPARAM);
  LRESULT OnCaptureState(WPARAM, LPARAM);
  LRESULT OnRecordProgress(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

// Command ids of the live frame.
constexpr UINT ID_CAPTURE_IMAGE = 30835, ID_VIDEO_RECORD = 30823;

// ---- readouts, playback control, markers, watermark, broadcast and the ST4 test ----
// Status panes of the live frame and view, and the main frame's SER frame position.
constexpr UINT kPaneFrameRate = 173, kPaneTemperature = 31260, kPaneTimeLeft = 31263, kPaneVideoName = 140,
               kPanePosition = 31261, kPaneMagnification = 31262, kPaneImageSize = 147, kPaneFramePos = 159;
constexpr UINT ID_VIDEO_STARTPAUSE = 31246, ID_DEVICE_DIALOG0 = 30801, ID_DEVICE_DIALOG1 = 30802,
               ID_WATER_ROTATETO = 31049, ID_WATER_ROTATEZERO = 31050, ID_WATER_MOVETO = 31051,
               ID_WATER_MOVEZERO = 31052, ID_VIDEO_BROADCAST = 32000, ID_ST4_TEST = 31402;
// The camera pane's pane id (the main frame shows it for the device dialogs of an own camera).
constexpr int kCameraPaneShowId = 24;

// A UTF-16 text as UTF-8, and a printf-style format of a translated text (%s takes UTF-8).
std::string LiveUtf8(const std::u16string& s);
std::u16string LiveFormat(const std::u16string& format, ...);
constexpr UINT ID_BATCH_RECORD = 31452, ID_TIME_LAPSE = 30844;

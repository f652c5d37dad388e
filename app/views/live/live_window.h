// A live window as the application around it sees it: the values the window keeps of its source
// (video, capture and still sizes, region of interest, live zoom, pixel size, full screen) and the
// calls the main frame, the camera pane and the settings make on it. CVideoFrame implements it; the
// main frame finds the one behind a child window with LiveWindowOf and needs no live class.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/image/core/dib.h"

class CWnd;

// The values of one live window: its video, capture and still sizes, its region of interest, its
// live zoom and pixel size, and full screen. Reset when the window is made and at teardown.
struct LiveVideoValues {
  int32_t MaxVideoWidth = 0, MaxVideoHeight = 0, CaptureWidth = 0, CaptureHeight = 0;
  bool RoiActive = false, RoiSupported = false;
  int32_t RoiLeft = 0, RoiTop = 0, RoiWidth = 0, RoiHeight = 0;
  int32_t MaxStillWidth = 0, MaxStillHeight = 0, StillWidth = 0, StillHeight = 0;
  int32_t LiveZoomNum = 1, LiveZoomDen = 1;
  double LivePixelsPerMetre = 0.0;
  bool FullScreen = false;

  // Every value but full screen back to none (no sizes, no region, zoom 1:1, no pixel size).
  void Reset();
  // No region of interest.
  void ClearRoi();
  // The live image's size: the region while one is set, else the video size.
  void ImageSize(int* width, int* height) const;
  // The pixels per metre of the live picture at the current video size: CaptureWidth x
  // LivePixelsPerMetre / MaxVideoWidth (0 while either width is unknown).
  double LayerPixelSize() const;
};

namespace zv::live {

class LiveWindow {
 public:
  virtual ~LiveWindow() = default;
  virtual const LiveVideoValues& Values() const = 0;
  // The camera pane's size choice (the resolution index of an own or network camera, the packed size
  // (height << 16) | width of a DirectShow device), for the still pin when still. The library
  // restarts the video at the new size and tells the view.
  virtual void ChooseSize(uint32_t choice, bool still) = 0;
  // The pane's ROI switch: program the drawn rectangle (apply), else clear the region.
  virtual void ApplyRoi(bool apply) = 0;
  // The service settings' pipeline stages and demosaic method (an own camera's only) for the
  // window's camera.
  virtual void ApplyProcessFlags(int flags) = 0;
  virtual void ApplyCameraOption(int demosaic_method) = 0;
  // The readouts the pane and the settings change: frame rate, temperature, exposure countdown.
  virtual void UpdateFrameRateText() = 0;
  virtual void UpdateTemperatureText() = 0;
  virtual void StartExposureCountdown(uint32_t seconds) = 0;
  // A software-trigger sequence of total frames starts.
  virtual void StartSequence(int total) = 0;
  // The sequence options dialog for this window's captures.
  virtual void RunSequenceOptions() = 0;
  // Stitching takes frames of the window: whether one can be grabbed now, and a new calibrated
  // 24-bit picture of the newest frame (null when none).
  virtual BOOL CanGrabFrame() = 0;
  virtual PackedDib* GrabCalibratedFrame() = 0;
  // A network camera's still posted to the main frame (WM_SCOPE_NETCAPTURE's record): opened by
  // this window; the record is freed.
  virtual void TakeNetCapture(WPARAM record) = 0;
};

// The main frame's handling of WM_SCOPE_NETCAPTURE for its current live window (which may be null);
// the record is freed in every case.
void HandleNetCaptureMessage(LiveWindow* current, WPARAM record);

// The live window behind a child window of the main frame (a live or playback frame), else null.
LiveWindow* LiveWindowOf(CWnd* child);
// The live window behind the child while its window exists, else null.
LiveWindow* OpenLiveWindowOf(CWnd* child);

}   // namespace zv::live

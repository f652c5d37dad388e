// The view of a video-file playback window: the live view over a played file, without the camera's
// rectangles, the grey rectangle and the reticule.
#pragma once

#include "app/views/live/live_video.h"

class CPlaybackView : public CLiveView {
 public:
  explicit CPlaybackView(CVideoFrame* frame) : CLiveView(frame, kViewVideo) {}
  bool HasCameraOverlays() const override { return false; }
};

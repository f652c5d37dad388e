// The frames of the live-video windows: a live source (camera, stream, broadcast) and a played video
// file. Their capture graph, readouts and capture commands are the image frame's live part
// (live_frame.cpp and its neighbours); the view is CLiveView or CPlaybackView.
#pragma once

#include "app/views/frame/scope_frame.h"

// The live-camera frame (its capture graph comes with the live-video windows).
class CVideoFrame : public CScopeFrame {
  DECLARE_DYNCREATE(CVideoFrame)
 public:
  CVideoFrame();
  ~CVideoFrame() override;

  bool ShowsVideo() const override { return true; }
  bool ShowsLiveSource() const override { return true; }

 protected:
  explicit CVideoFrame(int kind);
  int OnCreate(LPCREATESTRUCT cs);
  // A camera event posted from the camera's thread (wParam: its code) is acknowledged to the camera.
  LRESULT OnCameraEvent(WPARAM code, LPARAM);
  DECLARE_MESSAGE_MAP()
};

// The video-file playback frame: a seek slider under the view; no recording, batches or broadcast.
class CPlaybackFrame : public CVideoFrame {
  DECLARE_DYNCREATE(CPlaybackFrame)
 public:
  CPlaybackFrame() : CVideoFrame(kViewVideo) {}

  bool HasSeekSlider() const override { return true; }
  bool ShowsLiveSource() const override { return false; }
};

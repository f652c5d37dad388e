// The view of a video-file playback window: the live view over a played file, without the camera's
// rectangles, the grey rectangle and the reticule.
#pragma once

#include "app/views/live/live_video.h"

class CPlaybackView : public CLiveView {
 public:
  explicit CPlaybackView(CVideoFrame* frame) : CLiveView(frame, kViewVideo) {}

 protected:
  void DrawCameraRects(HDC, const CRect&) override {}
  void DrawReticule(HDC, const CRect&) override {}
  void RestoreReticulePosition(int, int) override {}
  bool PlaceReticuleAt(CPoint, const CRect&) override { return false; }
  void ChooseReticule(int) override {}
  bool OffersReticuleCommands() const override { return false; }
};

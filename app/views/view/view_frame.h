// The frame of an image view as the view sees it: the MDI child window that holds the view, takes its
// ruler and zoom notices (WM_SCOPE_*), shows its title and is activated with it, and what the view asks
// of the frame's seek slider and rulers and of the windows beside it. CScopeFrame (app/views/frame)
// implements it, so the view never names the frame's classes.
#pragma once

#include "app/image/core/capture_info.h"
#include "app/image/core/dib.h"
#include "app/views/view/zoom_rules.h"
#include "platform/afx/ext/frameex.h"

class CScopeView;

class CViewFrame : public CMDIChildWndEx {
 public:
  // The seek slider: shown with the range 1 to count (the frame laid out again), its thumb moved to
  // position, its range cut to 1 to count.
  virtual void ShowSeekSlider(int count) = 0;
  virtual void SetSeekPosition(int position) = 0;
  virtual void SetSeekRange(int count) = 0;
  // The rulers measure in this resolution.
  virtual void SetRulerResolution(double pixels_per_metre) = 0;
  // The zoom a new picture of w x h first shows at in the space the frame has; allow_near lets it
  // overfill the space slightly.
  virtual zv::zoom::Ratio FitZoom(int w, int h, bool allow_near) = 0;
  // A new still-image window for the picture (taken over; freed when no window can be made), and one
  // for a copy of it (the caller keeps it).
  virtual CScopeView* OpenPicture(PackedDib* image, const CaptureInfo* capture, int calibrated,
                                  double pixels_per_metre) = 0;
  virtual CScopeView* OpenPictureCopy(const PackedDib* image) = 0;
};

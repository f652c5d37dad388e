// What the calibration dialog (app/views/live/calibrate_dlg.h) needs from the view that owns it.
#pragma once

class CalibrationHost {
 public:
  virtual ~CalibrationHost() = default;
  virtual void CalibrationRepaint() = 0;
  // The dialog's window is gone: the view forgets it and its line-drag state.
  virtual void CalibrationClosed() = 0;
  // 1 while one of the dialog's message boxes is open.
  virtual void SetCalibrationMessageFlag(int on) = 0;
};

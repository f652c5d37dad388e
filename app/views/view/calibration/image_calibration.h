// The calibration line of an image view while the calibration dialog is open: its end points in
// image pixels, drawn over the picture, dragged with the mouse (an end, or the whole line) and moved
// with the arrow keys; the dialog is told every change. The view owns one; it is the dialog's host
// and takes "&Calibrate..." (routed to it by the view).
#pragma once

#include <functional>

#include "app/views/edit/core/selection_edit.h"
#include "app/views/view/calibration/calibration_host.h"
#include "platform/afx/afxwin.h"

class CCalibrateDlg;
class CScopeView;

class CImageCalibration : public CCmdTarget, public CalibrationHost {
 public:
  explicit CImageCalibration(CScopeView* view) : m_View(view) {}
  CImageCalibration(const CImageCalibration&) = delete;
  CImageCalibration& operator=(const CImageCalibration&) = delete;

  // The line shown with its end points; tell hears every change.
  void Show(const zv::edit::CalibrationLine& line, std::function<void(const zv::edit::CalibrationLine&)> tell);
  void Hide();
  // 0 or 1 an end point, 2 the line, -1 nothing (client point).
  int HitTest(CPoint point) const;
  // The dragged end (or the line) follows the pointer from m_DragLast; false when it did not move.
  bool MoveBy(CPoint to);
  // The line, its end marks and the dialog's length text (client coordinates).
  void Draw(HDC dc);
  // Horizontal through the middle of the visible part of the picture, 10 % to 90 % of its width.
  zv::edit::CalibrationLine InitLine() const;

  // The dialog works on this view's line: it closes with the view.
  void CloseDialog();

  // ---- the dialog's host ----
  void CalibrationRepaint() override;
  void CalibrationClosed() override;
  void SetCalibrationMessageFlag(int on) override;

  bool m_Shown = false;
  zv::edit::CalibrationLine m_Points;
  CCalibrateDlg* m_Dialog = nullptr;
  int32_t m_MessageBox = 0;
  int32_t m_Handle = -1;   // the end (0, 1) or the line (2) being dragged
  std::function<void(const zv::edit::CalibrationLine&)> m_Tell;
  CPoint m_DragLast;

 private:
  // "&Calibrate..." on a still picture: the calibration dialog over the line (one at a time).
  void OnCalibrate();
  void OnUpdateCalibrate(CCmdUI* ui);

  CScopeView* m_View;
  DECLARE_MESSAGE_MAP()
};

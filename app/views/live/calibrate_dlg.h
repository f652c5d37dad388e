// The calibration dialog: the user names a magnification, types the real length of the line drawn
// over the picture and picks its unit; the dialog shows pixels per metre and adds the entry to the
// magnification table. Modeless, owned by one view, which reports every change of the line. The
// dialog also holds the end-point style of length lines ("Settings"/"EndPoint"). Template 244.
#pragma once

#include <string>

#include "app/views/view/calibration/calibration_host.h"
#include "platform/afx/afxdialog.h"
#include "platform/afx/ext/afxbutton.h"

// The end-point style of length lines: 0 small squares at the ends, 1 dotted lines across (H style).
extern int g_EndPoint;
// Reads "Settings"/"EndPoint" once (later calls keep the value the dialog set).
void LoadEndPointSetting();

// The end-point menu button: the menu shows the current style checked.
class CMFCMenuButtonEx : public CMFCMenuButton {
 protected:
  void OnShowMenu() override;
};

class CCalibrateDlg : public CDialog {
 public:
  explicit CCalibrateDlg(CalibrationHost* host);
  ~CCalibrateDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

  // The line's end points (x1, y1, x2, y2) in image pixels.
  void SetLine(const double points[4]);
  // The label the view draws above the line's middle; empty without a unit.
  std::u16string FormatLineLabel() const;
  double PixelLength() const { return m_pixelLength; }
  double Result() const { return m_result; }
  const std::u16string& AcceptedName() const { return m_name; }

 protected:
  void Recompute();
  std::u16string NameText() const;
  int SelectedUnit() const;   // unit table index, or -1
  void OnFieldChange();
  void OnEndPoint();

  CalibrationHost* m_host;
  double m_points[4] = {};
  double m_pixelLength = 0;
  double m_result = -1.0;
  std::u16string m_name;
  HMENU m_menu = nullptr;
  CMFCMenuButtonEx m_endPoint;
  DECLARE_MESSAGE_MAP()
};

// The colour-adjustment sections: hue, saturation, brightness, contrast and gamma for own and network
// cameras (U), DirectShow devices and UVC-like network cameras (S), and fbs devices.
#pragma once

#include "app/camera/pane/camera_base_dlg.h"

struct ColourQuantity {
  int slider, text;
  int min, max, def;   // own-camera range and default, the fallback of every device
  int netId;
  long procAmp;
  bool colourOnly;
};
extern const ColourQuantity kColourQuantities[5];   // hue, saturation, brightness, contrast, gamma

class CCameraUHSBDlg : public CCameraBaseDlg {
 public:
  explicit CCameraUHSBDlg(CameraDeviceState* state, UINT templateId = 441);
  virtual void Setup();
  void UpdateFromDevice() override;
  void OnParametersReloaded() override;
  void OnNetParam(UINT id, int value);

 protected:
  virtual void ShowValue(int q, int value);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnReleased(UINT id, NMHDR*, LRESULT* result);
  virtual void OnDefaults();
  int QuantityOfSlider(int id) const;
  int m_bDrag[5] = {};
  DECLARE_MESSAGE_MAP()
};

class CCameraSHSBDlg : public CCameraUHSBDlg {
 public:
  explicit CCameraSHSBDlg(CameraDeviceState* state);
  void Setup() override;
  void UpdateFromDevice() override;
  void OnParametersReloaded() override {}
  void OnCaptureState(BOOL set, UINT bits) override;
  void ReadDshowControls();
  void ReadNetControls();

 protected:
  void ShowValue(int q, int value) override;
  void OnDefaults() override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void ApplyEnabling();
  int m_bAdjustable[5] = {};
  int m_nDefault[5] = {};
  DECLARE_MESSAGE_MAP()
};

class CCameraSHSBFbsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSHSBFbsDlg(CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void ReadFbsControls();

 protected:
  bool FbsDevice() const { return IsDshow() && *m_pFbs; }
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnDefaults();
  DECLARE_MESSAGE_MAP()
};

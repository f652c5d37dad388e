// The small sections of the pane: colour or grey mode (and its fbs form with Negative), the sensor
// bit depth, the miscellaneous switches (negative, sharpness, denoise, defaults) for each device
// family, and the DirectShow source's own Properties and Format dialogs.
#pragma once

#include "app/camera/pane/camera_base_dlg.h"
#include "platform/afx/ext/afxbutton.h"

class CCameraModeDlg : public CCameraBaseDlg {
 public:
  explicit CCameraModeDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnParametersReloaded() override { UpdateFromDevice(); }

 protected:
  void OnColour() { PutMode(0); }
  void OnGrey() { PutMode(1); }
  void PutMode(int grey);
  void ShowMode(int grey);
  DECLARE_MESSAGE_MAP()
};

class CCameraModeFbsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraModeFbsDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;

 protected:
  void OnMode(UINT id);
  DECLARE_MESSAGE_MAP()
};

class CCameraBitDepthDlg : public CCameraBaseDlg {
 public:
  explicit CCameraBitDepthDlg(CameraDeviceState* state);
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnParametersReloaded() override { UpdateFromDevice(); }

 protected:
  // The own camera with a model descriptor that names its product.
  bool HasModel() const;
  void OnDepth(UINT id);
  DECLARE_MESSAGE_MAP()
};

// Own cameras and the check-style network cameras: Negative and Defaults.
class CCameraUMiscDlg : public CCameraBaseDlg {
 public:
  explicit CCameraUMiscDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnParametersReloaded() override;

 protected:
  IZoltcam* SdkCamera() const;
  void PutNegative(int on);
  void OnNegative();
  void OnDefaults();
  DECLARE_MESSAGE_MAP()
};

// DirectShow devices and network cameras: sharpness, denoise, Negative and Defaults.
class CCameraSMiscDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSMiscDlg(CameraDeviceState* state);
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  // A network camera's parameter event: 18 sharpness, 22 denoise.
  void OnNetParam(UINT id, int value);

 protected:
  void ReadDshowControls();
  void ReadNetControls();
  void ShowSlider(int slider, int text, int min, int max, int pos);
  void ShowValue(int slider, int text, int pos);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnReleased(UINT id, NMHDR* nm, LRESULT* result);
  void OnNegative();
  void OnDefaults();
  bool m_bSharpDrag = false, m_bDenoiseDrag = false;
  bool m_bSharpAdjustable = false, m_bDenoiseAdjustable = false;
  int m_nSharpDefault = 0, m_nDenoiseDefault = 0;
  DECLARE_MESSAGE_MAP()
};

// fbs devices: sharpness (property 65) and denoise (property 73), each 0..7.
class CCameraSMiscFbsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSMiscFbsDlg(CameraDeviceState* state);
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;

 protected:
  void ReadFbsControls();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnDefaults();
  DECLARE_MESSAGE_MAP()
};

// A pane button with a picture left of its text, the second picture while the button is disabled.
class CPaneIconButton : public CMFCButton {
 public:
  void SetPictures(HBITMAP normal, HBITMAP disabled) {
    m_normal = normal;
    m_disabled = disabled;
  }

 protected:
  void OnDrawText(CDC* dc, const CRect& rect, const CString& text, UINT format, UINT state) override;
  HBITMAP m_normal = nullptr, m_disabled = nullptr;
};

// A DirectShow source's own dialogs: Properties (30801) and Format (30802) through the main frame.
class CCameraFormatDlg : public CCameraBaseDlg {
 public:
  explicit CCameraFormatDlg(CameraDeviceState* state);
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL, UINT) override { UpdateFromDevice(); }

 protected:
  void OnProperties();
  void OnFormat();
  CPaneIconButton m_properties, m_formatButton;
  DECLARE_MESSAGE_MAP()
};

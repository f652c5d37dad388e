// The exposure-and-gain sections: own and network cameras (U), DirectShow devices and UVC-like
// network cameras (S), DirectShow devices marked fbs (Fbs).
#pragma once

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/exposure_dialogs.h"

// Declares three exposure-and-gain sections of the camera pane, one for each group of sources, all
// built on CCameraBaseDlg and constructed from a CameraDeviceState pointer. Each overrides
// UpdateFromDevice and OnCaptureState to bring its controls in line with the device, and takes
// slider moves through OnHScroll. The first two keep ranges, defaults and drag flags as members
// and also accept single network parameters through OnNetParam. The Fbs one keeps only an exposure
// and a gain value beside its button.
class CCameraUExposureDlg : public CCameraBaseDlg {
 public:
  explicit CCameraUExposureDlg(CameraDeviceState* state);
  void Setup();
  void OnDeviceAttached() override;
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnParametersReloaded() override;
  void OnNetParam(UINT id, int value);
  void ReadRanges();
  void SetLightSourceWindow(HWND wnd) { m_hwndLs = wnd; }
  unsigned CurrentExposure() const { return m_nExposure; }
  BOOL AutoExposureChecked() const;

  // Gain limits are 16 bits wide while the exposure limits take a full unsigned, so a gain limit
  // above 65535 would lose its upper bits when stored here.
  unsigned short m_nGainMin = 0, m_nGainMax = 0, m_nGainDef = 0;
  unsigned m_nExpoMin = 0, m_nExpoMax = 0, m_nExpoDef = 0;

 protected:
  void OnAutoExposureChanged(BOOL on);
  void ShowExposureTime();
  void ShowGain(unsigned gain);
  void ShowTarget(int target);
  void UpdateCountdown(unsigned previous);
  unsigned RealExposure(bool* ok) const;
  void OnAutoExposure();
  void OnDefaults();
  void OnExposureButton();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  // The three release handlers differ only in the parameter id and the drag flag they give to
  // EndDrag. The two must belong to the same slider, or the flag of the slider just released is
  // never handed over.
  void OnReleasedTarget(NMHDR*, LRESULT* result) { EndDrag(kZoltnamParaTarget, &m_bDragTarget, result); }
  void OnReleasedExposure(NMHDR*, LRESULT* result) { EndDrag(kZoltnamParaExposure, &m_bDragExposure, result); }
  void OnReleasedGain(NMHDR*, LRESULT* result) { EndDrag(kZoltnamParaGain, &m_bDragGain, result); }
  void EndDrag(int id, int* flag, LRESULT* result);
  LRESULT OnExposureEvent(WPARAM, LPARAM lParam);

  unsigned m_nExposure = 0, m_nShown = 0;
  int m_bDragExposure = 0, m_bDragGain = 0, m_bDragTarget = 0;
  int m_bManual = 1;
  HWND m_hwndLs = nullptr;
  LayoutControl m_buttonLayout{};
  CExposureButton m_button;
  DECLARE_MESSAGE_MAP()
};

class CCameraSExposureDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSExposureDlg(CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnNetParam(UINT id, int value);
  void ReadDshowControls();
  void ReadNetControls();

  int m_nGainMin = 0, m_nGainMax = 0, m_nGainDef = 0, m_nExpoMin = 0, m_nExpoMax = 0, m_nExpoDef = 0, m_nExposure = 0;
  int m_bExposureAdjustable = 0, m_bGainAdjustable = 0, m_bLowLight = 0, m_bDragGain = 0, m_bDragExposure = 0;

 protected:
  void ShowExposureTime();
  void ShowGain(int gain);
  void Enable(bool autoOn);
  void OnAutoExposure();
  void OnLowLight();
  void OnDefaults();
  void OnTimer(UINT_PTR id);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnReleasedExposure(NMHDR*, LRESULT* result);
  void OnReleasedGain(NMHDR*, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};

class CCameraSExposureFbsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSExposureFbsDlg(CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void ReadFbsControls();

 protected:
  // m_pFbs is read through its pointer at each call, so the answer follows a change of device
  // without a copy to refresh.
  bool FbsDevice() const { return IsDshow() && *m_pFbs; }
  void ShowExposureTime();
  void OnAutoExposure();
  void OnDefaults();
  void OnExposureButton();
  void OnTimer(UINT_PTR id);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  int m_nExposure = 16, m_nGain = 0;
  CExposureButton m_button;
  DECLARE_MESSAGE_MAP()
};

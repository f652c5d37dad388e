// The white-balance sections: temperature and tint (own and network cameras), RGB gains (own camera
// in astronomy mode, network cameras with gains), the video-processing white balance of DirectShow
// devices and UVC-like network cameras, and the fbs white balance.
#pragma once

#include "app/camera/pane/camera_base_dlg.h"

// Posted to a section by the callbacks of the camera's one-push white balance: the temperature and tint
// it found (wParam temperature, lParam tint), and the end of a one-push of the RGB gains, after which
// the section reads the new gains from the camera.
constexpr UINT WM_SECTION_ONEPUSH_TEMPTINT = 1025;
constexpr UINT WM_SECTION_ONEPUSH_GAINS_DONE = 1026;

class CCameraWBBaseDlg : public CCameraBaseDlg {
 public:
  CCameraWBBaseDlg(UINT templateId, CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;
  void OnParametersReloaded() override;
  void OnNetParam(UINT id, int value);

 protected:
  bool Ready() const { return HasCamera() && *m_pColour; }
  bool NetTempTint() const { return NetCamera() && !(m_pNet->Flags() & 0x40); }
  void Show(int temp, int tint);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnReleasedTemp(NMHDR*, LRESULT* result) { EndDrag(kZoltnamParaTemperature, &m_bDragTemp, result); }
  void OnReleasedTint(NMHDR*, LRESULT* result) { EndDrag(kZoltnamParaTint, &m_bDragTint, result); }
  void EndDrag(int id, int* flag, LRESULT* result);
  void OnDefaults();
  void OnOnePush();
  void OnAutoWb();
  LRESULT OnOnePushResult(WPARAM temp, LPARAM tint);
  int m_bAvailable = 1, m_bDragTemp = 0, m_bDragTint = 0;
  DECLARE_MESSAGE_MAP()
};

class CCameraUWBDlg : public CCameraWBBaseDlg {
 public:
  explicit CCameraUWBDlg(CameraDeviceState* state);
  // Created from the template of the current language.
  BOOL CreateSection(CWnd* parent) override;
  void UpdateFromDevice() override;
};

class CCameraNetOnePushWBDlg : public CCameraWBBaseDlg {
 public:
  explicit CCameraNetOnePushWBDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
};

class CCameraNetCheckWBDlg : public CCameraWBBaseDlg {
 public:
  explicit CCameraNetCheckWBDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnParametersReloaded() override;
};

class CCameraNetGainWBDlg : public CCameraBaseDlg {
 public:
  CCameraNetGainWBDlg(UINT templateId, CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;
  void OnNetParam(UINT id, int value);

 protected:
  bool GainCamera() const { return NetCamera() && (m_pNet->Flags() & 0x40); }
  bool AnyGain() const { return m_bAvailable[0] || m_bAvailable[1] || m_bAvailable[2]; }
  void Show(int i, int value);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnReleased(UINT id, NMHDR*, LRESULT* result);
  void OnDefaults();
  int m_bDrag[3] = {}, m_bAvailable[3] = {};
  DECLARE_MESSAGE_MAP()
};

class CCameraNetOnePushGainWBDlg : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetOnePushGainWBDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;

 protected:
  bool CanPush() const;
  void OnOnePush();
  DECLARE_MESSAGE_MAP()
};

class CCameraNetCheckGainWBDlg : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetCheckGainWBDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;

 protected:
  bool CanCheck() const;
  void OnAutoWb();
  DECLARE_MESSAGE_MAP()
};

class CCameraUWBAscomDlg : public CCameraBaseDlg {
 public:
  explicit CCameraUWBAscomDlg(CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;
  void OnParametersReloaded() override;

 protected:
  bool Ready() const { return Camera() && *m_pColour; }
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnDefaults();
  void OnOnePush();
  LRESULT OnOnePushResult(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

class CCameraSWBDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSWBDlg(CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnNetParam(UINT id, int value);

 protected:
  bool UvcNet() const { return NetCamera() && (m_pNet->Flags() & 0x20); }
  bool Dshow() const { return IsDshow() && !*m_pFbs; }
  void ShowTemp(int value);
  void Poll();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnReleased(NMHDR*, LRESULT* result);
  void OnAutoWb();
  void OnDefaults();
  void OnTimer(UINT_PTR id);
  int m_nCaps = 0, m_bDrag = 0;
  DECLARE_MESSAGE_MAP()
};

class CCameraWBFbsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraWBFbsDlg(CameraDeviceState* state);
  void Setup();
  void UpdateFromDevice() override;

 protected:
  bool FbsDevice() const { return IsDshow() && *m_pFbs; }
  void SetMode(int mode);
  void OnGlobal() { SetMode(1); }
  void OnManual() { SetMode(0); }
  void OnRoi() { SetMode(2); }
  void OnOnePush();
  void OnDefaults();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnTimer(UINT_PTR id);
  int m_nRed = 18, m_nBlue = 20;
  DECLARE_MESSAGE_MAP()
};

// The sections that decide how the camera delivers frames: preview and still resolution with the
// capture format (and the Snap and Record buttons), the region of interest, bin or skip sampling,
// the USB speed level and a network camera's bandwidth.
#pragma once

#include <string>

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/misc_sections.h"

namespace zv::pane {
// The Snap and Record pictures (IDB_PREVIEW_*), loaded once.
HBITMAP PreviewPicture(int id);
}   // namespace zv::pane

class CCameraPreviewDlg : public CCameraBaseDlg {
 public:
  explicit CCameraPreviewDlg(CameraDeviceState* state);
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  // 1: a snapshot is saved straight to a file as a raw frame.
  int GetCaptureFormat() const { return m_eCapture; }
  int GetCaptureMode() const { return m_eCapture; }
  BOOL WantsStillCapture() const;
  int StillFlags() const { return m_nStillFlags; }
  // Whether the Record button shows the running recording's picture.
  bool RecordShowsRecording() const { return m_bRecordingPictures; }

 protected:
  void FillStillCombo();
  void FillDshowCombos();
  void SelectDshowSizes(bool still, bool preview);
  void EnableCombos();
  void OnPreviewChosen();
  void OnStillChosen();
  void OnFormatChosen();
  void OnSnap();
  void OnRecord();
  int AddSize(int combo, int width, int height, bool unique, DWORD_PTR data);
  int Selected(int combo) const;
  int Count(int combo) const;

  int m_nStillFlags = 0;
  CPaneIconButton m_snap, m_record;
  bool m_bRecordingPictures = false;
  void ShowRecordPictures(bool recording);
  int m_nStillChoice = -1;
  bool m_bStillFilled = false;
  bool m_bFilling = false;
  bool m_bDuplicateSize = false;
  int m_eCapture = 0;
  DECLARE_MESSAGE_MAP()
};

class CCameraRoiDlg : public CCameraBaseDlg {
 public:
  explicit CCameraRoiDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;

 protected:
  bool Allowed() const;
  void Run(int apply);
  void OnDefaults() { Run(0); }
  void OnApply() { Run(1); }
  DECLARE_MESSAGE_MAP()
};

class CCameraSampleDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSampleDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SAMPLE, state) {}
  void UpdateFromDevice() override;
  void OnParametersReloaded() override { UpdateFromDevice(); }
  void OnNetParam(UINT id, int value);

 protected:
  void Put(int skip);
  void OnBin() { Put(0); }
  void OnSkip() { Put(1); }
  DECLARE_MESSAGE_MAP()
};

class CCameraSpeedDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSpeedDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnParametersReloaded() override;

 protected:
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

class CCameraBpsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraBpsDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnNetParam(UINT id, int value);

 protected:
  bool Ready() const;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnDefaults();
  int m_bDragging = 0;
  DECLARE_MESSAGE_MAP()
};

namespace zv::pane {
// "<width> × <height>" with the translation of "ids_mul".
std::u16string SizeText(int width, int height);
}   // namespace zv::pane

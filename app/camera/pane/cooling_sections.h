// The cooling section (the cooler's switch and target, the fan speed) and the dark-field section
// (capture, enable, import and export of the correction the capture-graph library applies).
#pragma once

#include <string>

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/exposure_sections.h"
#include "app/camera/pane/orientation_sections.h"

class CCameraCoolDlg : public CCameraBaseDlg {
 public:
  explicit CCameraCoolDlg(CameraDeviceState* state);
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnParametersReloaded() override { UpdateFromDevice(); }
  void UpdateTemperatureUnit();

 protected:
  bool Ready() const { return Camera() != nullptr; }
  uint32_t Flags() const { return m_pModel->flags; }
  void ShowTarget();
  void ReadFan();
  void OnOn();
  void OnOff();
  void OnTargetEdited();
  void OnApply();
  LRESULT OnReturn(WPARAM, LPARAM) {
    OnApply();
    return 0;
  }
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void Warn(const std::u16string& text);

  zv::pane::CMFCEditWithReturn m_target;
  std::u16string m_label;
  int m_bChanged = 0;
  bool m_bFilling = false;   // the section writes the target itself
  DECLARE_MESSAGE_MAP()
};

class CCameraDfcDlg : public CCameraBaseDlg {
 public:
  explicit CCameraDfcDlg(CameraDeviceState* state);
  ~CCameraDfcDlg() override;
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnCaptureProgress(UINT captured, UINT total);
  // Drops the correction for the size frames have now and unchecks "Enable".
  void ResetDarkFieldCorrection();
  // The import and export after their file dialogs (false: the library refused, the user was told).
  bool ImportFrom(const WCHAR* path);
  bool ExportTo(const WCHAR* path);

 protected:
  void RefreshAvailability();
  void OnCapture();
  void OnEnable();
  void OnImport();
  void OnExport();
  DECLARE_MESSAGE_MAP()
};

// The free form the live view calls after a region of interest was applied or cleared: the pane's
// dark-field section resets (nothing while no pane exists).
void ResetDarkFieldCorrection();

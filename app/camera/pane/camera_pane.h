// The camera pane: a tasks pane whose groups each hold one section. It creates every section once,
// shows those that fit the attached device (the device kind) in a fixed order, and hands the device
// and the capture state to every shown section.
#pragma once

#include <vector>

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/colour_sections.h"
#include "app/camera/pane/cooling_sections.h"
#include "app/camera/pane/exposure_sections.h"
#include "app/camera/pane/misc_sections.h"
#include "app/camera/pane/orientation_sections.h"
#include "app/camera/pane/pgt_sections.h"
#include "app/camera/pane/resolution_sections.h"
#include "app/camera/pane/trigger_section.h"
#include "app/camera/pane/wb_sections.h"
#include "platform/afx/ext/afxtaskspane.h"

// One device of the application's list: first text, display text, kind; ended by a null first text.
struct CameraListRecord {
  const WCHAR* first;
  const WCHAR* display;
  int kind;
};

class CCameraPane : public CMFCTasksPane {
 public:
  // The host stays the frame's; the pane keeps a reference for its life.
  explicit CCameraPane(const zv::pane::PaneHost& host);
  ~CCameraPane() override;
  const zv::pane::PaneHost& Host() const { return m_Host; }

  void AttachDevice(void* graph, void* camera, UINT sourceKind, BYTE fbs);
  void SetCaptureState(BOOL set, UINT bits);
  void ReloadAllSections();
  void UpdateCameraList();
  void OnNetParamChanged(UINT paramId, int value);
  void OnVisualStyleChanged();
  int GetCaptureMode() const;
  BOOL WantsStillCapture() const;
  void UpdateTemperatureUnit();
  void OnDarkFieldProgress(UINT captured, UINT total);
  void PostFbsWbRectFlag();
  void PostAeRectFlag();
  BOOL IsGroupCollapsedAt(int index) const { return IsGroupCollapsed(index); }
  BOOL IsHistogramGroupCollapsed() const { return IsGroupCollapsed(m_nHistogramGroup); }

  // The application's device list (null: none); the pane keeps the pointer.
  static void SetCameraList(const CameraListRecord* list) { s_pCameraList = list; }

  int DeviceKind() const { return m_nDeviceKind; }
  const CameraDeviceState& State() const { return m_state; }
  // The section shown in a group (its first task), or null.
  CCameraBaseDlg* GroupSection(int group) const;

  BOOL SaveState(LPCWSTR profile = nullptr, int index = -1, UINT id = static_cast<UINT>(-1)) override;
  BOOL OnBeforeShowPaneMenu(CMenu& menu) override;
  BOOL OnAfterShowPaneMenu(int result) override;

  // sections, in the order of construction
  CameraDeviceState m_state;
  CCameraPreviewDlg m_preview{&m_state};
  CCameraUWBDlg m_uwb{&m_state};
  CCameraNetOnePushWBDlg m_netOnePushWb{&m_state};
  CCameraNetCheckWBDlg m_netCheckWb{&m_state};
  CCameraNetOnePushGainWBDlg m_netOnePushGainWb{&m_state};
  CCameraNetCheckGainWBDlg m_netCheckGainWb{&m_state};
  CCameraSWBDlg m_swb{&m_state};
  CCameraUWBAscomDlg m_uwbAscom{&m_state};
  CCameraWBFbsDlg m_wbFbs{&m_state};
  CCameraUHSBDlg m_uhsb{&m_state};
  CCameraSHSBDlg m_shsb{&m_state};
  CCameraSHSBFbsDlg m_shsbFbs{&m_state};
  CCameraSExposureDlg m_sExposure{&m_state};
  CCameraSExposureFbsDlg m_sExposureFbs{&m_state};
  CCameraUExposureDlg m_uExposure{&m_state};
  CCameraSLsDlg m_sLs{&m_state};
  CCameraULsDlg m_uLs{&m_state};
  CCameraHistogramDlg m_histogram{&m_state};
  CCameraSpeedDlg m_speed{&m_state};
  CCameraBpsDlg m_bps{&m_state};
  CCameraModeDlg m_mode{&m_state};
  CCameraFlipDlg m_flip{&m_state};
  CCameraSampleDlg m_sample{&m_state};
  CCameraPgtDlg m_pgt{&m_state};
  CCameraModeFbsDlg m_modeFbs{&m_state};
  CCameraBitDepthDlg m_bitDepth{&m_state};
  CCameraDfcDlg m_dfc{&m_state};
  CCameraUMiscDlg m_uMisc{&m_state};
  CCameraSMiscDlg m_sMisc{&m_state};
  CCameraSMiscFbsDlg m_sMiscFbs{&m_state};
  CCameraRoiDlg m_roi{&m_state};
  CCameraFormatDlg m_format{&m_state};
  CCameraCoolDlg m_cool{&m_state};
  CCameraTriggerDlg m_trigger{&m_state};

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void SetDeviceType(int kind);
  void InvalidateSections();
  void SyncGroupStates();
  void RestoreGroupStates();
  void BuildGroups();
  static HICON GroupIcon(UINT id);
  // A group of one section, its caption the key's text with the icon resource `icon` beside it.
  void AddSectionGroup(const char* key, CCameraBaseDlg* section, UINT icon);
  std::vector<CCameraBaseDlg*> ShownSections() const;
  std::vector<CCameraBaseDlg*> AllSections();
  void PostFlag(BOOL show, LPARAM which);
  bool AeBoxChecked() const;
  int WbGroup() const { return m_nDeviceKind == 8 ? 2 : 3; }
  int ExposureGroup() const { return m_nDeviceKind == 8 ? 1 : 2; }

  const zv::pane::PaneHost& m_Host;
  int m_nDeviceKind = 0;
  // An own colour camera that balances by red, green and blue gains (it refuses temperature and
  // tint): its white-balance group shows the gain section in both editions. Built: the form the
  // groups were last built with.
  bool m_bGainWb = false, m_bGainWbBuilt = false;
  int m_nRoiGroup = -1, m_nHistogramGroup = -1;
  int m_bExposureCollapsed = 1, m_bWbCollapsed = 1, m_bHistogramCollapsed = 1, m_bRoiCollapsed = 1;
  static const CameraListRecord* s_pCameraList;
  DECLARE_MESSAGE_MAP()
};

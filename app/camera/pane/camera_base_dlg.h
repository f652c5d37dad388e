// The section base of the camera pane: what every section knows of the attached device (pointers into
// the pane's CameraDeviceState), its six operations, and the layout anchors that keep its controls
// placed when the pane's width changes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "app/camera/pane/pane_services.h"
#include "app/common/styles/vm_dialog.h"
#include "platform/zoltnam/instance_record.h"
#include "platform/zoltnam/zoltnam_para.h"
#include "shared/camera_model.h"

struct IZoltcam;
class CCameraPane;

constexpr size_t kNetCameraInstanceSize = zoltnam::kInstanceSize;

// Messages the sections post to themselves and to each other (each section's window reads its own).
// The exposure (or its automatic) changed: the section reads the camera's exposure again; lParam 1
// when the change was made in the pane.
constexpr UINT WM_SECTION_EXPOSURE_CHANGED = 1125;
// The exposure section's automatic was switched: the light-source section follows it.
constexpr UINT WM_SECTION_AUTO_EXPOSURE_SWITCHED = 1126;
// Enter in the histogram section's level edits and in the cooling section's target edit.
constexpr UINT WM_SECTION_LEFT_LEVEL_RETURN = 1125, WM_SECTION_RIGHT_LEVEL_RETURN = 1126;
constexpr UINT WM_SECTION_TARGET_RETURN = 1125;
// A histogram arrived in slot wParam; the camera's colour mode changed.
constexpr UINT WM_SECTION_HISTOGRAM_READY = 1127, WM_SECTION_CHROME_CHANGED = 1128;

using NetCameraParam = zoltnam::InstanceParam;

// What the pane takes of a network camera's instance record (read by zoltnam::ParseInstance).
struct NetCameraInstance {
  zoltnam::InstanceRecord record;
  uint32_t Flags() const;
  // The entry of a parameter id, or null for ids beyond the record (32 and more).
  const NetCameraParam* Param(unsigned id) const;
  bool Available(unsigned id) const;   // false for ids beyond the record
};

struct CameraDeviceState {
  NetCameraInstance net{};
  ModelDescriptor model{};
  unsigned sourceKind = 0;
  int colour = 1;
  void* graph = nullptr;
  void* camera = nullptr;
  unsigned captureState = 0;
  uint8_t fbs = 0;
};

struct LayoutControl {
  int id;
  int anchor;
  RECT rect;
};

class CCameraBaseDlg : public CVmDialog {
 public:
  CCameraBaseDlg(UINT templateId, CameraDeviceState* state);
  // The pane that shows the section and the host the pane was given.
  void SetPane(CCameraPane* pane, const zv::pane::PaneHost* host) {
    m_pPane = pane;
    m_pHost = host;
  }

  virtual void InitSection(const WCHAR* templateKey);
  virtual void OnDeviceAttached() {}
  virtual void UpdateFromDevice() {}
  virtual void OnCaptureState(BOOL, UINT) {}
  virtual void OnParametersReloaded() {}
  virtual void LayoutControls();

  void AddLayoutControls(const std::pair<int, int>* controls, size_t count);
  LayoutControl GetLayoutControl(int id) const;
  void SetLayoutControl(const LayoutControl& record);
  UINT TemplateId() const { return m_nTemplate; }
  // Creates the window as a child of parent from the section's template.
  virtual BOOL CreateSection(CWnd* parent);
  bool Initialised() const { return m_bInitialised; }

 protected:
  // The control id of the slider a scroll message came from (0 for none).
  static int ScrollId(CScrollBar* bar) { return bar ? ::GetDlgCtrlID(reinterpret_cast<CWnd*>(bar)->m_hWnd) : 0; }
  void OnOK() override {}
  void OnCancel() override {}
  void OnSize(UINT type, int cx, int cy);
  void OnShowWindow(BOOL show, UINT status);

  const zv::pane::PaneHost& Host() const { return *m_pHost; }
  void PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) const {
    zv::pane::PostToMainFrame(*m_pHost, message, wParam, lParam);
  }

  // Device access the sections share.
  IZoltcam* Camera() const { return *m_pSourceKind == 1 ? static_cast<IZoltcam*>(*m_pCamera) : nullptr; }
  void* NetCamera() const { return *m_pSourceKind == 2 ? *m_pCamera : nullptr; }
  bool HasCamera() const { return *m_pCamera != nullptr; }
  bool IsDshow() const { return *m_pSourceKind == 3 && *m_pGraph != nullptr; }
  bool NetAvailable(unsigned id) const { return m_pNet->Available(id); }
  const NetCameraParam& NetParam(unsigned id) const;
  int NetGet(int id, int* value) const;   // Zoltnam_get_Para, or -1 without a network camera
  void NetPut(int id, int value) const;

  unsigned* m_pSourceKind;
  void** m_pGraph;
  void** m_pCamera;
  unsigned* m_pCaptureState;
  int* m_pColour;
  NetCameraInstance* m_pNet;
  ModelDescriptor* m_pModel;
  uint8_t* m_pFbs;
  CCameraPane* m_pPane = nullptr;
  const zv::pane::PaneHost* m_pHost = nullptr;
  bool m_bInitialised = false;
  RECT m_rcInitial{};
  int m_nWidth = 0;
  std::vector<LayoutControl> m_layout;
  UINT m_nTemplate;
  DECLARE_MESSAGE_MAP()
};

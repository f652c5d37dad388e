// Sections whose own behaviour arrives with a later issue, in their least form: each has its place,
// its template and its group in the pane, and answers the pane's questions with "nothing chosen".
#pragma once

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/camera_pane_res.h"

#define ZV_LATER_SECTION(Name, Template)                                         \
  class Name : public CCameraBaseDlg {                                           \
   public:                                                                       \
    explicit Name(CameraDeviceState* state) : CCameraBaseDlg(Template, state) {} \
  };

// The trigger section: capture target and its auto-exposure box (1048, absent here).
class CCameraTriggerDlg : public CCameraBaseDlg {
 public:
  explicit CCameraTriggerDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_TRIGGER, state) {}
  int GetCaptureMode() const { return 0; }
};

ZV_LATER_SECTION(CCameraModeDlg, IDD_CAMERA_MODE)
ZV_LATER_SECTION(CCameraModeFbsDlg, IDD_CAMERA_MODEFBS)
ZV_LATER_SECTION(CCameraBitDepthDlg, IDD_CAMERA_BITDEPTH)
ZV_LATER_SECTION(CCameraFormatDlg, IDD_CAMERA_FORMAT)
ZV_LATER_SECTION(CCameraUMiscDlg, IDD_CAMERA_UMISC)
ZV_LATER_SECTION(CCameraSMiscFbsDlg, IDD_CAMERA_SMISCFBS)

class CCameraSMiscDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSMiscDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SMISC, state) {}
  void OnNetParam(UINT, int) {}
};

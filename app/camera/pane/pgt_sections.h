// Parameter groups of an own camera: the pane section that saves, loads and overwrites them, the
// management dialog that renames, removes, reorders, imports and exports them, and the name dialog.
#pragma once

#include <string>
#include <vector>

#include "app/camera/pane/camera_base_dlg.h"
#include "app/camera/pane/camera_pane_res.h"
#include "platform/afx/afxdlgs.h"
#include "shared/parameter_group.h"

struct IZoltcamPgt;

namespace zv::pane {
// The message key of a failure code of the group operations and files.
const char* PgtMessageKey(int code);
}   // namespace zv::pane

class CPgtnameDlg : public CDialog {
 public:
  CPgtnameDlg(CWnd* parent, const std::u16string& name);
  const std::u16string& Name() const { return m_name; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnEditChange();
  std::u16string Trimmed() const;
  std::u16string m_name;
  DECLARE_MESSAGE_MAP()
};

class CPgtManagementDlg : public CDialog {
 public:
  CPgtManagementDlg(CWnd* parent, IZoltcamPgt* pgt);
  ~CPgtManagementDlg() override;
  const std::vector<ParameterGroupEntry>& Groups() const { return m_groups; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void Fill(int selection);
  int Selection() const;
  void EnableButtons();
  void OnRename();
  void OnRemove();
  void OnUp();
  void OnDown();
  void OnImport();
  void OnExport();
  void OnItemChanged(NMHDR* hdr, LRESULT* result);
  void Warn(int code);

  IZoltcamPgt* m_pPgt;
  char16_t m_model[32] = {};
  std::vector<ParameterGroupEntry> m_groups;
  DECLARE_MESSAGE_MAP()
};

class CCameraPgtDlg : public CCameraBaseDlg {
 public:
  explicit CCameraPgtDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnParametersReloaded() override {}

 protected:
  IZoltcamPgt* Pgt() const;   // referenced, or null
  void Fill(int selection);
  void OnChoice();
  void OnSave();
  void OnLoad();
  void OnOverwrite();
  void OnManagement();
  void Warn(int code);
  int Selection() const;
  DECLARE_MESSAGE_MAP()
};

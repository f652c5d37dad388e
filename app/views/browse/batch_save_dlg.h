// The batch-save dialog (template 391): the folder the images without a file of their own are saved
// into, and how they are named: the name format, a prefix and the file type, with a sample of the
// resulting name. OK only with a folder that can be fully qualified; it is then stored as the "Auto"
// folder and the naming becomes the program's shared choice.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

constexpr UINT kBatchSaveTemplate = 391, kBatchSaveFolderEdit = 1014, kBatchSaveBrowse = 1032, kBatchSavePrefix = 1006,
               kBatchSaveType = 1007, kBatchSaveSample = 1024, kBatchSaveFormat = 1054;

// The naming the dialog starts from and, after OK, hands back.
struct BatchNaming {
  std::u16string prefix;          // trimmed, may be empty
  std::u16string type = u"jpg";   // an extension without dot
  int format = 4;                 // 0..3 time stamps, 4 a running number
};

class CBatchSaveDlg : public CDialog {
 public:
  explicit CBatchSaveDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  WCHAR m_szFolder[MAX_PATH] = {};   // the chosen folder, fully qualified, after OK
  BatchNaming m_Naming;
  std::vector<std::u16string> m_Types;   // the file types offered
  // The folder, naming and file types come from the browse services (browse_services.h).

 private:
  void ShowSample();
};

// The sample of a name: "<prefix>-<stamp>.<type>", or "<stamp>.<type>" without a prefix; the stamp is
// "0001" for the running number, else the time given (seconds since 1970) by the format's pattern.
// Empty for a format out of range or an empty type.
std::u16string BatchSampleName(const BatchNaming& naming, long long now);

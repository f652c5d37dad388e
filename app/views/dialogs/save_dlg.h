// The save dialog behind Save As: the system's file dialog with an "Option" button that opens the
// chosen format's options (the image codec's dialogs, or the TFT compression dialog) and the check
// box "Save with calibration information". It keeps the file name's extension in step with the file
// type, picks the initial type from the proposed name or the last type used, and asks before
// replacing a file.
#pragma once

#include <string>
#include <vector>

#include "app/common/settings/app_settings.h"
#include "app/image/save/pictio_save.h"
#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdlgs.h"

namespace zv::views {

// The format id the dialog gives for TFT files.
constexpr int kTftFormatId = 64;

class CSaveDlg : public CFileDialog {
 public:
  // The caller then sets the filters (m_ofn.lpstrFilter, their count in m_ofn.nMaxCustFilter), the
  // folder and the filter index, calls BuildExtensionList and InitFileName, and runs DoModal.
  CSaveDlg(BOOL calibration_shown, LPCWSTR proposed_name, const PictioEntries* lib, const ProfileReader* reader,
           ProfileWriter* writer);

  void BuildExtensionList();
  // Chooses the initial filter from the proposed name, else from the extension given, else from
  // "titleext"/"save" (the type used last).
  void InitFileName(LPCWSTR extension);

  // Results after IDOK (and GetPathName).
  int m_formatId = 0;
  pictio::IoptRecord m_options{};
  int m_tftVariant;
  int m_tftQuality;
  int m_saveWithCalibration = 1;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnInitDone() override;
  void OnTypeChange() override;
  BOOL OnFileNameOK() override;
  void OnOption();

  int SelectedFormat() const;
  std::u16string NameForSelectedType() const;
  HWND FileNameControl() const;

  CButton m_btnOption;
  std::vector<std::u16string> m_patterns;
  BOOL m_calibrationShown;
  const PictioEntries* m_lib;
  const ProfileReader* m_reader;
  ProfileWriter* m_writer;
  DECLARE_MESSAGE_MAP()
};

}   // namespace zv::views

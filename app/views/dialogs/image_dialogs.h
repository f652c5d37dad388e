// The image windows' small dialogs on the framework: the "Save Files" prompt, the rename dialogs of
// quick saves and recordings, the TFT compression dialog and the TFT reminder. Templates in
// image_dialogs.rc; each translates itself by its template key when it opens.
#pragma once

#include <string>

#include "app/common/settings/app_settings.h"
#include "app/common/translation/dialog_translation.h"
#include "platform/afx/afxwin.h"

namespace zv::views {

// The dialogs translate themselves through the shared helpers of app/common; the image windows call
// them by these names too.
using zv::ImageDialogText;
using zv::SetImageDialogTranslation;
using zv::TranslateImageDialog;

// The answer of the "Save Files" prompt, read by the closing code of the main frame and the views:
// 0 none (each view asks), 1 Yes, 2 No, 3 Cancel, 4 Yes to All, 5 No to All, 6 Batch Save.
extern int g_SavePromptAnswer;

// "Save Files" (template 425): each button stores its answer and ends the dialog with OK; Escape
// and the close box end it with Cancel and leave the answer as it was.
class CPromptSaveDlg : public CDialog {
 public:
  explicit CPromptSaveDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  void OnAnswer(UINT id);
  DECLARE_MESSAGE_MAP()
};

// The rename dialog (template 480) of a name without its extension. OK is enabled only while the
// trimmed name is one a file may have (no path separators, no device names); OK keeps it trimmed.
class CRenameDlg : public CDialog {
 public:
  explicit CRenameDlg(const std::u16string& name, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  const std::u16string& Name() const { return m_name; }

 protected:
  void OnNameChange();
  std::u16string m_name;
  DECLARE_MESSAGE_MAP()
};

// Quick save: the proposed path's name is edited, its extension (with its dot) kept apart.
class CQuicksaveRenameDlg : public CRenameDlg {
 public:
  explicit CQuicksaveRenameDlg(const std::u16string& proposed_path, CWnd* parent = nullptr);
  const std::u16string& Extension() const { return m_extension; }
  // folder + "\" + the edited name + the kept extension.
  std::u16string JoinedPath(const std::u16string& folder) const;

 private:
  std::u16string m_extension;
};

// Recording: the proposed name as it stands.
class CRecordRenameDlg : public CRenameDlg {
 public:
  using CRenameDlg::CRenameDlg;
};

// "TFT" (template 105): compression 0 none, 1 lossless, 2 JPEG and the JPEG quality 0..100. In
// defaults mode (the preferences) the choice always becomes the default; otherwise only when
// "Save these settings as defaults" is ticked.
class CTftDlg : public CDialog {
 public:
  CTftDlg(BOOL defaults_mode, const ProfileReader* reader, ProfileWriter* writer, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  int m_compression;
  int m_quality;

 protected:
  void OnCompressionChange();
  void OnQualityChange();
  void OnDefaults();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void EnableQuality();
  BOOL m_defaultsMode;
  ProfileWriter* m_writer;
  DECLARE_MESSAGE_MAP()
};

// "tft Format" (template 318): result 1 continue, 2 cancel, 3 choose another format. The check box
// "Don't remind later." writes "RemindSaveNotSft" at once.
class CSftDlg : public CDialog {
 public:
  explicit CSftDlg(ProfileWriter* writer, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  int m_remind = 1;
  int m_result = 2;

 protected:
  void OnRemind();
  void OnReselect();
  ProfileWriter* m_writer;
  DECLARE_MESSAGE_MAP()
};

// The settings of TFT files, clamped: "Settings"/"TftCompress" (default 1) and "TftCompressRatio"
// (default 75).
int TftCompressSetting(const ProfileReader* reader);
int TftQualitySetting(const ProfileReader* reader);

}   // namespace zv::views

// The capture pages of the preferences sheet: quick save (microscope mode), recording and automatic
// capture (astronomy mode). Each edits its folder and naming (app/views/naming) and its own values,
// and stores them on Apply.
#pragma once

#include "app/views/naming/capture_naming.h"
#include "platform/afx/ext/afxpropertysheet.h"

// What the three pages share: the naming fields, their sample and the folder's confirmation.
class CNamingPage : public CMFCPropertyPage {
 public:
  CNamingPage(UINT templateId, const char* section, const WCHAR* templateKey, bool record);
  BOOL OnInitDialog() override;

 protected:
  void OnChanged();
  void OnNamingChanged();
  void OnPrefixChosen();
  void OnBrowse();
  // The folder and prefix confirmed (false after a refusal); the folder is then in m_Folder.
  bool ConfirmNaming();
  virtual void UpdateControls() {}
  zv::naming::NamingFields m_fields;
  const char* m_section;
  const WCHAR* m_templateKey;
  bool m_record;
  bool m_ready = false;
  WCHAR m_Folder[260] = {};
  CString m_title;
  DECLARE_MESSAGE_MAP()
};

class CQuickSavePage : public CNamingPage {
 public:
  CQuickSavePage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
};

class CRecordPage : public CNamingPage {
 public:
  CRecordPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void UpdateControls() override;
  zv::naming::RecordSettings m_settings;
};

class CAutoastroPage : public CNamingPage {
 public:
  explicit CAutoastroPage(BOOL raw = FALSE);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL m_bRaw;
  // The automatic-capture values of this run of the program.
  static bool s_all, s_limited;
  static int s_times, s_slot;

 protected:
  void UpdateControls() override;
};

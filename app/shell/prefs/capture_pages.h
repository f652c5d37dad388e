// The capture pages of the preferences sheet that belong to the camera pane's module: quick save,
// recording and automatic capture. Until that module brings them, each is a page with its title
// that tells the user its settings are not available here.
#pragma once

#include "platform/afx/ext/afxpropertysheet.h"

class CAbsentPrefsPage : public CMFCPropertyPage {
 public:
  CAbsentPrefsPage(const char* title_key, const WCHAR* english);

 protected:
  CString m_title;
};

class CQuickSavePage : public CAbsentPrefsPage {
 public:
  CQuickSavePage();
};
class CRecordPage : public CAbsentPrefsPage {
 public:
  CRecordPage();
};
class CAutoastroPage : public CAbsentPrefsPage {
 public:
  explicit CAutoastroPage(BOOL raw = FALSE);
  BOOL m_bRaw;
};

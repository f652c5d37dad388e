// The application object of the extended layer: the workspace state of its frames and the managers.
#pragma once

#include "platform/afx/afxdialog.h"

class CWinAppEx : public CWinApp {
  DECLARE_DYNAMIC(CWinAppEx)
 public:
  explicit CWinAppEx(BOOL resource_smart_update = FALSE) { (void)resource_smart_update; }
};

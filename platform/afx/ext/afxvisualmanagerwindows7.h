// The look of Windows 7 applications: pale blue-grey bars, soft blue highlights with rounded frames.
#pragma once

#include "platform/afx/ext/afxvisualmanagerwindows.h"

class CMFCVisualManagerWindows7 : public CMFCVisualManagerWindows {
  DECLARE_DYNCREATE(CMFCVisualManagerWindows7)
 public:
  void OnUpdateSystemColors() override;
};

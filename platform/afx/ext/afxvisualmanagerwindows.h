// The look of the desktop's own controls: button-face bars with a bottom line, captions in the
// desktop's caption gradient, rounded hot buttons.
#pragma once

#include "platform/afx/ext/afxvisualmanagerofficexp.h"

class CMFCVisualManagerWindows : public CMFCVisualManagerOfficeXP {
  DECLARE_DYNCREATE(CMFCVisualManagerWindows)
 public:
  void OnUpdateSystemColors() override;
};

// The flat look: light bars, flat frames, highlighted buttons filled with a tint of the system's
// selection colour and popup menus with a band behind their images.
#pragma once

#include "platform/afx/ext/afxvisualmanager.h"

class CMFCVisualManagerOfficeXP : public CMFCVisualManager {
  DECLARE_DYNCREATE(CMFCVisualManagerOfficeXP)
 public:
  void OnUpdateSystemColors() override;
  void OnDrawMenuBorder(CDC* dc, CMFCPopupMenu* menu, CRect rect) override;
};

// The blue gradient look: bars shaded from pale to mid blue, warm orange highlights, blue captions.
#pragma once

#include "platform/afx/ext/afxvisualmanagerofficexp.h"

class CMFCVisualManagerOffice2003 : public CMFCVisualManagerOfficeXP {
  DECLARE_DYNCREATE(CMFCVisualManagerOffice2003)
 public:
  void OnUpdateSystemColors() override;
  void OnDrawBarGripper(CDC* dc, CRect rectGripper, BOOL horz, CBasePane* bar) override;
  COLORREF GetPropertyGridGroupColor(CMFCPropertyGridCtrl* grid) override;
  COLORREF GetPropertyGridLineColor(CMFCPropertyGridCtrl* grid) override;
};

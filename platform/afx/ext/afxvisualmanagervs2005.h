// The look of the 2005 development environment: beige bars shaded to the right, blue active
// captions, pale blue highlights and slanted document tabs.
#pragma once

#include "platform/afx/ext/afxvisualmanageroffice2003.h"

class CMFCVisualManagerVS2005 : public CMFCVisualManagerOffice2003 {
  DECLARE_DYNCREATE(CMFCVisualManagerVS2005)
 public:
  void OnUpdateSystemColors() override;

 protected:
  void DrawTabShape(CDC* dc, CRect rectTab, BOOL active, const CMFCBaseTabCtrl* tabs,
                    const AFX_TAB_INFO& info) override;
};

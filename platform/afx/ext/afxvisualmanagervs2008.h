// The look of the 2008 development environment: blue-grey bars shaded from top to bottom, rounded
// pale highlights, steel-blue captions.
#pragma once

#include "platform/afx/ext/afxvisualmanagervs2005.h"

class CMFCVisualManagerVS2008 : public CMFCVisualManagerVS2005 {
  DECLARE_DYNCREATE(CMFCVisualManagerVS2008)
 public:
  void OnUpdateSystemColors() override;
};

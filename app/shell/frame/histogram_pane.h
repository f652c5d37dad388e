// The live histogram pane of the astronomy edition: a docking pane around CHistogramPaneBody.
#pragma once

#include "app/common/controls/histogram_controls.h"
#include "platform/afx/afxwin.h"

class CHistogramPane : public CDockablePane {
  DECLARE_DYNAMIC(CHistogramPane)
 public:
  CHistogramCtrl& Histogram() { return m_wndBody.m_wndHistogram; }
  CHistogramPaneBody m_wndBody;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

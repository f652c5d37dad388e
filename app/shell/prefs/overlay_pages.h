// The pages that edit the capture-graph library's overlays: the text overlay (date, scale,
// clarity factor), the geometric marker and the capture switches, and the video-overlay sheet that
// shows the first two. Each page copies the library's record when it is made and hands it back on
// Apply, then tells the main frame (WM_SCOPE_MARKERS) so that the live window passes it on.
#pragma once

#include "app/common/colorpicker/color_button.h"
#include "platform/afx/ext/afxpropertysheet.h"
#include "platform/vidlink/overlay/overlay.h"

// The library's overlay records (zeroed defaults when the library is absent).
bool OverlayGetText(vidlink::MarkerTxt* record);
void OverlaySetText(const vidlink::MarkerTxt& record);
bool OverlayGetMarker(vidlink::MarkerGeo* record);
void OverlaySetMarker(const vidlink::MarkerGeo& record);
int OverlayGetCaptureAfter();
void OverlaySetCaptureAfter(int on);

class CMarkerTxtPage : public CMFCPropertyPage {
 public:
  CMarkerTxtPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  const vidlink::MarkerTxt& Record() const { return m_record; }

 protected:
  void OnShowClicked();
  void OnDateType();
  void OnChanged();
  void ApplyEnabling();
  DECLARE_MESSAGE_MAP()

  CColorButton m_scaleColor{0x00FFFF}, m_dateColor{0x00FFFF}, m_clarityColor{0xFF0000};
  vidlink::MarkerTxt m_record;
  CString m_title;
  bool m_astro;
};

class CMarkerGeoPage : public CMFCPropertyPage {
 public:
  CMarkerGeoPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  const vidlink::MarkerGeo& Record() const { return m_record; }

 protected:
  // Shows the controls the marker type uses, with the record's values.
  void ShowControlsOfType(int type);
  void OnType();
  void OnChanged();
  DECLARE_MESSAGE_MAP()

  CColorButton m_color{0x0000FF};
  vidlink::MarkerGeo m_record;
  bool m_filling = false;   // the page writes its own edits: no change of the user's
  CString m_title;
};

class CVideoMsicPage : public CMFCPropertyPage {
 public:
  CVideoMsicPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void OnChanged();
  DECLARE_MESSAGE_MAP()
  CString m_title;
};

class CVideoOverlaySheet : public CMFCPropertySheet {
 public:
  explicit CVideoOverlaySheet(CWnd* parent);
  CMarkerGeoPage m_geoPage;
  CMarkerTxtPage m_txtPage;
};

// The watermark dialog (template 232): a 24-bit picture and its transparency, burnt by the capture
// graph into the live video; and the dialog that asks for a video stream's address (template 477).
#pragma once

#include <cstdint>

#include "platform/afx/afxdlgs.h"

struct VidlinkGraph;

class CWatermarkDlg : public CDialog {
 public:
  explicit CWatermarkDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  uint8_t m_nTransparency;              // percent, 0..100
  VidlinkGraph* m_hVidlink = nullptr;   // the live window's capture graph, set by the caller

 protected:
  void OnBrowse();
  DECLARE_MESSAGE_MAP()
};

class COpenurlDlg : public CDialog {
 public:
  explicit COpenurlDlg(CWnd* parent = nullptr);
  void DoDataExchange(CDataExchange* dx) override;
  CString m_strUrl;
};

// The broadcast address choice: an address typed by the user, blanks at both ends removed.
class CBroadcastDlg : public CDialog {
 public:
  explicit CBroadcastDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  CString m_strAddress;
};
// The choice the main frame's "Open Broadcast..." asks: the address goes into a buffer of 2048
// characters; nonzero when one was chosen.
int vidlink_openbroadcat(HWND owner, WCHAR* address);

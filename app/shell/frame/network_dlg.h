// The network camera's address settings (template 474): obtained automatically, or a fixed IP
// address, subnet mask and gateway. It edits the network-camera library's 388-byte record: an int
// flag (1 automatic), then the three addresses as dotted quads of 64 wide characters each.
#pragma once

#include <cstdint>

#include "platform/afx/afxdialog.h"

constexpr size_t kNetworkSettingsSize = 388;
constexpr size_t kNetworkAddressChars = 64;

class CNetworkDlg : public CDialog {
 public:
  // The record is edited in place on OK.
  CNetworkDlg(uint8_t* settings, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void OnAutomatic();
  void OnFixed();
  void EnableAddresses();
  uint8_t* m_settings;
  DECLARE_MESSAGE_MAP()
};

// The line profile window: one modeless window for the application that charts the red, green, blue
// and mean values along the profile line of the bound image view's host, exports them as text, and
// copies, captures (a new image through the host) or saves the chart.
#pragma once

#include <cstdint>
#include <vector>

#include "app/adjust/core/profile_data.h"
#include "app/adjust/ui/hmx_chart.h"
#include "app/adjust/ui/image_command_host.h"

class CProfileDlg : public CDialog {
 public:
  CProfileDlg() : CDialog(193) {}
  CHMXChart m_chart;
  ImageCommandHost* m_view = nullptr;   // the bound view's host, null once it is detached
  BOOL OnInitDialog() override;
  void OnOK() override { ShowWindow(SW_HIDE); }
  void OnCancel() override { ShowWindow(SW_HIDE); }
  void UpdateProfile();
  // The text export to a file; false when there was nothing to write or the file could not be made.
  BOOL ExportTo(const CString& path, const ProfileColumns& columns);

 protected:
  void OnBackground() { m_chart.ChooseBackground(); }
  void OnTitle();
  void OnCapture();
  void OnCopy();
  void OnSaveAs() { m_chart.SaveAsBitmap(); }
  void OnExport();
  bool Samples(std::vector<uint32_t>* out) const;
  DECLARE_MESSAGE_MAP()
};

// Which columns to export; all four checked when it opens.
class CChannelDlg : public CDialog {
 public:
  CChannelDlg(CWnd* parent = nullptr) : CDialog(1146, parent) {}
  int m_red = 1, m_green = 1, m_blue = 1, m_brightness = 1;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// The chart's title, at most 20 characters.
class CTitleDlg : public CDialog {
 public:
  CTitleDlg(CWnd* parent = nullptr) : CDialog(256, parent) {}
  CString m_title;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// The application's one profile window, or null.
CProfileDlg* PdProfileWindow();

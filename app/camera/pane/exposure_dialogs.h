// The exposure-time display and entry of the camera pane: CExposureButton, the label that turns into
// a push button under the mouse, and the four modal entry dialogs (milliseconds with decimals,
// minutes, hours, whole milliseconds for fbs devices).
#pragma once

#include <cstdint>
#include <string>

#include "app/camera/pane/rules/pane_rules.h"
#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdialog.h"
#include "platform/afx/afxwin.h"

class CExposureButton : public CButton {
 public:
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  bool Hovering() const { return m_nHover != 0; }

 protected:
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseLeave();
  int m_nHover = 0;
  DECLARE_MESSAGE_MAP()
};

class CExposureTimeBaseDlg : public CDialog {
 public:
  CExposureTimeBaseDlg(UINT id, uint32_t min, uint32_t max, uint32_t initial, CWnd* parent)
      : CDialog(id, parent), m_nMin(min), m_nMax(max), m_nInitial(initial) {}
  uint32_t m_nResult = 0;

 protected:
  std::string FieldText(int id) const;
  void ShowMessage(const char* key, bool outOfRange);
  void FocusField(int id);
  uint32_t m_nMin, m_nMax, m_nInitial;
};

class CExposureTimeDlg : public CExposureTimeBaseDlg {
 public:
  CExposureTimeDlg(uint32_t min, uint32_t max, uint32_t initial, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnEditChange();
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

// Minutes (hours = false) or hours dialog.
class CExposureTimeMDlg : public CExposureTimeBaseDlg {
 public:
  CExposureTimeMDlg(uint32_t min, uint32_t max, uint32_t initial, CWnd* parent = nullptr, bool hours = false);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool m_bHours;
};

class CExposureTimeHDlg : public CExposureTimeMDlg {
 public:
  CExposureTimeHDlg(uint32_t min, uint32_t max, uint32_t initial, CWnd* parent = nullptr)
      : CExposureTimeMDlg(min, max, initial, parent, true) {}
};

class CExposureTimeFbsDlg : public CExposureTimeBaseDlg {
 public:
  CExposureTimeFbsDlg(uint32_t min, uint32_t max, uint32_t initial, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

using zv::pane::FormatWithTwoStrings;
namespace zv::pane {
std::u16string Utf16(const std::string& text);
}

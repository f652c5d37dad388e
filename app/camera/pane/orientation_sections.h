// Flip, live histogram with level editing, and the power-frequency (anti-flicker) sections.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/camera/pane/camera_base_dlg.h"
#include "app/common/controls/histogram_controls.h"

// Keeps no copy of the flip state: the device is read on each update, and the boxes themselves
// hold the wanted state for Flip.
class CCameraFlipDlg : public CCameraBaseDlg {
 public:
  explicit CCameraFlipDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnParametersReloaded() override;

 protected:
  void OnHorizontal() { Flip(true); }
  void OnVertical() { Flip(false); }
  void Flip(bool horizontal);
  DECLARE_MESSAGE_MAP()
};

namespace zv::pane {
// A level edit that sends its message to the parent when Enter is pressed (the pane's own, apart
// from the main frame's edit of the same behaviour).
class CMFCEditWithReturn : public CEdit {
 public:
  void SetReturnMessage(UINT message) { m_nMessage = message; }

 protected:
  // Claims all keys from the dialog's keyboard handling; otherwise Enter would go to the default
  // button and not reach OnKeyDown.
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  // Zero means that no message is set.
  UINT m_nMessage = 0;
  DECLARE_MESSAGE_MAP()
};
}   // namespace zv::pane

// Receive runs on the camera's thread, the message handlers on the window's. The two sides share
// m_slots, and m_busy decides which side may touch a slot.
class CCameraHistogramDlg : public CCameraBaseDlg, public IHistogramGraph {
 public:
  explicit CCameraHistogramDlg(CameraDeviceState* state);
  void Setup();
  void OnDeviceAttached() override;
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnParametersReloaded() override { UpdateFromDevice(); }
  void RequestHistogram();
  BOOL GetRange(uint16_t low[4], uint16_t high[4]) override;
  BOOL SetRange(const uint16_t low[4], const uint16_t high[4]) override;
  CHistogramGraph& Graph() { return m_graph; }
  int Channel() const { return m_nChannel; }

  // The camera thread's side: copy into a free slot and post; dropped when both slots are busy.
  void Receive(const float* grey, const float* red, const float* green, const float* blue);

 protected:
  void FillChannels();
  void ShowLevels();
  void SetMono(bool mono);
  void ApplyLevel(bool left);
  LRESULT OnLeftLevel(WPARAM, LPARAM) {
    ApplyLevel(true);
    return 0;
  }
  LRESULT OnRightLevel(WPARAM, LPARAM) {
    ApplyLevel(false);
    return 0;
  }
  LRESULT OnHistogram(WPARAM slot, LPARAM);
  LRESULT OnChromeChanged(WPARAM, LPARAM);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnDefaults();
  void OnAuto();
  void OnChannel();
  bool Ready() const { return Camera() != nullptr; }

  CHistogramGraph m_graph;
  zv::pane::CMFCEditWithReturn m_left, m_right;
  // 0 blue, 1 green, 2 red, 3 gray, matching the level arrays. 4 means the three colours together
  // and must not be used as an index.
  int m_nChannel = 4;
  bool m_bMono = false;
  // Slot, then curve (grey, red, green, blue), then 256 bins.
  float m_slots[2][4][256] = {};
  // Bit n is set from the claim in Receive until OnHistogram has used slot n; a value of 3 means
  // that both are taken.
  std::atomic<unsigned> m_busy{0};
  DECLARE_MESSAGE_MAP()
};

// Light source of an own camera. The choice is open only while auto exposure is off.
class CCameraULsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraULsDlg(CameraDeviceState* state);
  void InitSection(const WCHAR* templateKey) override;
  void UpdateFromDevice() override;
  void OnParametersReloaded() override { UpdateFromDevice(); }
  void SetExposureWindow(HWND wnd) { m_hwndExposure = wnd; }

 protected:
  LRESULT OnAutoExposureSwitched(WPARAM, LPARAM);
  void OnRadio(UINT id);
  // Not owned; while it is null, OnRadio notifies nobody.
  HWND m_hwndExposure = nullptr;
  DECLARE_MESSAGE_MAP()
};

class CCameraSLsDlg : public CCameraBaseDlg {
 public:
  explicit CCameraSLsDlg(CameraDeviceState* state);
  void UpdateFromDevice() override;
  void OnCaptureState(BOOL set, UINT bits) override;
  void OnNetParam(UINT id, int value);

 protected:
  // Pass true to also require a readable range on the proc amp path; the other paths ignore the
  // argument.
  bool ReadDevice(bool withRange);
  void OnRadio(UINT id);
  DECLARE_MESSAGE_MAP()
};

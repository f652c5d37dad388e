// The service settings outside the camera pane: the hidden "Secret Settings" dialog (device filter,
// pipeline stages, camera SDK trace, RTP over RTSP, frame-rate limit, demosaic method), whose values
// live for the run only, and the modeless grey-calibration dialog that shows the average grey of a
// region of the live video.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "app/common/styles/vm_dialog.h"

// While on, the camera list shows only the configured DirectShow devices.
extern bool g_DeviceFilter;

namespace zv::pane {

// The run's service settings (initial values at every start).
struct ServiceSettings {
  uint32_t stages = 0xFFFFFFFF;   // own camera's pipeline: 1 white balance, 2 and 4 curve, 8 matrix
  int demosaic = 0;               // 0 bilinear, 1 VNG, 2 PPG, 3 AHD (camera SDK option 18)
  bool rtpOverRtsp = false;       // network cameras stream RTP over the RTSP connection
};
ServiceSettings& Service();

// The pipeline stages the three check boxes leave: all bits, less those of the unchecked stages.
constexpr uint32_t PipelineStages(bool white_balance, bool curve, bool matrix) {
  uint32_t stages = 0xFFFFFFFF;
  if (!white_balance) stages &= ~1u;
  if (!curve) stages &= ~(2u | 4u);
  if (!matrix) stages &= ~8u;
  return stages;
}

}   // namespace zv::pane

class CDeviceFilterDlg : public CVmDialog {
 public:
  // astro: the astronomy edition, whose frame-rate limits can be changed.
  explicit CDeviceFilterDlg(bool astro);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  bool m_bAstro;
};

// The average grey of a region of the live video (graph: the capture-graph library's handle). Made on
// the heap and shown modeless; OK, Cancel or Escape end it, and it deletes itself after telling
// `gone`.
class CGreycalibrationDlg : public CVmDialog {
 public:
  CGreycalibrationDlg(const RECT& region, void* graph, std::function<void()> gone);
  BOOL CreateModeless(CWnd* parent);
  // A new region (video pixels): the measurement starts again there.
  void SetRegion(const RECT& region);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { DestroyWindow(); }
  void OnCancel() override { DestroyWindow(); }
  void OnDestroy();
  void PostNcDestroy() override;
  LRESULT OnGreyLevel(WPARAM level, LPARAM);
  RECT m_region;
  void* m_graph;
  std::function<void()> m_gone;
  DECLARE_MESSAGE_MAP()
};

/*
 * Runs two service dialogs. The settings dialog fills its controls from the shared settings, the
 * camera SDK and the video library, and on OK writes them back to the same places; cancelling
 * changes nothing. The grey dialog registers its window with the video library, shows each reading
 * that arrives as a message, and unregisters when it is destroyed.
 */
#include "app/camera/pane/service_dialogs.h"

#include <cstdio>
#include <string>

#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/vidlink_calls.h"
#include "app/common/sdk/camera_sdk.h"

bool g_DeviceFilter = true;

namespace zv::pane {

// Built on first use and shared by all callers, so a change made through the reference is seen
// everywhere at once.
ServiceSettings& Service() {
  static ServiceSettings settings;
  return settings;
}

}   // namespace zv::pane

using namespace zv::pane;

namespace {

// The library is handed this number and the message map listens for it, so both must use the same
// constant.
constexpr UINT WM_SCOPE_GREYLEVEL = 2135;
// The position in this list is the stored method number, so the order must match
// ServiceSettings::demosaic.
const WCHAR* const kDemosaicNames[] = {L"BILINEAR", L"VNG", L"PPG", L"AHD"};

// An edit's text as an unsigned number (digits only; anything else ends it).
int UnsignedOf(HWND dlg, int id) {
  WCHAR text[32] = {};
  ::GetDlgItemTextW(dlg, id, text, 32);
  unsigned value = 0;
  // Stops once the value reaches 100000, so at most six significant digits are taken and the
  // result fits an int: 1234567 gives 123456. Empty text gives 0.
  for (const WCHAR* p = text; *p >= L'0' && *p <= L'9' && value < 100000; ++p) value = value * 10 + (*p - L'0');
  return static_cast<int>(value);
}

}   // namespace

// ---- CDeviceFilterDlg ----

CDeviceFilterDlg::CDeviceFilterDlg(bool astro) : CVmDialog(IDD_DEVICE_FILTER, nullptr), m_bAstro(astro) {}

BOOL CDeviceFilterDlg::OnInitDialog() {
  CVmDialog::OnInitDialog();
  ThemeChildren();
  const ServiceSettings& s = Service();
  CheckRadioButton(IDC_FILTER_ENABLE, IDC_FILTER_DISABLE, g_DeviceFilter ? IDC_FILTER_ENABLE : IDC_FILTER_DISABLE);
  CheckDlgItem(m_hWnd, IDC_STAGE_WB, (s.stages & 1) != 0);
  // One box stands for two bits; either one checks it, and OK then sets or clears both.
  CheckDlgItem(m_hWnd, IDC_STAGE_CURVE, (s.stages & (2 | 4)) != 0);
  CheckDlgItem(m_hWnd, IDC_STAGE_MATRIX, (s.stages & 8) != 0);
  int trace = 0;
  // SDK entry points may be absent, in which case the box shows trace as off.
  if (zv::g_CameraSdk.Zoltcam_get_Dbgview) zv::g_CameraSdk.Zoltcam_get_Dbgview(&trace);
  CheckDlgItem(m_hWnd, IDC_SDK_TRACE, trace != 0);
  CheckDlgItem(m_hWnd, IDC_RTP_OVER_RTSP, s.rtpOverRtsp);
  int limit = 0, baseline = 100;
  vidlink_get_framerate(&limit, &baseline);
  SetDlgItemInt(IDC_RATE_LIMIT, static_cast<UINT>(limit), FALSE);
  SetDlgItemInt(IDC_RATE_BASELINE, static_cast<UINT>(baseline), FALSE);
  // The ranges bind the arrows, not typed text.
  SendDlgItemMessageW(IDC_RATE_LIMIT_SPIN, UDM_SETRANGE32, 0, 63);
  SendDlgItemMessageW(IDC_RATE_BASELINE_SPIN, UDM_SETRANGE32, 10, 200);
  for (const WCHAR* name : kDemosaicNames)
    SendDlgItemMessageW(IDC_DEMOSAIC, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // Must follow the adding of the names, as a selection needs an existing entry.
  SendDlgItemMessageW(IDC_DEMOSAIC, CB_SETCURSEL, static_cast<WPARAM>(s.demosaic), 0);
  if (!m_bAstro)
    for (int id : {IDC_RATE_LIMIT, IDC_RATE_LIMIT_SPIN, IDC_RATE_BASELINE, IDC_RATE_BASELINE_SPIN})
      EnableDlgItem(m_hWnd, id, false);
  return TRUE;
}

void CDeviceFilterDlg::OnOK() {
  ServiceSettings& s = Service();
  g_DeviceFilter = IsDlgItemChecked(m_hWnd, IDC_FILTER_ENABLE);
  // Rebuilt from all ones rather than edited: with only white balance unchecked the result is
  // 0xFFFFFFFE.
  s.stages = PipelineStages(IsDlgItemChecked(m_hWnd, IDC_STAGE_WB), IsDlgItemChecked(m_hWnd, IDC_STAGE_CURVE),
                            IsDlgItemChecked(m_hWnd, IDC_STAGE_MATRIX));
  if (zv::g_CameraSdk.Zoltcam_put_Dbgview) zv::g_CameraSdk.Zoltcam_put_Dbgview(IsDlgItemChecked(m_hWnd, IDC_SDK_TRACE));
  s.rtpOverRtsp = IsDlgItemChecked(m_hWnd, IDC_RTP_OVER_RTSP);
  if (zv::g_CameraSdk.Zoltnam_PriFlag) zv::g_CameraSdk.Zoltnam_PriFlag(s.rtpOverRtsp ? 1 : 0, 1);
  // Sent as shown, also while the edits are greyed; the library keeps them in its ranges.
  vidlink_set_framerate(UnsignedOf(m_hWnd, IDC_RATE_LIMIT), UnsignedOf(m_hWnd, IDC_RATE_BASELINE));
  const auto method = static_cast<int>(SendDlgItemMessageW(IDC_DEMOSAIC, CB_GETCURSEL, 0, 0));
  // With nothing selected the combo box returns -1, and the earlier method is kept.
  if (method >= 0 && method < 4) s.demosaic = method;
  CVmDialog::OnOK();
}

// ---- CGreycalibrationDlg ----

BEGIN_MESSAGE_MAP(CGreycalibrationDlg, CVmDialog)
ON_WM_DESTROY()
ON_MESSAGE(WM_SCOPE_GREYLEVEL, OnGreyLevel)
END_MESSAGE_MAP()

CGreycalibrationDlg::CGreycalibrationDlg(const RECT& region, void* graph, std::function<void()> gone)
    : CVmDialog(IDD_GREY_CALIBRATION, nullptr), m_region(region), m_graph(graph), m_gone(std::move(gone)) {}

BOOL CGreycalibrationDlg::CreateModeless(CWnd* parent) {
  return Create(IDD_GREY_CALIBRATION, parent);
}

BOOL CGreycalibrationDlg::OnInitDialog() {
  CVmDialog::OnInitDialog();
  ThemeChildren();
  // The window must exist by now, since its handle is where the readings are sent.
  vidlink_set_greycalibration(m_graph, m_region, m_hWnd, WM_SCOPE_GREYLEVEL);
  TranslateDialog(m_hWnd, L"IDD_GREYCALIBRATION");
  return TRUE;
}

// Before the window exists the region is only stored; OnInitDialog passes it on later.
void CGreycalibrationDlg::SetRegion(const RECT& region) {
  m_region = region;
  if (m_hWnd) vidlink_set_greycalibration(m_graph, m_region, m_hWnd, WM_SCOPE_GREYLEVEL);
}

// The level arrives in tenths: 1234 is shown as 123.4.
LRESULT CGreycalibrationDlg::OnGreyLevel(WPARAM level, LPARAM) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(level) / 10.0);
  SetDlgText(m_hWnd, IDC_GREY_LEVEL, std::string(text));
  return 0;
}

// Unregisters while the handle is still valid, so the library holds no window that is gone.
void CGreycalibrationDlg::OnDestroy() {
  vidlink_set_greycalibration(m_graph, RECT{}, nullptr, 0);
  CVmDialog::OnDestroy();
}

// The last call MFC makes for the window, so the object can go now. The callback runs first
// because it is a member, and nothing may touch the object after the delete.
void CGreycalibrationDlg::PostNcDestroy() {
  if (m_gone) m_gone();
  delete this;
}

/*
 * Runs the white-balance sections of the camera pane, one dialog class for each way a camera
 * offers the setting: temperature and tint, network RGB gains, the own camera's RGB gains, a
 * DirectShow or network white-balance value, and fbs red and blue. UpdateFromDevice decides which
 * controls are enabled and pulls in the current values, while slider and button handlers write
 * straight to the device. The own camera's one-push answers through a callback that posts a
 * message, and the controls change when the window handles it. Network values also arrive through
 * OnNetParam, which skips a slider being dragged; DirectShow and fbs values are polled by a timer.
 */
#include "app/camera/pane/wb_sections.h"

// clang-format off
#include <dshow.h>
// clang-format on

#include <cstdio>

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/dshow_controls.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/pane_rules.h"
#include "app/camera/pane/vidlink_calls.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

namespace {

// The window handle travels as ctx, and a result that comes after the window is gone is dropped.
// Temperature goes in wParam and tint in lParam, the order in which OnOnePushResult unpacks them.
void CALLBACK PostTempTint(int temp, int tint, void* ctx) {
  HWND wnd = static_cast<HWND>(ctx);
  if (::IsWindow(wnd))
    ::PostMessageW(wnd, WM_SECTION_ONEPUSH_TEMPTINT, static_cast<WPARAM>(temp), static_cast<LPARAM>(tint));
}

// The message carries no gains; it only says that they are ready, and OnOnePushResult reads them
// back from the camera.
void CALLBACK PostGains(const int[3], void* ctx) {
  HWND wnd = static_cast<HWND>(ctx);
  if (::IsWindow(wnd)) ::PostMessageW(wnd, WM_SECTION_ONEPUSH_GAINS_DONE, 0, 0);
}

// Index 0 is red, 1 green and 2 blue. The same index selects the availability and drag flags, the
// entries of the gains array and the parameter kZoltnamParaRedGain + i, so the order of these
// tables must not change.
const int kGainSliders[3] = {IDC_RED_SLIDER, IDC_GREEN_SLIDER, IDC_BLUE_SLIDER};
const int kGainTexts[3] = {IDC_RED_TEXT, IDC_GREEN_TEXT, IDC_BLUE_TEXT};

}   // namespace

// ---- temperature and tint ----

BEGIN_MESSAGE_MAP(CCameraWBBaseDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_WB_ONEPUSH, OnOnePush)
ON_BN_CLICKED(IDC_WB_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_WB_AUTO, OnAutoWb)
ON_WM_HSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_TEMP_SLIDER, OnReleasedTemp)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_TINT_SLIDER, OnReleasedTint)
ON_MESSAGE(WM_SECTION_ONEPUSH_TEMPTINT, OnOnePushResult)
END_MESSAGE_MAP()

CCameraWBBaseDlg::CCameraWBBaseDlg(UINT templateId, CameraDeviceState* state) : CCameraBaseDlg(templateId, state) {}

void CCameraWBBaseDlg::Setup() {
  InitSection(L"IDD_CAMERAWB");
  SetSliderRange(m_hWnd, IDC_TEMP_SLIDER, 2000, 15000);
  SetSliderRange(m_hWnd, IDC_TINT_SLIDER, 200, 2500);
  // A trackbar clamps its position to its range, so the ranges have to be set first: in the
  // control's initial range of 0 to 100, a temperature of 6503 would end up at 100.
  OnDefaults();
}

void CCameraWBBaseDlg::Show(int temp, int tint) {
  SetSliderPos(m_hWnd, IDC_TEMP_SLIDER, temp);
  SetDlgText(m_hWnd, IDC_TEMP_TEXT, IntText(temp));
  SetSliderPos(m_hWnd, IDC_TINT_SLIDER, tint);
  SetDlgText(m_hWnd, IDC_TINT_TEXT, IntText(tint));
}

void CCameraWBBaseDlg::UpdateFromDevice() {
  bool enable = false;
  if (Camera()) {
    m_bAvailable = 1;
    enable = Ready();
  } else if (NetTempTint()) {
    // A network camera needs both parameters, and it is also ruled out when its automatic white
    // balance cannot be changed but is on by default. With temperature and tint available,
    // automatic unavailable and its default 1, the result is 0 and the sliders stay disabled.
    m_bAvailable = NetAvailable(kZoltnamParaTemperature) && NetAvailable(kZoltnamParaTint) &&
                   !(!NetAvailable(kZoltnamParaAutoWhiteBalance) && NetParam(kZoltnamParaAutoWhiteBalance).def != 0);
    enable = Ready() && m_bAvailable;
  }
  for (int id : {IDC_TEMP_SLIDER, IDC_TINT_SLIDER, IDC_WB_DEFAULTS}) EnableDlgItem(m_hWnd, id, enable);
  OnParametersReloaded();
}

// For a network camera the temperature read alone decides whether anything is shown; the result of
// the tint read is not looked at. When the deciding read fails, the sliders keep their last
// positions.
void CCameraWBBaseDlg::OnParametersReloaded() {
  if (!Ready()) return;
  int temp = 6503, tint = 1000;
  bool ok = false;
  if (IZoltcam* c = Camera()) {
    ok = SUCCEEDED(c->get_TempTint(&temp, &tint));
  } else if (NetTempTint()) {
    ok = NetGet(kZoltnamParaTemperature, &temp) >= 0;
    NetGet(kZoltnamParaTint, &tint);
  }
  if (ok) Show(temp, tint);
}

// A report from the camera during a drag would pull the slider away from the mouse, so a parameter
// is ignored while its own drag flag is set. The other slider still follows its reports.
void CCameraWBBaseDlg::OnNetParam(UINT id, int value) {
  if (id == kZoltnamParaTemperature && !m_bDragTemp) {
    SetSliderPos(m_hWnd, IDC_TEMP_SLIDER, value);
    SetDlgText(m_hWnd, IDC_TEMP_TEXT, IntText(value));
  } else if (id == kZoltnamParaTint && !m_bDragTint) {
    SetSliderPos(m_hWnd, IDC_TINT_SLIDER, value);
    SetDlgText(m_hWnd, IDC_TINT_TEXT, IntText(value));
  }
}

void CCameraWBBaseDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  if (!Ready()) return;
  const int id = ScrollId(bar);
  if (id != IDC_TEMP_SLIDER && id != IDC_TINT_SLIDER) return;
  const int value = SliderPos(m_hWnd, id);
  SetDlgText(m_hWnd, id == IDC_TEMP_SLIDER ? IDC_TEMP_TEXT : IDC_TINT_TEXT, IntText(value));
  // The own camera takes temperature and tint in one call, so both sliders are read even though
  // one moved. A network camera has a parameter for each, and only the moved one is sent.
  if (IZoltcam* c = Camera()) {
    const int temp = SliderPos(m_hWnd, IDC_TEMP_SLIDER), tint = SliderPos(m_hWnd, IDC_TINT_SLIDER);
    c->put_TempTint(temp, tint);
  } else if (NetTempTint() && m_bAvailable) {
    (id == IDC_TEMP_SLIDER ? m_bDragTemp : m_bDragTint) = 1;
    // The drag flag is set before the value is sent, so a report of this parameter coming back
    // through OnNetParam cannot move the slider under the mouse.
    NetPut(id == IDC_TEMP_SLIDER ? kZoltnamParaTemperature : kZoltnamParaTint, value);
  }
}

// OnNetParam ignores a parameter whose drag flag is set, so the flag is cleared before the value
// read back is handed to it. Reading back makes the slider settle on what the camera holds, which
// may differ from the last position sent. A failed read leaves the slider where the user let go.
void CCameraWBBaseDlg::EndDrag(int param, int* flag, LRESULT* result) {
  *flag = 0;
  *result = 0;
  if (!NetTempTint()) return;
  int value = NetParam(static_cast<unsigned>(param)).def;
  if (NetGet(param, &value) >= 0 && !*flag) OnNetParam(static_cast<UINT>(param), value);
}

// The own camera goes to the fixed pair 6503 and 1000, a network camera to the defaults it reports
// for each parameter. The device is written only when ready, but the sliders can be reset without
// one, which Setup relies on for the first display.
void CCameraWBBaseDlg::OnDefaults() {
  int temp = 6503, tint = 1000;
  if (IZoltcam* c = Camera()) {
    if (Ready()) c->put_TempTint(temp, tint);
  } else if (NetTempTint()) {
    if (!m_bAvailable) return;
    temp = NetParam(kZoltnamParaTemperature).def, tint = NetParam(kZoltnamParaTint).def;
    if (Ready()) {
      NetPut(kZoltnamParaTemperature, temp);
      NetPut(kZoltnamParaTint, tint);
    }
  }
  if (m_bAvailable) Show(temp, tint);
}

void CCameraWBBaseDlg::OnOnePush() {
  if (!Ready()) return;
  // The own camera works on its own time and answers through PostTempTint; a network camera is
  // started by writing 1 to its automatic parameter. The flags sort the network cameras: with
  // neither 0x10 nor 0x40 they are pushed here, 0x10 calls for the checkbox, 0x40 alone for the
  // one-push of the gain section, and 0x50 for the gain section's checkbox.
  if (IZoltcam* c = Camera())
    c->AwbTempTintOnePush(PostTempTint, m_hWnd);
  else if (NetCamera() && NetAvailable(kZoltnamParaAutoWhiteBalance) && !(m_pNet->Flags() & (0x10 | 0x40)))
    NetPut(kZoltnamParaAutoWhiteBalance, 1);
}

// The posted result can arrive after the camera has been detached, and is then dropped.
LRESULT CCameraWBBaseDlg::OnOnePushResult(WPARAM temp, LPARAM tint) {
  if (Camera()) Show(static_cast<int>(temp), static_cast<int>(tint));
  return 0;
}

void CCameraWBBaseDlg::OnAutoWb() {
  if (!Ready() || !NetTempTint() || !NetAvailable(kZoltnamParaAutoWhiteBalance)) return;
  const bool checked = IsDlgItemChecked(m_hWnd, IDC_WB_AUTO);
  if (m_pNet->Flags() & 0x10) NetPut(kZoltnamParaAutoWhiteBalance, checked);
  // While automatic is ticked the camera chooses the values, so both sliders are locked, and they
  // are released when it is unticked.
  EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, !checked);
  EnableDlgItem(m_hWnd, IDC_TINT_SLIDER, !checked);
}

BOOL CCameraUWBDlg::CreateSection(CWnd* parent) {
  // The template depends on the host's language, so it is chosen here, just before the base class
  // creates the window from it; the id given in the constructor is only a starting value.
  m_nTemplate = zv::pane::UwbTemplateFor(Host().language);
  return CCameraWBBaseDlg::CreateSection(parent);
}

CCameraUWBDlg::CCameraUWBDlg(CameraDeviceState* state) : CCameraWBBaseDlg(IDD_CAMERA_UWB, state) {
  static const std::pair<int, int> kLayout[] = {{1065, 2},  {1068, 2},  {1062, 1}, {1066, 1},
                                                {1058, 32}, {1060, 64}, {1052, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

// One-push is offered for the own camera only, so a network camera shown in this section gets its
// sliders but not the button.
void CCameraUWBDlg::UpdateFromDevice() {
  CCameraWBBaseDlg::UpdateFromDevice();
  EnableDlgItem(m_hWnd, IDC_WB_ONEPUSH, Camera() && Ready());
}

CCameraNetOnePushWBDlg::CCameraNetOnePushWBDlg(CameraDeviceState* state)
    : CCameraWBBaseDlg(IDD_CAMERA_NETONEPUSHWB, state) {
  static const std::pair<int, int> kLayout[] = {{1065, 2}, {1068, 2}, {1062, 1}, {1066, 1}, {1058, 32}, {1060, 64}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraNetOnePushWBDlg::UpdateFromDevice() {
  // The base class runs first because it refreshes m_bAvailable, which the button's condition
  // reads.
  CCameraWBBaseDlg::UpdateFromDevice();
  EnableDlgItem(m_hWnd, IDC_WB_ONEPUSH,
                NetCamera() && !(m_pNet->Flags() & (0x10 | 0x40)) && NetAvailable(kZoltnamParaAutoWhiteBalance) &&
                    Ready() && m_bAvailable);
}

CCameraNetCheckWBDlg::CCameraNetCheckWBDlg(CameraDeviceState* state) : CCameraWBBaseDlg(IDD_CAMERA_NETCHECKWB, state) {
  static const std::pair<int, int> kLayout[] = {{1065, 2}, {1068, 2}, {1062, 1}, {1066, 1}, {1060, 4}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraNetCheckWBDlg::UpdateFromDevice() {
  CCameraWBBaseDlg::UpdateFromDevice();
  EnableDlgItem(m_hWnd, IDC_WB_AUTO,
                NetTempTint() && (m_pNet->Flags() & 0x10) && NetAvailable(kZoltnamParaAutoWhiteBalance) && Ready() &&
                    m_bAvailable);
}

// The base UpdateFromDevice ends by calling this method virtually, so the checkbox is refreshed on
// an attach or update as well as after a reload. If the automatic state cannot be read, the tick
// stays as it is.
void CCameraNetCheckWBDlg::OnParametersReloaded() {
  CCameraWBBaseDlg::OnParametersReloaded();
  int on = 0;
  if (Ready() && NetTempTint() && NetGet(kZoltnamParaAutoWhiteBalance, &on) >= 0)
    CheckDlgItem(m_hWnd, IDC_WB_AUTO, on != 0);
}

// ---- network RGB gains ----

BEGIN_MESSAGE_MAP(CCameraNetGainWBDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_WB_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
ON_NOTIFY_RANGE(NM_RELEASEDCAPTURE, IDC_RED_SLIDER, IDC_BLUE_SLIDER, OnReleased)
END_MESSAGE_MAP()

CCameraNetGainWBDlg::CCameraNetGainWBDlg(UINT templateId, CameraDeviceState* state)
    : CCameraBaseDlg(templateId, state) {}

void CCameraNetGainWBDlg::Setup() {
  InitSection(L"IDD_CAMERAWB");
  for (int i = 0; i < 3; ++i) {
    // This range is provisional; UpdateFromDevice replaces it with the camera's own limits for
    // each gain that is available.
    SetSliderRange(m_hWnd, kGainSliders[i], -128, 128);
    SetDlgText(m_hWnd, kGainTexts[i], std::string("0"));
  }
}

void CCameraNetGainWBDlg::Show(int i, int value) {
  SetSliderPos(m_hWnd, kGainSliders[i], value);
  SetDlgText(m_hWnd, kGainTexts[i], IntText(value));
}

// Each channel is judged alone, so a camera may offer red and blue without green. The parameter
// ids are reached as kZoltnamParaRedGain + i, which relies on red, green and blue having
// consecutive numbers.
void CCameraNetGainWBDlg::UpdateFromDevice() {
  for (int i = 0; i < 3; ++i) {
    const unsigned id = static_cast<unsigned>(kZoltnamParaRedGain + i);
    m_bAvailable[i] = GainCamera() && NetAvailable(id);
    if (m_bAvailable[i]) {
      // The range is set before the value is shown, since a position outside the old range would
      // be clamped to it.
      SetSliderRange(m_hWnd, kGainSliders[i], NetParam(id).min, NetParam(id).max);
      int value = 0;
      if (NetGet(static_cast<int>(id), &value) >= 0) Show(i, value);
    }
    EnableDlgItem(m_hWnd, kGainSliders[i], m_bAvailable[i] != 0);
  }
  EnableDlgItem(m_hWnd, IDC_WB_DEFAULTS, AnyGain());
}

void CCameraNetGainWBDlg::OnNetParam(UINT id, int value) {
  // The range test has to stay ahead of the drag test, because the id becomes an array index only
  // once it is known to lie between red and blue.
  if (id >= kZoltnamParaRedGain && id <= kZoltnamParaBlueGain && !m_bDrag[id - kZoltnamParaRedGain])
    Show(static_cast<int>(id - kZoltnamParaRedGain), value);
}

void CCameraNetGainWBDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  const int id = ScrollId(bar);
  for (int i = 0; i < 3; ++i)
    if (kGainSliders[i] == id && m_bAvailable[i]) {
      // Marks the channel as dragged before the write, so that its reports are held off until
      // OnReleased.
      m_bDrag[i] = 1;
      const int value = SliderPos(m_hWnd, id);
      SetDlgText(m_hWnd, kGainTexts[i], IntText(value));
      NetPut(kZoltnamParaRedGain + i, value);
    }
}

// The flag is cleared even for a channel that is not available. For an available one the gain is
// read back, so the slider ends on the value the camera accepted.
void CCameraNetGainWBDlg::OnReleased(UINT id, NMHDR*, LRESULT* result) {
  *result = 0;
  for (int i = 0; i < 3; ++i)
    if (kGainSliders[i] == static_cast<int>(id)) {
      m_bDrag[i] = 0;
      if (!m_bAvailable[i]) return;
      int value = NetParam(static_cast<unsigned>(kZoltnamParaRedGain + i)).def;
      if (NetGet(kZoltnamParaRedGain + i, &value) >= 0 && !m_bDrag[i]) Show(i, value);
    }
}

// The defaults are the camera's own, channel by channel; a channel that is not available is
// neither shown nor written.
void CCameraNetGainWBDlg::OnDefaults() {
  for (int i = 0; i < 3; ++i)
    if (m_bAvailable[i]) {
      const int def = NetParam(static_cast<unsigned>(kZoltnamParaRedGain + i)).def;
      Show(i, def);
      NetPut(kZoltnamParaRedGain + i, def);
    }
}

BEGIN_MESSAGE_MAP(CCameraNetOnePushGainWBDlg, CCameraNetGainWBDlg)
ON_BN_CLICKED(IDC_WB_ONEPUSH, OnOnePush)
END_MESSAGE_MAP()

CCameraNetOnePushGainWBDlg::CCameraNetOnePushGainWBDlg(CameraDeviceState* state)
    : CCameraNetGainWBDlg(IDD_CAMERA_NETONEPUSHGAINWB, state) {
  static const std::pair<int, int> kLayout[] = {{1350, 2}, {1351, 2}, {1352, 2},  {1347, 1},
                                                {1348, 1}, {1349, 1}, {1058, 32}, {1060, 64}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

bool CCameraNetOnePushGainWBDlg::CanPush() const {
  const uint32_t flags = m_pNet->Flags();
  return NetCamera() && (flags & 0x40) && !(flags & 0x10) && NetAvailable(kZoltnamParaAutoWhiteBalance);
}

void CCameraNetOnePushGainWBDlg::UpdateFromDevice() {
  CCameraNetGainWBDlg::UpdateFromDevice();
  EnableDlgItem(m_hWnd, IDC_WB_ONEPUSH, CanPush() && AnyGain());
}

void CCameraNetOnePushGainWBDlg::OnOnePush() {
  if (CanPush()) NetPut(kZoltnamParaAutoWhiteBalance, 1);
}

BEGIN_MESSAGE_MAP(CCameraNetCheckGainWBDlg, CCameraNetGainWBDlg)
ON_BN_CLICKED(IDC_WB_AUTO, OnAutoWb)
END_MESSAGE_MAP()

CCameraNetCheckGainWBDlg::CCameraNetCheckGainWBDlg(CameraDeviceState* state)
    : CCameraNetGainWBDlg(IDD_CAMERA_NETCHECKGAINWB, state) {
  static const std::pair<int, int> kLayout[] = {{1350, 2}, {1351, 2}, {1352, 2}, {1347, 1},
                                                {1348, 1}, {1349, 1}, {1060, 64}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

bool CCameraNetCheckGainWBDlg::CanCheck() const {
  // Both bits must be set, not just one of them: flags 0x40 give 0x40 after the mask, which is not
  // 0x50, so such a camera fails here and is served by the one-push section instead.
  return NetCamera() && (m_pNet->Flags() & 0x50) == 0x50 && NetAvailable(kZoltnamParaAutoWhiteBalance);
}

void CCameraNetCheckGainWBDlg::UpdateFromDevice() {
  CCameraNetGainWBDlg::UpdateFromDevice();
  EnableDlgItem(m_hWnd, IDC_WB_AUTO, CanCheck() && AnyGain());
}

// The tick is written as the new automatic state and the gain sliders are not locked, unlike the
// temperature section, where they follow the checkbox.
void CCameraNetCheckGainWBDlg::OnAutoWb() {
  if (CanCheck()) NetPut(kZoltnamParaAutoWhiteBalance, IsDlgItemChecked(m_hWnd, IDC_WB_AUTO));
}

// ---- own camera RGB gains ----

BEGIN_MESSAGE_MAP(CCameraUWBAscomDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_WB_GAIN_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_WB_ONEPUSH, OnOnePush)
ON_WM_HSCROLL()
ON_MESSAGE(WM_SECTION_ONEPUSH_GAINS_DONE, OnOnePushResult)
END_MESSAGE_MAP()

CCameraUWBAscomDlg::CCameraUWBAscomDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_UWBASCOM, state) {
  static const std::pair<int, int> kLayout[] = {{1350, 2}, {1351, 2}, {1352, 2},  {1347, 1},
                                                {1348, 1}, {1349, 1}, {1058, 32}, {1356, 64}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraUWBAscomDlg::Setup() {
  InitSection(L"IDD_CAMERAWB");
  for (int i = 0; i < 3; ++i) {
    SetSliderRange(m_hWnd, kGainSliders[i], -128, 128);
    SetDlgText(m_hWnd, kGainTexts[i], std::string("0"));
  }
}

void CCameraUWBAscomDlg::UpdateFromDevice() {
  for (int id : {IDC_RED_SLIDER, IDC_GREEN_SLIDER, IDC_BLUE_SLIDER, IDC_WB_ONEPUSH, IDC_WB_GAIN_DEFAULTS})
    EnableDlgItem(m_hWnd, id, Ready());
  OnParametersReloaded();
}

// This also finishes a one-push, whose message brings no values. The camera returns all three
// gains in one call, so either every slider is updated or, on a failed read, none.
void CCameraUWBAscomDlg::OnParametersReloaded() {
  int gains[3] = {};
  if (!Ready() || FAILED(Camera()->get_WhiteBalanceGain(gains))) return;
  for (int i = 0; i < 3; ++i) {
    SetSliderPos(m_hWnd, kGainSliders[i], gains[i]);
    SetDlgText(m_hWnd, kGainTexts[i], IntText(gains[i]));
  }
}

void CCameraUWBAscomDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  if (!Ready()) return;
  int gains[3];
  // The camera takes the three gains together, so all the sliders are read although one moved;
  // only the text of the moved one needs rewriting.
  for (int i = 0; i < 3; ++i) gains[i] = SliderPos(m_hWnd, kGainSliders[i]);
  const int id = ScrollId(bar);
  for (int i = 0; i < 3; ++i)
    if (kGainSliders[i] == id) SetDlgText(m_hWnd, kGainTexts[i], IntText(gains[i]));
  Camera()->put_WhiteBalanceGain(gains);
}

// The display goes to zero even when no camera is ready, whereas the write needs one.
void CCameraUWBAscomDlg::OnDefaults() {
  int gains[3] = {0, 0, 0};
  if (Ready()) Camera()->put_WhiteBalanceGain(gains);
  for (int i = 0; i < 3; ++i) {
    SetSliderPos(m_hWnd, kGainSliders[i], 0);
    SetDlgText(m_hWnd, kGainTexts[i], std::string("0"));
  }
}

void CCameraUWBAscomDlg::OnOnePush() {
  if (Ready()) Camera()->AwbGainOnePush(PostGains, m_hWnd);
}

LRESULT CCameraUWBAscomDlg::OnOnePushResult(WPARAM, LPARAM) {
  OnParametersReloaded();
  return 0;
}

// ---- video-processing white balance ----

BEGIN_MESSAGE_MAP(CCameraSWBDlg, CCameraBaseDlg)
ON_WM_HSCROLL()
ON_BN_CLICKED(IDC_WB_AUTO, OnAutoWb)
ON_BN_CLICKED(IDC_WB_DEFAULTS, OnDefaults)
ON_WM_TIMER()
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_TEMP_SLIDER, OnReleased)
END_MESSAGE_MAP()

CCameraSWBDlg::CCameraSWBDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SWB, state) {
  static const std::pair<int, int> kLayout[] = {{1065, 2}, {1062, 1}, {1060, 4}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraSWBDlg::Setup() {
  InitSection(L"IDD_CAMERAWB");
  SetSliderRange(m_hWnd, IDC_TEMP_SLIDER, 2000, 15000);
  ShowTemp(6503);
  // The timer can run whatever the source is, since Poll returns at once unless a DirectShow
  // device with white-balance support is in use.
  SetTimer(1, 1000, nullptr);
}

void CCameraSWBDlg::ShowTemp(int value) {
  SetSliderPos(m_hWnd, IDC_TEMP_SLIDER, value);
  SetDlgText(m_hWnd, IDC_TEMP_TEXT, IntText(value));
}

void CCameraSWBDlg::UpdateFromDevice() {
  // The capabilities are cleared first and set again only after a successful range query. Until
  // then the DirectShow branches of Poll and of the handlers do nothing, so the abilities of a
  // previous device cannot leak into the next.
  m_nCaps = 0;
  if (UvcNet()) {
    int temp = NetParam(kZoltnamParaTemperature).def, on = 1;
    NetGet(kZoltnamParaTemperature, &temp);
    SetSliderRange(m_hWnd, IDC_TEMP_SLIDER, NetParam(kZoltnamParaTemperature).min,
                   NetParam(kZoltnamParaTemperature).max);
    ShowTemp(temp);
    // When the automatic parameter cannot be changed, its default stands for the state: the box
    // shows it but is locked. With a default of 1 the temperature slider is locked too, even if
    // the temperature itself is available.
    if (!NetAvailable(kZoltnamParaAutoWhiteBalance)) {
      on = NetParam(kZoltnamParaAutoWhiteBalance).def;
      EnableDlgItem(m_hWnd, IDC_WB_AUTO, false);
    } else {
      NetGet(kZoltnamParaAutoWhiteBalance, &on);
      EnableDlgItem(m_hWnd, IDC_WB_AUTO, true);
    }
    CheckDlgItem(m_hWnd, IDC_WB_AUTO, on != 0);
    EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, NetAvailable(kZoltnamParaTemperature) && !on);
    EnableDlgItem(m_hWnd, IDC_WB_DEFAULTS,
                  NetAvailable(kZoltnamParaTemperature) || NetAvailable(kZoltnamParaAutoWhiteBalance));
    return;
  }
  if (Dshow()) {
    if (DshowProcAmp* pa = OpenProcAmp(*m_pGraph)) {
      LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
      if (SUCCEEDED(pa->GetRange(VideoProcAmp_WhiteBalance, &mn, &mx, &step, &def, &caps))) {
        // Bit 1 means automatic and bit 2 manual, as in the DirectShow flags. With 3 both the
        // checkbox and the slider can be used; with 2 the checkbox is disabled and the slider
        // works; with 1 all three controls are disabled, since the slider and the defaults need
        // manual.
        m_nCaps = static_cast<int>(caps & 3);
        SetSliderRange(m_hWnd, IDC_TEMP_SLIDER, static_cast<int>(mn), static_cast<int>(mx));
        if (SUCCEEDED(pa->Get(VideoProcAmp_WhiteBalance, &value, &flags))) {
          ShowTemp(static_cast<int>(value));
          CheckDlgItem(m_hWnd, IDC_WB_AUTO, (flags & 1) != 0);
        }
      }
      pa->Release();
    }
    // The tick was set just above from the device's flags, so the slider is locked when the device
    // itself reports automatic.
    const bool autoOn = IsDlgItemChecked(m_hWnd, IDC_WB_AUTO);
    // automatic only for a device that offers both automatic and manual white balance
    EnableDlgItem(m_hWnd, IDC_WB_AUTO, (m_nCaps & 3) == 3 && *m_pColour);
    EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, (m_nCaps & 2) && *m_pColour && !autoOn);
    EnableDlgItem(m_hWnd, IDC_WB_DEFAULTS, (m_nCaps & 2) && *m_pColour);
    return;
  }
  // With neither a network nor a DirectShow source there is nothing to set, so every control is
  // disabled.
  for (int id : {IDC_WB_AUTO, IDC_TEMP_SLIDER, IDC_WB_DEFAULTS}) EnableDlgItem(m_hWnd, id, false);
}

// A state change with bit 2 or 32 polls at once instead of leaving the display up to a second
// behind until the next timer tick.
void CCameraSWBDlg::OnCaptureState(BOOL, UINT bits) {
  if (bits & (2 | 32)) Poll();
}

void CCameraSWBDlg::Poll() {
  if (!Dshow() || !*m_pColour || !m_nCaps) return;
  DshowProcAmp* pa = OpenProcAmp(*m_pGraph);
  if (!pa) return;
  LONG value = 0, flags = 0;
  if (SUCCEEDED(pa->Get(VideoProcAmp_WhiteBalance, &value, &flags))) {
    ShowTemp(static_cast<int>(value));
    const bool checked = IsDlgItemChecked(m_hWnd, IDC_WB_AUTO);
    // The checkbox and the slider's lock are touched only when the device disagrees with the tick.
    // If the device reports flag 1 while the box is clear, the box is ticked and the slider
    // locked; flag 2 with a ticked box does the opposite.
    if ((flags & 1) && !checked) {
      CheckDlgItem(m_hWnd, IDC_WB_AUTO, true);
      EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, false);
    } else if ((flags & 2) && checked) {
      CheckDlgItem(m_hWnd, IDC_WB_AUTO, false);
      EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, true);
    }
  }
  pa->Release();
}

void CCameraSWBDlg::OnTimer(UINT_PTR id) {
  if (id == 1) Poll();
}

void CCameraSWBDlg::OnNetParam(UINT id, int value) {
  if (id == kZoltnamParaTemperature && !m_bDrag) ShowTemp(value);
}

void CCameraSWBDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  if (ScrollId(bar) != IDC_TEMP_SLIDER || !*m_pColour) return;
  const int value = SliderPos(m_hWnd, IDC_TEMP_SLIDER);
  if (Dshow() && (m_nCaps & 2)) {
    SetDlgText(m_hWnd, IDC_TEMP_TEXT, IntText(value));
    if (DshowProcAmp* pa = OpenProcAmp(*m_pGraph)) {
      // DirectShow sets value and mode together, so moving the slider also puts the property in
      // manual mode.
      pa->Set(VideoProcAmp_WhiteBalance, value, VideoProcAmp_Flags_Manual);
      pa->Release();
    }
  } else if (UvcNet() && NetAvailable(kZoltnamParaAutoWhiteBalance)) {
    SetDlgText(m_hWnd, IDC_TEMP_TEXT, IntText(value));
    m_bDrag = 1;
    NetPut(kZoltnamParaTemperature, value);
  }
}

void CCameraSWBDlg::OnReleased(NMHDR*, LRESULT* result) {
  *result = 0;
  m_bDrag = 0;
  int value = 0;
  // The drag flag has just been cleared, so reports are shown again, and the value read back
  // replaces the last position sent.
  if (UvcNet() && NetGet(kZoltnamParaTemperature, &value) >= 0 && !m_bDrag) ShowTemp(value);
}

void CCameraSWBDlg::OnAutoWb() {
  const bool checked = IsDlgItemChecked(m_hWnd, IDC_WB_AUTO);
  if (Dshow() && (m_nCaps & 1)) {
    if (DshowProcAmp* pa = OpenProcAmp(*m_pGraph)) {
      LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0;
      // The mode can only be set along with a value, so the range is queried for the default to
      // send. Unticking therefore leaves the device in manual at its default, not at the value
      // automatic had reached, and the next Poll moves the slider there.
      if (SUCCEEDED(pa->GetRange(VideoProcAmp_WhiteBalance, &mn, &mx, &step, &def, &caps)))
        pa->Set(VideoProcAmp_WhiteBalance, def, checked ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual);
      pa->Release();
    }
  } else if (UvcNet() && NetAvailable(kZoltnamParaAutoWhiteBalance)) {
    NetPut(kZoltnamParaAutoWhiteBalance, checked);
  }
  EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, !checked);
}

void CCameraSWBDlg::OnDefaults() {
  if (Dshow() && (m_nCaps & 2)) {
    if (DshowProcAmp* pa = OpenProcAmp(*m_pGraph)) {
      LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0;
      if (SUCCEEDED(pa->GetRange(VideoProcAmp_WhiteBalance, &mn, &mx, &step, &def, &caps))) {
        // A default outside the device's own range is not used: with a range of 2800 to 10000 and
        // a reported default of 0, the value becomes 6503.
        if (def < mn || def > mx) def = 6503;
        pa->Set(VideoProcAmp_WhiteBalance, def, VideoProcAmp_Flags_Auto);
        ShowTemp(static_cast<int>(def));
        // The value was set with the automatic flag, so the tick and the lock are brought into
        // line here rather than at the next Poll.
        if (!IsDlgItemChecked(m_hWnd, IDC_WB_AUTO)) {
          CheckDlgItem(m_hWnd, IDC_WB_AUTO, true);
          EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, false);
        }
      }
      pa->Release();
    }
  } else if (UvcNet() && *m_pColour) {
    // Each network parameter goes back to its own default and is skipped if it cannot be changed.
    if (NetAvailable(kZoltnamParaAutoWhiteBalance)) {
      NetPut(kZoltnamParaAutoWhiteBalance, NetParam(kZoltnamParaAutoWhiteBalance).def);
      CheckDlgItem(m_hWnd, IDC_WB_AUTO, NetParam(kZoltnamParaAutoWhiteBalance).def != 0);
    }
    if (NetAvailable(kZoltnamParaTemperature)) {
      NetPut(kZoltnamParaTemperature, NetParam(kZoltnamParaTemperature).def);
      ShowTemp(NetParam(kZoltnamParaTemperature).def);
    }
    if (NetParam(kZoltnamParaAutoWhiteBalance).def) EnableDlgItem(m_hWnd, IDC_TEMP_SLIDER, false);
  }
}

// ---- fbs white balance ----

BEGIN_MESSAGE_MAP(CCameraWBFbsDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_WB_GLOBAL, OnGlobal)
ON_BN_CLICKED(IDC_WB_MANUAL, OnManual)
ON_BN_CLICKED(IDC_WB_ROI, OnRoi)
ON_BN_CLICKED(IDC_WB_ONEPUSH, OnOnePush)
ON_BN_CLICKED(IDC_WB_GAIN_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
ON_WM_TIMER()
END_MESSAGE_MAP()

CCameraWBFbsDlg::CCameraWBFbsDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_WBFBS, state) {
  static const std::pair<int, int> kLayout[] = {{1350, 2}, {1352, 2}, {1347, 1}, {1349, 1}, {1058, 32}, {1356, 64}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraWBFbsDlg::Setup() {
  InitSection(L"IDD_CAMERAWB");
  SetSliderRange(m_hWnd, IDC_RED_SLIDER, 0, 63);
  SetSliderRange(m_hWnd, IDC_BLUE_SLIDER, 0, 63);
  // The members hold the last known red and blue, so the sliders have sensible positions before
  // any device is read.
  SetSliderPos(m_hWnd, IDC_RED_SLIDER, m_nRed);
  SetSliderPos(m_hWnd, IDC_BLUE_SLIDER, m_nBlue);
  SetDlgText(m_hWnd, IDC_RED_TEXT, IntText(m_nRed));
  SetDlgText(m_hWnd, IDC_BLUE_TEXT, IntText(m_nBlue));
  SetTimer(1, 1000, nullptr);
}

void CCameraWBFbsDlg::UpdateFromDevice() {
  static const int kAll[] = {IDC_WB_GLOBAL,   IDC_WB_MANUAL,  IDC_WB_ROI,          IDC_RED_SLIDER,
                             IDC_BLUE_SLIDER, IDC_WB_ONEPUSH, IDC_WB_GAIN_DEFAULTS};
  if (!FbsDevice()) {
    for (int id : kAll) EnableDlgItem(m_hWnd, id, false);
    return;
  }
  for (int id : {IDC_WB_GLOBAL, IDC_WB_MANUAL, IDC_WB_ROI}) EnableDlgItem(m_hWnd, id, true);
  // If the mode cannot be read it stays 1, and the section shows the global choice.
  int mode = 1;
  // Throughout this class property 69 is red, 71 is blue and 8 is the mode: 0 manual, 1 global, 2
  // region. A call that never reaches the library leaves the last known red and blue in place.
  vidlink_get_fbs(*m_pGraph, 69, &m_nRed);
  vidlink_get_fbs(*m_pGraph, 71, &m_nBlue);
  vidlink_get_fbs(*m_pGraph, 8, &mode);
  CheckDlgItem(m_hWnd, IDC_WB_GLOBAL, mode == 1);
  CheckDlgItem(m_hWnd, IDC_WB_MANUAL, mode == 0);
  CheckDlgItem(m_hWnd, IDC_WB_ROI, mode == 2);
  SetSliderPos(m_hWnd, IDC_RED_SLIDER, m_nRed);
  SetSliderPos(m_hWnd, IDC_BLUE_SLIDER, m_nBlue);
  SetDlgText(m_hWnd, IDC_RED_TEXT, IntText(m_nRed));
  SetDlgText(m_hWnd, IDC_BLUE_TEXT, IntText(m_nBlue));
  EnableDlgItem(m_hWnd, IDC_RED_SLIDER, mode == 0);
  EnableDlgItem(m_hWnd, IDC_BLUE_SLIDER, mode == 0);
  EnableDlgItem(m_hWnd, IDC_WB_ONEPUSH, mode == 2);
  EnableDlgItem(m_hWnd, IDC_WB_GAIN_DEFAULTS, true);
  if (m_pPane) m_pPane->PostFbsWbRectFlag();
}

// Applies the same rules as UpdateFromDevice: the sliders work only in mode 0 and one-push only in
// mode 2. The tick marks are not set here.
void CCameraWBFbsDlg::SetMode(int mode) {
  if (!FbsDevice()) return;
  vidlink_put_fbs(*m_pGraph, 8, mode);
  EnableDlgItem(m_hWnd, IDC_RED_SLIDER, mode == 0);
  EnableDlgItem(m_hWnd, IDC_BLUE_SLIDER, mode == 0);
  EnableDlgItem(m_hWnd, IDC_WB_ONEPUSH, mode == 2);
  if (m_pPane) m_pPane->PostFbsWbRectFlag();
}

void CCameraWBFbsDlg::OnOnePush() {
  // The push is made by writing mode 2 again although it is already selected, so this write must
  // not be dropped as redundant.
  if (FbsDevice() && IsDlgItemChecked(m_hWnd, IDC_WB_ROI)) vidlink_put_fbs(*m_pGraph, 8, 2);
}

void CCameraWBFbsDlg::OnDefaults() {
  // The members are updated along with the sliders, since OnTimer compares the device against
  // them. The mode stays as it was, so in an automatic mode the device may move on from 18 and 20.
  m_nRed = 18, m_nBlue = 20;
  SetSliderPos(m_hWnd, IDC_RED_SLIDER, 18);
  SetSliderPos(m_hWnd, IDC_BLUE_SLIDER, 20);
  SetDlgText(m_hWnd, IDC_RED_TEXT, IntText(18));
  SetDlgText(m_hWnd, IDC_BLUE_TEXT, IntText(20));
  if (FbsDevice()) {
    vidlink_put_fbs(*m_pGraph, 69, 18);
    vidlink_put_fbs(*m_pGraph, 71, 20);
  }
}

void CCameraWBFbsDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  if (!FbsDevice()) return;
  const int id = ScrollId(bar);
  const int value = SliderPos(m_hWnd, id);
  if (id == IDC_RED_SLIDER) {
    // The member must follow the slider. If it stayed at 18 while the user dragged to 30, and the
    // device later returned to 18 in an automatic mode, OnTimer would see no change and leave the
    // slider at 30.
    m_nRed = value;
    SetDlgText(m_hWnd, IDC_RED_TEXT, IntText(value));
    vidlink_put_fbs(*m_pGraph, 69, value);
  } else if (id == IDC_BLUE_SLIDER) {
    m_nBlue = value;
    SetDlgText(m_hWnd, IDC_BLUE_TEXT, IntText(value));
    vidlink_put_fbs(*m_pGraph, 71, value);
  }
}

void CCameraWBFbsDlg::OnTimer(UINT_PTR id) {
  // In manual mode the user sets the values, so polling pauses and cannot disturb a drag.
  if (id != 1 || !FbsDevice() || IsDlgItemChecked(m_hWnd, IDC_WB_MANUAL)) return;
  // Starting from the known values makes a call that never reaches the library look like no
  // change. The controls are then redrawn only for a colour that really moved.
  int red = m_nRed, blue = m_nBlue;
  vidlink_get_fbs(*m_pGraph, 69, &red);
  vidlink_get_fbs(*m_pGraph, 71, &blue);
  if (red != m_nRed) {
    m_nRed = red;
    SetSliderPos(m_hWnd, IDC_RED_SLIDER, red);
    SetDlgText(m_hWnd, IDC_RED_TEXT, IntText(red));
  }
  if (blue != m_nBlue) {
    m_nBlue = blue;
    SetSliderPos(m_hWnd, IDC_BLUE_SLIDER, blue);
    SetDlgText(m_hWnd, IDC_BLUE_TEXT, IntText(blue));
  }
}

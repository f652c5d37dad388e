/*
 * Runs three exposure sections of the camera pane, which differ in how they reach the device:
 * IZoltcam or network parameters, DirectShow controls or network parameters, and numbered vidlink
 * properties. In each, UpdateFromDevice enables the controls and reads ranges and values, the
 * scroll and button handlers write to the device, and changes made by the device come back through
 * a posted message, a one-second timer or OnNetParam. Ranges have to be read before values,
 * because the conversions between slider and exposure use m_nExpoMin and m_nExpoMax. For network
 * cameras a drag flag holds back incoming values until the slider is released.
 */
#include "app/camera/pane/exposure_sections.h"

// clang-format off
#include <dshow.h>
// clang-format on

#include <cmath>
#include <cstdio>

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/dshow_controls.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/exposure_time.h"
#include "app/camera/pane/rules/pane_rules.h"
#include "app/camera/pane/vidlink_calls.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

namespace {

// Posts instead of touching controls, so the update runs on the window's own thread whichever
// thread calls this. The lParam of 0 asks OnExposureEvent for a full reread.
void CALLBACK PostExposureEvent(void* ctx) {
  HWND wnd = static_cast<HWND>(ctx);
  if (::IsWindow(wnd)) ::PostMessageW(wnd, WM_SECTION_EXPOSURE_CHANGED, 0, 0);
}

// Camera-control property and flags (Wine's headers lack the camera-control enumerations).
constexpr LONG CameraControl_Exposure = 4;
// The same two bits come back in the flags of Get and the caps of GetRange, where the code below
// tests them as 1 and 2.
constexpr LONG CameraControl_Flags_Auto = 1, CameraControl_Flags_Manual = 2;

}   // namespace

// ---- CCameraUExposureDlg ----

BEGIN_MESSAGE_MAP(CCameraUExposureDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_AUTO_EXPOSURE, OnAutoExposure)
ON_BN_CLICKED(IDC_EXPOSURE_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_EXPOSURE_BUTTON, OnExposureButton)
ON_WM_HSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_TARGET_SLIDER, OnReleasedTarget)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_EXPOSURE_SLIDER, OnReleasedExposure)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_GAIN_SLIDER, OnReleasedGain)
ON_MESSAGE(WM_SECTION_EXPOSURE_CHANGED, OnExposureEvent)
END_MESSAGE_MAP()

CCameraUExposureDlg::CCameraUExposureDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_UEXPOSURE, state) {
  static const std::pair<int, int> kLayout[] = {{1108, 4}, {1052, 2}, {1054, 256}, {1058, 2},
                                                {1049, 1}, {1051, 1}, {1053, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraUExposureDlg::Setup() {
  // Subclassing routes the control's mouse and draw messages to m_button, which the label look
  // under CExposureButton depends on.
  m_button.SubclassDlgItem(IDC_EXPOSURE_BUTTON, this);
  ::SendDlgItemMessageW(m_hWnd, IDC_TARGET_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(16, 220));
  InitSection(L"IDD_CAMERAEXPOSURE");
  OnDefaults();
  // Kept as the unwidened layout; UpdateFromDevice returns to it for a network camera after an
  // IZoltcam camera has stretched the button.
  m_buttonLayout = GetLayoutControl(IDC_EXPOSURE_BUTTON);
}

BOOL CCameraUExposureDlg::AutoExposureChecked() const {
  return IsDlgItemChecked(m_hWnd, IDC_AUTO_EXPOSURE);
}

// Unhooks the callback; UpdateFromDevice hooks it up again with this window as its context.
void CCameraUExposureDlg::OnDeviceAttached() {
  if (IZoltcam* c = Camera()) c->put_ExpoCallback(nullptr, nullptr);
}

void CCameraUExposureDlg::UpdateFromDevice() {
  // m_bManual says whether exposure and gain may be set by hand at all; OnAutoExposureChanged
  // combines it with the state of the check box.
  m_bManual = 0;
  static const int kControls[] = {1048, 1049, 1051, 1053, 1054, 1108};
  if (!HasCamera()) {
    for (int id : kControls) EnableDlgItem(m_hWnd, id, false);
    // With empty ranges and zero values, nothing of the previous camera is left for a later
    // conversion or display.
    m_nGainMin = m_nGainMax = m_nGainDef = 0;
    m_nExpoMin = m_nExpoMax = m_nExpoDef = 0;
    m_nExposure = m_nShown = 0;
    return;
  }
  if (IZoltcam* c = Camera()) {
    m_bManual = 1;
    for (int id : kControls) EnableDlgItem(m_hWnd, id, true);
    c->put_ExpoCallback(PostExposureEvent, m_hWnd);
  } else if (NetCamera()) {
    // A network camera that doesn't offer the auto-exposure switch is fixed in one mode, and the
    // parameter's default tells which: 0 means manual.
    if (!NetAvailable(kZoltnamParaAutoExposure)) {
      EnableDlgItem(m_hWnd, 1048, false);
      m_bManual = NetParam(kZoltnamParaAutoExposure).def == 0;
    } else {
      EnableDlgItem(m_hWnd, 1048, true);
      m_bManual = 1;
    }
    EnableDlgItem(m_hWnd, 1049, NetAvailable(kZoltnamParaTarget));
    for (int id : {1051, 1053, 1054, 1108}) EnableDlgItem(m_hWnd, id, m_bManual != 0);
  }
  // Has to follow the enabling above: it leads to OnAutoExposureChanged, which switches the manual
  // sliders off again when auto exposure is on.
  ReadRanges();
  if (Camera()) {
    // the button as wide as the longest exposure text
    const std::u16string longest = Utf16(FormatExposureTimeLong(m_nExpoMax));
    // A fresh DC holds the system font, so the dialog font is selected before measuring; otherwise
    // the width would belong to another typeface.
    HDC dc = ::GetDC(m_button.m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(longest.c_str()), static_cast<int>(longest.size()),
                            &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_button.m_hWnd, dc);
    // If measuring fails the size stays 0 and the button keeps its present layout.
    if (size.cx > 0) {
      LayoutControl r = GetLayoutControl(IDC_EXPOSURE_BUTTON);
      // The right edge stays put and the left one moves. The padding is 16 pixels at 96 dpi and
      // scales with it: a text 100 pixels wide at 144 dpi gives a button of 124.
      r.rect.left = r.rect.right - (size.cx + MulDiv(16, afxGlobalData.m_nDpiX, 96));
      SetLayoutControl(r);
      LayoutControls();
    }
  } else if (NetCamera()) {
    const LayoutControl r = GetLayoutControl(IDC_EXPOSURE_BUTTON);
    // The comparison saves a new layout pass when the button was not widened.
    if (!::EqualRect(&r.rect, &m_buttonLayout.rect)) {
      SetLayoutControl(m_buttonLayout);
      LayoutControls();
    }
  }
}

// Fetches the limits, hands them to the sliders and then reloads the values. The exposure minimum
// is set without a redraw and the maximum with one, so the slider repaints once for both.
void CCameraUExposureDlg::ReadRanges() {
  if (IZoltcam* c = Camera()) {
    c->get_ExpoAGainRange(&m_nGainMin, &m_nGainMax, &m_nGainDef);
    c->get_ExpTimeRange(&m_nExpoMin, &m_nExpoMax, &m_nExpoDef);
    c->get_ExpoTime(&m_nExposure);
  } else if (NetCamera()) {
    m_nGainMin = static_cast<unsigned short>(NetParam(kZoltnamParaGain).min);
    m_nGainMax = static_cast<unsigned short>(NetParam(kZoltnamParaGain).max);
    m_nGainDef = static_cast<unsigned short>(NetParam(kZoltnamParaGain).def);
    m_nExpoMin = static_cast<unsigned>(NetParam(kZoltnamParaExposure).min);
    m_nExpoMax = static_cast<unsigned>(NetParam(kZoltnamParaExposure).max);
    m_nExpoDef = static_cast<unsigned>(NetParam(kZoltnamParaExposure).def);
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_EXPOSURE_SLIDER, TBM_SETRANGEMIN, FALSE, ExposureSliderMin(m_nExpoMin, m_nExpoMax));
  ::SendDlgItemMessageW(m_hWnd, IDC_EXPOSURE_SLIDER, TBM_SETRANGEMAX, TRUE, ExposureSliderMax(m_nExpoMax));
  ::SendDlgItemMessageW(m_hWnd, IDC_GAIN_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(m_nGainMin, m_nGainMax));
  // Comes after the ranges, since a trackbar clamps a position to the range it has at that moment.
  OnParametersReloaded();
  // OnParametersReloaded compares against an exposure it has just read and so may see no change;
  // passing 0 starts the countdown for any nonzero exposure.
  if (Camera()) UpdateCountdown(0);
}

// Returns the exposure the camera reports as real, which can differ from the one requested in
// m_nExposure. A network camera has no separate value, so its exposure parameter stands in. The
// result counts only when *ok is true.
unsigned CCameraUExposureDlg::RealExposure(bool* ok) const {
  *ok = false;
  if (IZoltcam* c = Camera()) {
    unsigned t = 0;
    *ok = SUCCEEDED(c->get_RealExpoTime(&t));
    return t;
  }
  int v = 0;
  if (NetGet(kZoltnamParaExposure, &v) >= 0) {
    *ok = true;
    return static_cast<unsigned>(v);
  }
  return 0;
}

// Refreshes check box, target, exposure and gain from the device without writing to it. The values
// are read one by one, so a failed read of exposure or gain leaves that slider as it was while the
// others still update.
void CCameraUExposureDlg::OnParametersReloaded() {
  IZoltcam* c = Camera();
  bool ok = false;
  const unsigned previous = c ? RealExposure(&ok) : 0;
  int on = 0;
  if ((c && SUCCEEDED(c->get_AutoExpoEnable(&on))) || (!c && NetGet(kZoltnamParaAutoExposure, &on) >= 0)) {
    CheckDlgItem(m_hWnd, IDC_AUTO_EXPOSURE, on != 0);
    // Called directly, since setting a check box by code sends no click and OnAutoExposure would
    // not run.
    OnAutoExposureChanged(on != 0);
  }
  unsigned short target = 120;
  int netTarget = 120;
  if (c) {
    c->get_AutoExpoTarget(&target);
    ShowTarget(target);
  } else if (NetGet(kZoltnamParaTarget, &netTarget) >= 0) {
    ShowTarget(netTarget);
  }
  unsigned t = 0;
  int nt = 0;
  // The comma expression stores the network value in t and yields true, so both kinds of camera
  // share the body; it is reached only after NetGet succeeded.
  if ((c && SUCCEEDED(c->get_ExpoTime(&t))) ||
      (!c && NetGet(kZoltnamParaExposure, &nt) >= 0 && ((t = static_cast<unsigned>(nt)), true))) {
    m_nExposure = t;
    SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, static_cast<int>(ExposureToSlider(t, m_nExpoMin, m_nExpoMax)));
    ShowExposureTime();
    if (c) UpdateCountdown(previous);
  }
  unsigned short gain = 0;
  int ng = 0;
  if ((c && SUCCEEDED(c->get_ExpoAGain(&gain))) ||
      (!c && NetGet(kZoltnamParaGain, &ng) >= 0 && ((gain = static_cast<unsigned short>(ng)), true))) {
    SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, gain);
    ShowGain(gain);
  }
}

// Other bits are ignored. Rereading the ranges reloads the current values as well.
void CCameraUExposureDlg::OnCaptureState(BOOL, UINT bits) {
  if (bits & 2) ReadRanges();
}

// Brings the controls in line with the auto-exposure state, whoever changed it, without writing
// the switch to the device. The target slider works while auto is on, exposure and gain while it
// is off. The posted lParam of 1 makes OnExposureEvent refresh just the exposure text.
void CCameraUExposureDlg::OnAutoExposureChanged(BOOL on) {
  if (Camera() || (NetCamera() && NetAvailable(kZoltnamParaTarget))) EnableDlgItem(m_hWnd, IDC_TARGET_SLIDER, on != 0);
  const bool manual = !on && m_bManual;
  for (int id : {1051, 1054, 1053}) EnableDlgItem(m_hWnd, id, manual);
  if (m_pPane) m_pPane->PostAeRectFlag();
  ::PostMessageW(m_hWnd, WM_SECTION_EXPOSURE_CHANGED, 0, 1);
  // The handle is checked with IsWindow because that window may have been destroyed while the
  // value was kept.
  if (m_hwndLs && ::IsWindow(m_hwndLs)) ::PostMessageW(m_hwndLs, WM_SECTION_AUTO_EXPOSURE_SWITCHED, 0, 0);
}

// Shows the real exposure, not m_nExposure, so the button can differ slightly from the slider. A
// failed read shows as 0.
void CCameraUExposureDlg::ShowExposureTime() {
  bool ok = false;
  unsigned value = RealExposure(&ok);
  if (!ok) value = 0;
  // Skipping an unchanged value avoids needless repaints. The length test lets the first text
  // through even when it equals the initial m_nShown.
  if (value == m_nShown && ::GetWindowTextLengthW(m_button.m_hWnd) > 0) return;
  m_nShown = value;
  m_button.SetWindowText(reinterpret_cast<const WCHAR*>(Utf16(FormatExposureTime(value)).c_str()));
  m_button.Invalidate();
}

void CCameraUExposureDlg::ShowGain(unsigned gain) {
  SetDlgText(m_hWnd, IDC_GAIN_TEXT, FormatGainText(gain, m_nGainMin));
}

void CCameraUExposureDlg::ShowTarget(int target) {
  SetSliderPos(m_hWnd, IDC_TARGET_SLIDER, target);
  SetDlgText(m_hWnd, IDC_TARGET_TEXT, IntText(target));
}

// Starts the host's countdown when the real exposure differs from previous; callers pass 0 to
// start it regardless of the old value. Seconds are cut, not rounded: 2500000 us gives 2, and
// 800000 us gives 0.
void CCameraUExposureDlg::UpdateCountdown(unsigned previous) {
  IZoltcam* c = Camera();
  unsigned real = 0;
  if (!c || FAILED(c->get_RealExpoTime(&real)) || real == previous) return;
  if (Host().startExposureCountdown) Host().startExposureCountdown(real / 1000000);
}

// Handles both the camera's callback and the message posted by OnAutoExposureChanged. An lParam of
// 1 refreshes the text alone; otherwise target, exposure and gain are read again.
LRESULT CCameraUExposureDlg::OnExposureEvent(WPARAM, LPARAM lParam) {
  if (!HasCamera()) return 0;
  if (lParam == 1) {
    ShowExposureTime();
    return 0;
  }
  IZoltcam* c = Camera();
  unsigned short target = 120;
  // One variable takes the network values in turn, each used before the next read overwrites it.
  int nv = 120;
  if (c) {
    c->get_AutoExpoTarget(&target);
    ShowTarget(target);
  } else if (NetGet(kZoltnamParaTarget, &nv) >= 0) {
    ShowTarget(nv);
  }
  unsigned t = 0;
  bool read = false;
  if (c)
    read = SUCCEEDED(c->get_ExpoTime(&t));
  else if (NetGet(kZoltnamParaExposure, &nv) >= 0)
    read = true, t = static_cast<unsigned>(nv);
  if (read) {
    // Slider and countdown react to a changed setting only, but the text is refreshed either way,
    // because the real exposure can move while the setting stays the same.
    if (t != m_nExposure) {
      m_nExposure = t;
      SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, static_cast<int>(ExposureToSlider(t, m_nExpoMin, m_nExpoMax)));
      if (c) UpdateCountdown(0);
    }
    ShowExposureTime();
  }
  unsigned short gain = 0;
  if (c && SUCCEEDED(c->get_ExpoAGain(&gain))) {
    SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, gain);
    ShowGain(gain);
  } else if (!c && NetGet(kZoltnamParaGain, &nv) >= 0) {
    SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, nv);
    ShowGain(static_cast<unsigned>(nv));
  }
  return 0;
}

void CCameraUExposureDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // The base handling goes first, so the code below reads the slider after it.
  Default();
  if (!HasCamera()) return;
  IZoltcam* c = Camera();
  const int id = ScrollId(bar);
  if (id == IDC_TARGET_SLIDER) {
    const int value = SliderPos(m_hWnd, id);
    SetDlgText(m_hWnd, IDC_TARGET_TEXT, IntText(value));
    if (c) {
      c->put_AutoExpoTarget(static_cast<unsigned short>(value));
    } else if (NetAvailable(kZoltnamParaTarget)) {
      // Until EndDrag clears this flag, OnNetParam ignores target values from the camera, which
      // would otherwise pull the slider back under the mouse.
      m_bDragTarget = 1;
      NetPut(kZoltnamParaTarget, value);
    }
  } else if (id == IDC_EXPOSURE_SLIDER) {
    bool ok = false;
    // Taken before the write; afterwards there would be no old value for UpdateCountdown to
    // compare with.
    const unsigned noted = c ? RealExposure(&ok) : 0;
    const unsigned value = SliderToExposure(static_cast<unsigned>(SliderPos(m_hWnd, id)), m_nExpoMin, m_nExpoMax);
    m_nExposure = value;
    if (c) {
      // The write comes first because the next two calls read the real exposure back from the
      // camera.
      c->put_ExpoTime(value);
      ShowExposureTime();
      UpdateCountdown(noted);
    } else if (m_bManual) {
      m_bDragExposure = 1;
      NetPut(kZoltnamParaExposure, static_cast<int>(value));
      ShowExposureTime();
    }
  } else if (id == IDC_GAIN_SLIDER) {
    const auto value = static_cast<unsigned short>(SliderPos(m_hWnd, id));
    if (c) {
      ShowGain(value);
      // The camera branch sets no drag flag: OnNetParam is the one place that checks these flags.
      c->put_ExpoAGain(value);
    } else if (m_bManual) {
      m_bDragGain = 1;
      ShowGain(value);
      NetPut(kZoltnamParaGain, value);
    }
  }
}

// Ends a slider drag: the flag is cleared so network values are accepted again, and the camera's
// current value is fetched to make up for those ignored meanwhile. An IZoltcam camera needs no
// such catching up and leaves at the test below.
void CCameraUExposureDlg::EndDrag(int param, int* flag, LRESULT* result) {
  *flag = 0;
  *result = 0;
  int value = 0;
  // The flag is tested after NetGet, so a drag that has begun again by then keeps its slider
  // position.
  if (!NetCamera() || NetGet(param, &value) < 0 || *flag) return;
  if (param == kZoltnamParaTarget) {
    ShowTarget(value);
  } else if (param == kZoltnamParaExposure) {
    m_nExposure = static_cast<unsigned>(value);
    SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, static_cast<int>(ExposureToSlider(m_nExposure, m_nExpoMin, m_nExpoMax)));
    ShowExposureTime();
  } else {
    SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, value);
    ShowGain(static_cast<unsigned>(value));
  }
}

// Takes over a value reported by the network camera. It changes the display and nothing on the
// device, so a report cannot set off another write.
void CCameraUExposureDlg::OnNetParam(UINT id, int value) {
  switch (id) {
    case kZoltnamParaExposure:
      if (m_bDragExposure) return;
      m_nExposure = static_cast<unsigned>(value);
      SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER,
                   static_cast<int>(ExposureToSlider(m_nExposure, m_nExpoMin, m_nExpoMax)));
      ShowExposureTime();
      return;
    case kZoltnamParaGain:
      if (m_bDragGain) return;
      SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, value);
      ShowGain(static_cast<unsigned>(value));
      return;
    case kZoltnamParaTarget:
      if (!m_bDragTarget) ShowTarget(value);
      return;
    case kZoltnamParaAutoExposure:
      CheckDlgItem(m_hWnd, IDC_AUTO_EXPOSURE, value != 0);
      // Also switches the sliders, as a click on the check box would.
      OnAutoExposureChanged(value != 0);
      return;
    default: return;
  }
}

void CCameraUExposureDlg::OnAutoExposure() {
  if (!HasCamera()) return;
  const bool checked = IsDlgItemChecked(m_hWnd, IDC_AUTO_EXPOSURE);
  if (IZoltcam* c = Camera())
    c->put_AutoExpoEnable(checked);
  else if (NetAvailable(kZoltnamParaAutoExposure))
    NetPut(kZoltnamParaAutoExposure, checked);
  // Follows the write so that the message it posts finds the new mode on the device.
  OnAutoExposureChanged(checked);
}

void CCameraUExposureDlg::OnDefaults() {
  IZoltcam* c = Camera();
  int target = 120;
  bool ok = false;
  // Noted before the defaults are written, for the countdown comparison below.
  const unsigned noted = c ? RealExposure(&ok) : 0;
  if (c) {
    c->put_AutoExpoTarget(120);
    c->put_ExpoTime(m_nExpoDef);
    c->put_ExpoAGain(m_nGainDef);
    m_nExposure = m_nExpoDef;
  } else if (NetCamera()) {
    // A camera fixed in automatic mode keeps its values, and the display stays untouched.
    if (!m_bManual) return;
    target = NetParam(kZoltnamParaTarget).def;
    NetPut(kZoltnamParaTarget, target);
    NetPut(kZoltnamParaExposure, NetParam(kZoltnamParaExposure).def);
    NetPut(kZoltnamParaGain, NetParam(kZoltnamParaGain).def);
    m_nExposure = static_cast<unsigned>(NetParam(kZoltnamParaExposure).def);
  }
  // Without a camera this still runs and puts the controls into a defined state: target 120, with
  // exposure and gain at the defaults held in the members.
  if (m_bManual || !HasCamera()) {
    ShowTarget(target);
    ShowExposureTime();
    if (c) UpdateCountdown(noted);
    ShowGain(m_nGainDef);
    SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, static_cast<int>(ExposureToSlider(m_nExpoDef, m_nExpoMin, m_nExpoMax)));
    SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, m_nGainDef);
  }
}

void CCameraUExposureDlg::OnExposureButton() {
  if (!HasCamera()) return;
  // The dialog opens with the real exposure, the number shown on the button, and falls back to the
  // requested one when the read fails.
  unsigned value = m_nExposure;
  bool ok = false;
  const unsigned real = RealExposure(&ok);
  if (ok) value = real;
  uint32_t result = 0;
  INT_PTR answer = IDCANCEL;
  // The maximum, not the current value, picks the dialog: above one hour the hours dialog, above
  // 60 s the minutes dialog, else milliseconds with decimals. A maximum of exactly 60000000 us
  // still gets milliseconds, and 1000000000 us gets minutes.
  if (m_nExpoMax > 3600000000u) {
    CExposureTimeHDlg dlg(m_nExpoMin, m_nExpoMax, value, this);
    answer = dlg.DoModal();
    result = dlg.m_nResult;
  } else if (m_nExpoMax > 60000000u) {
    CExposureTimeMDlg dlg(m_nExpoMin, m_nExpoMax, value, this);
    answer = dlg.DoModal();
    result = dlg.m_nResult;
  } else {
    CExposureTimeDlg dlg(m_nExpoMin, m_nExpoMax, value, this);
    answer = dlg.DoModal();
    result = dlg.m_nResult;
  }
  // On cancel m_nResult is still 0 and must not reach the camera.
  if (answer != IDOK) return;
  m_nExposure = result;
  if (IZoltcam* c = Camera())
    c->put_ExpoTime(result);
  else if (NetAvailable(kZoltnamParaAutoExposure))
    NetPut(kZoltnamParaExposure, static_cast<int>(result));
  // value is the exposure from before the dialog, so confirming it unchanged starts no new
  // countdown.
  if (Camera()) UpdateCountdown(value);
  ShowExposureTime();
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, static_cast<int>(ExposureToSlider(result, m_nExpoMin, m_nExpoMax)));
}

// ---- CCameraSExposureDlg ----

BEGIN_MESSAGE_MAP(CCameraSExposureDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_AUTO_EXPOSURE, OnAutoExposure)
ON_BN_CLICKED(IDC_EXPOSURE_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_LOW_LIGHT, OnLowLight)
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_EXPOSURE_SLIDER, OnReleasedExposure)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_GAIN_SLIDER, OnReleasedGain)
END_MESSAGE_MAP()

CCameraSExposureDlg::CCameraSExposureDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SEXPOSURE, state) {
  static const std::pair<int, int> kLayout[] = {{1108, 4}, {1054, 2}, {1058, 2}, {1051, 1}, {1053, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraSExposureDlg::Setup() {
  InitSection(L"IDD_CAMERAEXPOSURE");
  // OnTimer uses this to follow changes a DirectShow source makes by itself, such as those of auto
  // exposure.
  SetTimer(1, 1000, nullptr);
  OnDefaults();
}

void CCameraSExposureDlg::UpdateFromDevice() {
  // A source with *m_pFbs set is passed over although it is DirectShow; CCameraSExposureFbsDlg
  // handles those.
  if (IsDshow() && !*m_pFbs)
    ReadDshowControls();
  else if (NetCamera())
    ReadNetControls();
  else
    for (int id : {1048, 1108, 1051, 1053, 1247}) EnableDlgItem(m_hWnd, id, false);
}

// Either of the two bits calls for a full reread; network cameras report through OnNetParam
// instead.
void CCameraSExposureDlg::OnCaptureState(BOOL, UINT bits) {
  if ((bits & (2 | 32)) && IsDshow() && !*m_pFbs) ReadDshowControls();
}

// Sets the enabled state from the three capability flags, so they must be current. Low light needs
// auto exposure on, the exposure slider needs it off, and gain works in both modes. Control 1108
// needs at least one of exposure and gain.
void CCameraSExposureDlg::Enable(bool autoOn) {
  EnableDlgItem(m_hWnd, 1048, m_bExposureAdjustable != 0);
  EnableDlgItem(m_hWnd, 1247, m_bLowLight && autoOn);
  EnableDlgItem(m_hWnd, 1051, m_bExposureAdjustable && !autoOn);
  EnableDlgItem(m_hWnd, 1053, m_bGainAdjustable != 0);
  EnableDlgItem(m_hWnd, 1108, m_bExposureAdjustable || m_bGainAdjustable);
}

void CCameraSExposureDlg::ReadDshowControls() {
  // Everything starts as unsupported, so a control the new source lacks doesn't keep the flags or
  // range of the previous one.
  m_bExposureAdjustable = m_bGainAdjustable = m_bLowLight = 0;
  m_nGainMin = m_nGainMax = m_nGainDef = m_nExpoMin = m_nExpoMax = m_nExpoDef = 0;
  bool autoOn = false, lowLightOn = false;
  int gain = 0;
  if (auto* cc = OpenCameraControl(*m_pGraph)) {
    LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
    // Exposure counts as adjustable only when the source offers both automatic (1) and manual (2)
    // mode, since the section switches between them.
    if (SUCCEEDED(cc->GetRange(CameraControl_Exposure, &mn, &mx, &step, &def, &caps)) && (caps & 1) && (caps & 2)) {
      m_nExpoMin = static_cast<int>(mn), m_nExpoMax = static_cast<int>(mx), m_nExpoDef = static_cast<int>(def);
      m_bExposureAdjustable = 1;
    }
    // Read even when the range test failed, so a fixed exposure is still displayed.
    if (SUCCEEDED(cc->Get(CameraControl_Exposure, &value, &flags))) {
      m_nExposure = static_cast<int>(value);
      autoOn = flags & 1;
    }
    // A source that can give a range for property 19 is taken to support low-light compensation.
    if (SUCCEEDED(cc->GetRange(19, &mn, &mx, &step, &def, &caps))) {
      m_bLowLight = 1;
      if (SUCCEEDED(cc->Get(19, &value, &flags))) lowLightOn = value != 0;
    }
    cc->Release();
  }
  if (auto* pa = OpenProcAmp(*m_pGraph)) {
    LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
    if (SUCCEEDED(pa->GetRange(VideoProcAmp_Gain, &mn, &mx, &step, &def, &caps))) {
      m_nGainMin = static_cast<int>(mn), m_nGainMax = static_cast<int>(mx), m_nGainDef = static_cast<int>(def);
      m_bGainAdjustable = 1;
      if (SUCCEEDED(pa->Get(VideoProcAmp_Gain, &value, &flags))) gain = static_cast<int>(value);
    }
    pa->Release();
  }
  // The slider holds the DirectShow value itself, with no conversion like the one in
  // ReadNetControls. The range is set before the position because the slider clamps to it.
  SetSliderRange(m_hWnd, IDC_EXPOSURE_SLIDER, m_nExpoMin, m_nExpoMax);
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, m_nExposure);
  ShowExposureTime();
  SetSliderRange(m_hWnd, IDC_GAIN_SLIDER, m_nGainMin, m_nGainMax);
  SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, gain);
  ShowGain(gain);
  CheckDlgItem(m_hWnd, 1048, autoOn);
  CheckDlgItem(m_hWnd, 1247, lowLightOn);
  Enable(autoOn);
}

void CCameraSExposureDlg::ReadNetControls() {
  m_bExposureAdjustable = m_bGainAdjustable = m_bLowLight = 0;
  m_nGainMin = m_nGainMax = m_nGainDef = m_nExpoMin = m_nExpoMax = m_nExpoDef = m_nExposure = 0;
  int autoOn = 0, gain = 0, low = 0;
  if (NetAvailable(kZoltnamParaExposure)) {
    m_nExpoMin = NetParam(kZoltnamParaExposure).min, m_nExpoMax = NetParam(kZoltnamParaExposure).max,
    m_nExpoDef = NetParam(kZoltnamParaExposure).def;
    m_bExposureAdjustable = 1;
    NetGet(kZoltnamParaExposure, &m_nExposure);
    // Read with the exposure; a camera without that parameter shows auto as off.
    NetGet(kZoltnamParaAutoExposure, &autoOn);
  }
  if (NetAvailable(kZoltnamParaGain)) {
    m_nGainMin = NetParam(kZoltnamParaGain).min, m_nGainMax = NetParam(kZoltnamParaGain).max,
    m_nGainDef = NetParam(kZoltnamParaGain).def;
    m_bGainAdjustable = 1;
    NetGet(kZoltnamParaGain, &gain);
  }
  if (NetAvailable(kZoltnamParaLowLight)) {
    m_bLowLight = 1;
    NetGet(kZoltnamParaLowLight, &low);
  }
  // The conversion functions take unsigned microseconds, while the members are int because
  // DirectShow exposures can be negative.
  const auto mn = static_cast<uint32_t>(m_nExpoMin), mx = static_cast<uint32_t>(m_nExpoMax);
  ::SendDlgItemMessageW(m_hWnd, IDC_EXPOSURE_SLIDER, TBM_SETRANGEMIN, FALSE, ExposureSliderMin(mn, mx));
  ::SendDlgItemMessageW(m_hWnd, IDC_EXPOSURE_SLIDER, TBM_SETRANGEMAX, TRUE, ExposureSliderMax(mx));
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER,
               static_cast<int>(ExposureToSlider(static_cast<uint32_t>(m_nExposure), mn, mx)));
  SetSliderRange(m_hWnd, IDC_GAIN_SLIDER, m_nGainMin, m_nGainMax);
  SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, gain);
  ShowGain(gain);
  ShowExposureTime();
  CheckDlgItem(m_hWnd, 1048, autoOn != 0);
  CheckDlgItem(m_hWnd, 1247, low != 0);
  // Comes last because it depends on all three flags set above.
  Enable(autoOn != 0);
}

void CCameraSExposureDlg::ShowExposureTime() {
  char text[64];
  // For this source kind the exposure is a power of two in seconds: -5 gives 2^-5 = 0.03125 s,
  // shown as "31.250ms". Otherwise it is in microseconds, so 10000 shows as "10.000ms".
  if (*m_pSourceKind == 3)
    std::snprintf(text, sizeof text, "%.3fms", std::pow(2.0, m_nExposure) * 1000);
  else
    std::snprintf(text, sizeof text, "%.3fms", m_nExposure / 1000.0);
  SetDlgText(m_hWnd, IDC_EXPOSURE_BUTTON, std::string(text));
}

void CCameraSExposureDlg::ShowGain(int gain) {
  SetDlgText(m_hWnd, IDC_GAIN_TEXT, IntText(gain));
}

// Polls the source once a second and touches the controls where something differs. The control
// object is opened and released on every tick, so the early returns must stay ahead of the opening
// or release it themselves.
void CCameraSExposureDlg::OnTimer(UINT_PTR id) {
  if (id != 1 || !IsDshow() || *m_pFbs) return;
  auto* cc = OpenCameraControl(*m_pGraph);
  if (!cc) return;
  LONG value = 0, flags = 0;
  if (m_bLowLight && SUCCEEDED(cc->Get(19, &value, &flags))) CheckDlgItem(m_hWnd, 1247, value != 0);
  if (m_bExposureAdjustable && SUCCEEDED(cc->Get(CameraControl_Exposure, &value, &flags))) {
    if (value != m_nExposure) {
      m_nExposure = static_cast<int>(value);
      ShowExposureTime();
      SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, m_nExposure);
    }
    // The check box follows the mode the source reports. Acting on a mismatch alone avoids
    // switching the controls every second.
    const bool checked = IsDlgItemChecked(m_hWnd, 1048);
    if ((flags & 1) && !checked) {
      CheckDlgItem(m_hWnd, 1048, true);
      EnableDlgItem(m_hWnd, 1051, false);
      EnableDlgItem(m_hWnd, 1247, m_bLowLight != 0);
    } else if ((flags & 2) && checked) {
      CheckDlgItem(m_hWnd, 1048, false);
      EnableDlgItem(m_hWnd, 1051, true);
      EnableDlgItem(m_hWnd, 1247, false);
    }
  }
  cc->Release();
}

void CCameraSExposureDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  const int id = ScrollId(bar);
  const int pos = SliderPos(m_hWnd, id);
  if (IsDshow() && !*m_pFbs) {
    if (id == IDC_EXPOSURE_SLIDER && m_bExposureAdjustable) {
      m_nExposure = pos;
      ShowExposureTime();
      if (auto* cc = OpenCameraControl(*m_pGraph)) {
        // The manual flag goes with every slider write, so moving the slider also takes the source
        // out of auto exposure.
        cc->Set(CameraControl_Exposure, pos, CameraControl_Flags_Manual);
        cc->Release();
      }
    } else if (id == IDC_GAIN_SLIDER && m_bGainAdjustable) {
      ShowGain(pos);
      if (auto* pa = OpenProcAmp(*m_pGraph)) {
        pa->Set(VideoProcAmp_Gain, pos, VideoProcAmp_Flags_Manual);
        pa->Release();
      }
    }
  } else if (NetCamera()) {
    if (id == IDC_EXPOSURE_SLIDER) {
      // Network exposures are microseconds, so the slider position is converted; the gain below
      // goes out as it is.
      m_nExposure = static_cast<int>(SliderToExposure(static_cast<unsigned>(pos), static_cast<uint32_t>(m_nExpoMin),
                                                      static_cast<uint32_t>(m_nExpoMax)));
      if (m_bExposureAdjustable) {
        // Holds back OnNetParam for this slider until OnReleasedExposure clears the flag.
        m_bDragExposure = 1;
        NetPut(kZoltnamParaExposure, m_nExposure);
        ShowExposureTime();
      }
    } else if (id == IDC_GAIN_SLIDER && m_bGainAdjustable) {
      m_bDragGain = 1;
      ShowGain(pos);
      NetPut(kZoltnamParaGain, static_cast<unsigned short>(pos));
    }
  }
}

// Lets network values in again and fetches the current one, as those that arrived during the drag
// were dropped. A DirectShow source leaves at the test below.
void CCameraSExposureDlg::OnReleasedExposure(NMHDR*, LRESULT* result) {
  *result = 0;
  m_bDragExposure = 0;
  int value = 0;
  if (!NetCamera() || NetGet(kZoltnamParaExposure, &value) < 0 || m_bDragExposure) return;
  m_nExposure = value;
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER,
               static_cast<int>(ExposureToSlider(static_cast<uint32_t>(value), static_cast<uint32_t>(m_nExpoMin),
                                                 static_cast<uint32_t>(m_nExpoMax))));
  ShowExposureTime();
}

void CCameraSExposureDlg::OnReleasedGain(NMHDR*, LRESULT* result) {
  *result = 0;
  // Cleared before the read and tested after it, so a drag that has started again is not
  // disturbed.
  m_bDragGain = 0;
  int value = 0;
  if (!NetCamera() || NetGet(kZoltnamParaGain, &value) < 0 || m_bDragGain) return;
  SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, value);
  ShowGain(value);
}

// Exposure and gain wait while their slider is dragged. The check boxes have no drag and take the
// value at once.
void CCameraSExposureDlg::OnNetParam(UINT id, int value) {
  if (id == kZoltnamParaExposure && !m_bDragExposure) {
    m_nExposure = value;
    SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER,
                 static_cast<int>(ExposureToSlider(static_cast<uint32_t>(value), static_cast<uint32_t>(m_nExpoMin),
                                                   static_cast<uint32_t>(m_nExpoMax))));
    ShowExposureTime();
  } else if (id == kZoltnamParaGain && !m_bDragGain) {
    SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, value);
    ShowGain(value);
  } else if (id == kZoltnamParaAutoExposure) {
    CheckDlgItem(m_hWnd, 1048, value != 0);
  } else if (id == kZoltnamParaLowLight) {
    CheckDlgItem(m_hWnd, 1247, value != 0);
  }
}

void CCameraSExposureDlg::OnAutoExposure() {
  if (!m_bExposureAdjustable) return;
  const bool checked = IsDlgItemChecked(m_hWnd, 1048);
  EnableDlgItem(m_hWnd, 1051, !checked);
  EnableDlgItem(m_hWnd, 1247, checked && m_bLowLight);
  if (IsDshow() && !*m_pFbs) {
    if (auto* cc = OpenCameraControl(*m_pGraph)) {
      // The default exposure goes along in both directions, so leaving auto mode starts from the
      // default and not from the last automatic value. OnTimer brings the slider and the text to
      // what the source then reports.
      cc->Set(CameraControl_Exposure, m_nExpoDef, checked ? CameraControl_Flags_Auto : CameraControl_Flags_Manual);
      cc->Release();
    }
  } else if (NetCamera()) {
    // The exposure is written before the switch, so the default is in place when the mode changes.
    NetPut(kZoltnamParaExposure, m_nExpoDef);
    NetPut(kZoltnamParaAutoExposure, checked);
  }
}

void CCameraSExposureDlg::OnLowLight() {
  if (!m_bLowLight) return;
  const bool checked = IsDlgItemChecked(m_hWnd, 1247);
  if (IsDshow()) {
    if (auto* cc = OpenCameraControl(*m_pGraph)) {
      // The property is a plain on/off value, 0 or 1; the manual flag marks it as set by hand.
      cc->Set(19, checked, CameraControl_Flags_Manual);
      cc->Release();
    }
  } else if (NetCamera()) {
    NetPut(kZoltnamParaLowLight, checked);
  }
}

void CCameraSExposureDlg::OnDefaults() {
  if (IsDshow() && !*m_pFbs) {
    if (m_bExposureAdjustable)
      if (auto* cc = OpenCameraControl(*m_pGraph)) {
        // Manual mode comes with the default. The check box is not changed here; OnTimer clears it
        // once the source reports manual.
        cc->Set(CameraControl_Exposure, m_nExpoDef, CameraControl_Flags_Manual);
        cc->Release();
        // Display and member change only after the control has been opened; if that fails they
        // keep showing the old value.
        SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, m_nExpoDef);
        m_nExposure = m_nExpoDef;
        ShowExposureTime();
      }
    if (m_bGainAdjustable)
      if (auto* pa = OpenProcAmp(*m_pGraph)) {
        pa->Set(VideoProcAmp_Gain, m_nGainDef, VideoProcAmp_Flags_Manual);
        pa->Release();
        ShowGain(m_nGainDef);
        SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, m_nGainDef);
      }
  } else if (NetCamera()) {
    if (m_bExposureAdjustable) {
      NetPut(kZoltnamParaExposure, m_nExpoDef);
      // The slider gets the converted position while m_nExposure and the camera get microseconds.
      SetSliderPos(
          m_hWnd, IDC_EXPOSURE_SLIDER,
          static_cast<int>(ExposureToSlider(static_cast<uint32_t>(m_nExpoDef), static_cast<uint32_t>(m_nExpoMin),
                                            static_cast<uint32_t>(m_nExpoMax))));
      m_nExposure = m_nExpoDef;
      ShowExposureTime();
    }
    if (m_bGainAdjustable) {
      NetPut(kZoltnamParaGain, m_nGainDef);
      ShowGain(m_nGainDef);
      SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, m_nGainDef);
    }
  } else {
    // Without a source there is nothing to reset, so the controls are switched off.
    for (int id : {1048, 1108, 1051, 1053}) EnableDlgItem(m_hWnd, id, false);
  }
}

// ---- CCameraSExposureFbsDlg ----

BEGIN_MESSAGE_MAP(CCameraSExposureFbsDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_AUTO_EXPOSURE, OnAutoExposure)
ON_BN_CLICKED(IDC_EXPOSURE_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_EXPOSURE_BUTTON, OnExposureButton)
ON_WM_TIMER()
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCameraSExposureFbsDlg::CCameraSExposureFbsDlg(CameraDeviceState* state)
    : CCameraBaseDlg(IDD_CAMERA_SEXPOSUREFBS, state) {
  static const std::pair<int, int> kLayout[] = {{1108, 4}, {1052, 2}, {1054, 2}, {1058, 2},
                                                {1049, 1}, {1051, 1}, {1053, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraSExposureFbsDlg::Setup() {
  m_button.SubclassDlgItem(IDC_EXPOSURE_BUTTON, this);
  InitSection(L"IDD_CAMERAEXPOSURE");
  // These limits are fixed rather than read from the device: exposure 1 to 999 ms, gain 0 to 63.
  // OnExposureButton passes the same 1 and 999 to its dialog, so the two places have to change
  // together.
  SetSliderRange(m_hWnd, IDC_TARGET_SLIDER, 0, 19);
  SetSliderRange(m_hWnd, IDC_EXPOSURE_SLIDER, 1, 999);
  SetSliderRange(m_hWnd, IDC_GAIN_SLIDER, 0, 63);
  // The start positions equal the values OnDefaults writes, but here nothing is sent to the
  // device.
  SetSliderPos(m_hWnd, IDC_TARGET_SLIDER, 9);
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, 16);
  SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, 0);
  SetDlgText(m_hWnd, IDC_TARGET_TEXT, std::string("9"));
  ShowExposureTime();
  SetDlgText(m_hWnd, IDC_GAIN_TEXT, IntText(m_nGain));
  SetTimer(1, 1000, nullptr);
}

void CCameraSExposureFbsDlg::UpdateFromDevice() {
  if (FbsDevice())
    ReadFbsControls();
  else
    for (int id : {1048, 1108, 1051, 1053, 1049, 1054}) EnableDlgItem(m_hWnd, id, false);
}

void CCameraSExposureFbsDlg::OnCaptureState(BOOL, UINT bits) {
  if ((bits & (2 | 32)) && FbsDevice()) ReadFbsControls();
}

// Property 7 is the auto-exposure switch, 12 the exposure in milliseconds, 14 the gain and 68 the
// target; the write handlers below use the same numbers.
void CCameraSExposureFbsDlg::ReadFbsControls() {
  int autoOn = 0, target = 9;
  vidlink_get_fbs(*m_pGraph, 7, &autoOn);
  vidlink_get_fbs(*m_pGraph, 12, &m_nExposure);
  vidlink_get_fbs(*m_pGraph, 14, &m_nGain);
  vidlink_get_fbs(*m_pGraph, 68, &target);
  SetSliderPos(m_hWnd, IDC_TARGET_SLIDER, target);
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, m_nExposure);
  SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, m_nGain);
  ShowExposureTime();
  SetDlgText(m_hWnd, IDC_GAIN_TEXT, IntText(m_nGain));
  SetDlgText(m_hWnd, IDC_TARGET_TEXT, IntText(target));
  CheckDlgItem(m_hWnd, 1048, autoOn != 0);
  EnableDlgItem(m_hWnd, 1048, true);
  EnableDlgItem(m_hWnd, 1108, true);
  // Auto exposure takes over gain too in this section, so both sliders go off with it and the
  // target slider comes on.
  for (int id : {1051, 1053, 1054}) EnableDlgItem(m_hWnd, id, !autoOn);
  EnableDlgItem(m_hWnd, 1049, autoOn != 0);
}

void CCameraSExposureFbsDlg::ShowExposureTime() {
  char text[32];
  // The value is already in whole milliseconds: 16 shows as "16ms".
  std::snprintf(text, sizeof text, "%dms", m_nExposure);
  m_button.SetWindowText(reinterpret_cast<const WCHAR*>(Utf16(text).c_str()));
  m_button.Invalidate();
}

void CCameraSExposureFbsDlg::OnTimer(UINT_PTR id) {
  // Polling is needed while auto exposure is on and the device moves the values; in manual mode
  // they change through this section's own handlers.
  if (id != 1 || !FbsDevice() || !IsDlgItemChecked(m_hWnd, 1048)) return;
  // Starting from the displayed values means that a property the call doesn't fill in counts as
  // unchanged.
  int exposure = m_nExposure, gain = m_nGain;
  vidlink_get_fbs(*m_pGraph, 12, &exposure);
  vidlink_get_fbs(*m_pGraph, 14, &gain);
  if (exposure != m_nExposure) {
    m_nExposure = exposure;
    SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, exposure);
    ShowExposureTime();
  }
  if (gain != m_nGain) {
    m_nGain = gain;
    SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, gain);
    SetDlgText(m_hWnd, IDC_GAIN_TEXT, IntText(gain));
  }
}

// Slider positions are the device's own units, so they go out unconverted. Exposure and gain are
// also kept in members for OnTimer to compare with; the target has none, as it is not polled.
void CCameraSExposureFbsDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  if (!FbsDevice()) return;
  const int id = ScrollId(bar), pos = SliderPos(m_hWnd, id);
  if (id == IDC_EXPOSURE_SLIDER) {
    m_nExposure = pos;
    ShowExposureTime();
    vidlink_put_fbs(*m_pGraph, 12, pos);
  } else if (id == IDC_GAIN_SLIDER) {
    m_nGain = pos;
    SetDlgText(m_hWnd, IDC_GAIN_TEXT, IntText(pos));
    vidlink_put_fbs(*m_pGraph, 14, pos);
  } else if (id == IDC_TARGET_SLIDER) {
    SetDlgText(m_hWnd, IDC_TARGET_TEXT, IntText(pos));
    vidlink_put_fbs(*m_pGraph, 68, pos);
  }
}

void CCameraSExposureFbsDlg::OnAutoExposure() {
  if (!FbsDevice()) return;
  const bool checked = IsDlgItemChecked(m_hWnd, 1048);
  // The same pattern as in ReadFbsControls: auto leaves just the target adjustable, manual just
  // exposure and gain.
  for (int id : {1051, 1053, 1054}) EnableDlgItem(m_hWnd, id, !checked);
  EnableDlgItem(m_hWnd, 1049, checked);
  vidlink_put_fbs(*m_pGraph, 7, checked);
}

// Resets target, exposure and gain on screen and on the device, and leaves the auto-exposure
// switch as it is.
void CCameraSExposureFbsDlg::OnDefaults() {
  if (!FbsDevice()) return;
  SetSliderPos(m_hWnd, IDC_TARGET_SLIDER, 9);
  SetDlgText(m_hWnd, IDC_TARGET_TEXT, std::string("9"));
  vidlink_put_fbs(*m_pGraph, 68, 9);
  m_nExposure = 16;
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, 16);
  ShowExposureTime();
  vidlink_put_fbs(*m_pGraph, 12, 16);
  m_nGain = 0;
  SetSliderPos(m_hWnd, IDC_GAIN_SLIDER, 0);
  SetDlgText(m_hWnd, IDC_GAIN_TEXT, std::string("0"));
  vidlink_put_fbs(*m_pGraph, 14, 0);
}

void CCameraSExposureFbsDlg::OnExposureButton() {
  if (!FbsDevice()) return;
  CExposureTimeFbsDlg dlg(1, 999, static_cast<uint32_t>(m_nExposure), this);
  if (dlg.DoModal() != IDOK) return;
  // The dialog works in milliseconds like property 12, so the result is used without scaling.
  m_nExposure = static_cast<int>(dlg.m_nResult);
  vidlink_put_fbs(*m_pGraph, 12, m_nExposure);
  ShowExposureTime();
  SetSliderPos(m_hWnd, IDC_EXPOSURE_SLIDER, m_nExposure);
}

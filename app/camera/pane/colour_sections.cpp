/*
 * Connects the colour sliders of three dialog sections to the device behind them. The first
 * section talks to the camera interface or to network parameters, the second to DirectShow picture
 * controls or network parameters, the third to numbered properties of the capture graph. The first
 * two share one table, whose row index also selects the entries of the drag, adjustable and
 * default arrays. On a device change UpdateFromDevice settles ranges and enabling before values
 * are shown; a scroll then runs from slider to text to device. The second section derives from the
 * first and reuses its button and release handlers.
 */
#include "app/camera/pane/colour_sections.h"

// clang-format off
#include <dshow.h>
// clang-format on

#include <cstdio>

#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/dshow_controls.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/vidlink_calls.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

// Row order is part of the contract: GetOwn and PutOwn switch on the same index, and ShowValue
// treats row 4 as gamma. The last flag marks quantities whose sliders are disabled while
// *m_pColour is false.
const ColourQuantity kColourQuantities[5] = {
    {IDC_HUE_SLIDER, IDC_HUE_TEXT, -180, 180, 0, kZoltnamParaHue, VideoProcAmp_Hue, true},
    {IDC_SATURATION_SLIDER, IDC_SATURATION_TEXT, 0, 255, 128, kZoltnamParaSaturation, VideoProcAmp_Saturation, true},
    {IDC_BRIGHTNESS_SLIDER, IDC_BRIGHTNESS_TEXT, -64, 64, 0, kZoltnamParaBrightness, VideoProcAmp_Brightness, true},
    {IDC_CONTRAST_SLIDER, IDC_CONTRAST_TEXT, -100, 100, 0, kZoltnamParaContrast, VideoProcAmp_Contrast, false},
    {IDC_GAMMA_SLIDER, IDC_GAMMA_TEXT, 20, 180, 100, kZoltnamParaGamma, VideoProcAmp_Gamma, false},
};

namespace {

// Any index other than 0 to 3 reads gamma, so callers must pass a valid table row; a -1 from
// QuantityOfSlider has to be caught first.
HRESULT GetOwn(IZoltcam* c, int q, int* v) {
  switch (q) {
    case 0: return c->get_Hue(v);
    case 1: return c->get_Saturation(v);
    case 2: return c->get_Brightness(v);
    case 3: return c->get_Contrast(v);
    default: return c->get_Gamma(v);
  }
}

HRESULT PutOwn(IZoltcam* c, int q, int v) {
  switch (q) {
    case 0: return c->put_Hue(v);
    case 1: return c->put_Saturation(v);
    case 2: return c->put_Brightness(v);
    case 3: return c->put_Contrast(v);
    default: return c->put_Gamma(v);
  }
}

}   // namespace

// ---- CCameraUHSBDlg ----

BEGIN_MESSAGE_MAP(CCameraUHSBDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_HSB_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
ON_NOTIFY_RANGE(NM_RELEASEDCAPTURE, 1071, 1164, OnReleased)
END_MESSAGE_MAP()

CCameraUHSBDlg::CCameraUHSBDlg(CameraDeviceState* state, UINT templateId) : CCameraBaseDlg(templateId, state) {
  static const std::pair<int, int> kLayout[] = {{1160, 2}, {1073, 2}, {1164, 2}, {1072, 2}, {1071, 2}, {1156, 1},
                                                {1076, 1}, {1157, 1}, {1075, 1}, {1074, 1}, {1010, 4}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

// Ranges come before OnDefaults because a trackbar holds its position within its current range. If
// a camera is already open, OnDefaults also writes the defaults to it.
void CCameraUHSBDlg::Setup() {
  InitSection(L"IDD_CAMERAHSB");
  for (const ColourQuantity& q : kColourQuantities) SetSliderRange(m_hWnd, q.slider, q.min, q.max);
  OnDefaults();
}

// Returns -1 for a control that is not one of the five sliders; the handlers use that to ignore
// it.
int CCameraUHSBDlg::QuantityOfSlider(int id) const {
  for (int q = 0; q < 5; ++q)
    if (kColourQuantities[q].slider == id) return q;
  return -1;
}

void CCameraUHSBDlg::ShowValue(int q, int value) {
  SetSliderPos(m_hWnd, kColourQuantities[q].slider, value);
  // Gamma is held in hundredths: 100 is displayed as "1.00" and the table minimum 20 as "0.20".
  // The slider and the device still get the integer.
  if (q == 4) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value / 100.0);
    SetDlgText(m_hWnd, kColourQuantities[q].text, std::string(text));
  } else {
    SetDlgText(m_hWnd, kColourQuantities[q].text, IntText(value));
  }
}

void CCameraUHSBDlg::UpdateFromDevice() {
  const bool camera = HasCamera();
  for (int q = 0; q < 5; ++q)
    EnableDlgItem(m_hWnd, kColourQuantities[q].slider, camera && (!kColourQuantities[q].colourOnly || *m_pColour));
  // With a network camera, one available parameter is enough to enable the defaults button;
  // OnDefaults skips writing the unavailable ones.
  bool anyNet = false;
  for (const ColourQuantity& q : kColourQuantities) anyNet = anyNet || NetAvailable(static_cast<unsigned>(q.netId));
  EnableDlgItem(m_hWnd, IDC_HSB_DEFAULTS, Camera() != nullptr || (NetCamera() && anyNet));
  if (NetCamera()) {
    for (const ColourQuantity& q : kColourQuantities) {
      const NetCameraParam& p = NetParam(static_cast<unsigned>(q.netId));
      SetSliderRange(m_hWnd, q.slider, p.min, p.max);
      // Overrides the enabling done by the first loop, which looks only at camera presence and
      // colour, so this has to run after it.
      if (p.unavailable) EnableDlgItem(m_hWnd, q.slider, false);
    }
  } else if (Camera()) {
    // Puts the table ranges back, since a network camera shown earlier may have left its own
    // limits on the sliders.
    for (const ColourQuantity& q : kColourQuantities) SetSliderRange(m_hWnd, q.slider, q.min, q.max);
  }
  // Values are loaded last so that they land in the new ranges. Without a camera the disabled
  // sliders keep their previous positions.
  if (camera) OnParametersReloaded();
}

// Picks one source per row: a default for colour quantities on a monochrome camera, else the
// camera interface, else the network parameter. A failed read shows the table default instead of a
// partly written value.
void CCameraUHSBDlg::OnParametersReloaded() {
  IZoltcam* c = Camera();
  for (int q = 0; q < 5; ++q) {
    const ColourQuantity& k = kColourQuantities[q];
    int value = k.def;
    if (k.colourOnly && !*m_pColour) {
      if (NetCamera()) value = NetParam(static_cast<unsigned>(k.netId)).def;
    } else if (c) {
      if (FAILED(GetOwn(c, q, &value))) value = k.def;
    } else if (NetGet(k.netId, &value) < 0) {
      value = k.def;
    }
    ShowValue(q, value);
  }
}

void CCameraUHSBDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // Lets the control finish its own handling of the message before the position is read below.
  Default();
  const int q = QuantityOfSlider(ScrollId(bar));
  if (q < 0) return;
  const ColourQuantity& k = kColourQuantities[q];
  if (k.colourOnly && !*m_pColour) return;
  const int value = SliderPos(m_hWnd, k.slider);
  ShowValue(q, value);
  if (IZoltcam* c = Camera()) {
    PutOwn(c, q, value);
  } else if (NetCamera() && NetAvailable(static_cast<unsigned>(k.netId))) {
    // Marks the slider as being dragged so that OnNetParam does not pull the thumb back to an
    // older value reported meanwhile. OnReleased clears the mark.
    m_bDrag[q] = 1;
    NetPut(k.netId, value);
  }
}

void CCameraUHSBDlg::OnReleased(UINT id, NMHDR*, LRESULT* result) {
  *result = 0;
  // The message map passes a whole range of ids here, so ids without a table row leave at the next
  // test.
  const int q = QuantityOfSlider(static_cast<int>(id));
  if (q < 0) return;
  // Must be cleared before the read-back below, whose display is conditional on this flag. The
  // value then shown is the one the network camera reports, which may differ from the one sent
  // while dragging.
  m_bDrag[q] = 0;
  const ColourQuantity& k = kColourQuantities[q];
  if (!NetCamera() || !NetAvailable(static_cast<unsigned>(k.netId))) return;
  int value = NetParam(static_cast<unsigned>(k.netId)).def;
  if (NetGet(k.netId, &value) >= 0 && !m_bDrag[q]) ShowValue(q, value);
}

// Shows a value reported for a network parameter unless its slider is being dragged; an id that
// matches no row changes nothing.
void CCameraUHSBDlg::OnNetParam(UINT id, int value) {
  for (int q = 0; q < 5; ++q)
    if (kColourQuantities[q].netId == static_cast<int>(id) && !m_bDrag[q]) ShowValue(q, value);
}

// Writes defaults to the device and then shows them, even when no camera is open. On the camera
// interface, colour quantities of a monochrome camera are shown but not written.
void CCameraUHSBDlg::OnDefaults() {
  int values[5];
  for (int q = 0; q < 5; ++q) values[q] = kColourQuantities[q].def;
  if (IZoltcam* c = Camera()) {
    for (int q = 0; q < 5; ++q)
      if (!kColourQuantities[q].colourOnly || *m_pColour) PutOwn(c, q, values[q]);
  } else if (NetCamera()) {
    for (int q = 0; q < 5; ++q) {
      const unsigned id = static_cast<unsigned>(kColourQuantities[q].netId);
      // The parameter's own default replaces the table's, and it is displayed even if the
      // parameter is unavailable and therefore not written.
      values[q] = NetParam(id).def;
      if (NetAvailable(id)) NetPut(static_cast<int>(id), values[q]);
    }
  }
  for (int q = 0; q < 5; ++q) ShowValue(q, values[q]);
}

// ---- CCameraSHSBDlg ----

BEGIN_MESSAGE_MAP(CCameraSHSBDlg, CCameraUHSBDlg)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCameraSHSBDlg::CCameraSHSBDlg(CameraDeviceState* state) : CCameraUHSBDlg(state, IDD_CAMERA_SHSB) {}

// The base Setup calls the virtual OnDefaults, so the override here runs. Until UpdateFromDevice
// has filled m_bAdjustable, that override only displays table defaults and writes nothing.
void CCameraSHSBDlg::Setup() {
  CCameraUHSBDlg::Setup();
}

// Shows gamma as the plain integer, unlike the base: a value of 100 reads "100" rather than
// "1.00".
void CCameraSHSBDlg::ShowValue(int q, int value) {
  SetSliderPos(m_hWnd, kColourQuantities[q].slider, value);
  SetDlgText(m_hWnd, kColourQuantities[q].text, IntText(value));
}

void CCameraSHSBDlg::UpdateFromDevice() {
  // Cleared first so that flags from the previous device cannot make the scroll or defaults
  // handler write to a control the new one lacks.
  for (int& a : m_bAdjustable) a = 0;
  if (IsDshow() && !*m_pFbs) {
    ReadDshowControls();
  } else if (NetCamera()) {
    ReadNetControls();
  } else {
    for (const ColourQuantity& q : kColourQuantities) EnableDlgItem(m_hWnd, q.slider, false);
    EnableDlgItem(m_hWnd, IDC_HSB_DEFAULTS, false);
  }
}

void CCameraSHSBDlg::OnCaptureState(BOOL, UINT bits) {
  // Either bit is enough: a mask of 34 or 33 triggers a new read, a mask of 4 does not.
  if ((bits & (2 | 32)) && IsDshow() && !*m_pFbs) ReadDshowControls();
}

// The defaults button ignores colour: if hue is the only adjustable quantity and the camera is
// monochrome, the hue slider is disabled but the button stays enabled.
void CCameraSHSBDlg::ApplyEnabling() {
  bool any = false;
  for (int q = 0; q < 5; ++q) {
    const bool on = m_bAdjustable[q] && (!kColourQuantities[q].colourOnly || *m_pColour);
    EnableDlgItem(m_hWnd, kColourQuantities[q].slider, on);
    any = any || m_bAdjustable[q];
  }
  EnableDlgItem(m_hWnd, IDC_HSB_DEFAULTS, any);
}

void CCameraSHSBDlg::ReadDshowControls() {
  DshowProcAmp* pa = OpenProcAmp(*m_pGraph);
  for (int q = 0; q < 5; ++q) {
    const ColourQuantity& k = kColourQuantities[q];
    LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0;
    // Only a capability value of exactly 2, the manual flag, counts as adjustable; a control that
    // also offers automatic mode reports 3 and is excluded. The leading test of pa means a set
    // flag implies a non-null pa, which the Get below relies on.
    m_bAdjustable[q] = pa && SUCCEEDED(pa->GetRange(k.procAmp, &mn, &mx, &step, &def, &caps)) && caps == 2;
    if (m_bAdjustable[q]) {
      m_nDefault[q] = static_cast<int>(def);
      SetSliderRange(m_hWnd, k.slider, static_cast<int>(mn), static_cast<int>(mx));
    } else {
      SetSliderRange(m_hWnd, k.slider, k.min, k.max);
    }
    // The table default remains on display when the control is not adjustable, needs colour the
    // camera lacks, or cannot be read.
    int value = k.def;
    LONG v = 0, flags = 0;
    if (m_bAdjustable[q] && (!k.colourOnly || *m_pColour) && SUCCEEDED(pa->Get(k.procAmp, &v, &flags)))
      value = static_cast<int>(v);
    ShowValue(q, value);
  }
  ApplyEnabling();
  if (pa) pa->Release();
}

// Network counterpart of ReadDshowControls: availability takes the place of the capability test,
// and limits and default come from the parameter. Each range is set before ShowValue positions the
// slider.
void CCameraSHSBDlg::ReadNetControls() {
  for (int q = 0; q < 5; ++q) {
    const ColourQuantity& k = kColourQuantities[q];
    const unsigned id = static_cast<unsigned>(k.netId);
    m_bAdjustable[q] = NetAvailable(id);
    int value = k.def;
    if (m_bAdjustable[q]) {
      m_nDefault[q] = NetParam(id).def;
      SetSliderRange(m_hWnd, k.slider, NetParam(id).min, NetParam(id).max);
      if (!k.colourOnly || *m_pColour) NetGet(k.netId, &value);
    } else {
      SetSliderRange(m_hWnd, k.slider, k.min, k.max);
    }
    ShowValue(q, value);
  }
  ApplyEnabling();
}

// OnHScroll is not virtual, so it is the entry in this class's own message map that makes this
// version run instead of the base one.
void CCameraSHSBDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  const int q = QuantityOfSlider(ScrollId(bar));
  if (q < 0) return;
  const ColourQuantity& k = kColourQuantities[q];
  if (k.colourOnly && !*m_pColour) return;
  const int value = SliderPos(m_hWnd, k.slider);
  ShowValue(q, value);
  if (IsDshow() && !*m_pFbs && m_bAdjustable[q]) {
    // The control object is opened and released within one scroll event, so no interface is held
    // if the graph changes between events.
    if (DshowProcAmp* pa = OpenProcAmp(*m_pGraph)) {
      pa->Set(k.procAmp, value, VideoProcAmp_Flags_Manual);
      pa->Release();
    }
  } else if (NetCamera() && NetAvailable(static_cast<unsigned>(k.netId))) {
    m_bDrag[q] = 1;
    NetPut(k.netId, value);
  }
}

// Reached through the base's message map entry, because OnDefaults is virtual. Rows that are not
// adjustable go back to the table default on screen only; the others use the default stored by the
// last device read.
void CCameraSHSBDlg::OnDefaults() {
  DshowProcAmp* pa = IsDshow() && !*m_pFbs ? OpenProcAmp(*m_pGraph) : nullptr;
  for (int q = 0; q < 5; ++q) {
    const ColourQuantity& k = kColourQuantities[q];
    int value = k.def;
    if (m_bAdjustable[q] && pa) {
      value = m_nDefault[q];
      pa->Set(k.procAmp, value, VideoProcAmp_Flags_Manual);
    } else if (m_bAdjustable[q] && NetCamera()) {
      value = m_nDefault[q];
      NetPut(k.netId, value);
    }
    ShowValue(q, value);
  }
  if (pa) pa->Release();
}

// ---- CCameraSHSBFbsDlg ----

BEGIN_MESSAGE_MAP(CCameraSHSBFbsDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_HSB_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

namespace {
// The lower limit is not stored because it is 0 for each row: gamma, for example, runs from 0 to
// 63 with default 32.
struct FbsQuantity {
  int slider, text, property, max, def;
};
const FbsQuantity kFbs[3] = {{IDC_SATURATION_SLIDER, IDC_SATURATION_TEXT, 66, 15, 8},
                             {IDC_CONTRAST_SLIDER, IDC_CONTRAST_TEXT, 67, 15, 8},
                             {IDC_GAMMA_SLIDER, IDC_GAMMA_TEXT, 72, 63, 32}};
}   // namespace

CCameraSHSBFbsDlg::CCameraSHSBFbsDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SHSBFBS, state) {
  static const std::pair<int, int> kLayout[] = {{1073, 2}, {1072, 2}, {1071, 2}, {1076, 1},
                                                {1075, 1}, {1074, 1}, {1010, 4}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

// OnDefaults also writes to the device if an fbs device is already present, so calling Setup again
// would discard its settings.
void CCameraSHSBFbsDlg::Setup() {
  InitSection(L"IDD_CAMERAHSB");
  for (const FbsQuantity& q : kFbs) SetSliderRange(m_hWnd, q.slider, 0, q.max);
  OnDefaults();
}

void CCameraSHSBFbsDlg::UpdateFromDevice() {
  if (FbsDevice())
    ReadFbsControls();
  else
    for (int id : {1076, 1075, 1074, 1010}) EnableDlgItem(m_hWnd, id, false);
}

void CCameraSHSBFbsDlg::OnCaptureState(BOOL, UINT bits) {
  if ((bits & (2 | 32)) && FbsDevice()) ReadFbsControls();
}

void CCameraSHSBFbsDlg::ReadFbsControls() {
  for (int id : {1076, 1075, 1074, 1010}) EnableDlgItem(m_hWnd, id, true);
  for (const FbsQuantity& q : kFbs) {
    int value = q.def;
    // A failed read leaves that slider and its text as they were; the remaining rows are still
    // read.
    if (vidlink_get_fbs(*m_pGraph, q.property, &value) >= 0) {
      SetSliderPos(m_hWnd, q.slider, value);
      SetDlgText(m_hWnd, q.text, IntText(value));
    }
  }
}

void CCameraSHSBFbsDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  if (!FbsDevice()) return;
  const int id = ScrollId(bar);
  for (const FbsQuantity& q : kFbs)
    if (q.slider == id) {
      const int value = SliderPos(m_hWnd, id);
      SetDlgText(m_hWnd, q.text, IntText(value));
      vidlink_put_fbs(*m_pGraph, q.property, value);
    }
}

// The display is reset with or without a device, while the write needs one.
void CCameraSHSBFbsDlg::OnDefaults() {
  for (const FbsQuantity& q : kFbs) {
    SetSliderPos(m_hWnd, q.slider, q.def);
    SetDlgText(m_hWnd, q.text, IntText(q.def));
    if (FbsDevice()) vidlink_put_fbs(*m_pGraph, q.property, q.def);
  }
}

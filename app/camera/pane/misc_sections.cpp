/*
 * Runs the pane's sections for colour mode, bit depth, negative, sharpness, denoise and the
 * source's property and format commands. UpdateFromDevice enables a section's controls and, where
 * it has values, loads them from the device; click and scroll handlers write the user's choice
 * back. The sections share the device state behind the base class's pointers, and source kind, fbs
 * mark and camera presence decide whether a call goes to the camera SDK, a network camera, the
 * vidlink graph or the DirectShow proc amp. SDK entry points are function pointers, tested for
 * null before use.
 */
#include "app/camera/pane/misc_sections.h"

#include <cstdio>
#include <string>

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/dshow_controls.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/vidlink_calls.h"
#include "app/common/sdk/camera_sdk.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

namespace {

// These three are property numbers for vidlink_get_fbs and vidlink_put_fbs, not values; the values
// written on a reset are the presets below.
constexpr int kFbsMode = 1, kFbsSharpness = 65, kFbsDenoise = 73;
constexpr int kFbsSharpnessPreset = 3, kFbsDenoisePreset = 5;
constexpr LONG kProcAmpSharpness = 4;   // the video proc amp's sharpness property
constexpr LONG kManual = 2;             // the control's manual flag

// WCHAR and char16_t are both 16 bits on Windows, so the cast changes only the type. The pointer
// belongs to s and dies with it: a temporary passed here lasts just to the end of the full
// expression.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// to_string yields only ASCII digits and a minus sign, so widening char by char gives correct
// UTF-16.
std::u16string Number(int value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

// "ids_bits" (a format with one integer) filled with bits; empty when it has no translation.
std::u16string BitsText(int bits) {
  const std::u16string format = PaneText("ids_bits");
  const size_t at = format.find(u"%d");
  // The number is spliced in rather than passed to a printf call, and a further percent sign after
  // the first %d gives an empty result. With "%d bits" and 8, at is 0, and the text becomes "" +
  // "8" + " bits".
  if (format.empty() || at == std::u16string::npos || format.find(u'%', at + 2) != std::u16string::npos) return {};
  return format.substr(0, at) + Number(bits) + format.substr(at + 2);
}

}   // namespace

// ---- CCameraUMiscDlg helpers ----

// The camera SDK's handle: the camera object itself, the one that answered with its model; the
// capture graph's face of a camera is no SDK handle, and its negative is the library's.
IZoltcam* CCameraUMiscDlg::SdkCamera() const {
  // Null here does not mean there is no camera: the negative handlers then go on to the vidlink
  // call if Camera() is set, or else to the network camera.
  return m_pModel->productName != nullptr ? Camera() : nullptr;
}

// ---- CCameraModeDlg ----

BEGIN_MESSAGE_MAP(CCameraModeDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_MODE_COLOR, OnColour)
ON_BN_CLICKED(IDC_MODE_GRAY, OnGrey)
END_MESSAGE_MAP()

CCameraModeDlg::CCameraModeDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_MODE, state) {}

void CCameraModeDlg::ShowMode(int grey) {
  CheckDlgItem(m_hWnd, IDC_MODE_GRAY, grey != 0);
  CheckDlgItem(m_hWnd, IDC_MODE_COLOR, grey == 0);
}

void CCameraModeDlg::UpdateFromDevice() {
  // A camera with colour takes precedence over the graph: its own chrome setting is read, and the
  // graph is asked only when there is no camera at all.
  const bool colour_camera = HasCamera() && *m_pColour;
  const bool dshow = *m_pSourceKind == 3 && !*m_pFbs;
  EnableDlgItem(m_hWnd, IDC_MODE_COLOR, colour_camera || *m_pSourceKind == 3);
  EnableDlgItem(m_hWnd, IDC_MODE_GRAY, colour_camera || *m_pSourceKind == 3);
  int grey = 0;
  if (colour_camera) {
    if (IZoltcam* c = Camera())
      c->get_Chrome(&grey);
    else if (void* n = NetCamera(); n && zv::g_CameraSdk.Zoltnam_get_Chrome)
      zv::g_CameraSdk.Zoltnam_get_Chrome(n, &grey);
  } else if (!HasCamera() && dshow) {
    grey = vidlink_get_chrome(*m_pGraph);
  } else {
    // Reached with a camera that has no colour, or with no camera and a source other than plain
    // DirectShow. The marks stay as they were, since there is no mode to read.
    return;
  }
  ShowMode(grey);
}

void CCameraModeDlg::OnCaptureState(BOOL, UINT bits) {
  // The set argument is ignored, so the mode is read again whether the bit of value 2 was switched
  // on or off.
  if ((bits & 2) && *m_pSourceKind == 3 && !*m_pFbs && !HasCamera()) ShowMode(vidlink_get_chrome(*m_pGraph));
}

void CCameraModeDlg::PutMode(int grey) {
  // Follows the same order as UpdateFromDevice, so a write reaches the place the mode was read
  // from. A camera without colour gets no write, because HasCamera() also shuts out the graph
  // branch.
  if (HasCamera() && *m_pColour) {
    if (IZoltcam* c = Camera())
      c->put_Chrome(grey);
    else if (void* n = NetCamera(); n && zv::g_CameraSdk.Zoltnam_put_Chrome)
      zv::g_CameraSdk.Zoltnam_put_Chrome(n, grey);
  } else if (!HasCamera() && *m_pSourceKind == 3 && !*m_pFbs) {
    vidlink_put_chrome(*m_pGraph, grey);
  }
}

// ---- CCameraModeFbsDlg ----

BEGIN_MESSAGE_MAP(CCameraModeFbsDlg, CCameraBaseDlg)
ON_CONTROL_RANGE(BN_CLICKED, IDC_MODE_COLOR, IDC_MODE_NEGATIVE, OnMode)
END_MESSAGE_MAP()

CCameraModeFbsDlg::CCameraModeFbsDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_MODEFBS, state) {}

void CCameraModeFbsDlg::UpdateFromDevice() {
  const bool fbs = *m_pSourceKind == 3 && *m_pFbs;
  // The loops here and the message map's range need the ids from IDC_MODE_COLOR to
  // IDC_MODE_NEGATIVE to be consecutive and in the order of the device's mode numbers.
  for (int id = IDC_MODE_COLOR; id <= IDC_MODE_NEGATIVE; ++id) EnableDlgItem(m_hWnd, id, fbs);
  if (!fbs) return;
  int mode = 0;
  vidlink_get_fbs(*m_pGraph, kFbsMode, &mode);
  // The mode is the button's offset from the first id: mode 1 marks IDC_MODE_COLOR + 1. A mode
  // beyond the last button leaves them all unmarked.
  for (int id = IDC_MODE_COLOR; id <= IDC_MODE_NEGATIVE; ++id) CheckDlgItem(m_hWnd, id, id - IDC_MODE_COLOR == mode);
}

void CCameraModeFbsDlg::OnMode(UINT id) {
  if (*m_pSourceKind == 3 && *m_pFbs) vidlink_put_fbs(*m_pGraph, kFbsMode, static_cast<int>(id) - IDC_MODE_COLOR);
}

// ---- CCameraBitDepthDlg ----

BEGIN_MESSAGE_MAP(CCameraBitDepthDlg, CCameraBaseDlg)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BITDEPTH_8, IDC_BITDEPTH_HIGH, OnDepth)
END_MESSAGE_MAP()

CCameraBitDepthDlg::CCameraBitDepthDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_BITDEPTH, state) {}

void CCameraBitDepthDlg::InitSection(const WCHAR* templateKey) {
  CCameraBaseDlg::InitSection(templateKey);
  // Captions for 8 and 16 bits stand in until a model is known; UpdateFromDevice then puts in the
  // model's own upper depth. Without a usable translation the buttons keep the text they have.
  if (const std::u16string eight = BitsText(8); !eight.empty()) {
    SetDlgText(m_hWnd, IDC_BITDEPTH_8, eight);
    SetDlgText(m_hWnd, IDC_BITDEPTH_HIGH, BitsText(16));
  }
}

bool CCameraBitDepthDlg::HasModel() const {
  // The null test must come before the read of the first character. An empty name counts as no
  // model here, whereas SdkCamera() accepts one.
  return Camera() != nullptr && m_pModel->productName != nullptr && m_pModel->productName[0] != 0;
}

void CCameraBitDepthDlg::UpdateFromDevice() {
  if (!HasModel()) {
    EnableDlgItem(m_hWnd, IDC_BITDEPTH_8, false);
    EnableDlgItem(m_hWnd, IDC_BITDEPTH_HIGH, false);
    return;
  }
  const uint32_t flags = m_pModel->flags;
  if (const std::u16string eight = BitsText(8); !eight.empty()) {
    SetDlgText(m_hWnd, IDC_BITDEPTH_8, eight);
    // If ModelMaxBitDepth gives 12, the captions read 8 and 12. A model without depth flags still
    // shows 16, but its upper button is disabled further down.
    SetDlgText(m_hWnd, IDC_BITDEPTH_HIGH, BitsText((flags & MODELFLAG_BITDEPTH_MASK) ? ModelMaxBitDepth(flags) : 16));
  }
  const bool deep = (flags & MODELFLAG_BITDEPTH_MASK) != 0;
  int high = 0;
  // Zero in this option means 8 bits and anything else the upper depth. A model without depth
  // flags is not asked, so high stays 0 and the 8-bit button is marked.
  if (deep && zv::g_CameraSdk.Zoltcam_get_Option) zv::g_CameraSdk.Zoltcam_get_Option(Camera(), 6, &high);
  CheckDlgItem(m_hWnd, IDC_BITDEPTH_8, high == 0);
  CheckDlgItem(m_hWnd, IDC_BITDEPTH_HIGH, high != 0);
  EnableDlgItem(m_hWnd, IDC_BITDEPTH_8, true);
  EnableDlgItem(m_hWnd, IDC_BITDEPTH_HIGH, deep);
}

void CCameraBitDepthDlg::OnDepth(UINT id) {
  if (!HasModel() || !zv::g_CameraSdk.Zoltcam_put_Option) return;
  const int high = id == IDC_BITDEPTH_HIGH ? 1 : 0;
  int current = 0;
  const bool known =
      zv::g_CameraSdk.Zoltcam_get_Option && SUCCEEDED(zv::g_CameraSdk.Zoltcam_get_Option(Camera(), 6, &current));
  // Choosing the depth already in force ends here, which spares a running raw stream a needless
  // reconnection. Both sides are reduced to true or false because the option may hold any non-zero
  // number. If the read failed, the write goes ahead.
  if (known && (current != 0) == (high != 0)) return;
  // Raw frames carry the sensor's depth in their media type: the pins connect again with the new
  // depth's, which a recording (one kind of frame from start to end) cannot follow.
  const bool raw = m_pPane != nullptr && m_pPane->GetCaptureMode() == 1;
  if (raw && (*m_pCaptureState & 1) != 0) {
    // Nothing has been written yet, so the marks go back to the camera's depth before the message
    // box opens. After a failed read current is still 0, and the 8-bit button is marked.
    CheckDlgItem(m_hWnd, IDC_BITDEPTH_8, current == 0);
    CheckDlgItem(m_hWnd, IDC_BITDEPTH_HIGH, current != 0);
    AfxMessageBox(W(PaneText("ids_bitdepthrecording")), MB_OK | MB_ICONERROR);
    return;
  }
  // The option has to be written before the capture call, because the pins take the media type of
  // the depth in force when they connect again.
  zv::g_CameraSdk.Zoltcam_put_Option(Camera(), 6, high);
  if (raw) vidlink_put_Capture(*m_pGraph, 1);
}

// ---- CCameraUMiscDlg ----

BEGIN_MESSAGE_MAP(CCameraUMiscDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_MISC_NEGATIVE, OnNegative)
ON_BN_CLICKED(IDC_MISC_DEFAULTS, OnDefaults)
END_MESSAGE_MAP()

CCameraUMiscDlg::CCameraUMiscDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_UMISC, state) {
  static const std::pair<int, int> kLayout[] = {{IDC_MISC_DEFAULTS, 4}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraUMiscDlg::UpdateFromDevice() {
  const bool on = HasCamera() && (*m_pSourceKind == 1 || *m_pSourceKind == 2);
  EnableDlgItem(m_hWnd, IDC_MISC_NEGATIVE, on);
  EnableDlgItem(m_hWnd, IDC_MISC_DEFAULTS, on);
  OnParametersReloaded();
}

// The three routes are tried in a fixed order. An SDK camera whose library lacks the negative
// function falls through to the vidlink call, since Camera() is set for it too; the network camera
// is asked only when there is no camera object. With no route the box is cleared.
void CCameraUMiscDlg::OnParametersReloaded() {
  int negative = 0;
  if (IZoltcam* c = SdkCamera(); c && zv::g_CameraSdk.Zoltcam_get_Negative)
    zv::g_CameraSdk.Zoltcam_get_Negative(c, &negative);
  else if (Camera())
    negative = vidlink_get_negative(*m_pGraph);
  else if (void* n = NetCamera(); n && zv::g_CameraSdk.Zoltnam_get_Negative)
    zv::g_CameraSdk.Zoltnam_get_Negative(n, &negative);
  CheckDlgItem(m_hWnd, IDC_MISC_NEGATIVE, negative != 0);
}

// The order of routes must stay the same as in OnParametersReloaded, otherwise the box would show
// the state of one interface while clicks changed another.
void CCameraUMiscDlg::PutNegative(int on) {
  if (IZoltcam* c = SdkCamera(); c && zv::g_CameraSdk.Zoltcam_put_Negative)
    zv::g_CameraSdk.Zoltcam_put_Negative(c, on);
  else if (Camera())
    vidlink_put_negative(*m_pGraph, on);
  else if (void* n = NetCamera(); n && zv::g_CameraSdk.Zoltnam_put_Negative)
    zv::g_CameraSdk.Zoltnam_put_Negative(n, on);
}

void CCameraUMiscDlg::OnNegative() {
  PutNegative(IsDlgItemChecked(m_hWnd, IDC_MISC_NEGATIVE) ? 1 : 0);
}

void CCameraUMiscDlg::OnDefaults() {
  if (!HasCamera()) return;
  PutNegative(0);
  // PutNegative writes to the device only, so the box has to be cleared separately.
  CheckDlgItem(m_hWnd, IDC_MISC_NEGATIVE, false);
}

// ---- CCameraSMiscDlg ----

BEGIN_MESSAGE_MAP(CCameraSMiscDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_MISC_NEGATIVE, OnNegative)
ON_BN_CLICKED(IDC_MISC_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
ON_NOTIFY_RANGE(NM_RELEASEDCAPTURE, IDC_MISC_SHARPNESS, IDC_MISC_DENOISE, OnReleased)
END_MESSAGE_MAP()

namespace {
// Shared by the plain and the fbs section, so a change here moves the controls of both.
const std::pair<int, int> kMiscLayout[] = {{IDC_MISC_SHARPNESS, 1},
                                           {IDC_MISC_DENOISE, 1},
                                           {IDC_MISC_DEFAULTS, 4},
                                           {IDC_MISC_SHARPNESS_TEXT, 2},
                                           {IDC_MISC_DENOISE_TEXT, 2}};
}   // namespace

CCameraSMiscDlg::CCameraSMiscDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SMISC, state) {
  AddLayoutControls(kMiscLayout, std::size(kMiscLayout));
}

void CCameraSMiscDlg::InitSection(const WCHAR* templateKey) {
  CCameraBaseDlg::InitSection(templateKey);
  // Both sliders start with an empty 0 to 0 range and the text 0, until a device supplies real
  // limits.
  ShowSlider(IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT, 0, 0, 0);
  ShowSlider(IDC_MISC_DENOISE, IDC_MISC_DENOISE_TEXT, 0, 0, 0);
}

void CCameraSMiscDlg::ShowValue(int slider, int text, int pos) {
  SetSliderPos(m_hWnd, slider, pos);
  SetDlgText(m_hWnd, text, Number(pos));
}

void CCameraSMiscDlg::ShowSlider(int slider, int text, int min, int max, int pos) {
  // The range goes first because a trackbar holds its position within the range in force: moving
  // to 50 while the range is still 0 to 0 would leave the thumb at 0.
  SetSliderRange(m_hWnd, slider, min, max);
  ShowValue(slider, text, pos);
}

void CCameraSMiscDlg::UpdateFromDevice() {
  // Cleared up front so that a source offering no sharpness does not inherit the permission of the
  // previous device.
  m_bSharpAdjustable = false;
  const bool dshow = *m_pSourceKind == 3 && !*m_pFbs;
  if (dshow) {
    ReadDshowControls();
  } else if (*m_pSourceKind == 2) {
    ReadNetControls();
  } else {
    for (int id : {IDC_MISC_DEFAULTS, IDC_MISC_SHARPNESS, IDC_MISC_DENOISE}) EnableDlgItem(m_hWnd, id, false);
  }
  CheckDlgItem(m_hWnd, IDC_MISC_NEGATIVE, vidlink_get_negative(*m_pGraph) != 0);
  EnableDlgItem(m_hWnd, IDC_MISC_NEGATIVE, *m_pGraph != nullptr && (*m_pSourceKind == 2 || dshow));
}

void CCameraSMiscDlg::OnCaptureState(BOOL, UINT bits) {
  // Either bit, of value 2 or 32, is enough to read the controls again; a call with only 4 in bits
  // does nothing.
  if ((bits & (2 | 32)) && *m_pSourceKind == 3 && !*m_pFbs) ReadDshowControls();
}

void CCameraSMiscDlg::ReadDshowControls() {
  LONG min = 0, max = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
  DshowProcAmp* amp = OpenProcAmp(*m_pGraph);
  // The capabilities must equal the manual flag exactly, so a device that reports 3, with another
  // flag beside manual, counts as not adjustable. The null test on amp comes first and guards the
  // GetRange call.
  m_bSharpAdjustable =
      amp && SUCCEEDED(amp->GetRange(kProcAmpSharpness, &min, &max, &step, &def, &caps)) && caps == kManual;
  if (m_bSharpAdjustable) m_nSharpDefault = static_cast<int>(def);
  EnableDlgItem(m_hWnd, IDC_MISC_SHARPNESS, m_bSharpAdjustable);
  EnableDlgItem(m_hWnd, IDC_MISC_DEFAULTS, *m_pGraph != nullptr && *m_pSourceKind == 3 && !*m_pFbs);
  if (m_bSharpAdjustable) {
    SetSliderRange(m_hWnd, IDC_MISC_SHARPNESS, static_cast<int>(min), static_cast<int>(max));
    // If Get fails, the slider has its new range but the number beside it stays as it was.
    if (SUCCEEDED(amp->Get(kProcAmpSharpness, &value, &flags)))
      ShowValue(IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT, static_cast<int>(value));
  } else {
    ShowSlider(IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT, 0, 0, 0);
  }
  // OpenProcAmp hands over a reference that is given back here, after the last use of amp and on
  // both branches.
  if (amp) amp->Release();
}

void CCameraSMiscDlg::ReadNetControls() {
  m_bSharpAdjustable = NetAvailable(kZoltnamParaSharpness);
  m_bDenoiseAdjustable = NetAvailable(kZoltnamParaDenoise);
  // Defaults are kept for OnDefaults, which writes them without asking for the parameter's range
  // again. They are stored only for parameters on offer, so OnDefaults has to check the same
  // flags.
  if (m_bSharpAdjustable) m_nSharpDefault = NetParam(kZoltnamParaSharpness).def;
  if (m_bDenoiseAdjustable) m_nDenoiseDefault = NetParam(kZoltnamParaDenoise).def;
  EnableDlgItem(m_hWnd, IDC_MISC_SHARPNESS, m_bSharpAdjustable);
  EnableDlgItem(m_hWnd, IDC_MISC_DENOISE, m_bDenoiseAdjustable);
  EnableDlgItem(m_hWnd, IDC_MISC_DEFAULTS, *m_pGraph != nullptr);
  const struct {
    bool adjustable;
    int id, slider, text;
  } rows[] = {{m_bSharpAdjustable, kZoltnamParaSharpness, IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT},
              {m_bDenoiseAdjustable, kZoltnamParaDenoise, IDC_MISC_DENOISE, IDC_MISC_DENOISE_TEXT}};
  for (const auto& r : rows) {
    // Starts at 0 for each row, so a NetGet that fills in nothing shows 0 rather than the previous
    // row's value.
    int value = 0;
    if (r.adjustable) {
      NetGet(r.id, &value);
      ShowSlider(r.slider, r.text, NetParam(static_cast<unsigned>(r.id)).min, NetParam(static_cast<unsigned>(r.id)).max,
                 value);
    } else {
      ShowSlider(r.slider, r.text, 0, 0, 0);
    }
  }
}

void CCameraSMiscDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // MFC passes null when the message comes from a window's own scroll bar rather than a control. A
  // slider also arrives as CScrollBar*, so only its window handle is used.
  if (bar == nullptr) return;
  const int id = ::GetDlgCtrlID(bar->m_hWnd);
  const bool sharp = id == IDC_MISC_SHARPNESS;
  if (!sharp && id != IDC_MISC_DENOISE) return;
  const int pos = SliderPos(m_hWnd, id);
  if (*m_pSourceKind == 3 && !*m_pFbs) {
    // Denoise has no DirectShow counterpart in this section, so only sharpness is passed on.
    if (!sharp || !m_bSharpAdjustable) return;
    SetDlgText(m_hWnd, IDC_MISC_SHARPNESS_TEXT, Number(pos));
    if (DshowProcAmp* amp = OpenProcAmp(*m_pGraph)) {
      amp->Set(kProcAmpSharpness, pos, kManual);
      amp->Release();
    }
  } else if (*m_pSourceKind == 2) {
    // Denoise is written whenever the camera offers it, with or without sharpness.
    if (sharp ? !m_bSharpAdjustable : !m_bDenoiseAdjustable) return;
    (sharp ? m_bSharpDrag : m_bDenoiseDrag) = true;
    SetDlgText(m_hWnd, sharp ? IDC_MISC_SHARPNESS_TEXT : IDC_MISC_DENOISE_TEXT, Number(pos));
    // The drag flag is already set at this point, so a parameter change reported while the thumb
    // is held cannot move it through OnNetParam. OnReleased clears the flag.
    NetPut(sharp ? kZoltnamParaSharpness : kZoltnamParaDenoise, pos);
  }
}

void CCameraSMiscDlg::OnReleased(UINT id, NMHDR*, LRESULT* result) {
  *result = 0;
  // Only the network branch of OnHScroll sets a drag flag, so other sources have nothing to
  // finish.
  if (*m_pSourceKind != 2) return;
  const bool sharp = id == IDC_MISC_SHARPNESS;
  bool& drag = sharp ? m_bSharpDrag : m_bDenoiseDrag;
  drag = false;
  int value = 0;
  // The value is read back because the camera may hold something other than the last position
  // sent. drag is a reference to the member, so the test after NetGet also sees a drag that began
  // during the call. A negative result leaves the display alone.
  if (NetGet(sharp ? kZoltnamParaSharpness : kZoltnamParaDenoise, &value) >= 0 && !drag)
    ShowValue(static_cast<int>(id), sharp ? IDC_MISC_SHARPNESS_TEXT : IDC_MISC_DENOISE_TEXT, value);
}

void CCameraSMiscDlg::OnNetParam(UINT id, int value) {
  // Reports for a slider being dragged are dropped, not queued; OnReleased catches up by reading
  // the parameter itself.
  if (id == kZoltnamParaSharpness && !m_bSharpDrag) ShowValue(IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT, value);
  if (id == kZoltnamParaDenoise && !m_bDenoiseDrag) ShowValue(IDC_MISC_DENOISE, IDC_MISC_DENOISE_TEXT, value);
}

void CCameraSMiscDlg::OnNegative() {
  if (*m_pGraph == nullptr) return;
  const int on = IsDlgItemChecked(m_hWnd, IDC_MISC_NEGATIVE) ? 1 : 0;
  if (*m_pSourceKind == 3 && !*m_pFbs)
    vidlink_put_negative(*m_pGraph, on);
  else if (void* n = NetCamera(); n && zv::g_CameraSdk.Zoltnam_put_Negative)
    zv::g_CameraSdk.Zoltnam_put_Negative(n, on);
}

void CCameraSMiscDlg::OnDefaults() {
  if (*m_pSourceKind == 3 && !*m_pFbs) {
    // Stays 0 when sharpness is not adjustable, which matches the 0 to 0 range set by
    // ReadDshowControls.
    int shown = 0;
    if (m_bSharpAdjustable) {
      if (DshowProcAmp* amp = OpenProcAmp(*m_pGraph)) {
        amp->Set(kProcAmpSharpness, m_nSharpDefault, kManual);
        amp->Release();
      }
      shown = m_nSharpDefault;
    }
    ShowValue(IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT, shown);
  } else if (*m_pSourceKind == 2) {
    if (m_bSharpAdjustable) NetPut(kZoltnamParaSharpness, m_nSharpDefault);
    if (m_bDenoiseAdjustable) NetPut(kZoltnamParaDenoise, m_nDenoiseDefault);
    // The defaults are shown at once instead of waiting for the camera to report them; a parameter
    // not on offer shows 0.
    ShowValue(IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT, m_bSharpAdjustable ? m_nSharpDefault : 0);
    ShowValue(IDC_MISC_DENOISE, IDC_MISC_DENOISE_TEXT, m_bDenoiseAdjustable ? m_nDenoiseDefault : 0);
  }
  CheckDlgItem(m_hWnd, IDC_MISC_NEGATIVE, false);
  // This stands outside the source branches, so negative is switched off through the graph for
  // whichever source is present, as long as a graph exists.
  if (*m_pGraph) vidlink_put_negative(*m_pGraph, 0);
}

// ---- CCameraSMiscFbsDlg ----

BEGIN_MESSAGE_MAP(CCameraSMiscFbsDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_MISC_DEFAULTS, OnDefaults)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCameraSMiscFbsDlg::CCameraSMiscFbsDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SMISCFBS, state) {
  AddLayoutControls(kMiscLayout, std::size(kMiscLayout));
}

void CCameraSMiscFbsDlg::InitSection(const WCHAR* templateKey) {
  CCameraBaseDlg::InitSection(templateKey);
  // The range of 0 to 7 is fixed here, since ReadFbsControls fetches only values and never limits.
  SetSliderRange(m_hWnd, IDC_MISC_SHARPNESS, 0, 7);
  SetSliderRange(m_hWnd, IDC_MISC_DENOISE, 0, 7);
  SetSliderPos(m_hWnd, IDC_MISC_SHARPNESS, kFbsSharpnessPreset);
  SetSliderPos(m_hWnd, IDC_MISC_DENOISE, kFbsDenoisePreset);
  SetDlgText(m_hWnd, IDC_MISC_SHARPNESS_TEXT, Number(kFbsSharpnessPreset));
  SetDlgText(m_hWnd, IDC_MISC_DENOISE_TEXT, Number(kFbsDenoisePreset));
}

void CCameraSMiscFbsDlg::UpdateFromDevice() {
  if (*m_pSourceKind == 3 && *m_pFbs) {
    ReadFbsControls();
  } else {
    for (int id : {IDC_MISC_DEFAULTS, IDC_MISC_SHARPNESS, IDC_MISC_DENOISE}) EnableDlgItem(m_hWnd, id, false);
  }
}

void CCameraSMiscFbsDlg::OnCaptureState(BOOL, UINT bits) {
  if ((bits & (2 | 32)) && *m_pSourceKind == 3 && *m_pFbs) ReadFbsControls();
}

void CCameraSMiscFbsDlg::ReadFbsControls() {
  for (int id : {IDC_MISC_DEFAULTS, IDC_MISC_SHARPNESS, IDC_MISC_DENOISE}) EnableDlgItem(m_hWnd, id, true);
  const struct {
    int property, preset, slider, text;
  } rows[] = {{kFbsSharpness, kFbsSharpnessPreset, IDC_MISC_SHARPNESS, IDC_MISC_SHARPNESS_TEXT},
              {kFbsDenoise, kFbsDenoisePreset, IDC_MISC_DENOISE, IDC_MISC_DENOISE_TEXT}};
  for (const auto& r : rows) {
    int value = r.preset;
    // Only a non-negative result updates the slider. After a failed read it keeps what it showed
    // before, which is the preset from InitSection if nothing else was set.
    if (vidlink_get_fbs(*m_pGraph, r.property, &value) >= 0) {
      SetSliderPos(m_hWnd, r.slider, value);
      SetDlgText(m_hWnd, r.text, Number(value));
    }
  }
}

void CCameraSMiscFbsDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  if (bar == nullptr) return;
  const int id = ::GetDlgCtrlID(bar->m_hWnd);
  if (id != IDC_MISC_SHARPNESS && id != IDC_MISC_DENOISE) return;
  const int pos = SliderPos(m_hWnd, id);
  const bool sharp = id == IDC_MISC_SHARPNESS;
  SetDlgText(m_hWnd, sharp ? IDC_MISC_SHARPNESS_TEXT : IDC_MISC_DENOISE_TEXT, Number(pos));
  // There is no source test here; UpdateFromDevice disables both sliders for sources without the
  // fbs mark. Each scroll step is written straight away, with no drag flag to clear on release.
  vidlink_put_fbs(*m_pGraph, sharp ? kFbsSharpness : kFbsDenoise, pos);
}

void CCameraSMiscFbsDlg::OnDefaults() {
  SetSliderPos(m_hWnd, IDC_MISC_SHARPNESS, kFbsSharpnessPreset);
  SetSliderPos(m_hWnd, IDC_MISC_DENOISE, kFbsDenoisePreset);
  SetDlgText(m_hWnd, IDC_MISC_SHARPNESS_TEXT, Number(kFbsSharpnessPreset));
  SetDlgText(m_hWnd, IDC_MISC_DENOISE_TEXT, Number(kFbsDenoisePreset));
  vidlink_put_fbs(*m_pGraph, kFbsSharpness, kFbsSharpnessPreset);
  vidlink_put_fbs(*m_pGraph, kFbsDenoise, kFbsDenoisePreset);
}

// ---- CCameraFormatDlg ----

namespace {
constexpr UINT kSourcePropertiesCommand = 30801, kSourceFormatCommand = 30802;

// Zero width and height without LR_DEFAULTSIZE load the bitmap at its own size. It is not loaded
// as shared, so the handle needs an owner. A failed load gives null, and OnDrawText then draws the
// text alone.
HBITMAP PanePicture(int id) {
  return static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
}
}   // namespace

BEGIN_MESSAGE_MAP(CCameraFormatDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_FORMAT_PROPERTIES, OnProperties)
ON_BN_CLICKED(IDC_FORMAT_FORMAT, OnFormat)
END_MESSAGE_MAP()

void CPaneIconButton::OnDrawText(CDC* dc, const CRect& rect, const CString& text, UINT format, UINT state) {
  // The picture is chosen at each draw, so enabling or disabling the button needs only a repaint.
  HBITMAP picture = ::IsWindowEnabled(m_hWnd) ? m_normal : m_disabled;
  CRect r = rect;
  if (picture) {
    // 16 x 16 pictures whose magenta is the button's face
    const int size = 16, y = r.top + (r.Height() - size) / 2;
    HDC mem = ::CreateCompatibleDC(dc->m_hDC);
    // A bitmap can be selected into only one device context at a time, so the old object is put
    // back before the context is deleted, leaving the picture free for the next draw.
    HGDIOBJ old = ::SelectObject(mem, picture);
    ::TransparentBlt(dc->m_hDC, r.left + 4, y, size, size, mem, 0, 0, size, size, RGB(255, 0, 255));
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    // The picture starts 4 pixels in and is 16 wide, so it ends at left + 20. Text starts at left
    // + 22, which leaves a gap of 2.
    r.left += size + 6;
  }
  CMFCButton::OnDrawText(dc, r, text, format, state);
}

CCameraFormatDlg::CCameraFormatDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_FORMAT, state) {
  static const std::pair<int, int> kLayout[] = {{IDC_FORMAT_PROPERTIES, 32}, {IDC_FORMAT_FORMAT, 64}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

void CCameraFormatDlg::InitSection(const WCHAR* templateKey) {
  // Subclassing needs the dialog's controls to exist already, so this must run after the window is
  // created.
  m_properties.SubclassDlgItem(IDC_FORMAT_PROPERTIES, this);
  m_formatButton.SubclassDlgItem(IDC_FORMAT_FORMAT, this);
  m_properties.SetPictures(PanePicture(IDB_FORMAT_PROPERTIES), PanePicture(IDB_FORMAT_PROPERTIES_OFF));
  m_formatButton.SetPictures(PanePicture(IDB_FORMAT_FORMAT), PanePicture(IDB_FORMAT_FORMAT_OFF));
  CCameraBaseDlg::InitSection(templateKey);
  EnableDlgItem(m_hWnd, IDC_FORMAT_PROPERTIES, false);
  EnableDlgItem(m_hWnd, IDC_FORMAT_FORMAT, false);
}

void CCameraFormatDlg::UpdateFromDevice() {
  const bool on = IsDshow() && !*m_pFbs;
  EnableDlgItem(m_hWnd, IDC_FORMAT_PROPERTIES, on);
  EnableDlgItem(m_hWnd, IDC_FORMAT_FORMAT, on);
}

void CCameraFormatDlg::OnProperties() {
  // The work is posted to the main frame, so the handler does not wait for the command to run. The
  // source is tested again here because the click acts on the state of the moment.
  if (*m_pSourceKind == 3 && !*m_pFbs) PostToMainFrame(WM_COMMAND, kSourcePropertiesCommand, 0);
}

void CCameraFormatDlg::OnFormat() {
  if (*m_pSourceKind == 3 && !*m_pFbs) PostToMainFrame(WM_COMMAND, kSourceFormatCommand, 0);
}

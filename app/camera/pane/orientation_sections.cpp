/*
 * Pane sections that show a device's orientation, levels and light-source setting, and write the
 * user's changes back. Flip serves own, network and DirectShow devices; the histogram and
 * CCameraULsDlg work through IZoltcam only, CCameraSLsDlg through network parameters, fbs
 * properties or the proc amp. Histogram data goes from the SDK callback into one of two slots,
 * then by posted message to the graph. Level edits from the fields, the spins and the graph end in
 * put_LevelRange, after which the fields are read back from the camera.
 */
#include "app/camera/pane/orientation_sections.h"

// clang-format off
#include <dshow.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/dshow_controls.h"
#include "app/camera/pane/exposure_sections.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/pane_rules.h"
#include "app/camera/pane/vidlink_calls.h"
#include "app/common/sdk/camera_sdk.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;

namespace {}   // namespace

// ---- CCameraFlipDlg ----

BEGIN_MESSAGE_MAP(CCameraFlipDlg, CCameraBaseDlg)
ON_BN_CLICKED(IDC_FLIP_H, OnHorizontal)
ON_BN_CLICKED(IDC_FLIP_V, OnVertical)
END_MESSAGE_MAP()

CCameraFlipDlg::CCameraFlipDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_FLIP, state) {}

// On the own and network paths a failed read leaves the box as it was, because only a successful
// get touches it. The DirectShow path has no such test and shows whatever the two variables then
// hold.
void CCameraFlipDlg::UpdateFromDevice() {
  const bool on = HasCamera() || *m_pSourceKind == 3;
  EnableDlgItem(m_hWnd, IDC_FLIP_H, on);
  EnableDlgItem(m_hWnd, IDC_FLIP_V, on);
  int v = 0, h = 0;
  if (IZoltcam* c = Camera()) {
    if (SUCCEEDED(c->get_VFlip(&v))) CheckDlgItem(m_hWnd, IDC_FLIP_V, v != 0);
    if (SUCCEEDED(c->get_HFlip(&h))) CheckDlgItem(m_hWnd, IDC_FLIP_H, h != 0);
  } else if (void* n = NetCamera()) {
    // The network entry points are function pointers that may be null, so each one is tested
    // before it is called.
    if (zv::g_CameraSdk.Zoltnam_get_VFlip && zv::g_CameraSdk.Zoltnam_get_VFlip(n, &v) >= 0)
      CheckDlgItem(m_hWnd, IDC_FLIP_V, v != 0);
    if (zv::g_CameraSdk.Zoltnam_get_HFlip && zv::g_CameraSdk.Zoltnam_get_HFlip(n, &h) >= 0)
      CheckDlgItem(m_hWnd, IDC_FLIP_H, h != 0);
  } else if (IsDshow()) {
    if (*m_pFbs) {
      vidlink_get_fbs(*m_pGraph, 3, &h);
      vidlink_get_fbs(*m_pGraph, 4, &v);
    } else {
      // Bit 0 is horizontal and bit 1 vertical: a word of 2 gives h = 0 and v = 2, so only the
      // vertical box is checked.
      const int word = vidlink_get_flip(*m_pGraph);
      h = word & 1, v = word & 2;
    }
    CheckDlgItem(m_hWnd, IDC_FLIP_H, h != 0);
    CheckDlgItem(m_hWnd, IDC_FLIP_V, v != 0);
  }
}

void CCameraFlipDlg::OnCaptureState(BOOL, UINT bits) {
  // The first argument is ignored, so the setting and the clearing of bit value 2 both cause a
  // fresh read.
  if ((bits & 2) && *m_pSourceKind == 3) UpdateFromDevice();
}

// Reloaded parameters may bring another orientation, so the main frame gets the same message as
// after a click.
void CCameraFlipDlg::OnParametersReloaded() {
  UpdateFromDevice();
  PostToMainFrame(WM_SCOPE_CAMERARECTS, 0, 0);
}

// The box's present check is taken as the wanted state; nothing is toggled here. Only the clicked
// axis is written, the other keeps its device value.
void CCameraFlipDlg::Flip(bool horizontal) {
  const int state = IsDlgItemChecked(m_hWnd, horizontal ? IDC_FLIP_H : IDC_FLIP_V) ? 1 : 0;
  if (IZoltcam* c = Camera()) {
    horizontal ? c->put_HFlip(state) : c->put_VFlip(state);
    PostToMainFrame(WM_SCOPE_CAMERARECTS, 0, 0);
  } else if (void* n = NetCamera()) {
    auto put = horizontal ? zv::g_CameraSdk.Zoltnam_put_HFlip : zv::g_CameraSdk.Zoltnam_put_VFlip;
    if (put) put(n, state);
    PostToMainFrame(WM_SCOPE_CAMERARECTS, 0, 0);
  } else if (IsDshow() && *m_pFbs) {
    vidlink_put_fbs(*m_pGraph, horizontal ? 3 : 4, state);
    PostToMainFrame(WM_SCOPE_CAMERARECTS, 0, 0);
  } else if (IsDshow()) {
    const int bit = horizontal ? 1 : 2;
    // Value and bit are passed apart: switching vertical off sends 0 with bit 2, which still tells
    // which axis is meant.
    vidlink_put_flip(*m_pGraph, state ? bit : 0, bit);
  }
}

// ---- CMFCEditWithReturn ----

BEGIN_MESSAGE_MAP(CMFCEditWithReturn, CEdit)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CMFCEditWithReturn::OnKeyDown(UINT key, UINT, UINT) {
  // The message is sent, not posted, so the parent has applied the text before this returns. Enter
  // is then consumed; with no message set it gets the default handling like other keys.
  if (key == VK_RETURN && m_nMessage) {
    ::SendMessageW(::GetParent(m_hWnd), m_nMessage, 0, 0);
    return;
  }
  Default();
}

// ---- CCameraHistogramDlg ----

namespace {
// The context is the dialog that RequestHistogram passed in. It is used without a check, so the
// dialog object must outlive the callbacks.
void CALLBACK HistogramReceived(const float grey[256], const float red[256], const float green[256],
                                const float blue[256], void* ctx) {
  static_cast<CCameraHistogramDlg*>(ctx)->Receive(grey, red, green, blue);
}

// The context is the window handle and not the dialog object, so it can be tested with IsWindow
// first. Posting moves the actual work to the window's own thread.
void CALLBACK PostChromeChanged(void* ctx) {
  HWND wnd = static_cast<HWND>(ctx);
  if (::IsWindow(wnd)) ::PostMessageW(wnd, WM_SECTION_CHROME_CHANGED, 0, 0);
}
}   // namespace

BEGIN_MESSAGE_MAP(CCameraHistogramDlg, CCameraBaseDlg)
ON_MESSAGE(WM_SECTION_LEFT_LEVEL_RETURN, OnLeftLevel)
ON_MESSAGE(WM_SECTION_RIGHT_LEVEL_RETURN, OnRightLevel)
ON_MESSAGE(WM_SECTION_HISTOGRAM_READY, OnHistogram)
ON_MESSAGE(WM_SECTION_CHROME_CHANGED, OnChromeChanged)
ON_WM_VSCROLL()
ON_BN_CLICKED(IDC_LEVEL_DEFAULTS, OnDefaults)
ON_BN_CLICKED(IDC_LEVEL_AUTO, OnAuto)
ON_CBN_SELCHANGE(IDC_CHANNEL, OnChannel)
END_MESSAGE_MAP()

CCameraHistogramDlg::CCameraHistogramDlg(CameraDeviceState* state)
    : CCameraBaseDlg(IDD_CAMERA_HISTOGRAM, state), m_graph(this) {
  static const std::pair<int, int> kLayout[] = {{1021, 1}, {1039, 32},  {1019, 32},  {1013, 64}, {1014, 2},
                                                {1015, 2}, {1053, 128}, {1064, 128}, {1056, 2},  {1061, 2}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

// The dialog window must already exist, since its child controls are subclassed here.
void CCameraHistogramDlg::Setup() {
  // A static control lets mouse input pass through to its parent unless it has SS_NOTIFY, so the
  // style is added before the graph takes the control over.
  HWND graph = ::GetDlgItem(m_hWnd, IDC_HISTOGRAM_GRAPH);
  ::SetWindowLongW(graph, GWL_STYLE, ::GetWindowLongW(graph, GWL_STYLE) | SS_NOTIFY);
  m_graph.SubclassDlgItem(IDC_HISTOGRAM_GRAPH, this);
  m_left.SubclassDlgItem(IDC_LEVEL_LEFT, this);
  m_right.SubclassDlgItem(IDC_LEVEL_RIGHT, this);
  m_left.SetReturnMessage(WM_SECTION_LEFT_LEVEL_RETURN);
  m_right.SetReturnMessage(WM_SECTION_RIGHT_LEVEL_RETURN);
  for (int spin : {IDC_LEVEL_LEFT_SPIN, IDC_LEVEL_RIGHT_SPIN})
    ::SendDlgItemMessageW(m_hWnd, spin, UDM_SETRANGE32, 0, 255);
  // Three digits still admit 999; ApplyLevel brings such a value down to 255.
  m_left.SetLimitText(3);
  m_right.SetLimitText(3);
  InitSection(L"IDD_CAMERAHISTOGRAM");
}

void CCameraHistogramDlg::Receive(const float* grey, const float* red, const float* green, const float* blue) {
  // a free slot is claimed atomically; with both busy the histogram is dropped (the next one follows)
  unsigned busy = m_busy.load();
  int slot = -1;
  while (slot < 0) {
    const int free = !(busy & 1) ? 0 : !(busy & 2) ? 1 : -1;
    if (free < 0) return;
    // A failed exchange reloads busy with the current mask, and the loop chooses again from that.
    // With busy = 1 it picks slot 1 and tries to store 3.
    if (m_busy.compare_exchange_weak(busy, busy | (1u << free))) slot = free;
  }
  // The rows are grey, red, green, blue. This differs from the channel numbers of the combo box
  // and the level arrays, where 0 is blue and 3 is gray.
  std::memcpy(m_slots[slot][0], grey, sizeof m_slots[slot][0]);
  std::memcpy(m_slots[slot][1], red, sizeof m_slots[slot][1]);
  std::memcpy(m_slots[slot][2], green, sizeof m_slots[slot][2]);
  std::memcpy(m_slots[slot][3], blue, sizeof m_slots[slot][3]);
  // OnHistogram frees the slot when the message arrives. If it cannot be posted, nothing else
  // would clear the bit and the slot would stay lost, so it is cleared here.
  if (!::IsWindow(m_hWnd) || !::PostMessageW(m_hWnd, WM_SECTION_HISTOGRAM_READY, static_cast<WPARAM>(slot), 0))
    m_busy.fetch_and(~(1u << slot));
}

LRESULT CCameraHistogramDlg::OnHistogram(WPARAM slot, LPARAM) {
  // The slot number comes from a message and is used as an array index, so values other than 0 and
  // 1 are turned away.
  if (slot > 1) return 0;
  m_graph.SetHistogram(&m_slots[slot][0][0]);
  // The bit is cleared only after SetHistogram has returned; earlier, Receive could overwrite the
  // slot during that call.
  m_busy.fetch_and(~(1u << slot));
  return 0;
}

// Takes the chrome callback off the newly attached camera; UpdateFromDevice installs it again once
// the controls are set up.
void CCameraHistogramDlg::OnDeviceAttached() {
  if (IZoltcam* c = Camera()) c->put_ChromeCallback(nullptr, nullptr);
}

// Any single-colour choice is dropped: mono selects channel 3, colour selects 4, the three colours
// together. The graph gets zeros, so curves of the former mode do not linger until the next
// histogram.
void CCameraHistogramDlg::SetMono(bool mono) {
  m_bMono = mono;
  m_nChannel = mono ? 3 : 4;
  m_graph.SetMode(mono);
  m_graph.SetChannel(m_nChannel);
  static const float kEmpty[4 * 256] = {};
  m_graph.SetHistogram(kEmpty);
}

void CCameraHistogramDlg::UpdateFromDevice() {
  const bool ready = Ready();
  for (int id : {1014, 1015, 1056, 1061, 1019, 1013, 1039}) EnableDlgItem(m_hWnd, id, ready);
  if (!ready) {
    m_graph.SetActive(FALSE);
    Invalidate();
    return;
  }
  m_graph.SetActive(TRUE);
  // The preset of 1 makes a camera without the colour flag count as mono without being asked.
  int mono = 1;
  if (*m_pColour) Camera()->get_Chrome(&mono);
  // SetMono comes first because FillChannels and ShowLevels depend on the mode and channel it
  // sets.
  SetMono(mono != 0);
  FillChannels();
  ShowLevels();
  Camera()->put_ChromeCallback(PostChromeChanged, m_hWnd);
  RequestHistogram();
}

// Does nothing when the camera does not offer the internal interface. The group counts as
// collapsed when there is no pane. The reference gained from QueryInterface is released after the
// call.
void CCameraHistogramDlg::RequestHistogram() {
  IZoltcam* c = Camera();
  if (!c) return;
  IZoltcamInternal* internal = nullptr;
  if (FAILED(c->QueryInterface(IID_IZoltcamInternal, reinterpret_cast<void**>(&internal))) || !internal) return;
  const bool expanded = m_pPane && !m_pPane->IsHistogramGroupCollapsed();
  internal->GetHistogramEx(HistogramReceived, this, expanded ? 3 : 0);
  internal->Release();
}

void CCameraHistogramDlg::OnCaptureState(BOOL, UINT bits) {
  if (bits & 2) RequestHistogram();
}

void CCameraHistogramDlg::FillChannels() {
  CWnd* combo = GetDlgItem(IDC_CHANNEL);
  if (!combo) return;
  combo->SendMessage(CB_RESETCONTENT);
  auto add = [&](const char* key) {
    const std::u16string text = PaneText(key);
    combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  };
  if (m_bMono) {
    add("ids_zoltview_camerapane_gray");
    combo->SendMessage(CB_SETCURSEL, 0);
  } else {
    // The order matters: list positions 0, 1 and 2 are also the channel numbers of blue, green and
    // red. RGB sits at position 3 but is channel 4, hence the mapping when the selection is set.
    for (const char* key : {"ids_zoltview_camerapane_blue", "ids_zoltview_camerapane_green",
                            "ids_zoltview_camerapane_red", "ids_zoltview_camerapane_rgb"})
      add(key);
    combo->SendMessage(CB_SETCURSEL, m_nChannel == 4 ? 3 : static_cast<WPARAM>(m_nChannel));
  }
}

// For RGB the fields show the outermost limits: lows 10, 20, 5 and highs 200, 240, 230 appear as 5
// and 240. If the read fails without filling the arrays, the presets 0 and 255 are shown.
void CCameraHistogramDlg::ShowLevels() {
  uint16_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
  if (IZoltcam* c = Camera()) c->get_LevelRange(low, high);
  unsigned left, right;
  if (m_nChannel >= 0 && m_nChannel <= 3) {
    left = low[m_nChannel], right = high[m_nChannel];
  } else {
    left = std::min({low[0], low[1], low[2]});
    right = std::max({high[0], high[1], high[2]});
  }
  char text[16];
  std::snprintf(text, sizeof text, "%u", left);
  SetDlgText(m_hWnd, IDC_LEVEL_LEFT, std::string(text));
  std::snprintf(text, sizeof text, "%u", right);
  SetDlgText(m_hWnd, IDC_LEVEL_RIGHT, std::string(text));
}

BOOL CCameraHistogramDlg::GetRange(uint16_t low[4], uint16_t high[4]) {
  IZoltcam* c = Camera();
  return c && SUCCEEDED(c->get_LevelRange(low, high));
}

// The graph's way to change levels. The corrections are made on copies because the input is const,
// and the fields are refreshed only if the camera accepted the range.
BOOL CCameraHistogramDlg::SetRange(const uint16_t inLow[4], const uint16_t inHigh[4]) {
  IZoltcam* c = Camera();
  if (!c) return FALSE;
  uint16_t low[4], high[4];
  std::copy(inLow, inLow + 4, low);
  std::copy(inHigh, inHigh + 4, high);
  // a marker dropped on the other would leave an empty range: keep at least one level between them
  for (int ch = 0; ch < 4; ++ch)
    if (low[ch] >= high[ch]) NormaliseLevelPair(&low[ch], &high[ch]);
  if (FAILED(c->put_LevelRange(low, high))) return FALSE;
  ShowLevels();
  return TRUE;
}

// Takes the level from the field's text. An empty field or any character other than a digit ends
// the edit with the camera untouched.
void CCameraHistogramDlg::ApplyLevel(bool left) {
  IZoltcam* c = Camera();
  if (!c) return;
  WCHAR text[16] = {};
  ::GetDlgItemTextW(m_hWnd, left ? IDC_LEVEL_LEFT : IDC_LEVEL_RIGHT, text, 16);
  if (text[0] == 0) return;
  unsigned value = 0;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p < L'0' || *p > L'9') return;
    // The cap at 100000 keeps a long digit string from overflowing: the largest step is 100000 *
    // 10 + 9.
    value = std::min(value * 10 + static_cast<unsigned>(*p - L'0'), 100000u);
  }
  value = std::min(value, 255u);
  uint16_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
  c->get_LevelRange(low, high);
  // The former levels are kept so that the graph is repainted only when the edit changed one.
  uint16_t before[8];
  std::copy(low, low + 4, before);
  std::copy(high, high + 4, before + 4);
  auto v = static_cast<uint16_t>(value);
  const int ch = m_nChannel;
  if (left) {
    if (ch <= 3) {
      low[ch] = v;
      // Crossed levels are swapped, not refused: with high at 100, a left level of 150 gives the
      // range 100 to 150.
      if (low[ch] > high[ch]) std::swap(low[ch], high[ch]);
    } else {
      // RGB gives all three colours one common range. With highs 200, 220, 210 and a left level of
      // 230, top is 220 and the swap yields 220 to 230. The gray pair at index 3 stays as it was.
      uint16_t top = std::max({high[0], high[1], high[2]});
      if (v > top) std::swap(v, top);
      for (int i = 0; i < 3; ++i) low[i] = v, high[i] = top;
    }
  } else {
    if (ch <= 3) {
      high[ch] = v;
      if (low[ch] > high[ch]) std::swap(low[ch], high[ch]);
    } else {
      // The mirror case: lows 30, 40, 50 and a right level of 20 give bottom = 30, and the swap
      // yields 20 to 30 for all three colours.
      uint16_t bottom = std::min({low[0], low[1], low[2]});
      if (v < bottom) std::swap(v, bottom);
      for (int i = 0; i < 3; ++i) high[i] = v, low[i] = bottom;
    }
  }
  c->put_LevelRange(low, high);
  ShowLevels();
  if (!std::equal(low, low + 4, before) || !std::equal(high, high + 4, before + 4)) m_graph.Invalidate(FALSE);
}

// The level is taken from the field's text, not from the scroll position. A missing bar gives id
// 0, which matches neither spin.
void CCameraHistogramDlg::OnVScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  const int id = bar ? ::GetDlgCtrlID(reinterpret_cast<CWnd*>(bar)->m_hWnd) : 0;
  if (id == IDC_LEVEL_LEFT_SPIN) ApplyLevel(true);
  if (id == IDC_LEVEL_RIGHT_SPIN) ApplyLevel(false);
}

void CCameraHistogramDlg::OnDefaults() {
  IZoltcam* c = Camera();
  if (!c) return;
  uint16_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
  c->put_LevelRange(low, high);
  ShowLevels();
  m_graph.Invalidate(FALSE);
}

// The camera picks the levels itself, so the fields are filled by reading them back.
void CCameraHistogramDlg::OnAuto() {
  IZoltcam* c = Camera();
  if (!c) return;
  c->AutoLevelRange();
  ShowLevels();
  m_graph.Invalidate(FALSE);
}

void CCameraHistogramDlg::OnChannel() {
  IZoltcam* c = Camera();
  if (!c) return;
  if (!m_bMono) {
    const int sel = static_cast<int>(SendDlgItemMessage(IDC_CHANNEL, CB_GETCURSEL));
    // Position 3 and the -1 that the combo box returns for no selection both become channel 4.
    m_nChannel = sel > 2 || sel < 0 ? 4 : sel;
    if (m_nChannel == 4) {
      uint16_t low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
      c->get_LevelRange(low, high);
      const uint16_t bottom = std::min({low[0], low[1], low[2]}), top = std::max({high[0], high[1], high[2]});
      // Choosing RGB already changes the camera: lows 10, 20, 5 and highs 200, 240, 230 all become
      // 5 to 240, and the separate colour ranges are lost.
      for (int i = 0; i < 3; ++i) low[i] = bottom, high[i] = top;
      c->put_LevelRange(low, high);
    }
  }
  m_graph.SetChannel(m_nChannel);
  ShowLevels();
  m_graph.Invalidate(FALSE);
}

LRESULT CCameraHistogramDlg::OnChromeChanged(WPARAM, LPARAM) {
  IZoltcam* c = Camera();
  if (!c) return 0;
  int mono = 1;
  if (*m_pColour) c->get_Chrome(&mono);
  SetMono(mono != 0);
  FillChannels();
  ShowLevels();
  return 0;
}

// ---- CCameraULsDlg ----

namespace {
const int kRadios[3] = {IDC_LS_AC50, IDC_LS_AC60, IDC_LS_DC};
// The three code tables are indexed like kRadios: AC50, AC60, DC. The same choice has another code
// per device family; DC is 2 for own cameras and fbs but 0 in kUvcCodes.
const int kOwnCodes[3] = {1, 0, 2};   // own camera and network parameter 14
const int kFbsCodes[3] = {0, 1, 2};
const int kUvcCodes[3] = {1, 2, 0};

// A code that is not in the table leaves all three radios unchecked.
void CheckRadioOfCode(HWND dlg, const int codes[3], int code) {
  for (int i = 0; i < 3; ++i) CheckDlgItem(dlg, kRadios[i], codes[i] == code);
}
int RadioIndex(UINT id) {
  for (int i = 0; i < 3; ++i)
    if (kRadios[i] == static_cast<int>(id)) return i;
  return -1;
}
}   // namespace

BEGIN_MESSAGE_MAP(CCameraULsDlg, CCameraBaseDlg)
ON_MESSAGE(WM_SECTION_AUTO_EXPOSURE_SWITCHED, OnAutoExposureSwitched)
ON_CONTROL_RANGE(BN_CLICKED, IDC_LS_DC, IDC_LS_AC60, OnRadio)
END_MESSAGE_MAP()

CCameraULsDlg::CCameraULsDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_ULS, state) {
  static const std::pair<int, int> kLayout[] = {{1038, 1}};
  AddLayoutControls(kLayout, std::size(kLayout));
}

// The hint under the choices is the template's, translated with the section.
void CCameraULsDlg::InitSection(const WCHAR* key) {
  CCameraBaseDlg::InitSection(key);
}

void CCameraULsDlg::UpdateFromDevice() {
  IZoltcam* c = Camera();
  int hz = 2, autoOn = 0;
  // The comparison is with S_OK itself, so another success code also counts as no usable setting
  // and disables the radios.
  if (c && c->get_HZ(&hz) == S_OK) {
    CheckRadioOfCode(m_hWnd, kOwnCodes, hz);
    c->get_AutoExpoEnable(&autoOn);
    for (int id : kRadios) EnableDlgItem(m_hWnd, id, !autoOn);
  } else {
    for (int id : kRadios) EnableDlgItem(m_hWnd, id, false);
  }
}

// Only the enabling follows the auto exposure switch: the radios are locked while it is on. The
// checks are left alone, and a failed read changes nothing.
LRESULT CCameraULsDlg::OnAutoExposureSwitched(WPARAM, LPARAM) {
  IZoltcam* c = Camera();
  int hz = 2, autoOn = 0;
  if (c && c->get_HZ(&hz) == S_OK) {
    c->get_AutoExpoEnable(&autoOn);
    for (int id : kRadios) EnableDlgItem(m_hWnd, id, !autoOn);
  }
  return 0;
}

void CCameraULsDlg::OnRadio(UINT id) {
  IZoltcam* c = Camera();
  const int i = RadioIndex(id);
  if (!c || i < 0) return;
  c->put_HZ(kOwnCodes[i]);
  // The exposure section is told after the new code is written. The handle may be null or its
  // window already destroyed, hence both tests.
  if (m_hwndExposure && ::IsWindow(m_hwndExposure)) ::PostMessageW(m_hwndExposure, WM_SECTION_EXPOSURE_CHANGED, 0, 1);
}

// ---- CCameraSLsDlg ----

BEGIN_MESSAGE_MAP(CCameraSLsDlg, CCameraBaseDlg)
ON_CONTROL_RANGE(BN_CLICKED, IDC_LS_DC, IDC_LS_AC60, OnRadio)
END_MESSAGE_MAP()

CCameraSLsDlg::CCameraSLsDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_SLS, state) {}

// Returns whether the setting could be read; on false the radios keep their checks. The code table
// depends on which path delivered the value.
bool CCameraSLsDlg::ReadDevice(bool withRange) {
  int code = 0;
  if (NetCamera()) {
    if (!NetAvailable(kZoltnamParaLightSource) || NetGet(kZoltnamParaLightSource, &code) != 0) return false;
    CheckRadioOfCode(m_hWnd, kOwnCodes, code);
    return true;
  }
  if (!IsDshow()) return false;
  if (*m_pFbs) {
    code = 2;
    vidlink_get_fbs(*m_pGraph, 6, &code);
    // Any fbs code other than 0 or 1 is shown as DC; with the preset of 2, so is a read that
    // leaves the variable alone.
    CheckRadioOfCode(m_hWnd, kFbsCodes, code == 0 || code == 1 ? code : 2);
    return true;
  }
  DshowProcAmp* pa = OpenProcAmp(*m_pGraph);
  if (!pa) return false;
  LONG mn = 0, mx = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
  // GetRange serves only as a test that the property is supported; its figures are not used.
  const bool ok = (!withRange || SUCCEEDED(pa->GetRange(13, &mn, &mx, &step, &def, &caps))) &&
                  SUCCEEDED(pa->Get(13, &value, &flags));
  pa->Release();
  if (ok) CheckRadioOfCode(m_hWnd, kUvcCodes, static_cast<int>(value));
  return ok;
}

void CCameraSLsDlg::UpdateFromDevice() {
  const bool ok = ReadDevice(true);
  for (int id : kRadios) EnableDlgItem(m_hWnd, id, ok);
}

// Refreshes the check alone; whether the radios are enabled stays as the last UpdateFromDevice
// left it.
void CCameraSLsDlg::OnCaptureState(BOOL, UINT bits) {
  if ((bits & (2 | 32)) && *m_pSourceKind == 3) ReadDevice(false);
}

void CCameraSLsDlg::OnNetParam(UINT id, int value) {
  if (id == kZoltnamParaLightSource) CheckRadioOfCode(m_hWnd, kOwnCodes, value);
}

void CCameraSLsDlg::OnRadio(UINT id) {
  const int i = RadioIndex(id);
  if (i < 0) return;
  if (NetCamera()) {
    if (NetAvailable(kZoltnamParaLightSource)) NetPut(kZoltnamParaLightSource, kOwnCodes[i]);
  } else if (IsDshow() && *m_pFbs) {
    vidlink_put_fbs(*m_pGraph, 6, kFbsCodes[i]);
  } else if (IsDshow()) {
    if (DshowProcAmp* pa = OpenProcAmp(*m_pGraph)) {
      pa->Set(13, kUvcCodes[i], VideoProcAmp_Flags_Manual);
      pa->Release();
    }
  }
}

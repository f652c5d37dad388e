/*
 * Runs the camera pane's trigger section, where a camera works either in video mode or in a
 * software or external trigger mode that takes single frames, loops, sequences or recordings.
 * g_TriggerMode and g_TriggerState are the shared state: the mode handlers change them first, then
 * pass the mode to the vidlink graph and the camera, and then refresh the controls, which are
 * enabled from those two values. Starting a run goes through StartRun to m_runs, which works the
 * camera through RunCamera; arriving frames come back through OnTriggerFrame and finish in EndRun.
 * UpdateFromDevice must fill the ranges from the camera before sliders and time fields mean
 * anything. Times are in microseconds.
 */
#include "app/camera/pane/trigger_section.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/exposure_dialogs.h"
#include "app/camera/pane/exposure_sections.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/resolution_sections.h"
#include "app/camera/pane/rules/exposure_time.h"
#include "app/common/sdk/camera_sdk.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "shared/camera_interfaces.h"

using namespace zv::pane;
using zv::trigger::RunEvent;

namespace {

constexpr WCHAR kSection[] = L"CameraTrigger";
constexpr UINT kLiveCapture = 30835, kLiveRecord = 30823;
// The order is that of the texts in zv::trigger::FieldTexts, and r.field in ReadTriggerExposure is
// an index into this array, so the two must stay in step.
constexpr int kTimeFields[] = {CCameraTriggerDlg::kHours, CCameraTriggerDlg::kMinutes, CCameraTriggerDlg::kSeconds,
                               CCameraTriggerDlg::kMilliseconds, CCameraTriggerDlg::kMicroseconds};

CCameraTriggerDlg* g_pTrigger = nullptr;   // the pane's trigger section while its window exists

// The pointer is borrowed from s. Passing a temporary is fine within one call expression, as the
// callers here do, but the result must not be stored.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

std::u16string Widen(const std::string& s) {
  // The loop reads bytes as unsigned so that values above 0x7F widen to U+0080 to U+00FF. The byte
  // 0xB5 in "\xb5s" becomes U+00B5; as a signed char it would be sign-extended to 0xFFB5.
  std::u16string out;
  for (unsigned char c : s) out.push_back(c);   // Latin-1
  return out;
}

std::u16string ItemText(HWND dialog, int id) {
  // The zeroed buffer makes a missing control read as an empty text. Longer texts are cut to 63
  // characters plus the terminator.
  WCHAR text[64] = {};
  ::GetDlgItemTextW(dialog, id, text, 64);
  return reinterpret_cast<const char16_t*>(text);
}

// The translation of key, or the English text when the process has none for it.
std::u16string Text(const char* key, const char* english) {
  // A result equal to the key itself counts as no translation, so a translation that happens to be
  // spelled like its key also gives the English text.
  const std::u16string t = PaneText(key);
  return t == Widen(key) ? Widen(english) : t;
}

// A translated format used only when its conversions match the English one's; '%' in inserted texts
// cannot reach it, since the texts are inserted by the code below, not by the format.
std::u16string Format2(const char* key, const char* english, const std::u16string& a, const std::u16string& b,
                       const char16_t* conversion) {
  std::u16string f = Text(key, english);
  // Counts the places where the conversion occurs. It steps by 2 because a conversion such as %s
  // or %d is two characters long; a longer one would need this step and the replace lengths below
  // changed.
  auto count = [conversion](const std::u16string& s) {
    size_t n = 0;
    for (size_t i = s.find(conversion); i != std::u16string::npos; i = s.find(conversion, i + 2)) ++n;
    return n;
  };
  // A translation with one or three conversions would leave a value out or a raw %s on screen, so
  // it gives way to the English text, which must itself hold exactly two.
  if (count(f) != 2) f = Widen(english);
  const size_t first = f.find(conversion);
  f.replace(first, 2, a);
  // The search resumes behind the inserted a, so a conversion inside a is left alone. With "[%s,
  // %s]" and a = "%s", the second replacement still hits the format's own second %s.
  const size_t second = f.find(conversion, first + a.size());
  if (second != std::u16string::npos) f.replace(second, 2, b);
  return f;
}

std::u16string Decimal(long long n) {
  return Widen(std::to_string(n));
}

// Calls a vidlink entry that takes just the graph. The result 0 also covers a null graph and an
// entry that can't be found, so for vidlink_fCapturing both read as "not capturing".
int VidlinkCall(const char* name, void* graph) {
  if (!graph) return 0;
  auto fn = VidlinkEntry<int(WINAPI*)(void*)>(name);
  return fn ? fn(graph) : 0;
}

void VidlinkPutTrigger(void* graph, int mode, int state) {
  if (!graph) return;
  if (auto fn = VidlinkEntry<int(WINAPI*)(void*, int, int)>("vidlink_put_Trigger")) fn(graph, mode, state);
}

void VidlinkPutCapture(void* graph, int format) {
  if (!graph) return;
  if (auto fn = VidlinkEntry<int(WINAPI*)(void*, int)>("vidlink_put_Capture")) fn(graph, format);
}

// A 0 may mean no graph, no entry or the entry's own answer. OnRecord therefore ignores the result
// and asks vidlink_fCapturing afterwards.
int VidlinkStartAstro(void* graph, const WCHAR* path, int seconds, int frames) {
  if (!graph) return 0;
  auto fn = VidlinkEntry<int(WINAPI*)(void*, const WCHAR*, int, int)>("vidlink_start_capture_astro");
  return fn ? fn(graph, path, seconds, frames) : 0;
}

// QueryInterface adds a reference, so a caller that gets a non-null result must Release it. Null
// means no camera or no such interface, and callers then go on without the stored per-mode
// exposures.
IZoltcamInternal* Internal(IZoltcam* camera) {
  void* p = nullptr;
  if (!camera || FAILED(camera->QueryInterface(IID_IZoltcamInternal, &p))) return nullptr;
  return static_cast<IZoltcamInternal*>(p);
}

// Gets the window handle that UpdateFromDevice registered as ctx. It posts instead of touching
// controls, so the work is done in OnExposureChanged on the window's own thread, and a window
// already gone is skipped.
void CALLBACK ExposureCallback(void* ctx) {
  HWND w = static_cast<HWND>(ctx);
  if (::IsWindow(w)) ::PostMessageW(w, WM_SECTION_EXPOSURE_CHANGED, 0, 0);
}

// The live window's frames reach the registered section.
struct SectionFrames : zv::trigger::FrameHandler {
  void OnFrame() override { CCameraTriggerDlg::OnTriggerFrame(); }
} g_SectionFrames;

}   // namespace

// The camera side of a run: m_runs calls BeforeTrigger to prepare the camera and Trigger to ask
// for frames. It reads the section's controls and graph, so it must not outlive the section.
struct CCameraTriggerDlg::RunCamera : zv::trigger::TriggerCamera {
  explicit RunCamera(CCameraTriggerDlg* s) : section(s) {}
  void BeforeTrigger() override {
    IZoltcam* c = section->Camera();
    if (!c) return;
    // In the trigger modes OnHScroll merely displays a moved gain, so this is where the slider's
    // value reaches the camera.
    c->put_ExpoAGain(static_cast<unsigned short>(SliderPos(section->m_hWnd, kGain)));
    c->put_ExpoTime(static_cast<unsigned>(exposure));
    // The countdown takes whole seconds, rounded down: 2,500,000 gives 2, and anything under a
    // second gives 0. An external trigger fires at an unknown time, so there it is 0 as well.
    section->Countdown(g_TriggerMode == zv::trigger::kSoftware ? static_cast<uint32_t>(exposure / 1000000) : 0);
    VidlinkPutTrigger(*section->m_pGraph, g_TriggerMode, g_TriggerState);
    if (IZoltcamInternal* in = Internal(c)) {
      // ModeExpoTime keeps one exposure per mode: index 0 for video and index 1 for trigger.
      // ReloadExposure reads both back.
      in->put_ModeExpoTime(1, static_cast<unsigned>(exposure));
      in->Release();
    }
  }
  void Trigger(unsigned frames) override {
    if (IZoltcam* c = section->Camera())
      if (zv::g_CameraSdk.Zoltcam_Trigger) zv::g_CameraSdk.Zoltcam_Trigger(c, static_cast<unsigned short>(frames));
  }
  CCameraTriggerDlg* section;
  // Set by StartRun from the time fields before m_runs starts, because BeforeTrigger sends it to
  // the camera as it stands.
  uint64_t exposure = 0;
};

// The five time edits share OnTimeChange. An edit control sends EN_CHANGE for text set by code as
// well as for typing, which is why the section keeps the m_updating flag.
BEGIN_MESSAGE_MAP(CCameraTriggerDlg, CCameraBaseDlg)
ON_BN_CLICKED(kSnap, OnSnap)
ON_BN_CLICKED(kRecord, OnRecord)
ON_BN_CLICKED(kSingle, OnSingle)
ON_BN_CLICKED(kLoop, OnLoop)
ON_BN_CLICKED(kSequence, OnSequence)
ON_BN_CLICKED(kOptions, OnOptions)
ON_BN_CLICKED(kVideoMode, OnVideoMode)
ON_BN_CLICKED(kTriggerMode, OnTriggerModeClicked)
ON_BN_CLICKED(kAutoExposure, OnAutoExposure)
ON_BN_CLICKED(kExposureButton, OnExposureButton)
ON_CBN_SELCHANGE(kSource, OnSourceChange)
ON_CBN_SELCHANGE(kFormat, OnFormatChange)
ON_CBN_SELCHANGE(kResolution, OnResolutionChange)
ON_EN_CHANGE(kHours, OnTimeChange)
ON_EN_CHANGE(kMinutes, OnTimeChange)
ON_EN_CHANGE(kSeconds, OnTimeChange)
ON_EN_CHANGE(kMilliseconds, OnTimeChange)
ON_EN_CHANGE(kMicroseconds, OnTimeChange)
ON_MESSAGE(WM_SECTION_EXPOSURE_CHANGED, OnExposureChanged)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCameraTriggerDlg::CCameraTriggerDlg(CameraDeviceState* state) : CCameraBaseDlg(IDD_CAMERA_TRIGGER, state) {
  static const std::pair<int, int> kLayout[] = {{kSnap, 32},
                                                {kRecord, 64},
                                                {kResolution, 1},
                                                {kSource, 1},
                                                {kFormat, 1},
                                                {kVideoGroup, 1},
                                                {kTriggerGroup, 1},
                                                {kTargetText, 2},
                                                {kExposureButton, 256},
                                                {kGainText, 2},
                                                {kTarget, 1},
                                                {kExposure, 1},
                                                {kGain, 1},
                                                {kSingle, 32},
                                                {kLoop, 64},
                                                {kHours, 0},
                                                {kMinutes, 0},
                                                {kSeconds, 0},
                                                {kMilliseconds, 0},
                                                {kMicroseconds, 0},
                                                {kHoursSpin, 0},
                                                {1370, 0},
                                                {kMinutesSpin, 0},
                                                {1371, 0},
                                                {kSecondsSpin, 0},
                                                {1372, 0},
                                                {kMillisecondsSpin, 0},
                                                {1373, 0},
                                                {kMicrosecondsSpin, 0},
                                                {1374, 0},
                                                {kSequence, 0},
                                                {kOptions, 0},
                                                {kCount, 0},
                                                {kCountSpin, 0}};
  AddLayoutControls(kLayout, std::size(kLayout));
  // m_camera comes first because m_runs is built on *m_camera. The mode and state globals are
  // handed to m_runs too, and the last argument is replaced in UpdateFromDevice once the model is
  // known.
  m_camera = std::make_unique<RunCamera>(this);
  m_runs = std::make_unique<zv::trigger::TriggerRuns>(g_TriggerMode, g_TriggerState, *m_camera, false);
  CWinApp* app = AfxGetApp();
  const int stored = app ? static_cast<int>(app->GetProfileInt(kSection, L"eCapture", 0)) : 0;
  // The value indexes the format list, 0 for RGB and 1 for RAW, so any other stored number falls
  // back to RGB.
  m_eCapture = stored == 1 ? 1 : 0;
}

CCameraTriggerDlg::~CCameraTriggerDlg() {
  // If another section has registered itself since, its pointer and frame handler must stay, so
  // this one unregisters only what is still its own.
  if (g_pTrigger == this) {
    g_pTrigger = nullptr;
    zv::trigger::SetFrameHandler(nullptr);
  }
}

// The trigger group's rows follow the group's width: the five time fields share it in equal columns
// (each edit with its spin at its right and its unit centred under both), and the sequence row keeps
// its button at the left, Options at the right and the count centred between them.
void CCameraTriggerDlg::LayoutControls() {
  // The base class lays out first; the code below then sets the places across the group, taking
  // heights, top edges and natural widths from the stored layout rectangles.
  CCameraBaseDlg::LayoutControls();
  HWND group = ::GetDlgItem(m_hWnd, kTriggerGroup);
  if (group == nullptr) return;
  RECT g;
  ::GetWindowRect(group, &g);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&g), 2);
  RECT units{0, 0, 4, 2};   // the margin and the gap between columns, in dialog units
  ::MapDialogRect(m_hWnd, &units);
  // MapDialogRect scales right by the horizontal base unit and bottom by the vertical one, so both
  // values are pixels from here on.
  const int margin = units.right, gap = units.bottom;
  const int left = g.left + margin, width = g.right - g.left - 2 * margin;
  if (width <= 0) return;
  // Widths are held to at least 1, since an edit's width turns zero or negative when a narrow
  // group leaves a column smaller than spin plus gap. Ids without a control are skipped.
  auto place = [this](int id, int x, int y, int w, int h) {
    if (HWND item = ::GetDlgItem(m_hWnd, id))
      ::SetWindowPos(item, nullptr, x, y, std::max(w, 1), h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  };
  static const struct {
    int edit, spin, label;
  } kColumns[] = {{kHours, kHoursSpin, kHoursLabel},
                  {kMinutes, kMinutesSpin, kMinutesLabel},
                  {kSeconds, kSecondsSpin, kSecondsLabel},
                  {kMilliseconds, kMillisecondsSpin, kMillisecondsLabel},
                  {kMicroseconds, kMicrosecondsSpin, kMicrosecondsLabel}};
  // Integer division: a width of 303 gives five columns of 60 and leaves 3 pixels unused at the
  // right. With a spin of 12 and a gap of 4, each edit is then 60 - 12 - 4 = 44 wide.
  const int column = width / static_cast<int>(std::size(kColumns));
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    const RECT e = GetLayoutControl(kColumns[i].edit).rect, s = GetLayoutControl(kColumns[i].spin).rect,
               l = GetLayoutControl(kColumns[i].label).rect;
    const int x = left + static_cast<int>(i) * column, spin = s.right - s.left;
    const int edit = column - spin - gap;
    place(kColumns[i].edit, x, e.top, edit, e.bottom - e.top);
    place(kColumns[i].spin, x + edit, s.top, spin, s.bottom - s.top);
    place(kColumns[i].label, x, l.top, edit + spin, l.bottom - l.top);
  }
  const RECT seq = GetLayoutControl(kSequence).rect, opt = GetLayoutControl(kOptions).rect,
             count = GetLayoutControl(kCount).rect, spin = GetLayoutControl(kCountSpin).rect;
  place(kSequence, left, seq.top, seq.right - seq.left, seq.bottom - seq.top);
  place(kOptions, left + width - (opt.right - opt.left), opt.top, opt.right - opt.left, opt.bottom - opt.top);
  const int pair = (count.right - count.left) + (spin.right - spin.left);
  // Half of the space left over goes on each side of the count and its spin. For width 300,
  // Sequence 80, Options 60 and a pair of 40, 120 are free, so the pair runs from left + 140 to
  // left + 180 and Options starts at left + 240.
  const int middle =
      left + (seq.right - seq.left) + (width - (seq.right - seq.left) - (opt.right - opt.left) - pair) / 2;
  place(kCount, middle, count.top, count.right - count.left, count.bottom - count.top);
  place(kCountSpin, middle + (count.right - count.left), spin.top, spin.right - spin.left, spin.bottom - spin.top);
}

// Record shows the idle pictures, or while a recording runs the recording ones (as the resolution
// section's Record does).
void CCameraTriggerDlg::ShowRecordPictures(bool recording) {
  m_recordingPictures = recording;
  m_recordButton.SetPictures(zv::pane::PreviewPicture(recording ? IDB_PREVIEW_RECORDING : IDB_PREVIEW_RECORD),
                             zv::pane::PreviewPicture(recording ? IDB_PREVIEW_RECORDING_OFF : IDB_PREVIEW_RECORD_OFF));
  // The button may not be attached to a window yet, in which case the pictures are just stored and
  // there is nothing to repaint.
  if (m_recordButton.m_hWnd) ::InvalidateRect(m_recordButton.m_hWnd, nullptr, TRUE);
}

void CCameraTriggerDlg::InitSection(const WCHAR* templateKey) {
  m_snapButton.SubclassDlgItem(kSnap, this);
  m_recordButton.SubclassDlgItem(kRecord, this);
  m_snapButton.SetPictures(zv::pane::PreviewPicture(IDB_PREVIEW_SNAP), zv::pane::PreviewPicture(IDB_PREVIEW_SNAP_OFF));
  ShowRecordPictures(false);
  g_pTrigger = this;
  zv::trigger::SetFrameHandler(&g_SectionFrames);
  // Held until the controls are filled, so that OnTimeChange doesn't take texts set here for the
  // user's typing.
  m_updating = true;
  SetDlgText(m_hWnd, kMicrosecondsLabel, Text("ids_us", "\xb5s"));
  // The captions are taken before any run can replace one with "Stop"; RestoreCaptions puts these
  // texts back.
  m_captions[0] = ItemText(m_hWnd, kSequence);
  m_captions[1] = ItemText(m_hWnd, kLoop);
  m_captions[2] = ItemText(m_hWnd, kSingle);
  HWND source = ::GetDlgItem(m_hWnd, kSource);
  ::SendMessageW(source, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(Text("ids_sftrigger", "Software Trigger"))));
  ::SendMessageW(source, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(Text("ids_extrigger", "External Trigger"))));
  CWinApp* app = AfxGetApp();
  // Written by OnSourceChange as the list index. Any positive number selects the external trigger,
  // and a missing, zero or negative one the software trigger.
  const int stored = app ? static_cast<int>(app->GetProfileInt(kSection, L"Source", 0)) : 0;
  ::SendMessageW(source, CB_SETCURSEL, stored <= 0 ? 0 : 1, 0);
  SetSliderRange(m_hWnd, kTarget, 16, 220);
  ::SendDlgItemMessageW(m_hWnd, kCount, EM_LIMITTEXT, 5, 0);
  ::SendDlgItemMessageW(m_hWnd, kCountSpin, UDM_SETRANGE32, 1, zv::trigger::kMaxSequence);
  ::SetDlgItemInt(m_hWnd, kCount, app ? app->GetProfileInt(kSection, L"SeqNum", 1) : 1, FALSE);
  // Text length and range for each time field. The range binds the spin alone: a two-character
  // edit still accepts a typed 75, so the value has to be judged when the fields are read.
  static const struct {
    int edit, spin, chars, max;
  } kTime[] = {{kHours, kHoursSpin, 1, 9},
               {kMinutes, kMinutesSpin, 2, 59},
               {kSeconds, kSecondsSpin, 2, 59},
               {kMilliseconds, kMillisecondsSpin, 3, 999},
               {kMicroseconds, kMicrosecondsSpin, 3, 999}};
  for (const auto& t : kTime) {
    ::SendDlgItemMessageW(m_hWnd, t.edit, EM_LIMITTEXT, static_cast<WPARAM>(t.chars), 0);
    ::SendDlgItemMessageW(m_hWnd, t.spin, UDM_SETRANGE32, 0, t.max);
  }
  EnableDlgItem(m_hWnd, kResolution, false);
  SetDlgText(m_hWnd, kTargetText, std::string("120"));
  SetSliderPos(m_hWnd, kTarget, 120);
  ShowGain(m_gainDef);
  SetSliderPos(m_hWnd, kExposure, 0);
  HWND format = ::GetDlgItem(m_hWnd, kFormat);
  ::SendMessageW(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"RGB"));
  ::SendMessageW(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"RAW"));
  // While m_quiet is set, OnFormatChange and OnResolutionChange return at once, so a selection
  // made by code is neither stored nor passed on.
  m_quiet = true;
  ::SendMessageW(format, CB_SETCURSEL, static_cast<WPARAM>(m_eCapture), 0);
  m_quiet = false;
  m_updating = false;
  CCameraBaseDlg::InitSection(templateKey);
}

uint32_t CCameraTriggerDlg::ModelFlags() const {
  return m_pModel->flags;
}

void CCameraTriggerDlg::OnDeviceAttached() {
  // Clears the exposure callback until UpdateFromDevice has read the camera and registers this
  // window.
  if (IZoltcam* c = Camera()) c->put_ExpoCallback(nullptr, nullptr);
}

void CCameraTriggerDlg::Refuse(int field, const std::u16string& text) {
  ::SetFocus(::GetDlgItem(m_hWnd, field));
  ::MessageBoxW(m_hWnd, W(text), L"ZoltView", MB_OK | MB_ICONINFORMATION);
}

// Returns the time in the fields in microseconds, or 0 when it can't be used, so callers test for
// 0 before they send anything. With quiet set, no message appears; otherwise an invalid text puts
// the focus on the faulty field, and a time outside the camera's limits names those limits.
uint64_t CCameraTriggerDlg::ReadTriggerExposure(bool quiet) {
  zv::trigger::FieldTexts fields;
  for (int i = 0; i < 5; ++i) fields[static_cast<size_t>(i)] = ItemText(m_hWnd, kTimeFields[i]);
  const zv::trigger::ExposureRead r = zv::trigger::ReadTriggerExposure(fields, m_expMin, m_expMax);
  if (r.status == zv::trigger::ExposureRead::kOk) return r.microseconds;
  if (quiet) return 0;
  if (r.status == zv::trigger::ExposureRead::kInvalid)
    Refuse(kTimeFields[r.field], Text("ids_zoltview_camerapane_timeinvalid", "The exposure time is invalid."));
  else
    ::MessageBoxW(m_hWnd,
                  W(Format2("ids_zoltview_camerapane_timeinoutofrange", "The exposure time is out of range [%s, %s].",
                            Widen(FormatExposureTime(m_expMin)), Widen(FormatExposureTime(m_expMax)), u"%s")),
                  L"ZoltView", MB_OK | MB_ICONINFORMATION);
  return 0;
}

void CCameraTriggerDlg::ShowTriggerExposure(uint64_t t) {
  // The old value is restored rather than false, because UpdateFromDevice reaches this through
  // ReadRanges and ReloadExposure with the flag already set and needs it to stay set.
  const bool was = m_updating;
  m_updating = true;
  const zv::trigger::FieldTexts f = zv::trigger::ShowTriggerExposure(t, m_expMax);
  for (int i = 0; i < 5; ++i) SetDlgText(m_hWnd, kTimeFields[i], f[static_cast<size_t>(i)]);
  m_updating = was;
}

void CCameraTriggerDlg::ShowGain(unsigned gain) {
  SetSliderPos(m_hWnd, kGain, static_cast<int>(gain));
  char text[32];
  // Gain is shown as a multiple of the camera's minimum: 250 with a minimum of 100 reads "2.50". A
  // minimum of 0, as without a camera, would mean dividing by zero, so the raw number is shown.
  if (m_gainMin == 0)
    std::snprintf(text, sizeof text, "%hu", static_cast<unsigned short>(gain));
  else
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(gain) / m_gainMin);
  SetDlgText(m_hWnd, kGainText, std::string(text));
}

void CCameraTriggerDlg::ShowRealExposure() {
  IZoltcam* c = Camera();
  unsigned real = 0;
  if (!c || FAILED(c->get_RealExpoTime(&real))) return;
  // Skips the text when nothing changed, but still fills a button that is empty. m_realShown also
  // lets callers see whether the real exposure moved, by comparing it before and after this call.
  if (real == m_realShown && !ItemText(m_hWnd, kExposureButton).empty()) return;
  m_realShown = real;
  SetDlgText(m_hWnd, kExposureButton, FormatExposureTime(real));
}

void CCameraTriggerDlg::Countdown(uint32_t seconds) {
  if (Host().startExposureCountdown) Host().startExposureCountdown(seconds);
}

void CCameraTriggerDlg::RefreshFrameRate() {
  if (Host().updateFrameRateText) Host().updateFrameRateText();
}

void CCameraTriggerDlg::RestoreCaptions() {
  SetDlgText(m_hWnd, kSequence, m_captions[0]);
  SetDlgText(m_hWnd, kLoop, m_captions[1]);
  SetDlgText(m_hWnd, kSingle, m_captions[2]);
}

// Reads the camera's limits, then sets the slider ranges, then the positions through
// ReloadExposure. That order matters because a slider clips a position to the range it has at the
// time.
void CCameraTriggerDlg::ReadRanges() {
  IZoltcam* c = Camera();
  if (!c) return;
  c->get_ExpoAGainRange(&m_gainMin, &m_gainMax, &m_gainDef);
  c->get_ExpTimeRange(&m_expMin, &m_expMax, &m_expDef);
  c->get_ExpoTime(&m_videoExposure);
  // The video slider ends at 5 seconds even if the camera can expose longer. The trigger time
  // fields are checked against the full m_expMax instead.
  m_sliderMax = m_expMax < 5000000u ? m_expMax : 5000000u;
  if (g_TriggerMode == zv::trigger::kVideo)
    SetSliderRange(m_hWnd, kExposure, static_cast<int>(ExposureSliderMin(m_expMin, m_sliderMax)),
                   static_cast<int>(ExposureSliderMax(m_sliderMax)));
  SetSliderRange(m_hWnd, kGain, m_gainMin, m_gainMax);
  ReloadExposure(false);
  if (g_TriggerMode == zv::trigger::kVideo) {
    unsigned real = 0;
    // A failed read or a zero leaves the running countdown as it is.
    if (SUCCEEDED(c->get_RealExpoTime(&real)) && real != 0) Countdown(real / 1000000);
  } else {
    Countdown(0);
  }
}

// Brings the controls in line with the camera. With apply set, it first sends the stored video
// exposure back to the camera; without it, the camera's exposure is only read.
void CCameraTriggerDlg::ReloadExposure(bool apply) {
  IZoltcam* c = Camera();
  if (!c) return;
  IZoltcamInternal* in = Internal(c);
  // During a run in a trigger mode the time fields are left alone, since they show the exposure
  // the run was started with. The gain below is refreshed in either case.
  if (g_TriggerState == zv::trigger::kIdle || g_TriggerMode == zv::trigger::kVideo) {
    // Without the internal interface the fields show the camera's default exposure.
    unsigned trigger = m_expDef;
    if (in) in->get_ModeExpoTime(1, &trigger);
    ShowTriggerExposure(trigger);
    if (g_TriggerMode == zv::trigger::kVideo) {
      int autoExposure = 0;
      c->get_AutoExpoEnable(&autoExposure);
      CheckDlgItem(m_hWnd, kAutoExposure, autoExposure != 0);
      unsigned short target = 120;
      c->get_AutoExpoTarget(&target);
      SetSliderPos(m_hWnd, kTarget, target);
      SetDlgText(m_hWnd, kTargetText, Decimal(target));
      if (apply && in) {
        unsigned video = m_videoExposure;
        if (SUCCEEDED(in->get_ModeExpoTime(0, &video))) c->put_ExpoTime(video);
      }
      // Read back after the write above, so the slider follows the value the camera reports and
      // not the one requested.
      c->get_ExpoTime(&m_videoExposure);
      SetSliderPos(m_hWnd, kExposure, static_cast<int>(ExposureToSlider(m_videoExposure, m_expMin, m_sliderMax)));
      ShowRealExposure();
      const bool on = IsDlgItemChecked(m_hWnd, kAutoExposure);
      EnableDlgItem(m_hWnd, kTarget, on);
      EnableDlgItem(m_hWnd, kExposure, !on);
      EnableDlgItem(m_hWnd, kExposureButton, !on);
      EnableDlgItem(m_hWnd, kGain, !on);
    }
  }
  if (in) in->Release();
  unsigned short gain = m_gainDef;
  c->get_ExpoAGain(&gain);
  ShowGain(gain);
}

void CCameraTriggerDlg::SaveModeExposures() {
  IZoltcamInternal* in = Internal(Camera());
  if (!in) return;
  in->put_ModeExpoTime(0, m_videoExposure);
  // Unusable time fields read as 0, and the trigger exposure stored earlier is then kept rather
  // than overwritten.
  if (const uint64_t t = ReadTriggerExposure(true)) in->put_ModeExpoTime(1, static_cast<unsigned>(t));
  in->Release();
}

// Enables the trigger controls from the mode, the state, the model and the camera's limits. It
// must run after g_TriggerMode and g_TriggerState have been set, as it takes both as they are.
void CCameraTriggerDlg::EnableTriggerControls() {
  const bool idle = g_TriggerState == zv::trigger::kIdle;
  // One hour is 3,600,000,000 microseconds, which still fits in 32 unsigned bits, and one minute
  // is 60,000,000. A camera limited to 30 seconds gets both fields emptied.
  const bool hours = m_expMax >= 3600000000u, minutes = m_expMax >= 60000000u;
  EnableDlgItem(m_hWnd, kHours, idle && hours);
  EnableDlgItem(m_hWnd, kHoursSpin, idle && hours);
  if (!hours) SetDlgText(m_hWnd, kHours, std::string());
  EnableDlgItem(m_hWnd, kMinutes, idle);
  EnableDlgItem(m_hWnd, kMinutesSpin, idle);
  if (!minutes) SetDlgText(m_hWnd, kMinutes, std::string());
  const bool resolutions = ::SendDlgItemMessageW(m_hWnd, kResolution, CB_GETCOUNT, 0, 0) > 0;
  auto software = [&] {
    for (int id : {kSeconds, kSecondsSpin, kMilliseconds, kMillisecondsSpin, kMicroseconds, kMicrosecondsSpin, kCount,
                   kCountSpin, kOptions, kGain})
      EnableDlgItem(m_hWnd, id, idle);
    const int32_t s = g_TriggerState;
    // Outside idle, the button of the running kind stays enabled because it is also the way to
    // stop. In state 2 Loop can be clicked, while Single, Sequence and Record can't.
    EnableDlgItem(m_hWnd, kSingle, s == 0 || s == 1);
    EnableDlgItem(m_hWnd, kLoop, s == 0 || s == 2);
    EnableDlgItem(m_hWnd, kSequence, s == 0 || s == 4);
    EnableDlgItem(m_hWnd, kRecord, s == 0 || s == 3);
    EnableDlgItem(m_hWnd, kResolution, idle && resolutions);
  };
  if (ExternalModel()) {
    EnableDlgItem(m_hWnd, kSource, true);
    if (g_TriggerMode == zv::trigger::kExternal) {
      for (int id : {kSeconds, kSecondsSpin, kMilliseconds, kMillisecondsSpin, kMicroseconds, kMicrosecondsSpin,
                     kOptions, kGain})
        EnableDlgItem(m_hWnd, id, true);
      for (int id : {kSingle, kLoop, kRecord}) EnableDlgItem(m_hWnd, id, false);
      // A model that takes one frame per trigger has its count fixed at 1 and the sequence row
      // locked.
      const bool single = SingleFrameModel();
      for (int id : {kCount, kCountSpin, kSequence}) EnableDlgItem(m_hWnd, id, !single);
      if (single) ::SetDlgItemInt(m_hWnd, kCount, 1, FALSE);
      EnableDlgItem(m_hWnd, kResolution, resolutions);
    } else {
      software();
    }
  } else if (SoftwareModel()) {
    software();
    ::SendDlgItemMessageW(m_hWnd, kSource, CB_SETCURSEL, 0, 0);
    EnableDlgItem(m_hWnd, kSource, false);
  }
  if (m_pPane) m_pPane->SetCaptureState(FALSE, 128);
}

void CCameraTriggerDlg::UpdateModeControls() {
  EnableDlgItem(m_hWnd, kSnap, true);
  if (g_TriggerMode != zv::trigger::kVideo) {
    // Record is disabled here and may be enabled again by EnableTriggerControls for an idle or
    // recording software trigger, so this loop has to come first.
    for (int id : {kAutoExposure, kTarget, kExposure, kExposureButton, kRecord}) EnableDlgItem(m_hWnd, id, false);
    EnableTriggerControls();
    return;
  }
  for (int id : {kHours, kHoursSpin, kMinutes, kMinutesSpin, kSeconds, kSecondsSpin, kMilliseconds, kMillisecondsSpin,
                 kMicroseconds, kMicrosecondsSpin, kSingle, kLoop, kSequence, kCount, kCountSpin, kOptions, kSource})
    EnableDlgItem(m_hWnd, id, false);
  EnableDlgItem(m_hWnd, kRecord, true);
  EnableDlgItem(m_hWnd, kAutoExposure, true);
  const bool on = IsDlgItemChecked(m_hWnd, kAutoExposure);
  EnableDlgItem(m_hWnd, kTarget, on);
  EnableDlgItem(m_hWnd, kExposure, !on);
  EnableDlgItem(m_hWnd, kExposureButton, !on);
  EnableDlgItem(m_hWnd, kGain, !on);
  RestoreCaptions();
  EnableDlgItem(m_hWnd, kResolution, ::SendDlgItemMessageW(m_hWnd, kResolution, CB_GETCOUNT, 0, 0) > 0);
}

// Rebuilds the section for the current camera, or disables and clears it when there is none.
// Either way it ends in video mode and idle.
void CCameraTriggerDlg::UpdateFromDevice() {
  m_updating = true;
  m_runs->SetSingleFrameModel(SingleFrameModel());
  IZoltcam* c = Camera();
  static const int kAll[] = {kAutoExposure,   kTarget,
                             kExposure,       kGain,
                             kExposureButton, kSnap,
                             kRecord,         kVideoMode,
                             kTriggerMode,    kSingle,
                             kLoop,           kSequence,
                             kCount,          kOptions,
                             kHours,          kHoursSpin,
                             kMinutes,        kMinutesSpin,
                             kSeconds,        kSecondsSpin,
                             kMilliseconds,   kMillisecondsSpin,
                             kMicroseconds,   kMicrosecondsSpin,
                             kSource};
  if (c) {
    EnableDlgItem(m_hWnd, kSource, ExternalModel());
    ReadRanges();
    g_TriggerMode = zv::trigger::kVideo;
    g_TriggerState = zv::trigger::kIdle;
    CheckDlgItem(m_hWnd, kVideoMode, true);
    CheckDlgItem(m_hWnd, kTriggerMode, false);
    for (int id : {kVideoMode, kTriggerMode, kSnap, kRecord, kAutoExposure}) EnableDlgItem(m_hWnd, id, true);
    // The window handle is the context that ExposureCallback posts to.
    c->put_ExpoCallback(ExposureCallback, m_hWnd);
    HWND list = ::GetDlgItem(m_hWnd, kResolution);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const unsigned n = c->get_ResolutionNumber();
    const std::u16string times = Text("ids_mul", "x");
    for (unsigned i = 0; i < n; ++i) {
      int w = 0, h = 0;
      // A size the camera can't report is left out of the list.
      if (FAILED(c->get_Resolution(i, &w, &h))) continue;
      const std::u16string item = Decimal(w) + u' ' + times + u' ' + Decimal(h);
      ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
    }
    unsigned current = 0;
    c->get_eSize(&current);
    m_quiet = true;
    ::SendMessageW(list, CB_SETCURSEL, current, 0);
    m_quiet = false;
    UpdateModeControls();
    RefreshFrameRate();
    EnableDlgItem(m_hWnd, kFormat, true);
    // Called directly, with m_quiet already cleared, so that the remembered format is passed to
    // the new graph.
    OnFormatChange();
  } else {
    for (int id : kAll) EnableDlgItem(m_hWnd, id, false);
    m_gainMin = m_gainMax = m_gainDef = 0;
    m_expMin = m_expMax = m_expDef = m_sliderMax = 0;
    g_TriggerMode = zv::trigger::kVideo;
    g_TriggerState = zv::trigger::kIdle;
    RestoreCaptions();
    ::SendDlgItemMessageW(m_hWnd, kResolution, CB_RESETCONTENT, 0, 0);
    EnableDlgItem(m_hWnd, kResolution, false);
    EnableDlgItem(m_hWnd, kFormat, false);
  }
  m_updating = false;
}

// bits tells which parts of the capture state changed, while their present values are in
// *m_pCaptureState. The first argument isn't used.
void CCameraTriggerDlg::OnCaptureState(BOOL, UINT bits) {
  if (IZoltcam* c = Camera()) {
    if (bits & 2) {
      ReadRanges();
      if (g_TriggerMode != zv::trigger::kVideo) {
        // External mode stands in state kSingle, as it also does in StartRun. The software trigger
        // returns to idle and waits for a button.
        g_TriggerState = g_TriggerMode == zv::trigger::kExternal ? zv::trigger::kSingle : zv::trigger::kIdle;
        // The graph and the camera are both told the mode again, so that they agree with the
        // globals.
        VidlinkPutTrigger(*m_pGraph, g_TriggerMode, g_TriggerState);
        if (zv::g_CameraSdk.Zoltcam_put_Option) zv::g_CameraSdk.Zoltcam_put_Option(c, 11, g_TriggerMode);
        UpdateModeControls();
        RefreshFrameRate();
      } else {
        g_TriggerState = zv::trigger::kIdle;
      }
    } else if (bits & 64) {
      g_TriggerMode = zv::trigger::kVideo;
      g_TriggerState = zv::trigger::kIdle;
      SaveModeExposures();
    }
  }
  if (bits & 1) ShowRecordPictures((*m_pCaptureState & 1) != 0);
  if (bits & (1 | 4 | 8 | 16)) {
    const unsigned word = *m_pCaptureState;
    // Bit 8 locks format, resolution, Record and Snap, while bits 1 and 16 lock the resolution.
    // For a word of 1, a running recording, the resolution is locked but Record stays enabled so
    // that it can be stopped.
    if (*m_pGraph) {
      const bool lapse = (word & 8) != 0;
      EnableDlgItem(m_hWnd, kFormat, !lapse);
      EnableDlgItem(m_hWnd, kResolution, !lapse && !(word & (1 | 16)));
    }
    EnableDlgItem(m_hWnd, kRecord, !(word & (4 | 8 | 16)));
    EnableDlgItem(m_hWnd, kSnap, !(word & 8));
  }
}

void CCameraTriggerDlg::OnParametersReloaded() {
  ReloadExposure(true);
}

// Starts a run of the given kind with the exposure in the fields. An unusable time has already
// been reported to the user, and false is returned before any state, caption or camera setting has
// changed.
bool CCameraTriggerDlg::StartRun(int32_t run, unsigned count) {
  const uint64_t t = ReadTriggerExposure(false);
  if (t == 0) return false;
  m_camera->exposure = t;
  // Record shows pictures instead of a caption, and external mode has no run to stop by button, so
  // neither gets "Stop".
  if (run != zv::trigger::kRecording && g_TriggerMode == zv::trigger::kSoftware) {
    const int button = run == zv::trigger::kSingle ? kSingle : run == zv::trigger::kLoop ? kLoop : kSequence;
    SetDlgText(m_hWnd, button, Text("ids_stop", "Stop"));
  }
  // The runs set the state, then the camera is prepared and asked for its frames.
  g_TriggerState = g_TriggerMode == zv::trigger::kExternal ? zv::trigger::kSingle : run;
  EnableTriggerControls();
  RefreshFrameRate();
  // Comes last because starting calls back into RunCamera, which needs the exposure, mode and
  // state set above.
  m_runs->Start(run, count);
  return true;
}

// Tidies up after a run, whether a button stopped it or its last frame arrived. Events that don't
// end a run are ignored, so OnTriggerFrame can hand over every event unchecked.
void CCameraTriggerDlg::EndRun(const RunEvent& e) {
  if (!e.ended) return;
  RestoreCaptions();
  EnableTriggerControls();
  if (e.sequence_complete && Host().clearTimeLeft) Host().clearTimeLeft();
  Countdown(0);
  RefreshFrameRate();
}

// Static, because frames arrive through a global handler. Frames are dropped if no section is
// registered, its window is gone or the camera is in video mode.
void CCameraTriggerDlg::OnTriggerFrame() {
  CCameraTriggerDlg* s = g_pTrigger;
  if (s == nullptr || !::IsWindow(s->m_hWnd) || g_TriggerMode == zv::trigger::kVideo) return;
  const RunEvent e = s->m_runs->OnFrame();
  s->EndRun(e);
  if (e.frame_rate_text) s->RefreshFrameRate();
}

void CCameraTriggerDlg::OnSnap() {
  PostToMainFrame(WM_SCOPE_LIVECOMMAND, kLiveCapture, 0);
}

void CCameraTriggerDlg::OnRecord() {
  IZoltcam* c = Camera();
  // In video mode the main frame does the recording, so the exposures are stored and the command
  // is posted to it. The rest of this method records frames taken by the software trigger.
  if (g_TriggerMode == zv::trigger::kVideo) {
    SaveModeExposures();
    PostToMainFrame(WM_SCOPE_LIVECOMMAND, kLiveRecord, 0);
    return;
  }
  if (g_TriggerMode != zv::trigger::kSoftware || !c) return;
  void* graph = *m_pGraph;
  if (g_TriggerState == zv::trigger::kRecording) {
    // The run stops before the capture is closed, so triggering has ended by the time the file is
    // finished.
    EndRun(m_runs->Stop());
    VidlinkCall("vidlink_stop_capture", graph);
  } else {
    // Checked before the capture starts, so that a bad time doesn't leave a recording open with no
    // run to feed it. StartRun reads the fields again.
    const uint64_t t = ReadTriggerExposure(false);
    if (t == 0) return;
    if (Host().astroMode) {
      WCHAR path[MAX_PATH] = {};
      int seconds = 0, frames = 0;
      // The host fills in the path, the seconds and the frames. If it has no such function or
      // returns false, nothing is started.
      if (!Host().buildRecordFileName || !Host().buildRecordFileName(path, &seconds, &frames, TRUE)) return;
      VidlinkStartAstro(graph, path, seconds, frames);
    } else {
      VidlinkCall("vidlink_start_capture_micro", graph);
    }
    if (!VidlinkCall("vidlink_fCapturing", graph)) return;
    StartRun(zv::trigger::kRecording, 1);
  }
  // Reached after both starting and stopping. The graph is asked what is really going on, and 1 is
  // the bit OnCaptureState uses to choose the Record pictures.
  if (m_pPane) m_pPane->SetCaptureState(VidlinkCall("vidlink_fCapturing", graph) != 0, 1);
}

// The button is a toggle: it stops a single run and starts one from idle. A click during another
// kind of run does nothing.
void CCameraTriggerDlg::OnSingle() {
  if (g_TriggerMode != zv::trigger::kSoftware || !Camera()) return;
  if (g_TriggerState == zv::trigger::kSingle)
    EndRun(m_runs->Stop());
  else if (g_TriggerState == zv::trigger::kIdle)
    StartRun(zv::trigger::kSingle, 1);
}

void CCameraTriggerDlg::OnLoop() {
  if (g_TriggerMode != zv::trigger::kSoftware || !Camera()) return;
  if (g_TriggerState == zv::trigger::kLoop)
    EndRun(m_runs->Stop());
  else if (g_TriggerState == zv::trigger::kIdle)
    StartRun(zv::trigger::kLoop, 1);
}

// Reads the count and starts that many frames. With the software trigger the button also stops a
// running sequence; with the external one each call arms the trigger anew, whatever the state, so
// a changed count can be applied.
void CCameraTriggerDlg::OnSequence() {
  if (g_TriggerMode == zv::trigger::kVideo || !Camera()) return;
  if (g_TriggerMode == zv::trigger::kSoftware && g_TriggerState == zv::trigger::kSequence) {
    EndRun(m_runs->Stop());
    return;
  }
  if (g_TriggerMode == zv::trigger::kSoftware && g_TriggerState != zv::trigger::kIdle) return;
  const zv::trigger::CountRead count = zv::trigger::ReadSequenceCount(ItemText(m_hWnd, kCount));
  if (count.status == zv::trigger::CountRead::kNotNumber) {
    Refuse(kCount, Text("ids_vidlink_util_integer", "Please enter an integer."));
    return;
  }
  if (count.status == zv::trigger::CountRead::kOutOfRange) {
    Refuse(kCount, Format2("ids_int_minmax", "Please enter an integer between %d and %d.", u"1",
                           Decimal(zv::trigger::kMaxSequence), u"%d"));
    return;
  }
  // Checked before the count is stored and the host is told of the sequence, so an unusable time
  // leaves both untouched.
  if (ReadTriggerExposure(false) == 0) return;
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, L"SeqNum", static_cast<int>(count.count));
  if (Host().startSequence) Host().startSequence(static_cast<int>(count.count));
  StartRun(zv::trigger::kSequence, count.count);
}

void CCameraTriggerDlg::OnOptions() {
  if (g_TriggerMode == zv::trigger::kVideo) return;
  // The external trigger is exempt, because its state is kSingle once armed and an idle test would
  // keep the options shut.
  if (g_TriggerMode == zv::trigger::kSoftware && g_TriggerState != zv::trigger::kIdle) return;
  if (Host().runSequenceOptions) Host().runSequenceOptions();
}

void CCameraTriggerDlg::OnVideoMode() {
  IZoltcam* c = Camera();
  if (g_TriggerMode == zv::trigger::kVideo || !c) return;
  // Mode and state change before the calls below, because UpdateModeControls decides from them
  // what to enable.
  g_TriggerMode = zv::trigger::kVideo;
  g_TriggerState = zv::trigger::kIdle;
  CheckDlgItem(m_hWnd, kVideoMode, true);
  CheckDlgItem(m_hWnd, kTriggerMode, false);
  if (m_pPane) {
    m_pPane->SetCaptureState(FALSE, 128);
    m_pPane->PostAeRectFlag();
  }
  VidlinkPutTrigger(*m_pGraph, 0, 0);
  // The trigger modes put their own exposure into the camera, so the video one is put back here.
  c->put_ExpoTime(m_videoExposure);
  // Option 11 carries the trigger mode, with 0 for video.
  if (zv::g_CameraSdk.Zoltcam_put_Option) zv::g_CameraSdk.Zoltcam_put_Option(c, 11, 0);
  UpdateModeControls();
  RefreshFrameRate();
  Countdown(m_videoExposure / 1000000);
}

void CCameraTriggerDlg::OnTriggerModeClicked() {
  IZoltcam* c = Camera();
  if (g_TriggerMode != zv::trigger::kVideo || !c) return;
  if (IZoltcamInternal* in = Internal(c)) {
    // Stores the video exposure before the trigger exposure replaces it in the camera.
    in->put_ModeExpoTime(0, m_videoExposure);
    in->Release();
  }
  g_TriggerState = zv::trigger::kIdle;
  const bool external = ExternalModel() && ::SendDlgItemMessageW(m_hWnd, kSource, CB_GETCURSEL, 0, 0) == 1;
  g_TriggerMode = external ? zv::trigger::kExternal : zv::trigger::kSoftware;
  CheckDlgItem(m_hWnd, kVideoMode, false);
  CheckDlgItem(m_hWnd, kTriggerMode, true);
  // g_TriggerMode must be set by now, since OnSourceChange returns early in video mode. It arms
  // the trigger, so the state passed to the graph below may no longer be idle.
  if (external) {
    OnSourceChange();
  } else if (const uint64_t t = ReadTriggerExposure(true)) {
    c->put_ExpoTime(static_cast<unsigned>(t));
  }
  if (m_pPane) {
    m_pPane->PostAeRectFlag();
    m_pPane->SetCaptureState(FALSE, 128);
  }
  VidlinkPutTrigger(*m_pGraph, g_TriggerMode, g_TriggerState);
  if (zv::g_CameraSdk.Zoltcam_put_Option) zv::g_CameraSdk.Zoltcam_put_Option(c, 11, g_TriggerMode);
  UpdateModeControls();
  RefreshFrameRate();
  Countdown(0);
}

void CCameraTriggerDlg::OnSourceChange() {
  IZoltcam* c = Camera();
  if (!ExternalModel() || !c) return;
  const int source = static_cast<int>(::SendDlgItemMessageW(m_hWnd, kSource, CB_GETCURSEL, 0, 0));
  // Stored in video mode too, where the choice takes effect later, when OnTriggerModeClicked reads
  // the list.
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, L"Source", source);
  if (g_TriggerMode == zv::trigger::kVideo) return;
  g_TriggerState = zv::trigger::kIdle;
  g_TriggerMode = source == 1 ? zv::trigger::kExternal : zv::trigger::kSoftware;
  if (source == 1) {
    RestoreCaptions();
    if (SingleFrameModel()) ::SetDlgItemInt(m_hWnd, kCount, 1, FALSE);
  }
  // The graph and the camera are switched to the new mode before OnSequence arms the trigger, with
  // state 0 until then.
  VidlinkPutTrigger(*m_pGraph, g_TriggerMode, 0);
  if (zv::g_CameraSdk.Zoltcam_put_Option) zv::g_CameraSdk.Zoltcam_put_Option(c, 11, g_TriggerMode);
  if (source == 1) {
    OnSequence();   // arms the trigger for the count
  } else {
    EnableTriggerControls();
    RefreshFrameRate();
  }
}

void CCameraTriggerDlg::OnFormatChange() {
  if (m_quiet) return;
  const int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, kFormat, CB_GETCURSEL, 0, 0));
  m_eCapture = sel == 1 ? 1 : 0;
  // The graph is told only for source kind 1; the choice is remembered for any kind.
  if (*m_pSourceKind == 1) VidlinkPutCapture(*m_pGraph, m_eCapture);
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, L"eCapture", m_eCapture);
}

void CCameraTriggerDlg::OnResolutionChange() {
  IZoltcam* c = Camera();
  if (m_quiet || !c) return;
  const int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, kResolution, CB_GETCURSEL, 0, 0));
  unsigned current = 0;
  c->get_eSize(&current);
  // Nothing selected, or the size in use picked again, needs no change.
  if (sel < 0 || static_cast<unsigned>(sel) == current) return;
  // Saved before the request goes out, so both exposures can be restored later. The main frame
  // makes the change; this method doesn't touch the camera's size.
  SaveModeExposures();
  PostToMainFrame(WM_SCOPE_RESOLUTION, static_cast<WPARAM>(sel), 0);
}

void CCameraTriggerDlg::OnTimeChange() {
  IZoltcam* c = Camera();
  // Without the m_updating test, filling the five fields from code would send the camera times put
  // together from old and new parts.
  if (m_updating || !c || g_TriggerMode == zv::trigger::kVideo) return;
  if (const uint64_t t = ReadTriggerExposure(false)) c->put_ExpoTime(static_cast<unsigned>(t));
}

void CCameraTriggerDlg::OnAutoExposure() {
  IZoltcam* c = Camera();
  if (g_TriggerMode != zv::trigger::kVideo || !c) return;
  const bool on = IsDlgItemChecked(m_hWnd, kAutoExposure);
  c->put_AutoExpoEnable(on ? 1 : 0);
  // With auto exposure on, the camera sets time and gain itself, so only the target can be moved;
  // with it off, the reverse holds.
  EnableDlgItem(m_hWnd, kTarget, on);
  EnableDlgItem(m_hWnd, kExposure, !on);
  EnableDlgItem(m_hWnd, kExposureButton, !on);
  EnableDlgItem(m_hWnd, kGain, !on);
  if (m_pPane) m_pPane->PostAeRectFlag();
  ::PostMessageW(m_hWnd, WM_SECTION_EXPOSURE_CHANGED, 0, 1);
}

void CCameraTriggerDlg::OnExposureButton() {
  IZoltcam* c = Camera();
  if (g_TriggerMode != zv::trigger::kVideo || !c) return;
  // The dialog gets the slider's upper limit, so its result can be shown on the slider too.
  CExposureTimeDlg dlg(m_expMin, m_sliderMax, m_videoExposure, this);
  if (dlg.DoModal() != IDOK) return;
  // Kept because ShowRealExposure overwrites m_realShown. The countdown restarts only if the real
  // exposure changed.
  const unsigned before = m_realShown;
  m_videoExposure = dlg.m_nResult;
  c->put_ExpoTime(m_videoExposure);
  ShowRealExposure();
  if (m_realShown != before) Countdown(m_realShown / 1000000);
  SetSliderPos(m_hWnd, kExposure, static_cast<int>(ExposureToSlider(m_videoExposure, m_expMin, m_sliderMax)));
}

void CCameraTriggerDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  IZoltcam* c = Camera();
  if (!c || !bar) return;
  const int id = ::GetDlgCtrlID(bar->m_hWnd);
  const bool video = g_TriggerMode == zv::trigger::kVideo;
  if (id == kTarget && video) {
    // The slider runs from 16 to 220, so the mask to one byte loses nothing.
    const unsigned short target = static_cast<unsigned short>(SliderPos(m_hWnd, kTarget) & 0xFF);
    SetDlgText(m_hWnd, kTargetText, Decimal(target));
    c->put_AutoExpoTarget(target);
  } else if (id == kExposure && video) {
    const unsigned before = m_realShown;
    m_videoExposure = SliderToExposure(static_cast<unsigned>(SliderPos(m_hWnd, kExposure)), m_expMin, m_sliderMax);
    c->put_ExpoTime(m_videoExposure);
    ShowRealExposure();
    if (m_realShown != before) Countdown(m_realShown / 1000000);
  } else if (id == kGain) {
    const unsigned gain = static_cast<unsigned>(SliderPos(m_hWnd, kGain));
    ShowGain(gain);
    if (video) c->put_ExpoAGain(static_cast<unsigned short>(gain));
  }
}

// Follows changes made by the camera itself, such as auto exposure. It is posted by
// ExposureCallback and by OnAutoExposure, and ignored once the section has left video mode.
LRESULT CCameraTriggerDlg::OnExposureChanged(WPARAM, LPARAM) {
  IZoltcam* c = Camera();
  if (g_TriggerMode != zv::trigger::kVideo || !c) return 0;
  unsigned short target = 120;
  c->get_AutoExpoTarget(&target);
  SetSliderPos(m_hWnd, kTarget, target);
  SetDlgText(m_hWnd, kTargetText, Decimal(target));
  unsigned t = m_videoExposure;
  // The slider and countdown move only when the set exposure differs from the known one, so
  // repeated notices don't restart the countdown.
  if (SUCCEEDED(c->get_ExpoTime(&t)) && t != m_videoExposure) {
    m_videoExposure = t;
    SetSliderPos(m_hWnd, kExposure, static_cast<int>(ExposureToSlider(t, m_expMin, m_sliderMax)));
    unsigned real = 0;
    if (SUCCEEDED(c->get_RealExpoTime(&real))) Countdown(real / 1000000);
  }
  // Runs even if the set exposure is unchanged, as the real exposure is a separate reading.
  ShowRealExposure();
  unsigned short gain = 0;
  if (SUCCEEDED(c->get_ExpoAGain(&gain))) ShowGain(gain);
  return 0;
}

// The live frame's readouts and timers: the status panes of frame rate, temperature, exposure
// countdown, time-lapse or video name and play position or overlay positions; the keep-awake, seek,
// frame-rate and temperature timers (see scope_frame.h).
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdarg>
#include <cstdio>

#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/live_readout_text.h"
#include "app/views/live/live_video.h"
#include "app/views/magn/magn_table.h"
#include "app/views/view/view_services.h"
#include "shared/camera_interfaces.h"

#ifndef ES_AWAYMODE_REQUIRED
// Feeds the status panes of a live frame from its timers, the camera and the video library.
// StartLiveTimers starts the periodic timers that suit the source, and OnTimer sends each tick to
// the function that refreshes its readout. Some texts, such as the frame rate, are kept in
// members, so UpdateStatusPanes can write them again without asking the library. LiveFormat and
// LiveUtf8 carry text between UTF-16 and the UTF-8 used for formatting, and SetPane hands the
// result to the application's pane service.
#define ES_AWAYMODE_REQUIRED 0x00000040
#endif

namespace {

using zv::views::ImageDialogText;

// These ids share the frame window with timers 3 and 66 of the recording code, so a new id must
// differ from those as well.
constexpr UINT kTimerCountdown = 4, kTimerKeepAwake = 62, kTimerSeek = 63, kTimerFrameRate = 64, kTimerTemperature = 65;

// Without a registered pane service the text is dropped, so callers need no check of their own.
void SetPane(UINT pane, const std::u16string& text) {
  auto& svc = zv::views::Services();
  if (svc.set_pane_text) svc.set_pane_text(pane, text);
}

// m_Camera is treated as an IZoltcam only for source kind 1. The result can still be null there,
// so callers test it.
IZoltcam* OwnCamera(CScopeFrame* f) {
  return f->m_SourceKind == 1 ? static_cast<IZoltcam*>(f->m_Camera) : nullptr;
}

}   // namespace

std::string LiveUtf8(const std::u16string& s) {
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units, so three per unit always suffice.
  std::string out(s.size() * 3 + 1, '\0');
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const WCHAR*>(s.c_str()), static_cast<int>(s.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Formatting runs on UTF-8 char text, so an argument for %s must be a UTF-8 char pointer, normally
// from LiveUtf8. The result is cut at the 1024-byte buffer, and an empty or failed format gives an
// empty string.
std::u16string LiveFormat(const std::u16string& format, ...) {
  const std::string f = LiveUtf8(format);
  char buf[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, f.c_str(), args);
  va_end(args);
  if (n <= 0) return u"";
  std::u16string out(static_cast<size_t>(n) + 1, u'\0');
  // A length of -1 converts up to the terminator and counts it in m, hence the m - 1 below. UTF-16
  // never needs more units than UTF-8 has bytes, so n + 1 is room enough.
  const int m = ::MultiByteToWideChar(CP_UTF8, 0, buf, -1, reinterpret_cast<WCHAR*>(out.data()), n + 1);
  out.resize(m > 0 ? static_cast<size_t>(m - 1) : 0);
  return out;
}

void CVideoFrame::StartLiveTimers() {
  if (m_hWnd == nullptr || m_Graph == nullptr) return;
  SetTimer(kTimerKeepAwake, 10000);
  if (m_Slider.m_hWnd != nullptr) {
    ::ShowWindow(m_Slider.m_hWnd, SW_SHOWNA);
    SetTimer(kTimerSeek, 1000);
  }
  SetTimer(kTimerFrameRate, 1000);
  short tenths = 0;
  // One successful reading decides whether the temperature timer runs at all. A camera that cannot
  // report a temperature is not polled.
  if (IZoltcam* camera = OwnCamera(this); camera != nullptr && camera->get_Temperature(&tenths) == S_OK) {
    SetTimer(kTimerTemperature, 2000);
    UpdateTemperatureText();
  }
  UpdateStatusPanes();
}

void CVideoFrame::OnTimer(UINT_PTR id) {
  const VidlinkApi& api = Vidlink();
  switch (id) {
    case kTimerCountdown:
      // The counter is unsigned, so it has to stop at zero; one more decrement would wrap it to
      // 4294967295.
      if (m_ExposureLeft != 0) --m_ExposureLeft;
      ShowTimeLeft();
      return;
    case kTimerKeepAwake: {
      const bool busy = m_Graph != nullptr && ((api.vidlink_fPreviewing && api.vidlink_fPreviewing(m_Graph)) ||
                                               (api.vidlink_fCapturing && api.vidlink_fCapturing(m_Graph)));
      // ES_CONTINUOUS alone withdraws the earlier keep-awake request, so the computer may sleep
      // again once preview and capture have both ended.
      if (!busy) {
        ::SetThreadExecutionState(ES_CONTINUOUS);
        return;
      }
      ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED);
      if (zv::views::SettingInt("Settings", "ScreenSaver", 1) != 0) {
        // A zero move counts as input, so the screen saver does not start.
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_MOVE;
        ::SendInput(1, &in, sizeof in);
      }
      return;
    }
    case kTimerSeek: {
      LONGLONG duration = 0, position = 0;
      // While the user drags the thumb, the timer must not pull it back to the play position. A
      // zero duration leaves nothing to seek in.
      if (m_SeekDragging || m_Slider.m_hWnd == nullptr || m_Graph == nullptr || !api.vidlink_get_seek ||
          !api.vidlink_get_seek(m_Graph, &duration) || duration == 0)
        return;
      api.vidlink_get_pos(m_Graph, &position);
      m_SeekPosition = zv::live::SliderPosition(position, duration);
      SetSeekPosition(m_SeekPosition);
      UpdateStatusPanes();
      return;
    }
    case kTimerFrameRate:
      UpdateFrameRateText();
      UpdateStatusPanes();
      m_LiveView->UpdateViewPanes();
      return;
    case kTimerTemperature: UpdateTemperatureText(); return;
    default: CMDIChildWndEx::OnTimer(id);
  }
}

// The countdown runs over seconds times the board type, with 0 taken as 1. Ten seconds on board
// type 4 start at 40 and read "40 / (10 x 4)". Other sources set all three values to zero.
void CVideoFrame::StartExposureCountdown(uint32_t seconds) {
  if (m_SourceKind == 1 && OwnCamera(this) != nullptr) {
    const unsigned board = OwnCamera(this)->get_BoardType();
    m_ExposureFactor = board != 0 ? board : 1;
    m_ExposureSeconds = seconds;
    m_ExposureLeft = seconds * m_ExposureFactor;
  } else {
    m_ExposureFactor = m_ExposureSeconds = m_ExposureLeft = 0;
  }
  // This repeats the limit of CountdownText. ShowTimeLeft leaves the pane alone when its text is
  // empty, so an old countdown has to be cleared here.
  if (static_cast<uint64_t>(m_ExposureSeconds) * m_ExposureFactor >= 3)
    ShowTimeLeft();
  else
    SetPane(kPaneTimeLeft, u"");
}

void CVideoFrame::ShowTimeLeft() {
  const std::u16string text =
      zv::live::CountdownText(m_ExposureLeft, m_ExposureSeconds, m_ExposureFactor, ImageDialogText("ids_mul", u"x"));
  if (text.empty()) return;
  SetPane(kPaneTimeLeft, ImageDialogText("ids_timeleft", u"Time left:") + u" " + text);
}

void CVideoFrame::UpdateFrameRateText() {
  const VidlinkApi& api = Vidlink();
  m_FrameRateText.clear();
  // The library's rate is shown without a trigger, in states below 2, and in states 2 and 3 of
  // mode 1. State 4 of mode 1 shows the sequence counter, and the remaining combinations leave the
  // pane empty.
  const bool loops = m_TriggerMode == 1 && (m_TriggerState == 2 || m_TriggerState == 3);
  if (m_TriggerMode == 0 || m_TriggerState < 2 || loops) {
    WCHAR first[32] = {}, second[32] = {};
    if (m_Graph != nullptr && api.vidlink_get_property) api.vidlink_get_property(m_Graph, first, second);
    // The format names frames before fps, while the library returns them the other way round, so
    // second is passed before first.
    if (first[0] != 0 && second[0] != 0)
      m_FrameRateText = LiveFormat(ImageDialogText("ids_zoltview_video_framerate", u"%s frames, %s fps"),
                                   LiveUtf8(reinterpret_cast<const char16_t*>(second)).c_str(),
                                   LiveUtf8(reinterpret_cast<const char16_t*>(first)).c_str());
  } else if (m_TriggerMode == 1 && m_TriggerState == 4) {
    m_FrameRateText =
        LiveFormat(u"%s: %u / %u", LiveUtf8(ImageDialogText("ids_vidlink_internal_frame", u"Frame")).c_str(),
                   m_SeqCount, m_SeqTotal);
  }
  SetPane(kPaneFrameRate, m_FrameRateText);
}

void CVideoFrame::UpdateTemperatureText() {
  IZoltcam* camera = OwnCamera(this);
  short tenths = 0;
  if (camera == nullptr || camera->get_Temperature(&tenths) != S_OK) return;   // the last text stays
  const bool centigrade = zv::views::SettingInt("Settings", "Centigrade", 1) != 0;
  SetPane(kPaneTemperature, zv::live::TemperatureText(tenths, centigrade,
                                                      centigrade ? ImageDialogText("ids_ucelsius", u"\u00b0C")
                                                                 : ImageDialogText("ids_ufahrenheit", u"\u00b0F")));
}

// Source kind 4 shows its play position. Other sources show the marker and watermark positions,
// but only while previewing or capturing and with all three overlay calls present.
std::u16string CScopeFrame::PositionPaneText() {
  const VidlinkApi& api = Vidlink();
  if (m_Graph == nullptr) return u"";
  LONGLONG duration = 0, position = 0;
  if (m_SourceKind == 4) {
    if (!api.vidlink_get_seek || !api.vidlink_get_seek(m_Graph, &duration) || duration == 0) return u"";
    api.vidlink_get_pos(m_Graph, &position);
    return zv::live::PlayPositionText(position, duration);
  }
  const bool running = (api.vidlink_fPreviewing && api.vidlink_fPreviewing(m_Graph)) ||
                       (api.vidlink_fCapturing && api.vidlink_fCapturing(m_Graph));
  if (!running || !api.vidlink_markergeo_move || !api.vidlink_water_move || !api.vidlink_water_rotate) return u"";
  // Moving by zero and turning by zero serve as reads: they return the current values without
  // changing them. The angle comes in thousandths of a degree, so 1500 shows as 1.5.
  const LONGLONG geo = api.vidlink_markergeo_move(m_Graph, 0, 0), water = api.vidlink_water_move(m_Graph, 0, 0);
  const int angle = api.vidlink_water_rotate(m_Graph, 0);
  // Each position comes packed as x in the low and y in the high 32 bits.
  return LiveFormat(ImageDialogText("ids_zoltview_video_marker", u"Marker: %d, %d  Watermark: %d, %d, %.1f\u00b0"),
                    static_cast<int>(static_cast<int32_t>(geo & 0xffffffff)), static_cast<int>(geo >> 32),
                    static_cast<int>(static_cast<int32_t>(water & 0xffffffff)), static_cast<int>(water >> 32),
                    angle / 1000.0);
}

// The name pane has one owner at a time: a running time-lapse first, then the recording text, then
// the video's name.
void CScopeFrame::UpdateStatusPanes() {
  if (m_LapseRunning) {
    // A total of 0x7fffffff means no limit, so only the number taken is shown. Otherwise a total
    // of 100 with 97 left reads 3 / 100.
    if (m_LapseTotal == 0x7fffffff)
      SetPane(kPaneVideoName, LiveFormat(ImageDialogText("ids_zoltview_video_auto1", u"Time-lapse: %d captured"),
                                         0x7fffffff - m_LapseLeft));
    else
      SetPane(kPaneVideoName, LiveFormat(ImageDialogText("ids_zoltview_video_auto2", u"Time-lapse: %d / %d"),
                                         m_LapseTotal - m_LapseLeft, m_LapseTotal));
  } else if (const std::u16string recording = RecordingPaneText(this); !recording.empty()) {
    SetPane(kPaneVideoName, recording);
  } else {
    SetPane(kPaneVideoName, m_VideoName);
  }
  SetPane(kPaneFrameRate, m_FrameRateText);
  SetPane(kPanePosition, PositionPaneText());
}

void CLiveView::UpdateViewPanes() {
  const zv::magn::MagnEntry* entry =
      m_VideoFrame->m_LiveServices.liveMagnification ? m_VideoFrame->m_LiveServices.liveMagnification() : nullptr;
  if (entry != nullptr && entry->name[0] != 0)
    SetPane(kPaneMagnification, LiveFormat(u"%s: %.2f", LiveUtf8(entry->name).c_str(), entry->pixelsPerMetre));
  else
    SetPane(kPaneMagnification, LiveFormat(u"%s: 0", LiveUtf8(ImageDialogText("ids_pixel", u"Pixel")).c_str()));
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  if (m_VideoFrame != nullptr && m_VideoFrame->m_Graph != nullptr)
    SetPane(kPaneImageSize, LiveFormat(u"%u %s %u", static_cast<unsigned>(w),
                                       LiveUtf8(ImageDialogText("ids_mul", u"x")).c_str(), static_cast<unsigned>(h)));
  else
    SetPane(kPaneImageSize, u"");
}

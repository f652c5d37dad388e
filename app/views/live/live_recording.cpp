// Recordings of the live frames: F9 by hand, F10 batches of recordings with pauses, the time-lapse
// by timer or on every recorded frame, and the frames of trigger sequences saved as they arrive
// (see live_video.h). Timers 3 and 66 carry their own procedures, so the frame's message map needs
// no timer entry.
#include <cstring>
#include <ctime>
#include <string>

#include "app/common/scope_messages.h"
#include "app/image/files/fits.h"
#include "app/image/picture/picture_file.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/live_video.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/naming/rules/capture_rules.h"
#include "app/views/view/view_services.h"

namespace {

constexpr UINT_PTR kLapseTimer = 3, kBatchTimer = 66;

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

bool Recording(CScopeFrame* f) {
  return f->m_Graph && Vidlink().vidlink_fCapturing && Vidlink().vidlink_fCapturing(f->m_Graph);
}
bool Broadcasting(CScopeFrame* f) {
  return f->m_Graph && Vidlink().vidlink_fBroadcasting && Vidlink().vidlink_fBroadcasting(f->m_Graph);
}
bool SourceReady(CScopeFrame* f) {
  return f->m_Graph && Vidlink().vidlink_fSource && Vidlink().vidlink_fSource(f->m_Graph);
}

CVideoFrame* FrameOf(HWND hwnd) {
  return dynamic_cast<CVideoFrame*>(CWnd::FromHandlePermanent(hwnd));
}

void CALLBACK LapseTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (CVideoFrame* f = FrameOf(hwnd)) f->TimeLapseStep();
}
void CALLBACK BatchTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (CVideoFrame* f = FrameOf(hwnd)) f->OnBatchTimer();
}

// The reason for the last recording's end or refusal (given, else the library's), after the text of
// the key. Nothing without a reason.
void ShowRecordingReason(CScopeFrame* f, const char* key, const char16_t* fallback, const std::u16string& given = {}) {
  std::u16string reason = given;
  if (reason.empty()) {
    WCHAR library[256] = {};
    if (CaptureVidlink().vidlink_get_capture_error)
      CaptureVidlink().vidlink_get_capture_error(f->m_Graph, library, 256);
    reason = reinterpret_cast<const char16_t*>(library);
  }
  if (reason.empty()) return;
  std::u16string text = zv::views::ImageDialogText(key, fallback);
  text += u"\n";
  text += reason;
  AfxMessageBox(W(text), MB_ICONERROR);
}

void ShowRefusedRecording(CScopeFrame* f, const std::u16string& reason = {}) {
  ShowRecordingReason(f, "ids_zoltview_video_recordnotstarted", u"The recording could not start:", reason);
}

// The file the library records into, kept for the status bar.
void TakeRecordFile(CScopeFrame* f) {
  WCHAR file[MAX_PATH] = {};
  if (CaptureVidlink().vidlink_get_capture_file) CaptureVidlink().vidlink_get_capture_file(f->m_Graph, file, MAX_PATH);
  f->m_RecordFile = reinterpret_cast<const char16_t*>(file);
  f->UpdateStatusPanes();
}

// Starts the next recording of astronomy mode or a batch under the record naming; a refusal says why.
bool StartNamedRecording(CScopeFrame* f, BOOL allow_rename) {
  WCHAR path[MAX_PATH];
  int seconds = 0, frames = 0;
  if (!CaptureVidlink().vidlink_start_capture_astro) return false;
  // The naming says why it gives no file (a folder that cannot be made, a name it refuses); a
  // cancelled rename dialog says nothing.
  if (!BuildRecordFileName(path, &seconds, &frames, allow_rename)) return false;
  f->m_RecordedFrames = 0;
  if (CaptureVidlink().vidlink_start_capture_astro(f->m_Graph, path, seconds, frames) != 0) {
    TakeRecordFile(f);
    return true;
  }
  ShowRefusedRecording(f);
  return false;
}

// A recorded frame: the exposure countdown starts again (the next frame comes one exposure later) and
// the recording's pane shows the count, at most four times a second.
void CountRecordedFrame(CVideoFrame* f) {
  f->m_ExposureLeft = f->m_ExposureSeconds * f->m_ExposureFactor;
  f->ShowTimeLeft();
  static DWORD last_shown = 0;
  const DWORD now = ::GetTickCount();
  if (now - last_shown >= 250) {
    last_shown = now;
    f->UpdateStatusPanes();
  }
}

}   // namespace

void CVideoFrame::OnRecord() {
  const VidlinkApi& api = Vidlink();
  if (m_Graph == nullptr || !api.vidlink_fCapturing) return;
  if (api.vidlink_fCapturing(m_Graph)) {
    // A batch counts this recording when the library reports its end, like every other one.
    api.vidlink_stop_capture(m_Graph);
  } else if (ShowsLiveSource() && !m_StillPending && !m_LapseRunning && !Broadcasting(this)) {
    if (zv::views::Services().astronomy) {
      StartNamedRecording(this, TRUE);
    } else {
      if (m_CaptureFolder[0] != 0 && api.vidlink_set_record_folder) api.vidlink_set_record_folder(m_CaptureFolder);
      m_RecordedFrames = 0;
      if (api.vidlink_start_capture_micro(m_Graph))
        TakeRecordFile(this);
      else
        ShowRefusedRecording(this);
    }
  }
  SetPaneCaptureState(Recording(this), 1);
}

void CVideoFrame::OnUpdateRecord(CCmdUI* ui) {
  const bool recording = Recording(this);
  ui->SetText(reinterpret_cast<LPCWSTR>(
      (recording ? zv::views::ImageDialogText("ids_zoltview_video_stoprecord", u"Stop &Record")
                 : zv::views::ImageDialogText("ids_zoltview_video_startrecord", u"Start &Record...\tF9"))
          .c_str()));
  ui->Enable(recording ||
             (ShowsLiveSource() && !m_StillPending && !m_LapseRunning && SourceReady(this) && !Broadcasting(this)));
}

void CVideoFrame::OnBatchRecord() {
  if (m_BatchActive) {
    m_BatchActive = 0;
    ::KillTimer(m_hWnd, kBatchTimer);
    if (Recording(this)) {
      Vidlink().vidlink_stop_capture(m_Graph);
      SetPaneCaptureState(Recording(this), 1);
    }
    return;
  }
  if (m_Graph == nullptr || !ShowsLiveSource() || m_StillPending || m_LapseRunning || Broadcasting(this) ||
      m_SourceKind != 1)
    return;
  m_BatchActive = 1;
  m_BatchDone = 0;
  m_BatchNumber = zv::live::BatchNumber(zv::views::SettingInt("BatchRecord", "Number", 10));
  m_BatchInterval = zv::live::BatchInterval(zv::views::SettingInt("BatchRecord", "Inteval", 10));
  if (!StartNamedRecording(this, FALSE)) m_BatchActive = 0;   // nothing to count without a first recording
  SetPaneCaptureState(Recording(this), 1);
}

void CVideoFrame::OnUpdateBatchRecord(CCmdUI* ui) {
  ui->SetCheck(m_BatchActive != 0);
  ui->Enable(m_BatchActive || (ShowsLiveSource() && !m_StillPending && !m_LapseRunning && SourceReady(this) &&
                               !Broadcasting(this) && !Recording(this) && m_SourceKind == 1));
}

void CVideoFrame::OnBatchTimer() {
  ::KillTimer(m_hWnd, kBatchTimer);
  if (!m_BatchActive || static_cast<uint32_t>(m_BatchDone) >= m_BatchNumber || m_Graph == nullptr ||
      !ShowsLiveSource() || m_StillPending || m_LapseRunning || Recording(this) || Broadcasting(this) ||
      m_SourceKind != 1)
    return;
  if (!StartNamedRecording(this, FALSE)) m_BatchActive = 0;   // the folder became unusable: the batch ends
  SetPaneCaptureState(Recording(this), 1);
}

void CVideoFrame::AdvanceBatchRecord(WPARAM state, LPARAM failed) {
  if (state != 1 || Recording(this)) return;
  SetPaneCaptureState(FALSE, 1);
  UpdateStatusPanes();   // the recording's pane: recorded, its file and frames
  if (failed && CaptureVidlink().vidlink_get_capture_error) {
    // The library ended the recording early (disk full, file limit, folder gone): say why. The file
    // keeps every frame written before.
    if (m_BatchActive) {   // the next recording would meet the same disk
      m_BatchActive = 0;
      ::KillTimer(m_hWnd, kBatchTimer);
    }
    ShowRecordingReason(this, "ids_zoltview_video_recordfail", u"The recording stopped:");
    return;
  }
  if (!m_BatchActive) return;
  ++m_BatchDone;
  if (static_cast<uint32_t>(m_BatchDone) < m_BatchNumber)
    ::SetTimer(m_hWnd, kBatchTimer, m_BatchInterval * 1000u, BatchTimerProc);
  else
    m_BatchActive = 0;
}

void CVideoFrame::OnTimeLapse() {
  if (m_LapseRunning) {
    ::KillTimer(m_hWnd, kLapseTimer);
    m_LapseRunning = 0;
    SetPaneCaptureState(FALSE, 8);
    return;
  }
  if (m_StillPending || m_Live.FullScreen || m_BatchActive) return;
  zv::live::LapseSettings lapse;
  if (!zv::views::Services().astronomy) {
    CAutoDlg dlg(this, CaptureMode() == 1);
    if (dlg.DoModal() != IDOK) return;
    lstrcpynW(m_CaptureFolder, dlg.m_Folder, 260);
    lapse = zv::live::LapseFromAuto(dlg.m_CaptureAll, dlg.m_Slot, dlg.m_Limit, dlg.m_Times);
  } else {
    GetDefaultSaveFolder(m_hWnd, m_CaptureFolder, "Autoastro");
    lapse = zv::live::LapseFromAutoastro(zv::views::SettingInt("Autoastro", "AutoastroAll", 0),
                                         zv::views::SettingInt("Autoastro", "AutoastroInteval", 6),
                                         zv::views::SettingInt("Autoastro", "bAutoastroTimes", 1),
                                         zv::views::SettingInt("Autoastro", "AutoastroTimes", 100));
  }
  m_LapseEveryFrame = lapse.every_frame;
  m_LapseInterval = lapse.interval;
  m_LapseTotal = m_LapseLeft = lapse.total;
  if (!m_LapseEveryFrame) ::SetTimer(m_hWnd, kLapseTimer, m_LapseInterval * 1000u, LapseTimerProc);
  m_LapseRunning = 1;
  SetPaneCaptureState(TRUE, 8);
}

void CVideoFrame::OnUpdateTimeLapse(CCmdUI* ui) {
  const bool astro = zv::views::Services().astronomy;
  if (m_LapseRunning) {
    ui->Enable(TRUE);
    if (ui->m_pMenu != nullptr)
      ui->SetText(W(astro ? zv::views::ImageDialogText("ids_zoltsky_stopacapture", u"Stop &Auto Capture")
                          : zv::views::ImageDialogText("ids_zoltview_video_stoptimelapse", u"Stop &Time-lapse")));
    else
      ui->SetCheck(TRUE);
    return;
  }
  if (ui->m_pMenu != nullptr)
    ui->SetText(W(astro ? zv::views::ImageDialogText("ids_zoltsky_startacapture", u"&Auto Capture\tF7")
                        : zv::views::ImageDialogText("ids_zoltview_video_starttimelapse",
                                                     u"Start &Time-lapse (Auto Capture)...")));
  else
    ui->SetCheck(FALSE);
  ui->Enable(!m_BatchActive && !m_StillPending && !m_Live.FullScreen && m_Graph && Vidlink().vidlink_can_grabber &&
             Vidlink().vidlink_can_grabber(m_Graph, CaptureMode()));
}

void CVideoFrame::TimeLapseStep() {
  if (!m_LapseRunning) return;
  --m_LapseLeft;
  if (m_LapseLeft < 0 || m_Graph == nullptr || !Vidlink().vidlink_can_grabber ||
      !Vidlink().vidlink_can_grabber(m_Graph, CaptureMode())) {
    m_LapseRunning = 0;
    ::KillTimer(m_hWnd, kLapseTimer);
    SetPaneCaptureState(FALSE, 8);
    return;
  }
  if (m_StillPending) return;   // this tick is lost; the count was taken
  const int mode = CaptureMode();
  CaptureInfo info{};
  PackedDib* picture = GrabFrame(FALSE, mode, &info, nullptr, TRUE);
  SaveTimeLapseFrame(picture, &info, mode);
  dib_free(picture);
}

void CVideoFrame::SaveTimeLapseFrame(PackedDib* picture, const CaptureInfo* info, int mode) {
  zv::views::ViewServices& svc = zv::views::Services();
  bool saved = false;
  std::u16string reason;   // the writer's, when it gives one
  if (picture != nullptr) {
    if (mode != 0) {
      saved = (svc.astronomy ? SaveFrameFits(picture, info, m_CaptureFolder, TRUE)
                             : SaveFrameDng(picture, info, m_CaptureFolder, TRUE)) != FALSE;
    } else if (svc.astronomy && g_CaptureNaming.extension == u"fit" && svc.pictio != nullptr) {
      // A processed picture is a colour cube; the raw-frame writer takes only samples of one plane.
      WCHAR path[MAX_PATH];
      zv::AutoNameSettings names = svc.auto_names;
      names.astronomy = true;
      if (zv::BuildAutoFileName(path, m_CaptureFolder, static_cast<long long>(std::time(nullptr)), false, true, 0,
                                nullptr, names, svc.counter, *svc.pictio)) {
        const std::string unix_path = zv::UnixPath(path);
        // The cube keeps the capture's exposure and camera model like a raw frame does.
        const double seconds = info != nullptr && info->valid
                                   ? zv::live::ExposureSeconds(info->exposure_numerator, info->exposure_denominator)
                                   : 0.0;
        saved = !unix_path.empty() &&
                save_fits_dib(unix_path, picture, seconds, info != nullptr ? info->model : nullptr) == 0;
      }
    } else if (svc.pictio != nullptr) {
      saved = zv::SaveDibAutoNamed(*svc.pictio, picture, info, m_CaptureFolder, svc.auto_names, svc.counter, nullptr,
                                   &reason);
    }
  } else {
    reason = zv::views::ImageDialogText("ids_zoltview_video_noframe", u"No picture came from the camera.");
  }
  if (saved) {
    if (m_LapseLeft == 0) OnTimeLapse();
    return;
  }
  if (m_LapseRunning) OnTimeLapse();
  std::u16string text = zv::views::ImageDialogText("ids_zoltview_video_autofail",
                                                   u"The automatic capture stopped: the picture could not be saved.");
  if (!reason.empty()) text += u"\n" + reason;
  AfxMessageBox(W(text), MB_ICONINFORMATION);
}

void CVideoFrame::OnTriggerFrame() {
  CountRecordedFrame(this);
  // The readouts show the trigger section's state (the sequence counter among them).
  m_TriggerMode = g_TriggerMode;
  m_TriggerState = g_TriggerState;
  const bool sequence = (g_TriggerMode == 1 && g_TriggerState == 4) || (g_TriggerMode == 2 && g_TriggerState == 1);
  if (sequence) {
    ++m_SeqCount;
    const int mode = CaptureMode();
    if (SequenceModeOn() || mode == 1) {
      CaptureInfo info{};
      if (PackedDib* picture = GrabFrame(FALSE, mode, &info, nullptr, TRUE)) {
        SaveSequenceFrame(picture, &info, mode);
        dib_free(picture);
      }
    } else if (CWnd* main = AfxGetMainWnd()) {
      ::PostMessageW(main->m_hWnd, WM_SCOPE_LIVECOMMAND, IDM_CAPTURE, 0);
    }
  }
  if (g_TriggerMode != 0) zv::trigger::OnTriggerFrame();
  if (m_LapseRunning && m_LapseEveryFrame) TimeLapseStep();
}

void CVideoFrame::SaveSequenceFrame(PackedDib* picture, const CaptureInfo* info, int mode) {
  zv::views::ViewServices& svc = zv::views::Services();
  if (m_CaptureFolder[0] == 0) GetDefaultSaveFolder(m_hWnd, m_CaptureFolder, "Auto");   // no options chosen yet
  if (mode != 0) {
    if (svc.astronomy)
      SaveFrameFits(picture, info, m_CaptureFolder, TRUE);
    else
      SaveFrameDng(picture, info, m_CaptureFolder, TRUE);
  } else if (svc.pictio != nullptr) {
    zv::SaveDibAutoNamed(*svc.pictio, picture, info, m_CaptureFolder, svc.auto_names, svc.counter);
  }
  UpdateFrameRateText();   // the sequence counter shows the new count
}

void RunSequenceOptionsDlg(CScopeFrame* frame) {
  if (frame == nullptr) return;
  auto* video = dynamic_cast<CVideoFrame*>(frame);
  CSequenceOptionsDlg dlg(frame, video != nullptr && video->CaptureMode() == 1);
  if (dlg.DoModal() == IDOK) lstrcpynW(frame->m_CaptureFolder, dlg.m_Folder, 260);
}

std::u16string RecordingPaneText(CScopeFrame* frame) {
  if (frame == nullptr || frame->m_RecordFile.empty()) return u"";
  const bool running = Recording(frame);
  return LiveFormat(running ? zv::views::ImageDialogText("ids_zoltview_video_recording", u"Recording: %s, %u frames")
                            : zv::views::ImageDialogText("ids_zoltview_video_recorded", u"Recorded: %s, %u frames"),
                    LiveUtf8(frame->m_RecordFile).c_str(), static_cast<unsigned>(frame->m_RecordedFrames));
}

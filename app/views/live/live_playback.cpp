// Playback control of the live and playback frames: pause and resume, the seek slider, SER stepping,
// the device's property dialogs, the overlay markers, the watermark commands and broadcasting (see
// scope_frame.h and live_video.h).
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <climits>

#include "app/common/scope_messages.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/live_readout_text.h"
#include "app/views/live/live_video.h"
#include "app/views/view/view_services.h"

namespace {

using zv::views::ImageDialogText;

// Camera pane state bits: broadcasting, and the device's own dialog asked for.
constexpr unsigned kCameraPaneBroadcasting = 16, kCameraPaneDialog = 32;

HWND MainWindow() {
  CWnd* main = AfxGetMainWnd();
  return main != nullptr ? main->m_hWnd : nullptr;
}

// Reports 0 without a graph or without the library entry, so callers can compare states without
// checking either first.
int GraphState(HVIDLINK g) {
  return g != nullptr && Vidlink().vidlink_get_state ? Vidlink().vidlink_get_state(g) : 0;
}

// A graph that is capturing counts as previewing, so pausing stays available during a recording.
bool Previewing(HVIDLINK g) {
  const VidlinkApi& api = Vidlink();
  return g != nullptr && ((api.vidlink_fPreviewing && api.vidlink_fPreviewing(g)) ||
                          (api.vidlink_fCapturing && api.vidlink_fCapturing(g)));
}

bool Recording(HVIDLINK g) {
  return g != nullptr && Vidlink().vidlink_fCapturing && Vidlink().vidlink_fCapturing(g);
}

}   // namespace

// ---- pause and resume ----

void CVideoFrame::OnStartPause() {
  const VidlinkApi& api = Vidlink();
  if (m_Graph == nullptr || !api.vidlink_set_state) return;
  const int state = GraphState(m_Graph);
  // State 1 switches to 2, and 2 back to 1. Source kind 4 can also be restarted from state 3; in
  // other states the command changes nothing but the status panes.
  if (state == 1) {
    api.vidlink_set_state(m_Graph, 2);
    if (HWND main = MainWindow()) ::PostMessageW(main, WM_SCOPE_UPDATEUI, 1, 0);   // toolbars refresh at once
  } else if ((m_SourceKind == 4 && (state == 2 || state == 3)) || state == 2) {
    api.vidlink_set_state(m_Graph, 1);
  }
  UpdateStatusPanes();
}

// The check mark shows state 2, the one OnStartPause enters from 1.
void CVideoFrame::OnUpdateStartPause(CCmdUI* ui) {
  ui->Enable(Previewing(m_Graph));
  ui->SetCheck(GraphState(m_Graph) == 2 ? 1 : 0);
}

// ---- the seek slider ----

void CScopeFrame::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  // Scroll messages from anything but the seek slider belong to the base class.
  if (m_Slider.m_hWnd == nullptr || bar == nullptr || bar->m_hWnd != m_Slider.m_hWnd) {
    CMDIChildWndEx::OnHScroll(code, pos, bar);
    return;
  }
  // The position is asked from the trackbar because the message carries it just for thumb codes.
  const int current = static_cast<int>(::SendMessageW(m_Slider.m_hWnd, TBM_GETPOS, 0, 0));
  // SeekSliderMoved comes first; when it reports the move as handled, the seek by time below is
  // skipped.
  if (SeekSliderMoved(code, current)) return;
  if (m_SourceKind != 4) return;
  // The trackbar has moved its thumb already: a step counts from where the frame last put it.
  SeekSlider(code, m_SeekPosition, code == SB_THUMBPOSITION ? static_cast<int>(pos) : current);
}

void CScopeFrame::SeekSlider(UINT code, int before, int thumb) {
  const zv::live::SeekStep step = zv::live::SeekFromScroll(static_cast<int>(code), before, thumb);
  // While the thumb is being dragged the flag alone is set; the seek waits for a later message,
  // and OnSeekReleased clears the flag.
  if (step.dragging) {
    m_SeekDragging = 1;
    return;
  }
  if (!step.move) {
    SetSeekPosition(before);   // nothing to seek: the thumb stays
    return;
  }
  // The new position is stored even if the graph cannot seek, because the next step counts from
  // it.
  m_SeekPosition = step.position;
  SetSeekPosition(step.position);
  const VidlinkApi& api = Vidlink();
  LONGLONG duration = 0;
  // A duration of 0 gives the slider position no time to stand for, so no seek is sent.
  if (m_Graph != nullptr && api.vidlink_get_seek && api.vidlink_get_seek(m_Graph, &duration) && duration != 0)
    api.vidlink_set_pos(m_Graph, zv::live::SeekTime(step.position, duration));
  UpdateStatusPanes();
}

void CScopeFrame::OnSeekReleased(NMHDR*, LRESULT* result) {
  if (m_SourceKind == 4) m_SeekDragging = 0;
  if (result != nullptr) *result = 0;
}

// ---- the device's dialogs ----

void CVideoFrame::OnDeviceDialog(UINT id) {
  const VidlinkApi& api = Vidlink();
  if (m_Graph == nullptr) return;
  if (m_Camera != nullptr) {
    // The own cameras are set in the camera pane.
    if (HWND main = MainWindow()) ::PostMessageW(main, WM_SCOPE_SHOWPANE, kCameraPaneShowId, 0);
    return;
  }
  // The dialog number is the distance from ID_CAMERA_PROPERTY, which is dialog 0, so the command
  // ids have to stay consecutive and in the library's order.
  if (api.vidlink_dialog) api.vidlink_dialog(m_Graph, static_cast<int>(id - ID_CAMERA_PROPERTY));
  if (id == ID_CAMERA_PROPERTY && m_LiveServices.setCameraPaneState)
    m_LiveServices.setCameraPaneState(false, kCameraPaneDialog);
}

void CVideoFrame::OnUpdateDeviceDialog(CCmdUI* ui) {
  const VidlinkApi& api = Vidlink();
  // Pending stills and a running time lapse block the dialogs. The first device dialog is also
  // blocked during a recording, while the others stay available.
  ui->Enable(m_Graph != nullptr && m_Camera == nullptr && !m_StillPending && !m_LapseRunning && api.vidlink_fDialog &&
             api.vidlink_fDialog(m_Graph) && (ui->m_nID != ID_DEVICE_DIALOG1 || !Recording(m_Graph)));
}

// ---- markers and watermark ----

LRESULT CVideoFrame::OnMarkerChanged(WPARAM which, LPARAM) {
  const VidlinkApi& api = Vidlink();
  if (m_Graph == nullptr) return 0;
  // The changed marker set, 1 for shapes and 2 for texts, is read from the library and handed to
  // this graph. If reading fails the graph keeps what it had.
  if (which == 1 && api.marker_get_markergeo && api.vidlink_set_markergeo) {
    vidlink::MarkerGeo geo;
    if (api.marker_get_markergeo(&geo)) api.vidlink_set_markergeo(m_Graph, &geo);
  } else if (which == 2 && api.marker_get_markertxt && api.vidlink_set_markertxt) {
    vidlink::MarkerTxt txt;
    if (api.marker_get_markertxt(&txt)) api.vidlink_set_markertxt(m_Graph, &txt);
  }
  if (m_View != nullptr && m_View->m_hWnd != nullptr) ::InvalidateRect(m_View->m_hWnd, nullptr, FALSE);
  UpdateStatusPanes();
  return 0;
}

void CVideoFrame::OnWatermark(UINT id) {
  const VidlinkApi& api = Vidlink();
  if (m_Graph == nullptr || !api.vidlink_water_can || !api.vidlink_water_can(m_Graph)) return;
  switch (id) {
    case IDM_WATER_MOVETO: api.vidlink_water_movedlg(m_Graph, MainWindow()); break;
    case IDM_WATER_MOVEZERO: {
      // Moving by nothing returns the current offset, with x in the low 32 bits and y in the high
      // ones, both signed. An offset of (-5, 3) is then undone by moving (5, -3).
      const LONGLONG p = api.vidlink_water_move(m_Graph, 0, 0);
      const int x = static_cast<int32_t>(p & 0xffffffff), y = static_cast<int32_t>(p >> 32);
      api.vidlink_water_move(m_Graph, -x, -y);
      break;
    }
    case IDM_WATER_ROTATETO: api.vidlink_water_rotatedlg(m_Graph, MainWindow()); break;
    case IDM_WATER_ROTATEZERO: {
      // Rotating by 0 reads the angle in the same way: 30 is undone by rotating -30.
      const int a = api.vidlink_water_rotate(m_Graph, 0);
      api.vidlink_water_rotate(m_Graph, -a);
      break;
    }
    // An unknown id leaves before the repaint and the status update.
    default: return;
  }
  if (m_View != nullptr && m_View->m_hWnd != nullptr) ::InvalidateRect(m_View->m_hWnd, nullptr, FALSE);
  UpdateStatusPanes();
}

void CVideoFrame::OnUpdateWatermark(CCmdUI* ui) {
  const VidlinkApi& api = Vidlink();
  const bool can = m_Graph != nullptr && api.vidlink_water_can && api.vidlink_water_can(m_Graph);
  // The two dialogs need just a usable watermark. The reset commands are offered only when there
  // is an offset or angle to undo.
  if (!can || ui->m_nID == IDM_WATER_MOVETO || ui->m_nID == IDM_WATER_ROTATETO) {
    ui->Enable(can);
    return;
  }
  // The packed value is zero only when both halves are, so one comparison covers x and y.
  if (ui->m_nID == IDM_WATER_MOVEZERO)
    ui->Enable(api.vidlink_water_move(m_Graph, 0, 0) != 0);
  else
    ui->Enable(api.vidlink_water_rotate(m_Graph, 0) != 0);
}

// ---- broadcast and the end of stream sources ----

void CVideoFrame::OnSourceEnded(bool failed) {
  // A frame without a source path shows an empty name between the quotes.
  const std::u16string name = m_SourcePath ? reinterpret_cast<const char16_t*>(m_SourcePath) : u"";
  std::u16string text = failed ? ImageDialogText("ids_zoltview_video_streamfail",
                                                 u"The video stream \"%s\" stopped: nothing arrived from it.")
                               : ImageDialogText("ids_zoltview_video_streamend", u"The video stream \"%s\" has ended.");
  // The placeholder is replaced by hand, so a percent sign in the name is not taken for a format
  // and its length does not matter. A translated text without a placeholder is shown as it is.
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, name);
  zv::views::ShowMessage(text, MB_ICONINFORMATION);
}

// Broadcasting needs an active source of kind 1 or 3 and excludes recording, batches, time lapse
// and pending stills.
BOOL CVideoFrame::CanBroadcast() {
  const VidlinkApi& api = Vidlink();
  return ShowsLiveSource() && !m_StillPending && !m_BatchActive && !m_LapseRunning && m_Graph != nullptr &&
         api.vidlink_fSource && api.vidlink_fSource(m_Graph) && !Recording(m_Graph) &&
         (m_SourceKind == 1 || m_SourceKind == 3);
}

void CVideoFrame::OnUpdateBroadcast(CCmdUI* ui) {
  const VidlinkApi& api = Vidlink();
  const std::u16string start = ImageDialogText("ids_zoltview_video_startbroadcast", u"Start &Broadcast...");
  // The label goes back to the start text as well, so a disabled item does not keep offering to
  // stop.
  if (!CanBroadcast()) {
    ui->SetText(reinterpret_cast<LPCWSTR>(start.c_str()));
    ui->Enable(FALSE);
    return;
  }
  const bool on = api.vidlink_fBroadcasting && api.vidlink_fBroadcasting(m_Graph);
  const std::u16string stop = ImageDialogText("ids_zoltview_video_stopbroadcast", u"Stop &Broadcast");
  ui->SetText(reinterpret_cast<LPCWSTR>((on ? stop : start).c_str()));
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  // With several video frames open, just the active one can be switched; a main window that is not
  // an MDI frame sets no such limit.
  ui->Enable(main == nullptr || main->MDIGetActive() == this);
}

void CVideoFrame::OnBroadcast() {
  const VidlinkApi& api = Vidlink();
  // The conditions are tested again, since they may have changed after the menu item was last
  // updated.
  if (m_Graph == nullptr || !CanBroadcast() || !api.vidlink_start_broadcast) return;
  if (api.vidlink_fBroadcasting && api.vidlink_fBroadcasting(m_Graph)) {
    // Stopping runs within this call, so the wait cursor covers the time until it returns.
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    api.vidlink_stop_broadcast(m_Graph);
    ::SetCursor(old);
  } else {
    // The library asks for the address and says why one cannot be served; a broadcast that did not
    // start for any other reason is said so, never passed over as if it ran.
    const HRESULT hr = api.vidlink_start_broadcast(m_Graph);
    // Only failure codes bring up the message; a success code other than S_OK passes without one.
    if (FAILED(hr))
      zv::views::ShowMessage(ImageDialogText("ids_zoltview_video_nobroadcast", u"The broadcast could not start."),
                             MB_ICONWARNING);
  }
  // The state is read back from the library after both branches, so a failed start clears the
  // pane's broadcasting bit instead of setting it.
  if (m_LiveServices.setCameraPaneState)
    m_LiveServices.setCameraPaneState(api.vidlink_fBroadcasting && api.vidlink_fBroadcasting(m_Graph),
                                      kCameraPaneBroadcasting);
  ShowVideoTitle();
}

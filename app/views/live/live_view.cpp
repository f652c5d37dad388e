// The live view: the newest frame drawn at the fit size, the library's size, event and recording
// notices (see live_video.h).
#include "app/shell/scope_messages.h"
#include "app/views/live/live_video.h"

BEGIN_MESSAGE_MAP(CLiveView, CScopeView)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SCOPE_VIEWREADY, OnGraphStarted)
ON_MESSAGE(WM_SCOPE_VIDEOSIZE, OnVideoSize)
ON_MESSAGE(WM_SCOPE_GRAPHNOTIFY, OnGraphNotify)
ON_MESSAGE(WM_SCOPE_GRAPHSTATE, OnCaptureState)
ON_MESSAGE(WM_SCOPE_RECORDFRAME, OnRecordProgress)
ON_COMMAND(ID_ST4_TEST, OnSt4Test)
ON_UPDATE_COMMAND_UI(ID_ST4_TEST, OnUpdateSt4Test)
END_MESSAGE_MAP()

CRect CLiveView::VideoRect() const {
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  int w = 0, h = 0;
  LiveImageSize(&w, &h);
  if (w <= 0 || h <= 0 || client.Width() <= 0 || client.Height() <= 0) return CRect(0, 0, 0, 0);
  // Fit inside the client area, keeping the aspect, centred.
  int dw = client.Width(), dh = ::MulDiv(h, dw, w);
  if (dh > client.Height()) {
    dh = client.Height();
    dw = ::MulDiv(w, dh, h);
  }
  const int x = (client.Width() - dw) / 2, y = (client.Height() - dh) / 2;
  return CRect(x, y, x + dw, y + dh);
}

void CLiveView::OnDraw(CDC* dc) {
  HDC hdc = dc->GetSafeHdc();
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  const CRect video = VideoRect();
  HBRUSH back = ::GetSysColorBrush(COLOR_APPWORKSPACE);
  // The margins around the video; the video itself is painted by the library.
  if (video.IsRectEmpty()) {
    ::FillRect(hdc, &client, back);
    return;
  }
  const RECT bands[4] = {{0, 0, client.right, video.top},
                         {0, video.bottom, client.right, client.bottom},
                         {0, video.top, video.left, video.bottom},
                         {video.right, video.top, client.right, video.bottom}};
  for (const RECT& b : bands)
    if (b.right > b.left && b.bottom > b.top) ::FillRect(hdc, &b, back);
  int w = 0, h = 0;
  LiveImageSize(&w, &h);
  auto* frame = m_Frame;
  const VidlinkApi& api = Vidlink();
  if (frame == nullptr || frame->m_Graph == nullptr || !api.vidlink_draw ||
      !api.vidlink_draw(frame->m_Graph, hdc, &video, w, h))
    ::FillRect(hdc, &video, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
}

void CLiveView::OnPaint() {
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  CDC* dc = CDC::FromHandle(hdc);
  OnDraw(dc);
  ::EndPaint(m_hWnd, &ps);
}

BOOL CLiveView::OnEraseBkgnd(CDC*) {
  return TRUE;   // OnDraw paints every pixel
}

LRESULT CLiveView::OnGraphStarted(WPARAM, LPARAM) {
  ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

LRESULT CLiveView::OnVideoSize(WPARAM wParam, LPARAM lParam) {
  const VidlinkApi& api = Vidlink();
  if ((wParam != 0 || lParam != 0) && m_Frame && m_Frame->m_Graph && api.vidlink_video_size) {
    int w = 0, h = 0;
    if (api.vidlink_video_size(m_Frame->m_Graph, &w, &h)) {
      if (w == g_CaptureWidth && h == g_CaptureHeight) return 0;   // the same size changes nothing
      g_CaptureWidth = w;
      g_CaptureHeight = h;
      ClearRoiGlobals();
    }
  }
  if (m_Frame && m_Frame->m_Graph && api.vidlink_stillimage_size) {
    int w = 0, h = 0;
    if (api.vidlink_stillimage_size(m_Frame->m_Graph, &w, &h)) {
      g_StillWidth = w;
      g_StillHeight = h;
    }
  }
  if (m_Frame) ::PostMessageW(m_Frame->m_hWnd, WM_SCOPE_VIDEOSIZE, 0, 0);
  UpdateViewPanes();
  ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

LRESULT CLiveView::OnGraphNotify(WPARAM wParam, LPARAM lParam) {
  if ((m_Kind != kViewLive && m_Kind != kViewVideo) || m_Frame == nullptr || m_Frame->m_Graph == nullptr) return 0;
  // Graph events (a removed device among them) are the library's to handle.
  if (Vidlink().vidlink_notify) Vidlink().vidlink_notify(m_Frame->m_Graph, wParam, lParam);
  return 0;
}

LRESULT CLiveView::OnCaptureState(WPARAM wParam, LPARAM lParam) {
  if (m_Frame && m_Frame->m_Graph) m_Frame->AdvanceBatchRecord(wParam, lParam);
  return 0;
}

LRESULT CLiveView::OnRecordProgress(WPARAM wParam, LPARAM) {
  if (m_Frame == nullptr) return 0;
  m_Frame->m_RecordedFrames = static_cast<uint32_t>(wParam);
  m_Frame->OnTriggerFrame();
  return 0;
}

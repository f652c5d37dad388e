// The application's entries of the capture-graph library that the main frame calls, and whether live
// frames can run at all (see app/shell/startup/neighbours.h).
#include "app/shell/startup/neighbours.h"
#include "platform/vidlink/client/vidlink_client.h"

void (*g_SetCurrentLiveFrame)(CMDIChildWnd* frame, bool current) = nullptr;

bool LiveFramesAvailable() {
  return VidlinkLibrary() != nullptr;
}

void vidlink_init(HKEY root, const WCHAR* company, const WCHAR* application, const WCHAR* camera_sdk,
                  const WCHAR* net_camera_sdk, UINT graph_notify, UINT video_size, UINT graph_state, UINT dfc_progress,
                  UINT record_frame, int net_camera, int astro, HWND frame, UINT devices_changed) {
  using InitFn = BOOL(WINAPI*)(HKEY, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*, UINT, UINT, UINT, UINT,
                               UINT, int, int, HWND, UINT);
  if (auto init = VidlinkEntry<InitFn>("vidlink_init"))
    init(root, company, application, camera_sdk, net_camera_sdk, graph_notify, video_size, graph_state, dfc_progress,
         record_frame, net_camera, astro, frame, devices_changed);
}

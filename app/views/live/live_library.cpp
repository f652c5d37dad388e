// Whether live frames can run at all, and the main frame's record of its current live frame (see
// app/shell/startup/neighbours.h); the library's own entries go through platform/vidlink/client.
#include "app/shell/startup/neighbours.h"
#include "platform/vidlink/client/vidlink_client.h"

void (*g_SetCurrentLiveFrame)(CMDIChildWnd* frame, bool current) = nullptr;

bool LiveFramesAvailable() {
  return VidlinkLibrary() != nullptr;
}

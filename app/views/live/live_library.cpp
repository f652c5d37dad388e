// Whether live frames can run at all, and the services the application hands the live windows
// (live_services.h); the library's own entries go through platform/vidlink/client.
#include "app/views/live/live_services.h"
#include "platform/vidlink/client/vidlink_client.h"

namespace zv::live {

namespace {
LiveServices* g_handedLiveServices = nullptr;
}   // namespace

LiveServices& Services() {
  static LiveServices own;
  return g_handedLiveServices != nullptr ? *g_handedLiveServices : own;
}

void UseServices(LiveServices* services) {
  g_handedLiveServices = services;
}

}   // namespace zv::live

bool LiveFramesAvailable() {
  return VidlinkLibrary() != nullptr;
}

// Whether live frames can run at all; the library's own entries go through platform/vidlink/client.
#include "app/views/live/live_services.h"
#include "platform/vidlink/client/vidlink_client.h"

bool LiveFramesAvailable() {
  return VidlinkLibrary() != nullptr;
}

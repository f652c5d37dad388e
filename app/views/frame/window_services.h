// What the application hands each window it makes, in the window's constructor: the frames are made
// by their run-time class (platform/afx/afxcreate.h) with this object as the services, so a window
// has them before its own window exists. The application keeps one for the whole run
// (app/shell/startup/module_services.h); tests make their own.
#pragma once

#include "platform/afx/afxcreate.h"

namespace zv::live {
struct LiveServices;
}

namespace zv::views {

struct WindowServices : CCreateServices {
  explicit WindowServices(zv::live::LiveServices& live_services) : live(live_services) {}
  // The live and playback frames' services (app/views/live/live_services.h).
  zv::live::LiveServices& live;
};

}   // namespace zv::views

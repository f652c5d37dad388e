// The services objects the application hands its modules, and the shell's entries in them. The
// application makes them when it is constructed and fills them through FillModuleServices, one call,
// so nothing depends on the order in which the program's files are loaded.
#pragma once

#include "app/camera/pane/pane_services.h"
#include "app/views/browse/browse_services.h"
#include "app/views/frame/frame_services.h"
#include "app/views/frame/window_services.h"
#include "app/views/live/live_services.h"
#include "app/views/view/view_services.h"

namespace zv::shell {

struct ModuleServices {
  zv::views::ViewServices views;
  zv::views::FrameServices frames;
  zv::live::LiveServices live;
  zv::pane::PaneHost pane;
  zv::browse::BrowseServices browse;
  // What the main frame hands each window it makes (CMainFrame::CreateChildFrame): the parts above
  // that the windows keep from their constructor on.
  zv::views::WindowServices windows{live};
};

// The application's objects, the one place the shell keeps them; valid while the application object
// exists.
ModuleServices& Services();

// Every entry the shell answers that does not wait for the main frame's window: the calls below, in
// turn.
void FillModuleServices(ModuleServices& services);

// The camera pane's answers to the live capture code, and what the pane reads of the live window
// (frame/frame_live.cpp).
void FillLiveCaptureEntries(zv::live::LiveServices& live, zv::pane::PaneHost& pane);
// The running source's panes, the magnification entry and the configuration's device switches
// (frame/frame_panes.cpp).
void FillLivePaneEntries(zv::live::LiveServices& live);
// The main frame's record of its current live frame (startup/module_entries.cpp).
void FillLiveFrameEntry(zv::live::LiveServices& live);
// The frame's drop handling for the views and the camera library's SER demosaic
// (frame/frame_commands.cpp).
void FillViewEntries(zv::views::FrameServices& frames, zv::views::ViewServices& views);

}   // namespace zv::shell

// What the image frames take from the main frame that holds them: its child-frame factory, its
// closing pass over every window (one "Save Files" prompt) and its drop handling for the views. The
// main frame fills it while it exists (app/shell/main_frame.cpp, frame/frame_commands.cpp); a slot
// left null means no main frame: windows are made straight in the application's MDI frame (a
// test's), closed each through its own prompt, and the views refuse drops.
#pragma once

#include <windows.h>

class CMDIChildWnd;
struct CRuntimeClass;
class DropHandler;

namespace zv::views {

struct FrameServices {
  CMDIChildWnd* (*childFrameFactory)(CRuntimeClass* frame_class, UINT resource_id) = nullptr;
  void (*closeAllChildren)(HWND keep) = nullptr;
  DropHandler* viewDropHandler = nullptr;
};
// The services in force: those the shell handed over (UseFrames), else the module's own, which tests
// fill. The shell hands its object over once, before it fills it, and keeps it for the whole run.
FrameServices& Frames();
void UseFrames(FrameServices* services);

}   // namespace zv::views

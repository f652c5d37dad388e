// The frame's factory of views (see view_factory.h).
#include "app/views/frame/view_factory.h"

#include "app/views/frame/scope_frame.h"
#include "app/views/view/ser/ser_view.h"
#include "app/views/view/still/still_view.h"

std::unique_ptr<CScopeView> CreateScopeView(CScopeFrame* frame, int kind) {
  switch (kind) {
    case kViewLive:
    case kViewVideo: return nullptr;   // a live or playback frame makes its own (app/views/live)
    case kViewSer: return std::make_unique<CSerView>(frame);
    default: return std::make_unique<CStillView>(frame);
  }
}

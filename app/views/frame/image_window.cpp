/*
 * Tells the main frame what an MDI child is by casting it to the image frame class, so a null or
 * foreign window gives false or null.
 */
#include "app/views/frame/image_window.h"

#include "app/views/frame/scope_frame.h"

namespace zv::views {

bool IsImageWindow(CWnd* child) {
  return dynamic_cast<CScopeFrame*>(child) != nullptr;
}

CScopeView* ImageViewOf(CWnd* child) {
  auto* frame = dynamic_cast<CScopeFrame*>(child);
  return frame != nullptr ? frame->View() : nullptr;
}

VidlinkGraph* CaptureGraphOf(CWnd* child) {
  auto* frame = dynamic_cast<CScopeFrame*>(child);
  return frame != nullptr ? frame->m_Graph : nullptr;
}

}   // namespace zv::views

/*
 * Creates objects from their runtime class, handing a services object to those classes that
 * registered a maker, and builds MDI child frames on top of that. Each AFX_SERVICESINIT adds a
 * class and maker pair to one shared list, which AfxCreateObject searches before it falls back to
 * the class's own CreateObject.
 */
#include "platform/afx/afxcreate.h"

#include <utility>
#include <vector>

namespace {
// The classes that are made from services, each with its maker; filled while the program starts.
std::vector<std::pair<const CRuntimeClass*, AfxServicesMaker>>& Makers() {
  // Built on first use, so registrations from static constructors in other files work whatever
  // order those run in.
  static std::vector<std::pair<const CRuntimeClass*, AfxServicesMaker>> makers;
  return makers;
}
}   // namespace

AFX_SERVICESINIT::AFX_SERVICESINIT(CRuntimeClass* rc, AfxServicesMaker maker) {
  Makers().emplace_back(rc, maker);
}

AfxServicesMaker AfxServicesMakerOf(const CRuntimeClass* rc) {
  for (const auto& [cls, maker] : Makers())
    if (cls == rc) return maker;
  return nullptr;
}

CObject* AfxCreateObject(CRuntimeClass* rc, CCreateServices* services) {
  if (rc == nullptr) return nullptr;
  // A registered class without services yields null; it does not fall back to CreateObject.
  if (AfxServicesMaker maker = AfxServicesMakerOf(rc)) return services != nullptr ? maker(*services) : nullptr;
  return rc->CreateObject();
}

CMDIChildWnd* AfxCreateNewChild(CMDIFrameWnd* host, CRuntimeClass* rc, UINT id, CCreateServices* services,
                                HMENU menu, HACCEL accel) {
  CObject* obj = AfxCreateObject(rc, services);
  if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) {
    // An object of the wrong class is still owned here and must be freed; for null this does
    // nothing.
    delete obj;
    return nullptr;
  }
  auto* child = static_cast<CMDIChildWnd*>(obj);
  child->SetHandles(menu, accel);
  CCreateContext context;
  context.m_pCurrentFrame = host;
  // A frame that fails to be created has released itself (PostNcDestroy).
  if (!child->LoadFrame(id, WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, host, &context)) return nullptr;
  child->InitialUpdateFrame(nullptr, TRUE);
  return child;
}

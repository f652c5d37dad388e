// Page classes not built yet: creating one answers E_NOTIMPL. A page's source file takes its line out
// of this list when it defines the real creator.
#include "driver/filter/pages/page_catalogue.h"

namespace zv::filter {
namespace {

CUnknown* NotBuilt(HRESULT* phr) {
  if (phr) *phr = E_NOTIMPL;
  return nullptr;
}

}   // namespace

#define ZV_PENDING_PAGE(name)                             \
  CUnknown* Create##name##Page(IUnknown*, HRESULT* phr) { \
    return NotBuilt(phr);                                 \
  }
ZV_PENDING_PAGE(Misc2)
ZV_PENDING_PAGE(Misc2BitDepth)
ZV_PENDING_PAGE(Misc3)
ZV_PENDING_PAGE(Misc3BitDepth)
ZV_PENDING_PAGE(Misc4)
ZV_PENDING_PAGE(Misc4BitDepth)
ZV_PENDING_PAGE(Misc5)
ZV_PENDING_PAGE(Misc5BitDepth)
ZV_PENDING_PAGE(Misc4Ascom)
ZV_PENDING_PAGE(Misc4BitDepthAscom)
ZV_PENDING_PAGE(Misc5BitDepthAscom)
ZV_PENDING_PAGE(Misc5Ascom)
ZV_PENDING_PAGE(Roi)
ZV_PENDING_PAGE(Cooling)
ZV_PENDING_PAGE(Pgt)

}   // namespace zv::filter

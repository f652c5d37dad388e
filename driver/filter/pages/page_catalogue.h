// The creators of the driver's 25 property-page classes, as the module's class-factory table lists
// them (after the filter). Each page's source file defines its creator with ZV_DEFINE_PAGE_CREATOR.
#pragma once

#include <new>

#include "platform/strmbase/strmbase.h"

// clang-format off
#define ZV_PAGE_CLASSES(X) \
  X(Size10) X(Size20) X(Size30) X(Size22) X(Size33) \
  X(Size88) X(Histogram) X(Exposure) X(Color) X(ColorAscom) \
  X(Misc2) X(Misc2BitDepth) X(Misc3) X(Misc3BitDepth) X(Misc4) \
  X(Misc4BitDepth) X(Misc5) X(Misc5BitDepth) X(Misc4Ascom) X(Misc4BitDepthAscom) \
  X(Misc5BitDepthAscom) X(Misc5Ascom) X(Roi) X(Cooling) X(Pgt)
// clang-format on

namespace zv::filter {

#define ZV_DECLARE_PAGE_CREATOR(name) CUnknown* Create##name##Page(IUnknown* outer, HRESULT* phr);
ZV_PAGE_CLASSES(ZV_DECLARE_PAGE_CREATOR)
#undef ZV_DECLARE_PAGE_CREATOR

// A new page of class Page (constructed from the outer object), or null with E_OUTOFMEMORY.
template <class Page>
CUnknown* CreatePageOf(IUnknown* outer, HRESULT* phr) {
  auto* page = new (std::nothrow) Page(outer);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

}   // namespace zv::filter

#define ZV_DEFINE_PAGE_CREATOR(name, Class)                                 \
  CUnknown* zv::filter::Create##name##Page(IUnknown* outer, HRESULT* phr) { \
    return zv::filter::CreatePageOf<Class>(outer, phr);                     \
  }

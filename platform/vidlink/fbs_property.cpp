/*
 * Reads and writes one numbered device property as a 32-bit integer. Both calls go the same way:
 * PropertySet finds an interface that reports the wanted access for the id, one Get or Set goes
 * through it, and the reference is released before the result is judged. Nothing is kept between
 * calls, so each one repeats the search.
 */
#include "platform/vidlink/fbs_property.h"

namespace vidlink {
namespace {

// The property set of the device for the access asked (KSPROPERTY_SUPPORT_GET or _SET): on the
// filter itself, else on the first output pin that has it. The caller releases it.
IKsPropertySet* PropertySet(IUnknown* device, int id, DWORD access) {
  if (device == nullptr || id <= 0) return nullptr;
  auto supports = [&](IKsPropertySet* set) {
    DWORD support = 0;
    // support is a bit mask: an id with only the GET bit passes for FbsGet but not for FbsPut.
    return SUCCEEDED(set->QuerySupported(kFbsPropertySet, static_cast<DWORD>(id), &support)) && (support & access) != 0;
  };
  IKsPropertySet* set = nullptr;
  if (SUCCEEDED(device->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&set))) && set) {
    if (supports(set)) return set;
    set->Release();
    // The pin loop runs only while set is null, so the released pointer must not stay here.
    set = nullptr;
  }
  IBaseFilter* filter = nullptr;
  if (FAILED(device->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))) || filter == nullptr)
    return nullptr;
  IEnumPins* pins = nullptr;
  if (SUCCEEDED(filter->EnumPins(&pins)) && pins) {
    IPin* pin = nullptr;
    while (set == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_DIRECTION direction = PINDIR_INPUT;
      IKsPropertySet* candidate = nullptr;
      if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
          SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&candidate))) && candidate) {
        // A match keeps its reference for the caller and ends the loop.
        if (supports(candidate))
          set = candidate;
        else
          candidate->Release();
      }
      pin->Release();
    }
    pins->Release();
  }
  filter->Release();
  return set;
}

}   // namespace

int FbsGet(IUnknown* device, int id, int* value) {
  if (value == nullptr) return -1;
  IKsPropertySet* set = PropertySet(device, id, KSPROPERTY_SUPPORT_GET);
  if (set == nullptr) return -1;
  LONG v = 0;
  DWORD returned = 0;
  const HRESULT hr = set->Get(kFbsPropertySet, static_cast<DWORD>(id), nullptr, 0, &v, sizeof v, &returned);
  set->Release();
  // A successful Get that filled fewer than four bytes counts as a failure, so *value only ever
  // receives a whole LONG.
  if (FAILED(hr) || returned < sizeof v) return -1;
  *value = static_cast<int>(v);
  return 0;
}

int FbsPut(IUnknown* device, int id, int value) {
  IKsPropertySet* set = PropertySet(device, id, KSPROPERTY_SUPPORT_SET);
  if (set == nullptr) return -1;
  LONG v = value;
  const HRESULT hr = set->Set(kFbsPropertySet, static_cast<DWORD>(id), nullptr, 0, &v, sizeof v);
  set->Release();
  return SUCCEEDED(hr) ? 0 : -1;
}

}   // namespace vidlink

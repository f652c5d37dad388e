/*
 * Reads and writes DirectShow camera and picture properties by number, hiding which of two
 * interface families a device offers. Each open function asks the capture graph for both the
 * vidcap and the IAM interface and returns null if neither exists; otherwise the caller gets a
 * heap object to release after use. Range, get and set calls prefer the vidcap method for a
 * property and fall back to the IAM interface where no such method is mapped.
 */
#include "app/camera/pane/dshow_controls.h"

// clang-format off
#include <dshow.h>
#include "platform/strmbase/vidcap_interfaces.h"
// clang-format on

#include "app/camera/pane/vidlink_calls.h"

namespace {

// The vidcap interface ids (the GUID libraries here lack them).
constexpr IID kIIDCameraControl = {0x2ba1785d, 0x4d1b, 0x44ef, {0x85, 0xe8, 0xc7, 0xf1, 0xd3, 0xf2, 0x01, 0x84}};
constexpr IID kIIDVideoProcAmp = {0x4050560e, 0x42a7, 0x413a, {0x85, 0xc2, 0x09, 0x26, 0x9a, 0x2d, 0x0f, 0x44}};
constexpr LONG kExposure = 4;
constexpr HRESULT kNoProperty = E_PROP_ID_UNSUPPORTED;

// T must be the interface that iid names, since the cast through void* gives the compiler nothing
// to check. The result carries a reference that the owning object's destructor releases.
template <class T>
T* Ask(void* graph, const IID& iid) {
  return static_cast<T*>(static_cast<void*>(vidlink_get_interface(graph, &iid)));
}

}   // namespace

DshowCameraControl* OpenCameraControl(void* graph) {
  auto* c = new DshowCameraControl;
  c->vidcap = Ask<ICameraControl>(graph, kIIDCameraControl);
  c->am = Ask<IAMCameraControl>(graph, IID_IAMCameraControl);
  if (!c->vidcap && !c->am) {
    delete c;
    return nullptr;
  }
  return c;
}

DshowCameraControl::~DshowCameraControl() {
  if (vidcap) vidcap->Release();
  if (am) am->Release();
}

// Only exposure goes to vidcap. Its result is final: a failure there is not retried on the IAM
// interface. Other properties report unsupported when that interface is absent.
HRESULT DshowCameraControl::GetRange(LONG p, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) {
  if (vidcap && p == kExposure) return vidcap->getRange_Exposure(min, max, step, def, caps);
  return am ? am->GetRange(p, min, max, step, def, caps) : kNoProperty;
}

HRESULT DshowCameraControl::Get(LONG p, LONG* value, LONG* flags) {
  if (vidcap && p == kExposure) return vidcap->get_Exposure(value, flags);
  return am ? am->Get(p, value, flags) : kNoProperty;
}

HRESULT DshowCameraControl::Set(LONG p, LONG value, LONG flags) {
  if (vidcap && p == kExposure) return vidcap->put_Exposure(value, flags);
  return am ? am->Set(p, value, flags) : kNoProperty;
}

DshowProcAmp* OpenProcAmp(void* graph) {
  auto* c = new DshowProcAmp;
  c->vidcap = Ask<IVideoProcAmp>(graph, kIIDVideoProcAmp);
  c->am = Ask<IAMVideoProcAmp>(graph, IID_IAMVideoProcAmp);
  if (!c->vidcap && !c->am) {
    delete c;
    return nullptr;
  }
  return c;
}

DshowProcAmp::~DshowProcAmp() {
  if (vidcap) vidcap->Release();
  if (am) am->Release();
}

// Uses p and vidcap from the calling method and returns from inside it: p = 2 with getRange_ calls
// getRange_Hue. Numbers without a case, such as 10, leave the switch and reach the IAM line after
// the macro.
#define ZV_PROCAMP_CASES(call, ...)                                  \
  switch (p) {                                                       \
    case 0: return vidcap->call##Brightness(__VA_ARGS__);            \
    case 1: return vidcap->call##Contrast(__VA_ARGS__);              \
    case 2: return vidcap->call##Hue(__VA_ARGS__);                   \
    case 3: return vidcap->call##Saturation(__VA_ARGS__);            \
    case 4: return vidcap->call##Sharpness(__VA_ARGS__);             \
    case 5: return vidcap->call##Gamma(__VA_ARGS__);                 \
    case 6: return vidcap->call##ColorEnable(__VA_ARGS__);           \
    case 7: return vidcap->call##WhiteBalance(__VA_ARGS__);          \
    case 8: return vidcap->call##BacklightCompensation(__VA_ARGS__); \
    case 9: return vidcap->call##Gain(__VA_ARGS__);                  \
    case 13: return vidcap->call##PowerlineFrequency(__VA_ARGS__);   \
    default: break;                                                  \
  }

HRESULT DshowProcAmp::GetRange(LONG p, LONG* min, LONG* max, LONG* step, LONG* def, LONG* caps) {
  // The macro expands to a single switch statement, so this unbraced test covers all of it; a
  // second statement in the macro would run even with a null vidcap.
  if (vidcap) ZV_PROCAMP_CASES(getRange_, min, max, step, def, caps)
  return am ? am->GetRange(p, min, max, step, def, caps) : kNoProperty;
}

HRESULT DshowProcAmp::Get(LONG p, LONG* value, LONG* flags) {
  if (vidcap) ZV_PROCAMP_CASES(get_, value, flags)
  return am ? am->Get(p, value, flags) : kNoProperty;
}

HRESULT DshowProcAmp::Set(LONG p, LONG value, LONG flags) {
  if (vidcap) ZV_PROCAMP_CASES(put_, value, flags)
  return am ? am->Set(p, value, flags) : kNoProperty;
}

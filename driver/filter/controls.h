// The standard DirectShow camera controls over the camera interface: IAMVideoProcAmp with its per-
// property twin IVideoProcAmp, and IAMCameraControl with ICameraControl (exposure in steps of 2^n
// seconds, and in microseconds as its relative form). The filter and each pin own one of each, aimed
// at their own IZoltcam, so the controls behave alike on all of them. IUnknown goes to the owner.
#pragma once

// clang-format off
#include <dshow.h>
#include "platform/strmbase/vidcap_interfaces.h"
#include "shared/camera_interfaces.h"
// clang-format on

namespace zv::filter {

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): a property the camera does not offer.
constexpr HRESULT kPropertyNotFound = static_cast<HRESULT>(0x80070490);

// Hands IUnknown to the object that contains the control, so a reference to a control keeps the
// owner alive and a query through it reaches the owner's interfaces. One definition serves both
// base interfaces of the class, and the class must have a member called owner_.
#define ZV_OWNER_IUNKNOWN                                                     \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { \
    return owner_->QueryInterface(iid, out);                                  \
  }                                                                           \
  ULONG STDMETHODCALLTYPE AddRef() override {                                 \
    return owner_->AddRef();                                                  \
  }                                                                           \
  ULONG STDMETHODCALLTYPE Release() override {                                \
    return owner_->Release();                                                 \
  }

// Declares the three methods of one property. The override makes the compiler check each against
// the interface, so a misspelt name fails to build. The macro is undefined again at the end of
// this header.
#define ZV_CONTROL_TRIPLE(name)                                            \
  HRESULT STDMETHODCALLTYPE get_##name(LONG* value, LONG* flags) override; \
  HRESULT STDMETHODCALLTYPE put_##name(LONG value, LONG flags) override;   \
  HRESULT STDMETHODCALLTYPE getRange_##name(LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) override;

// Serves two interfaces with one set of generic methods: the IVideoProcAmp methods forward to
// GetRange, Set and Get. An object has no reference count or camera state of its own and is meant
// to live inside its owner.
class ProcAmpControls : public IAMVideoProcAmp, public IVideoProcAmp {
 public:
  // Only stores the pointers and calls neither object, so it can run while the owner is still
  // being constructed.
  ProcAmpControls(IUnknown* owner, IZoltcam* camera) : owner_(owner), camera_(camera) {}
  ZV_OWNER_IUNKNOWN

  // IAMVideoProcAmp
  HRESULT STDMETHODCALLTYPE GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) override;
  // Flags use the DirectShow values, 1 for automatic and 2 for manual. A property that is not
  // offered answers kPropertyNotFound.
  HRESULT STDMETHODCALLTYPE Set(LONG property, LONG value, LONG flags) override;
  // On failure neither output is written. For the plain picture values, such as brightness, a null
  // value pointer is an error; flags may be null.
  HRESULT STDMETHODCALLTYPE Get(LONG property, LONG* value, LONG* flags) override;

  // IVideoProcAmp
  ZV_CONTROL_TRIPLE(BacklightCompensation)
  ZV_CONTROL_TRIPLE(Brightness)
  ZV_CONTROL_TRIPLE(ColorEnable)
  ZV_CONTROL_TRIPLE(Contrast)
  ZV_CONTROL_TRIPLE(Gamma)
  ZV_CONTROL_TRIPLE(Saturation)
  ZV_CONTROL_TRIPLE(Sharpness)
  ZV_CONTROL_TRIPLE(WhiteBalance)
  ZV_CONTROL_TRIPLE(Gain)
  ZV_CONTROL_TRIPLE(Hue)
  ZV_CONTROL_TRIPLE(DigitalMultiplier)
  ZV_CONTROL_TRIPLE(PowerlineFrequency)
  HRESULT STDMETHODCALLTYPE get_WhiteBalanceComponent(LONG*, LONG*, LONG*) override { return kPropertyNotFound; }
  // White balance is offered as a colour temperature only, so the form with separate components is
  // refused for reading, writing and range alike.
  HRESULT STDMETHODCALLTYPE put_WhiteBalanceComponent(LONG, LONG, LONG) override { return kPropertyNotFound; }
  HRESULT STDMETHODCALLTYPE getRange_WhiteBalanceComponent(LONG*, LONG*, LONG*, LONG*, LONG*) override {
    return kPropertyNotFound;
  }

 private:
  // Not counted: the control is part of its owner, and a counted reference back to it would keep
  // the owner from ever reaching zero.
  IUnknown* owner_;
  // Not counted either; it must stay valid as long as the control can be called.
  IZoltcam* camera_;
};

// Built like ProcAmpControls, but with exposure as its single property. It comes in two forms that
// change the same camera setting, so a write through one shows up in the other.
class CameraControls : public IAMCameraControl, public ICameraControl {
 public:
  // As above, both pointers are only stored, without taking a reference.
  CameraControls(IUnknown* owner, IZoltcam* camera) : owner_(owner), camera_(camera) {}
  ZV_OWNER_IUNKNOWN

  // IAMCameraControl
  HRESULT STDMETHODCALLTYPE GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) override;
  // Value is an exposure step, a power of two of a second, and not a time in microseconds.
  HRESULT STDMETHODCALLTYPE Set(LONG property, LONG value, LONG flags) override;
  // Reads the exposure time and the auto exposure switch; either output may be null.
  HRESULT STDMETHODCALLTYPE Get(LONG property, LONG* value, LONG* flags) override;

  // ICameraControl: exposure and its relative form; everything else is not offered.
  ZV_CONTROL_TRIPLE(Exposure)
  ZV_CONTROL_TRIPLE(ExposureRelative)

#define ZV_NOT_FOUND_TRIPLE(name)                                                         \
  HRESULT STDMETHODCALLTYPE get_##name(LONG*, LONG*) override {                           \
    return kPropertyNotFound;                                                             \
  }                                                                                       \
  HRESULT STDMETHODCALLTYPE put_##name(LONG, LONG) override {                             \
    return kPropertyNotFound;                                                             \
  }                                                                                       \
  HRESULT STDMETHODCALLTYPE getRange_##name(LONG*, LONG*, LONG*, LONG*, LONG*) override { \
    return kPropertyNotFound;                                                             \
  }
  ZV_NOT_FOUND_TRIPLE(Focus)
  ZV_NOT_FOUND_TRIPLE(Iris)
  ZV_NOT_FOUND_TRIPLE(Zoom)
  ZV_NOT_FOUND_TRIPLE(Pan)
  ZV_NOT_FOUND_TRIPLE(Tilt)
  ZV_NOT_FOUND_TRIPLE(Roll)
  ZV_NOT_FOUND_TRIPLE(FocusRelative)
  ZV_NOT_FOUND_TRIPLE(IrisRelative)
  ZV_NOT_FOUND_TRIPLE(ZoomRelative)
  ZV_NOT_FOUND_TRIPLE(RollRelative)
#undef ZV_NOT_FOUND_TRIPLE
  HRESULT STDMETHODCALLTYPE get_FocalLengths(LONG*, LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  // Pan and tilt together take one value more than the triple macro's methods, so these are
  // spelled out as well.
  HRESULT STDMETHODCALLTYPE get_PanTilt(LONG*, LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE put_PanTilt(LONG, LONG, LONG) override {
    return kPropertyNotFound;
  }
  // The order of these definitions does not matter to callers: the layout of the method table
  // comes from ICameraControl.
  HRESULT STDMETHODCALLTYPE get_PanRelative(LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE put_PanRelative(LONG, LONG) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE get_TiltRelative(LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE put_TiltRelative(LONG, LONG) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE getRange_TiltRelative(LONG*, LONG*, LONG*, LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE get_PanTiltRelative(LONG*, LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE put_PanTiltRelative(LONG, LONG, LONG) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE getRange_PanRelative(LONG*, LONG*, LONG*, LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  // Scan mode and privacy mode have a getter and a setter but no range method here, so the triple
  // macro does not fit them.
  HRESULT STDMETHODCALLTYPE get_ScanMode(LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE put_ScanMode(LONG, LONG) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE get_PrivacyMode(LONG*, LONG*) override {
    return kPropertyNotFound;
  }
  HRESULT STDMETHODCALLTYPE put_PrivacyMode(LONG, LONG) override {
    return kPropertyNotFound;
  }

 private:
  // Same rule as in ProcAmpControls: borrowed, and kept valid by the owner's own lifetime.
  IUnknown* owner_;
  IZoltcam* camera_;
};

#undef ZV_CONTROL_TRIPLE

}   // namespace zv::filter

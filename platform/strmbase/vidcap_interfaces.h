// Camera-control declarations that Wine's headers lack: the per-property interfaces ICameraControl and
// IVideoProcAmp and the still-trigger flags of IAMVideoControl. The vtable order is the documented one;
// hosts call these interfaces by slot. Include <initguid.h> before this header in one translation unit
// of a module to define the IIDs there.
#pragma once

#include <dshow.h>

enum VideoControlFlags {
  VideoControlFlag_FlipHorizontal = 0x1,
  VideoControlFlag_FlipVertical = 0x2,
  VideoControlFlag_ExternalTriggerEnable = 0x4,
  VideoControlFlag_Trigger = 0x8,
};

DEFINE_GUID(IID_ICameraControl, 0x2ba1785d, 0x4d1b, 0x44ef, 0x85, 0xe8, 0xc7, 0xf1, 0xd3, 0xf2, 0x01, 0x84);
DEFINE_GUID(IID_IVideoProcAmp, 0x4050560e, 0x42a7, 0x413a, 0x85, 0xc2, 0x09, 0x26, 0x9a, 0x2d, 0x0f, 0x44);

// A get/put/getRange triple of one property, as both interfaces lay them out.
#define ZV_VIDCAP_TRIPLE(name)                                                \
  virtual HRESULT STDMETHODCALLTYPE get_##name(LONG* value, LONG* flags) = 0; \
  virtual HRESULT STDMETHODCALLTYPE put_##name(LONG value, LONG flags) = 0;   \
  virtual HRESULT STDMETHODCALLTYPE getRange_##name(LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) = 0;
#define ZV_VIDCAP_PAIR(name)                                                  \
  virtual HRESULT STDMETHODCALLTYPE get_##name(LONG* value, LONG* flags) = 0; \
  virtual HRESULT STDMETHODCALLTYPE put_##name(LONG value, LONG flags) = 0;
#define ZV_VIDCAP_RANGE(name) \
  virtual HRESULT STDMETHODCALLTYPE getRange_##name(LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) = 0;

// Slots 3 to 53.
struct ICameraControl : public IUnknown {
  ZV_VIDCAP_TRIPLE(Exposure)
  ZV_VIDCAP_TRIPLE(Focus)
  ZV_VIDCAP_TRIPLE(Iris)
  ZV_VIDCAP_TRIPLE(Zoom)
  virtual HRESULT STDMETHODCALLTYPE get_FocalLengths(LONG* ocular, LONG* objective_min, LONG* objective_max) = 0;
  ZV_VIDCAP_TRIPLE(Pan)
  ZV_VIDCAP_TRIPLE(Tilt)
  virtual HRESULT STDMETHODCALLTYPE get_PanTilt(LONG* pan, LONG* tilt, LONG* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PanTilt(LONG pan, LONG tilt, LONG flags) = 0;
  ZV_VIDCAP_TRIPLE(Roll)
  ZV_VIDCAP_TRIPLE(ExposureRelative)
  ZV_VIDCAP_TRIPLE(FocusRelative)
  ZV_VIDCAP_TRIPLE(IrisRelative)
  ZV_VIDCAP_TRIPLE(ZoomRelative)
  ZV_VIDCAP_PAIR(PanRelative)
  ZV_VIDCAP_PAIR(TiltRelative)
  ZV_VIDCAP_RANGE(TiltRelative)
  virtual HRESULT STDMETHODCALLTYPE get_PanTiltRelative(LONG* pan, LONG* tilt, LONG* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PanTiltRelative(LONG pan, LONG tilt, LONG flags) = 0;
  ZV_VIDCAP_RANGE(PanRelative)
  ZV_VIDCAP_TRIPLE(RollRelative)
  ZV_VIDCAP_PAIR(ScanMode)
  ZV_VIDCAP_PAIR(PrivacyMode)
};

// Slots 3 to 41.
struct IVideoProcAmp : public IUnknown {
  ZV_VIDCAP_TRIPLE(BacklightCompensation)
  ZV_VIDCAP_TRIPLE(Brightness)
  ZV_VIDCAP_TRIPLE(ColorEnable)
  ZV_VIDCAP_TRIPLE(Contrast)
  ZV_VIDCAP_TRIPLE(Gamma)
  ZV_VIDCAP_TRIPLE(Saturation)
  ZV_VIDCAP_TRIPLE(Sharpness)
  ZV_VIDCAP_TRIPLE(WhiteBalance)
  ZV_VIDCAP_TRIPLE(Gain)
  ZV_VIDCAP_TRIPLE(Hue)
  ZV_VIDCAP_TRIPLE(DigitalMultiplier)
  ZV_VIDCAP_TRIPLE(PowerlineFrequency)
  virtual HRESULT STDMETHODCALLTYPE get_WhiteBalanceComponent(LONG* value1, LONG* value2, LONG* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WhiteBalanceComponent(LONG value1, LONG value2, LONG flags) = 0;
  ZV_VIDCAP_RANGE(WhiteBalanceComponent)
};

#undef ZV_VIDCAP_TRIPLE
#undef ZV_VIDCAP_PAIR
#undef ZV_VIDCAP_RANGE

/*
 * Translates DirectShow property calls into calls on the camera interface. The methods named after
 * a property are thin: they pass a property number to the generic GetRange, Set and Get, where a
 * switch or a chain of tests picks the camera call. Exposure has two forms, one in power-of-two
 * steps and a relative one in microseconds, and both end in the same camera exposure time and auto
 * switch. Neither class keeps a value of its own, so a read reports what the camera answers at
 * that moment.
 */
#include "driver/filter/controls.h"

#include "driver/filter/rules/filter_rules.h"

namespace zv::filter {
namespace {

constexpr LONG kManual = 2;   // VideoProcAmp_Flags_Manual, CameraControl_Flags_Manual
constexpr LONG kAuto = 1;

// The one id of IAMVideoProcAmp this driver adds beyond the header's: PowerlineFrequency.
constexpr LONG kPowerline = 13;
// CameraControl_Exposure, the one camera-control property offered (Wine's headers lack the enumeration).
constexpr LONG kExposure = 4;

// caps holds the modes a property takes: 2 is kManual alone, 3 is kAuto and kManual together.
struct ConstantRange {
  LONG min, max, step, dflt, caps;
};

// Ranges of the properties 0..7 (-1 marks one the camera does not offer).
bool ConstantRangeOf(LONG property, ConstantRange* r) {
  // Sharpness has no row although its number lies among these, so it reaches the default and reads
  // as not offered.
  switch (property) {
    case VideoProcAmp_Brightness: *r = {-64, 64, 1, 0, 2}; return true;
    case VideoProcAmp_Contrast: *r = {-100, 100, 1, 0, 2}; return true;
    case VideoProcAmp_Hue: *r = {-180, 180, 1, 0, 2}; return true;
    case VideoProcAmp_Saturation: *r = {0, 255, 1, 128, 2}; return true;
    case VideoProcAmp_Gamma: *r = {20, 180, 1, 100, 2}; return true;
    case VideoProcAmp_ColorEnable: *r = {0, 1, 1, 1, 2}; return true;
    case VideoProcAmp_WhiteBalance: *r = {2000, 15000, 1, 6503, 3}; return true;
    default: return false;
  }
}

// Lets a caller pass null for each result it does not want.
void Put(LONG* p, LONG v) {
  if (p) *p = v;
}

LONG AutoFlags(IZoltcam* camera) {
  int on = 0;
  // A camera that cannot report the switch counts as manual.
  return SUCCEEDED(camera->get_AutoExpoEnable(&on)) && on ? kAuto : kManual;
}

// Anti-flicker codes of the camera (0 60 Hz, 1 50 Hz, 2 direct current) and of DirectShow's
// PowerlineFrequency (0 disabled, 1 50 Hz, 2 60 Hz) map onto each other the same way both ways.
LONG SwapPowerline(LONG v) {
  // The mapping is its own inverse: 0 (60 Hz) becomes 2, 2 becomes 0, and 1 (50 Hz) stays 1.
  return 2 - v;
}

}   // namespace

HRESULT ProcAmpControls::GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) {
  ConstantRange r{};
  if (property == VideoProcAmp_WhiteBalance) {
    // Offered only where the camera balances by temperature and tint.
    int temp = 0;
    if (FAILED(camera_->get_TempTint(&temp, nullptr))) return kPropertyNotFound;
  }
  if (ConstantRangeOf(property, &r)) {
  } else if (property == VideoProcAmp_Gain) {
    // Gain limits differ by camera, so they are read from it. The caps value 3 goes with Get,
    // which reports gain as automatic while auto exposure is on.
    unsigned short lo = 0, hi = 0, def = 0;
    HRESULT hr = camera_->get_ExpoAGainRange(&lo, &hi, &def);
    if (FAILED(hr)) return hr;
    r = {lo, hi, 1, def, 3};
  } else if (property == kPowerline) {
    int hz = 0;
    // The value read is not used; the call only shows whether the camera has an anti-flicker
    // setting.
    if (FAILED(camera_->get_HZ(&hz))) return kPropertyNotFound;
    r = {0, 2, 1, 0, 2};
  } else {
    return kPropertyNotFound;
  }
  // The caller's variables are written only here, so they stay untouched on every error path
  // above.
  Put(min, r.min), Put(max, r.max), Put(step, r.step), Put(dflt, r.dflt), Put(caps, r.caps);
  return S_OK;
}

// Apart from the powerline case, values go to the camera without a range test here, and its answer
// is returned as it is.
HRESULT ProcAmpControls::Set(LONG property, LONG value, LONG flags) {
  switch (property) {
    case VideoProcAmp_Brightness: return camera_->put_Brightness(value);
    case VideoProcAmp_Contrast: return camera_->put_Contrast(value);
    case VideoProcAmp_Hue: return camera_->put_Hue(value);
    case VideoProcAmp_Saturation: return camera_->put_Saturation(value);
    case VideoProcAmp_Gamma: return camera_->put_Gamma(value);
    // The camera's switch has the opposite sense: ColorEnable 1 becomes put_Chrome(0), and 0
    // becomes put_Chrome(1). Get turns it round again.
    case VideoProcAmp_ColorEnable: return camera_->put_Chrome(value == 0 ? 1 : 0);
    // The property carries a single number, the temperature, so each write also sets the tint to
    // 1000.
    case VideoProcAmp_WhiteBalance: return camera_->put_TempTint(value, 1000);
    case VideoProcAmp_Gain: return camera_->put_ExpoAGain(static_cast<unsigned short>(value));
    case kPowerline: {
      // There is no automatic mode for this property, in line with the caps value 2 in its range.
      if (flags & kAuto) return kPropertyNotFound;
      if (value < 0 || value > 2) return E_INVALIDARG;
      int hz = 0;
      if (FAILED(camera_->get_HZ(&hz))) return kPropertyNotFound;
      return camera_->put_HZ(SwapPowerline(value));
    }
    default: return kPropertyNotFound;
  }
}

HRESULT ProcAmpControls::Get(LONG property, LONG* value, LONG* flags) {
  int v = 0;
  HRESULT hr;
  LONG f = kManual;
  switch (property) {
    case VideoProcAmp_Brightness:
    case VideoProcAmp_Contrast:
    case VideoProcAmp_Hue:
    case VideoProcAmp_Saturation:
    case VideoProcAmp_Sharpness:
    case VideoProcAmp_Gamma:
      // Turned away before the pointer test, so Sharpness answers not found even with a null
      // value. The chain below ends in Saturation without testing for it, so another property
      // added to this group needs its own test there.
      if (property == VideoProcAmp_Sharpness) return kPropertyNotFound;
      if (!value) return E_POINTER;
      hr = property == VideoProcAmp_Brightness ? camera_->get_Brightness(&v)
           : property == VideoProcAmp_Contrast ? camera_->get_Contrast(&v)
           : property == VideoProcAmp_Hue      ? camera_->get_Hue(&v)
           : property == VideoProcAmp_Gamma    ? camera_->get_Gamma(&v)
                                               : camera_->get_Saturation(&v);
      break;
    case VideoProcAmp_ColorEnable:
      hr = camera_->get_Chrome(&v);
      // Runs even when the read failed; the result is then dropped by the FAILED test after the
      // switch.
      v = v == 0 ? 1 : 0;
      break;
    case VideoProcAmp_WhiteBalance: hr = camera_->get_TempTint(&v, nullptr); break;
    case VideoProcAmp_Gain: {
      unsigned short gain = 0;
      hr = camera_->get_ExpoAGain(&gain);
      v = gain;
      // Gain has no mode flag of its own here: it reports the state of the camera's auto exposure.
      if (SUCCEEDED(hr)) f = AutoFlags(camera_);
      break;
    }
    case kPowerline: {
      int hz = 0;
      if (FAILED(camera_->get_HZ(&hz))) return kPropertyNotFound;
      hr = S_OK;
      v = SwapPowerline(hz);
      break;
    }
    default: return kPropertyNotFound;
  }
  if (FAILED(hr)) return hr;
  Put(value, v);
  Put(flags, f);
  return hr;
}

// Generates get_, put_ and getRange_ for one property, each forwarding its number to the generic
// method, so a property's behaviour is changed in the generic methods and not here.
#define ZV_PROCAMP_TRIPLE(name, id)                                                                    \
  HRESULT ProcAmpControls::get_##name(LONG* value, LONG* flags) {                                      \
    return Get(id, value, flags);                                                                      \
  }                                                                                                    \
  HRESULT ProcAmpControls::put_##name(LONG value, LONG flags) {                                        \
    return Set(id, value, flags);                                                                      \
  }                                                                                                    \
  HRESULT ProcAmpControls::getRange_##name(LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) { \
    return GetRange(id, min, max, step, dflt, caps);                                                   \
  }
// BacklightCompensation and Sharpness get their methods too, but the generic methods answer
// kPropertyNotFound for them.
ZV_PROCAMP_TRIPLE(BacklightCompensation, VideoProcAmp_BacklightCompensation)
ZV_PROCAMP_TRIPLE(Brightness, VideoProcAmp_Brightness)
ZV_PROCAMP_TRIPLE(ColorEnable, VideoProcAmp_ColorEnable)
ZV_PROCAMP_TRIPLE(Contrast, VideoProcAmp_Contrast)
ZV_PROCAMP_TRIPLE(Gamma, VideoProcAmp_Gamma)
ZV_PROCAMP_TRIPLE(Saturation, VideoProcAmp_Saturation)
ZV_PROCAMP_TRIPLE(Sharpness, VideoProcAmp_Sharpness)
ZV_PROCAMP_TRIPLE(WhiteBalance, VideoProcAmp_WhiteBalance)
ZV_PROCAMP_TRIPLE(Gain, VideoProcAmp_Gain)
ZV_PROCAMP_TRIPLE(Hue, VideoProcAmp_Hue)
ZV_PROCAMP_TRIPLE(PowerlineFrequency, kPowerline)
#undef ZV_PROCAMP_TRIPLE
HRESULT ProcAmpControls::get_DigitalMultiplier(LONG*, LONG*) {
  // Answered directly, without a property number and without touching the caller's variables.
  return kPropertyNotFound;
}
HRESULT ProcAmpControls::put_DigitalMultiplier(LONG, LONG) {
  return kPropertyNotFound;
}
HRESULT ProcAmpControls::getRange_DigitalMultiplier(LONG*, LONG*, LONG*, LONG*, LONG*) {
  return kPropertyNotFound;
}

// ---- Camera control ----------------------------------------------------------------------------------

HRESULT CameraControls::GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) {
  if (property != kExposure) return kPropertyNotFound;
  // Both are constants and are written before the camera is asked, so a caller receives them even
  // when reading the range fails.
  Put(caps, 3);
  Put(step, 1);
  unsigned lo = 0, hi = 0, def = 0;
  HRESULT hr = camera_->get_ExpTimeRange(&lo, &hi, &def);
  if (FAILED(hr)) return hr;
  // The camera counts in microseconds and the property in powers of two of a second: step -10 is
  // 1/1024 s, about 977 microseconds.
  Put(min, ExposureStepOfTime(lo));
  Put(max, ExposureStepOfTime(hi));
  Put(dflt, ExposureStepOfTime(def));
  return S_OK;
}

// Writes the time first and the auto switch second, and tries the switch even when the time was
// refused. A step that ExposureTimeOfStep rejects is no error: the time is left alone and only the
// switch is written.
HRESULT CameraControls::Set(LONG property, LONG value, LONG flags) {
  if (property != kExposure) return kPropertyNotFound;
  uint32_t us = 0;
  // A refused exposure time is reported rather than hidden behind the auto flag's result.
  HRESULT first = ExposureTimeOfStep(value, &us) ? camera_->put_ExpoTime(us) : S_OK;
  // kAuto is 1, so the masked flag is already the 0 or 1 for the switch.
  HRESULT hr = camera_->put_AutoExpoEnable(flags & kAuto);
  return FAILED(first) ? first : hr;
}

HRESULT CameraControls::Get(LONG property, LONG* value, LONG* flags) {
  if (property != kExposure) return kPropertyNotFound;
  unsigned us = 0;
  HRESULT hr = camera_->get_ExpoTime(&us);
  if (FAILED(hr)) return hr;
  Put(value, ExposureStepOfTime(us));
  Put(flags, AutoFlags(camera_));
  return S_OK;
}

HRESULT CameraControls::get_Exposure(LONG* value, LONG* flags) {
  return Get(kExposure, value, flags);
}
HRESULT CameraControls::put_Exposure(LONG value, LONG flags) {
  return Set(kExposure, value, flags);
}
HRESULT CameraControls::getRange_Exposure(LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) {
  return GetRange(kExposure, min, max, step, dflt, caps);
}

HRESULT CameraControls::get_ExposureRelative(LONG* value, LONG* flags) {
  unsigned us = 0;
  HRESULT hr = camera_->get_ExpoTime(&us);
  if (FAILED(hr)) return hr;
  // Passed on in microseconds, without the rounding to steps that Get applies.
  Put(value, static_cast<LONG>(us));
  Put(flags, AutoFlags(camera_));
  return S_OK;
}

HRESULT CameraControls::put_ExposureRelative(LONG value, LONG flags) {
  HRESULT first = S_OK;
  // With the auto flag and a value of 0 or less, only the switch is written. Flags 2 with 20000
  // sets 20 ms and turns auto off; flags 1 with 0 just turns auto on.
  if (!(flags & kAuto) || value > 0) first = camera_->put_ExpoTime(static_cast<unsigned>(value));
  HRESULT hr = camera_->put_AutoExpoEnable(flags & kAuto ? 1 : 0);
  return FAILED(first) ? first : hr;
}

HRESULT CameraControls::getRange_ExposureRelative(LONG* min, LONG* max, LONG* step, LONG* dflt, LONG* caps) {
  unsigned lo = 0, hi = 0, def = 0;
  HRESULT hr = camera_->get_ExpTimeRange(&lo, &hi, &def);
  // Unlike the step form, nothing at all is written when the camera refuses.
  if (FAILED(hr)) return hr;
  Put(min, static_cast<LONG>(lo)), Put(max, static_cast<LONG>(hi)), Put(dflt, static_cast<LONG>(def));
  Put(step, 1), Put(caps, 3);
  return S_OK;
}

}   // namespace zv::filter

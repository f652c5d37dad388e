// The camera object's settings: the pipeline-backed operations (exposure, gain, colour, tone, flips,
// white balance, vignetting, rectangles), speed, anti-flicker, cooling, the numbered options, trigger
// mode, device memory and registers, guiding, and parameter groups.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "driver/core/camera/zoltcam_core.h"
#include "driver/core/camera_core/camera_settings_store.h"
#include "driver/core/camera_core/plhlper_rules.h"

// Pipeline-backed settings.
HRESULT STDMETHODCALLTYPE ZoltcamCore::AutoLevelRange() {
  // The histogram comes from the pipeline, so the camera has to be started and a processor has to
  // exist before any levels can be worked out.
  if (!started_) return E_UNEXPECTED;
  ImgProcContext* p = Active();
  if (!p) return E_UNEXPECTED;
  // One block holds four histograms of 256 bins back to back, so channel k starts at bins[k *
  // 256]. The pointers handed out below stay valid only while the vector keeps its size.
  std::vector<float> bins(4 * 256);
  if (!imgproc_get_histogram(p, &bins[0], &bins[256], &bins[512], &bins[768])) return E_FAIL;
  const float* h[4] = {&bins[0], &bins[256], &bins[512], &bins[768]};
  uint8_t low[4], high[4];
  // AutoLevelCuts looks at all four histograms but fills in one low and one high cut. The two
  // fills copy that pair to the other three channels, so every channel gets the same stretch and
  // the colour balance is not shifted.
  AutoLevelCuts(h, &low[0], &high[0]);
  std::fill(low + 1, low + 4, low[0]);
  std::fill(high + 1, high + 4, high[0]);
  // The levels go to the 8-bit processor when there is one, otherwise through the 16-bit call.
  // Both take the cuts as 8-bit values.
  return (proc8_ ? imgproc_put_levels8(p, low, high) : imgproc_put_levels16(p, low, high)) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::GetHistogram(ZoltcamHistogramCallback callback, void* ctx) {
  // The request mode is 3 when option 5 has set histogramMode_, otherwise 1. RequestHistogram
  // stores the callback and raises the request; the histogram is not delivered by this call
  // itself.
  return RequestHistogram(callback, ctx, histogramMode_ ? 3 : 1);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_ExpoCallback(ZoltcamExpoCallback callback, void* ctx) {
  expoCallback_ = callback;
  expoCtx_ = ctx;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_AutoExpoEnable(int* enable) {
  return GetField(
      enable, [](const ImgProcSettings& s) { return static_cast<int>(s.ae_enable); }, E_UNEXPECTED);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_AutoExpoEnable(int enable) {
  ImgProcContext* p = Active();
  if (!p) return E_UNEXPECTED;
  {
    // The restart counter and the enable flag change under the processor's own lock, so code that
    // holds the same lock cannot see auto exposure switched on with the old counter.
    std::lock_guard<std::mutex> lock(p->ProcLock);
    if (enable) p->ae.counter = 2;   // auto exposure restarts after two frames
    p->s.ae_enable = enable ? 1 : 0;
  }
  // put_HZ leaves the exposure alone while auto exposure is on, so a processor with anti-flicker
  // has its exposure checked again here, when that state may have changed.
  if (p->hz_supported) ApplyExposureIfChanged(false);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_AutoExpoTarget(unsigned short* target) {
  return GetField(
      target, [](const ImgProcSettings& s) { return static_cast<unsigned short>(s.ae_target); }, E_FAIL);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_AutoExpoTarget(unsigned short target) {
  const int t = target & 0xFF;
  if (t < 16 || t > 220) return E_INVALIDARG;
  return Active() && imgproc_put_auto_expo_target(Active(), t) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::AwbGainOnePush(ZoltcamGainCallback callback, void* ctx) {
  if (!started_) return E_UNEXPECTED;
  gainOnePush_ = callback;
  gainOnePushCtx_ = ctx;
  if (tempTintMode_) return E_NOTIMPL;
  if (!Active()) return E_UNEXPECTED;
  // This only raises a flag in the processor and returns; the result is not ready when the call
  // ends. A processor without colour is left alone, and the call still answers S_OK.
  if (Active()->is_color) Active()->onepush_request = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_AutoRect(RECT* rect) {
  return PutRect(rect, 3);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_AutoRect(RECT* rect) {
  // put_AutoRect sets both rectangles at once, so the white balance one stands for the pair. After
  // a separate put_AERect or put_AWBRect the two may differ, and this still reports only the white
  // balance rectangle.
  return get_AWBRect(rect);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_BlinkRect(int on) {
  if (!Active()) return E_UNEXPECTED;
  Active()->blink_enable = on;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_BlinkRect(int* on) {
  if (!on) return E_POINTER;
  if (!Active()) return E_UNEXPECTED;
  *on = Active()->blink_enable;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_VignetEnable(int on) {
  return Active() && imgproc_put_vignette_enable(Active(), on != 0) ? S_OK : E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_VignetEnable(int* on) {
  return GetField(
      on, [](const ImgProcSettings& s) { return static_cast<int>(s.vignet_enable); }, E_UNEXPECTED);
}

// The pipeline takes amount and midpoint in one call. The stored midpoint is read first and sent
// back with the new amount, or setting one would overwrite the other; put_VignetMidPoint does the
// same the other way round.
HRESULT STDMETHODCALLTYPE ZoltcamCore::put_VignetAmount(double amount) {
  ImgProcSettings s;
  if (!Settings(&s)) return E_UNEXPECTED;
  return imgproc_put_vignette(Active(), amount, s.vignet_midpoint) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_VignetAmount(double* amount) {
  return GetField(
      amount, [](const ImgProcSettings& s) { return s.vignet_amount; }, E_UNEXPECTED, 0.0);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_VignetMidPoint(double mid) {
  ImgProcSettings s;
  if (!Settings(&s)) return E_UNEXPECTED;
  return imgproc_put_vignette(Active(), s.vignet_amount, mid) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_VignetMidPoint(double* mid) {
  return GetField(
      mid, [](const ImgProcSettings& s) { return s.vignet_midpoint; }, E_UNEXPECTED, 0.125);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_WhiteBalanceGain(int gains[3]) {
  // Gains and temperature/tint are two exclusive ways to control white balance. On a colour camera
  // tempTintMode_ decides which pair of methods works: this one and its getter when it is off,
  // put_TempTint and get_TempTint when it is on. A mono camera refuses both.
  if (Mono() || tempTintMode_) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  for (int k = 0; k < 3; ++k)
    if (gains[k] < -128 || gains[k] > 128) return E_INVALIDARG;
  if (!Active()) return E_FAIL;
  const int32_t g[3] = {gains[0], gains[1], gains[2]};
  return imgproc_put_wb_gain8(Active(), g) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_WhiteBalanceGain(int gains[3]) {
  if (Mono() || tempTintMode_) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  if (!Active()) return E_UNEXPECTED;
  // The processor keeps each gain shifted up by 128, so a stored 128 reads as 0 and a stored 0
  // reads as -128. That brings the values back to the signed scale put_WhiteBalanceGain accepts.
  gains[0] = Active()->wb_gains.red - 128;
  gains[1] = Active()->wb_gains.green - 128;
  gains[2] = Active()->wb_gains.blue - 128;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Hue(int hue) {
  // The last argument picks the value that PutColour and GetColour work on: 0 hue, 1 saturation, 2
  // brightness. The setter and getter of one control must pass the same number.
  return PutColour(hue, -180, 180, 0);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Hue(int* hue) {
  return GetColour(hue, 0, 0);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Saturation(int saturation) {
  return PutColour(saturation, 0, 255, 1);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Saturation(int* saturation) {
  return GetColour(saturation, 1, 128);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Brightness(int brightness) {
  return PutColour(brightness, -64, 64, 2);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Brightness(int* brightness) {
  return GetColour(brightness, 2, 0);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_ExpoTime(unsigned* us) {
  // The model's default exposure goes along as the fallback value, next to the error code.
  return GetField(
      us, [](const ImgProcSettings& s) { return static_cast<unsigned>(s.expo_time); }, E_UNEXPECTED,
      static_cast<unsigned>(model_.expoDefault));
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_ExpoTime(unsigned us) {
  if (us < model_.expoMin || us > model_.expoMax) return E_INVALIDARG;
  if (!Active() || !imgproc_put_expo_time(Active(), us)) return E_FAIL;
  // The new time is first stored in the processor and only then applied, because
  // ApplyExposureIfChanged is not given the time and has to find it in the settings.
  ApplyExposureIfChanged(false);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_ExpoAGain(unsigned short* percent) {
  return GetField(
      percent, [](const ImgProcSettings& s) { return static_cast<unsigned short>(s.expo_gain); }, E_UNEXPECTED,
      static_cast<unsigned short>(model_.gainDefault));
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_ExpoAGain(unsigned short percent) {
  if (percent < model_.gainMin || percent > model_.gainMax) return E_INVALIDARG;
  if (!Active() || !imgproc_put_expo_gain(Active(), percent)) return E_FAIL;
  // lastGain_ is the gain last sent to the board, so a repeated value costs no transfer. It is
  // updated only when the transport is ready; a gain set earlier stays different from it, and
  // setting the same gain again later still writes it.
  if (percent != lastGain_ && transport_->IsReady()) {
    lastGain_ = percent;
    transport_->WriteGain(percent);
  }
  NotifyExposure();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_LevelRange(unsigned short low[4], unsigned short high[4]) {
  if (!low || !high) return E_POINTER;
  if (!Active()) return E_UNEXPECTED;
  uint8_t l[4], h[4];
  for (int k = 0; k < 4; ++k) {
    l[k] = static_cast<uint8_t>(low[k]);
    h[k] = static_cast<uint8_t>(high[k]);
    // A pair that leaves no range is replaced by the full one instead of being refused: low 200
    // with high 100, or two equal values, become 0 and 255. Only that channel is affected.
    if (l[k] >= h[k]) l[k] = 0, h[k] = 255;
  }
  return imgproc_put_levels8(Active(), l, h) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_LevelRange(unsigned short low[4], unsigned short high[4]) {
  if (!low || !high) return E_POINTER;
  ImgProcSettings s;
  if (!Settings(&s)) return E_UNEXPECTED;
  for (int k = 0; k < 4; ++k) low[k] = s.level_low[k], high[k] = s.level_high[k];
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Contrast(int* contrast) {
  return GetField(
      contrast, [](const ImgProcSettings& s) { return s.contrast; }, E_FAIL, 0);
}

// Contrast and gamma share one pipeline call, so each setter reads the stored partner and sends it
// back unchanged. Without that step a new contrast would reset the gamma.
HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Contrast(int contrast) {
  if (contrast < -100 || contrast > 100) return E_INVALIDARG;
  ImgProcSettings s;
  if (!Settings(&s)) return E_FAIL;
  return imgproc_put_contrast_gamma8(Active(), contrast, s.gamma) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Gamma(int* gamma) {
  return GetField(
      gamma, [](const ImgProcSettings& s) { return s.gamma; }, E_FAIL, 100);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Gamma(int gamma) {
  if (gamma < 20 || gamma > 180) return E_INVALIDARG;
  ImgProcSettings s;
  if (!Settings(&s)) return E_FAIL;
  return imgproc_put_contrast_gamma8(Active(), s.contrast, gamma) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Chrome(int* mono) {
  if (!mono) return E_POINTER;
  // A mono camera answers 1 with S_FALSE. That is a success code, so the value is valid, and it
  // tells the caller that the state is fixed; put_Chrome refuses to change it.
  if (Mono()) {
    *mono = 1;
    return S_FALSE;
  }
  return GetField(
      mono, [](const ImgProcSettings& s) { return static_cast<int>(s.mono_enable); }, E_UNEXPECTED);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Chrome(int mono) {
  if (Mono()) return E_NOTIMPL;
  const HRESULT hr = ChangeSettings([&](ImgProcSettings& s) { s.mono_enable = mono ? 1 : 0; }, E_UNEXPECTED);
  // Clients are told only after the setting was changed and only while the camera runs. The
  // callback and the event are independent, so a client that set up both gets both.
  if (hr == S_OK && started_) {
    if (chromeCallback_) chromeCallback_(chromeCtx_);
    if (eventMode_) RaiseEvent(ZOLTCAM_EVENT_CHROME);
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_VFlip(int* on) {
  // In the mirror setting bit value 2 is the vertical flip and 1 the horizontal one. The four flip
  // methods differ only in the bit they pass on.
  return GetFlip(on, 2);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_VFlip(int on) {
  return PutFlip(on, 2);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_HFlip(int* on) {
  return GetFlip(on, 1);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_HFlip(int on) {
  return PutFlip(on, 1);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Speed(unsigned short level) {
  return SetSpeed(level, false);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Speed(unsigned short* level) {
  if (model_.maxSpeed == 0) return E_UNEXPECTED;
  if (!level) return E_POINTER;
  *level = transport_->Speed();
  return S_OK;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::get_MaxSpeed() {
  return model_.maxSpeed;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_HZ(int hz) {
  if (hz < 0 || hz > 2) return E_INVALIDARG;
  ImgProcSettings st;
  if (!Settings(&st)) return E_UNEXPECTED;
  // A processor without anti-flicker accepts the call and ignores it, and a value already in force
  // is not written again. Both answer S_OK.
  if (!Active()->hz_supported || st.hz == hz) return S_OK;
  const HRESULT hr = ChangeSettings([&](ImgProcSettings& s) { s.hz = hz; }, E_UNEXPECTED);
  // With a fixed exposure the new mains setting has to reach the exposure now. With auto exposure
  // on this is skipped. The test uses the settings read before the change, which is enough because
  // the change touches only hz.
  if (hr == S_OK && !st.ae_enable) ApplyExposureIfChanged(false);
  return hr;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_HZ(int* hz) {
  if (!hz) return E_POINTER;
  if (!Active()) return E_UNEXPECTED;
  // Without anti-flicker support the answer is a fixed 2 and not an error, so a client can read
  // the setting on every model.
  if (!Active()->hz_supported) {
    *hz = 2;
    return S_OK;
  }
  return GetField(
      hz, [](const ImgProcSettings& s) { return s.hz; }, E_UNEXPECTED);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Skip(int) {
  if (!(descriptor_->flags & MODELFLAG_BINSKIP)) return E_NOTIMPL;
  if (store_) store_->write_dword("Skip", 0);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Skip(int* skip) {
  if (!(descriptor_->flags & MODELFLAG_BINSKIP)) return E_NOTIMPL;
  if (!skip) return E_POINTER;
  *skip = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_ChromeCallback(ZoltcamChromeCallback callback, void* ctx) {
  chromeCallback_ = callback;
  chromeCtx_ = ctx;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_ExpTimeRange(unsigned* min, unsigned* max, unsigned* def) {
  if (min) *min = model_.expoMin;
  if (max) *max = model_.expoMax;
  if (def) *def = model_.expoDefault;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_ExpoAGainRange(unsigned short* min, unsigned short* max,
                                                          unsigned short* def) {
  if (min) *min = model_.gainMin;
  if (max) *max = model_.gainMax;
  if (def) *def = model_.gainDefault;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_TempTint(int temp, int tint) {
  // The reverse of the test in put_WhiteBalanceGain: this pair works only in temperature/tint
  // mode.
  if (Mono() || !tempTintMode_) return E_NOTIMPL;
  if (temp < 2000 || temp > 15000 || tint < 200 || tint > 2500) return E_INVALIDARG;
  return Active() && imgproc_put_temp_tint8(Active(), temp, tint) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_TempTint(int* temp, int* tint) {
  if (Mono() || !tempTintMode_) return E_NOTIMPL;
  if (!temp && !tint) return E_POINTER;
  ImgProcSettings s;
  if (!Settings(&s)) return E_UNEXPECTED;
  if (temp) *temp = s.wb_temp;
  if (tint) *tint = s.wb_tint;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_VignetAmountInt(int amount) {
  // The integer is taken as degrees, turned into radians and scaled by 0.6, so 100 becomes about
  // 1.047. get_VignetAmountInt undoes the same factors, so the two formulas must be changed
  // together.
  return put_VignetAmount(amount * 3.14159265358979323846 / 180.0 * 0.6);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_VignetAmountInt(int* amount) {
  if (!amount) return E_POINTER;
  double v = 0;
  // v starts at 0, so the output is defined even if the read fails before writing it. The
  // conversion back cuts off the fraction, so a product that lands just below a whole number reads
  // one lower.
  const HRESULT hr = get_VignetAmount(&v);
  *amount = static_cast<int>(v * 180.0 / (0.6 * 3.14159265358979323846));
  return hr;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_VignetMidPointInt(int mid) {
  // The range 0 to 100 maps to 0 to 0.25, so 50 becomes 0.125. The getter multiplies by 400, which
  // turns 0.125 back into 50; that is also the fallback get_VignetMidPoint passes.
  return put_VignetMidPoint(mid / 100.0 * 0.25);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_VignetMidPointInt(int* mid) {
  if (!mid) return E_POINTER;
  double v = 0;
  const HRESULT hr = get_VignetMidPoint(&v);
  *mid = static_cast<int>(v * 100 * 4);
  return hr;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::AwbTempTintOnePush(ZoltcamTempTintCallback callback, void* ctx) {
  if (Mono()) return E_NOTIMPL;
  if (!started_) return E_UNEXPECTED;
  tempTintOnePush_ = callback;
  tempTintOnePushCtx_ = ctx;
  if (!tempTintMode_) return E_NOTIMPL;
  if (!Active()) return E_UNEXPECTED;
  // As in AwbGainOnePush, the flag only asks for one white balance run. Both methods raise the
  // same flag, and tempTintMode_ decides which of the two may do so.
  Active()->onepush_request = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_AWBRect(RECT* rect) {
  return PutRect(rect, 2);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_AWBRect(RECT* rect) {
  return GetRect(rect, false);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_AERect(RECT* rect) {
  return PutRect(rect, 1);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_AERect(RECT* rect) {
  return GetRect(rect, true);
}

unsigned STDMETHODCALLTYPE ZoltcamCore::get_MonoMode() {
  // The answer follows the S_OK/S_FALSE pattern, not a boolean: 0 means the camera is mono and 1
  // means it has colour. Testing it as true or false gives the opposite meaning.
  return Mono() ? 0 : 1;
}
// The limits are kept (a 0 leaves its limit as it is) and every processor made later starts with
// them, so that they survive resolution and bit-depth changes.
HRESULT STDMETHODCALLTYPE ZoltcamCore::put_AutoExpoLimit(unsigned maxTime, unsigned short maxGain) {
  // Values above the model's maximum are cut down to it instead of refused, so a caller may pass a
  // very large number to get the widest limit.
  if (maxTime) aeLimitTime_ = std::min<uint32_t>(maxTime, model_.expoMax);
  if (maxGain) aeLimitGain_ = std::min<uint16_t>(maxGain, model_.gainMax);
  // The lock covers both fetching the processor and applying the limits to it. With no processor
  // the limits are only kept, and the call still succeeds.
  std::lock_guard<std::mutex> hold(processorLock_);
  if (ImgProcContext* p = Active()) ApplyAutoExposureLimits(p);
  return S_OK;
}

// Gives the exposure after rounding to the mains period, while get_ExpoTime gives the stored time.
// The two can differ when anti-flicker has an effect.
HRESULT STDMETHODCALLTYPE ZoltcamCore::get_RealExpoTime(unsigned* us) {
  if (!us) return E_POINTER;
  ImgProcSettings s;
  if (!Settings(&s)) return E_UNEXPECTED;
  *us = imgproc_round_exposure_to_mains(Active(), s.expo_time);
  return S_OK;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::get_MaxBitDepth() {
  return ModelMaxBitDepth(descriptor_->flags);
}

// High depth needs readable settings, a processor that supports it and the option bit. The order
// of the tests matters: Settings must succeed before s is looked at. If one fails the answer is 0
// with S_OK, so "no processor" looks the same as 8 bits.
HRESULT STDMETHODCALLTYPE ZoltcamCore::get_BitDepth(int* high) {
  if (!high) return E_POINTER;
  ImgProcSettings s;
  *high = Settings(&s) && Active()->bitdepth_supported && (s.option_bits & kOptionHighDepth) ? 1 : 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_BitDepth(int high) {
  return put_Option(6, high);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Temperature(short* tenths) {
  if (!(descriptor_->flags & MODELFLAG_TEMPERATURE)) return E_NOTIMPL;
  if (!tenths) return E_POINTER;
  int16_t t = 0;
  if (!transport_->GetTemperature(&t)) return E_NOTIMPL;
  *tenths = t;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Temperature(short tenths) {
  if (!(descriptor_->flags & MODELFLAG_TEMPERATURE)) return E_NOTIMPL;
  return transport_->PutTemperature(tenths) ? S_OK : E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Fan(int* speed) {
  if (!HasFan()) return E_NOTIMPL;
  if (!speed) return E_POINTER;
  *speed = transport_->FanSetting();
  return S_OK;
}
// The board's fan: a level above its highest is refused; otherwise the setting is kept and written,
// and a refused write answers E_UNEXPECTED.
HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Fan(int level) {
  if (!HasFan()) return E_NOTIMPL;
  if (level < 0 || static_cast<unsigned>(level) > transport_->FanMaxSpeed()) return E_INVALIDARG;
  transport_->EnsureReady();
  switch (transport_->PutFan(level)) {
    case kTransportOk: return S_OK;
    case kTransportInvalidArg: return E_INVALIDARG;
    case kTransportNotImpl: return E_NOTIMPL;
    default: return E_UNEXPECTED;
  }
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Tec(int* on) {
  if (!(descriptor_->flags & MODELFLAG_TEC)) return E_NOTIMPL;
  if (!on) return E_POINTER;
  *on = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Tec(int) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_TecTarget(int* tenths) {
  if (!(descriptor_->flags & MODELFLAG_TEC)) return E_NOTIMPL;
  if (!tenths) return E_POINTER;
  *tenths = tecTarget_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_TecTarget(int) {
  return E_NOTIMPL;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::get_BoardType() {
  return transport_->BoardType();
}

unsigned STDMETHODCALLTYPE ZoltcamCore::get_FanMaxSpeed() {
  // The return type is unsigned, so without a fan the error code itself comes back as a very large
  // number. A caller has to rule that out before using the result as a level.
  return HasFan() ? transport_->FanMaxSpeed() : static_cast<unsigned>(E_NOTIMPL);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_FrameRate(unsigned* frames, unsigned* time, unsigned* total) {
  if (!frames && !time && !total) return E_POINTER;
  frameRate_.GetRate(frames, time, total);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_ProcessMode(int mode) {
  if (mode != 0 && mode != 1) return E_INVALIDARG;
  // Mode 1 leaves only the lowest stage bit on; mode 0 turns on all six (0x3F). WriteStageFlags
  // looks after the worker bit, so it is not part of either value.
  return WriteStageFlags(mode ? 1 : 0x3F);
}

// Mode 1 is reported only if the six stage bits are exactly 1. If option 9 then adds 0x04, the
// flags become 0x05 and the answer is 0, although put_ProcessMode(1) was the last mode set. Only
// the 8-bit processor is asked.
HRESULT STDMETHODCALLTYPE ZoltcamCore::get_ProcessMode(int* mode) {
  if (!mode) return E_POINTER;
  ImgProcSettings st;
  *mode = proc8_ && imgproc_get_settings(proc8_, &st) && (st.process_flags & 0x3F) == 1 ? 1 : 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Negative(int on) {
  // Negative shares option_bits with other options such as high depth and the gain lock, so only
  // its own bit is set or cleared. Clearing masks out bit 0, so kOptionNegative has to stay 1.
  return ChangeSettings(
      [&](ImgProcSettings& s) { s.option_bits = on ? s.option_bits | kOptionNegative : s.option_bits & ~1u; },
      E_UNEXPECTED);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Negative(int* on) {
  return GetField(
      on, [](const ImgProcSettings& s) { return static_cast<int>(s.option_bits & kOptionNegative); }, E_UNEXPECTED);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::WriteDeviceRegister(unsigned short page, unsigned short reg,
                                                           unsigned short value) {
  if (!transport_->EnsureReady()) return E_UNEXPECTED;
  // The page goes in the high byte and the register in the low byte: page 2, register 0x10 gives
  // 0x0210. A register above 0xFF would run into the page bits.
  const auto index = static_cast<uint16_t>(page << 8 | reg);
  return transport_->VendorRequest(237, value, index, nullptr, 0, false) >= 0 ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Option(unsigned option, int value) {
  const uint32_t flags = descriptor_->flags;
  switch (option) {
    case 1:
      // The value is kept in the object as well as passed on, because a stream need not exist when
      // the option is set.
      noFrameWatch_ = value != 0;
      if (stream_) stream_->SetNoFrameWatch(noFrameWatch_);
      return S_OK;
    case 2:
      if (value < 0 || value > 2) return E_INVALIDARG;
      // S_FALSE means the value was already in force and nothing was done. Options 11, 13, 14 and
      // 18 use it the same way; callers that compare with S_OK must allow for it.
      if (static_cast<unsigned>(value) == threadPriority_) return S_FALSE;
      threadPriority_ = static_cast<unsigned>(value);
      threads_.SetPriority(threadPriority_);
      return S_OK;
    case 3: return put_ProcessMode(value);
    case 4:
      // Raw and processed output differ in header and image size: HeaderFor and StillImageBytes
      // both read rawOutput_. The choice is therefore fixed while the camera runs, or frames could
      // stop matching the buffers a client has sized.
      if (started_) return E_UNEXPECTED;
      rawOutput_ = value != 0;
      return S_OK;
    case 5: histogramMode_ = value != 0; return S_OK;
    case 6: return SetBitDepth(value != 0);
    case 7: return put_Fan(value);
    case 8: return put_Tec(value);
    case 9:
    case 10: {
      // Options 9 and 10 share this branch and differ only in their stage bit, or in the FPGA
      // register number on boards that do the stage themselves.
      const int stage = option == 9 ? 0x04 : 0x02;
      // On these boards the stage is switched in the FPGA, and the processor's stage flags are
      // left as they are.
      if (flags & MODELFLAG_OPTIONS_IN_FPGA) {
        if (!transport_->EnsureReady()) return E_UNEXPECTED;
        return transport_->WriteFpgaRegister(option == 9 ? 2 : 3, value ? 1 : 0) >= 0 ? S_OK : E_FAIL;
      }
      ImgProcSettings st;
      if (!Settings(&st)) return E_UNEXPECTED;
      // Only the one stage bit changes and the others are carried over: with flags 0x3F, turning
      // option 9 off gives 0x3B, and turning it on again gives 0x3F.
      return WriteStageFlags(value ? st.process_flags | stage : st.process_flags & ~stage);
    }
    case 11: return SetTriggerMode(value);
    case 12:
      if (!(flags & MODELFLAG_BITDEPTH_MASK)) return E_NOTIMPL;
      // This changes the pixel size of the delivered image, so like option 4 it is refused while
      // the camera runs.
      if (started_) return E_UNEXPECTED;
      rgb48_ = value != 0;
      return S_OK;
    case 13:
    case 14: {
      // The reference picks the member this option stands for, so the comparison and the
      // assignment below act on the real flag and not on a copy. The flag must be set before
      // ApplyColourOptions, which gets no arguments.
      bool& on = option == 13 ? colorMatrixOn_ : wbMultipliersOn_;
      if (on == (value != 0)) return S_FALSE;
      on = value != 0;
      ApplyColourOptions();
      return S_OK;
    }
    case 15: return put_TecTarget(value);
    // The option is the inverse of the stored bit: a non-zero value clears kOptionGainLocked and 0
    // sets it. get_Option inverts it again, so the client reads back what it wrote.
    case 16:
      return ChangeSettings(
          [&](ImgProcSettings& st) {
            st.option_bits = value ? st.option_bits & ~kOptionGainLocked : st.option_bits | kOptionGainLocked;
          },
          E_UNEXPECTED);
    case 17:
      if (value < 0 || value > 63) return E_INVALIDARG;
      frameRate_.SetLimit(static_cast<uint32_t>(value));
      return S_OK;
    case 18:
      if (!Active()) return E_UNEXPECTED;
      if (value < 0 || value > 3) return E_INVALIDARG;
      if (Active()->demosaic_method == static_cast<uint32_t>(value)) return S_FALSE;
      Active()->demosaic_method = static_cast<uint32_t>(value);
      return S_OK;
    default: return E_INVALIDARG;
  }
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Option(unsigned option, int* value) {
  // The range check is what lets the default branch below stand for option 18. A new option number
  // needs its own case there as well as a wider range here.
  if (option < 1 || option > 18) return E_INVALIDARG;
  if (!value) return E_POINTER;
  ImgProcSettings st{};
  // Without a processor st stays zeroed and have is false. Options 9 and 10 then answer 0 with
  // S_OK, while option 16 answers an error because 0 would be taken for a real state.
  const bool have = Settings(&st);
  switch (option) {
    case 1: *value = noFrameWatch_; return S_OK;
    case 2: *value = static_cast<int>(threadPriority_); return S_OK;
    case 3: return get_ProcessMode(value);
    case 4: *value = rawOutput_; return S_OK;
    case 5: *value = histogramMode_; return S_OK;
    case 6: return get_BitDepth(value);
    case 7: return get_Fan(value);
    case 8: return get_Tec(value);
    case 9: *value = have && (st.process_flags & 0x04) ? 1 : 0; return S_OK;
    case 10: *value = have && (st.process_flags & 0x02) ? 1 : 0; return S_OK;
    case 11: *value = triggerMode_; return S_OK;
    case 12:
      if (!(descriptor_->flags & MODELFLAG_BITDEPTH_MASK)) return E_NOTIMPL;
      *value = rgb48_;
      return S_OK;
    case 13: *value = colorMatrixOn_; return S_OK;
    case 14: *value = wbMultipliersOn_; return S_OK;
    case 15: return get_TecTarget(value);
    case 16:
      if (!have) return E_UNEXPECTED;
      *value = (st.option_bits & kOptionGainLocked) ? 0 : 1;
      return S_OK;
    case 17: *value = static_cast<int>(frameRate_.Limit()); return S_OK;
    default:
      if (!Active()) return E_UNEXPECTED;
      *value = static_cast<int>(Active()->demosaic_method);
      return S_OK;
  }
}
// Device memory and data: lengths outside 1 .. 65,535 are refused, as the request carries 16 bits.
HRESULT STDMETHODCALLTYPE ZoltcamCore::ReadDeviceMemory(unsigned address, void* buffer, int length) {
  return DeviceIo(0xEE, address, buffer, length, true);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::WriteDeviceMemory(unsigned address, const void* data, int length) {
  // DeviceIo has one buffer parameter for both directions, so the const has to be cast away here.
  // The false at the end marks the transfer as outgoing.
  return DeviceIo(0xEE, address, const_cast<void*>(data), length, false);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::ReadDeviceData(void* buffer, int length) {
  return DeviceIo(0x21, 0, buffer, length, true);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::WriteDeviceData(const void* data, int length) {
  return DeviceIo(0x21, 0, const_cast<void*>(data), length, false);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_RawFormat(DWORD* fourcc, int* bits) {
  if (!fourcc && !bits) return E_POINTER;
  constexpr DWORD kMono = 'Y' | 'Y' << 8 | 'Y' << 16 | static_cast<DWORD>('Y') << 24;
  // A mono camera gives the code YYYY. A colour camera gives its Bayer order at the sensor's
  // origin, or 0 when there is no processor yet. A region of interest is not considered, unlike in
  // RawFourcc, which shifts the phase to the region's corner.
  if (fourcc) *fourcc = Mono() ? kMono : Active() ? imgproc_bayer_fourcc(Active()->bayer_phase) : 0;
  if (bits) {
    int high = 0;
    // The result can be ignored, because get_BitDepth fails only on a null pointer. If high depth
    // is off or cannot be read, the answer is 8 bits.
    get_BitDepth(&high);
    *bits = high ? static_cast<int>(get_MaxBitDepth()) : 8;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_SensorColorMatrix(double matrix[9]) {
  if (!matrix) return E_POINTER;
  std::memcpy(matrix, model_.colorMatrix, sizeof(double) * 9);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_SensorWbGains(unsigned gains[3]) {
  if (!gains) return E_POINTER;
  for (int k = 0; k < 3; ++k) gains[k] = model_.wbMultipliers[k];
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_RawFrameCallback(ZoltcamRawFrameCallback callback, void* ctx) {
  rawFrameCallback_ = callback;
  rawFrameCtx_ = ctx;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_DepthHistogramCallback(ZoltcamDepthHistogramCallback callback, void* ctx) {
  depthHistogram_ = callback;
  depthHistogramCtx_ = ctx;
  // The pair is stored first and then handed to the current processor. With no processor it is
  // only stored, and the call still succeeds.
  if (Active()) HandCallbacks(Active());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_DemosaicCallback(ZoltcamDemosaicCallback callback, void* ctx) {
  demosaic_ = callback;
  demosaicCtx_ = ctx;
  if (Active()) HandCallbacks(Active());
  return S_OK;
}
// Direction 0 .. 3 with a duration, or 4 (stop); the duration must fit the request's encoding.
HRESULT STDMETHODCALLTYPE ZoltcamCore::ST4PlusGuide(unsigned direction, int milliseconds) {
  if (!(descriptor_->flags & MODELFLAG_ST4)) return E_NOTIMPL;
  // The longest duration is 65535 * 30 + 29 = 1,966,079 ms; in whole steps of 30 ms that is still
  // 65,535, the largest 16-bit number. One millisecond more would give 65,536.
  if (direction > 4 || milliseconds < 0 || milliseconds > 65535 * 30 + 29) return E_INVALIDARG;
  // A zero duration makes sense only for direction 4, which stops; for a real direction it is
  // refused.
  if (direction < 4 && milliseconds == 0) return E_INVALIDARG;
  if (!transport_->EnsureReady()) return E_UNEXPECTED;
  return transport_->ST4Guide(direction, static_cast<unsigned>(milliseconds)) >= 0 ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::ST4PlusGuideState() {
  if (!(descriptor_->flags & MODELFLAG_ST4)) return E_NOTIMPL;
  if (!transport_->EnsureReady()) return E_UNEXPECTED;
  uint8_t state = 0;
  if (transport_->VendorRequest(129, 0, 0, &state, 1, true) < 0) return E_FAIL;
  // A non-zero state byte gives S_OK and zero gives S_FALSE. Both are success codes, so
  // SUCCEEDED() cannot tell them apart and a caller has to compare the value itself.
  return state ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::SuspendFrameLimit(int on) {
  // SetTriggerMode works the same switch: it suspends the limiter for a trigger mode and resumes
  // it for video mode. A change of trigger mode therefore also affects what was set here.
  on ? frameRate_.Suspend() : frameRate_.Resume();
  return S_OK;
}

HRESULT ZoltcamCore::PutColour(int value, int low, int high, int which) {
  if (Mono()) return E_NOTIMPL;
  if (value < low || value > high) return E_INVALIDARG;
  ImgProcSettings s;
  if (!Settings(&s)) return E_FAIL;
  // The pipeline takes hue, saturation and brightness together. The current three are loaded and
  // only the chosen one is replaced, so the other two go back unchanged. which must be 0 to 2, as
  // it indexes the array.
  int v[3] = {s.hue, s.saturation, s.brightness};
  v[which] = value;
  return imgproc_put_hue_sat_bright8(Active(), v[0], v[1], v[2]) ? S_OK : E_FAIL;
}

HRESULT ZoltcamCore::GetColour(int* out, int which, int fallback) {
  if (Mono()) return E_NOTIMPL;
  return GetField(
      out, [which](const ImgProcSettings& s) { return which == 0   ? s.hue
                                                      : which == 1 ? s.saturation
                                                                   : s.brightness; },
      E_FAIL, fallback);
}

HRESULT ZoltcamCore::GetFlip(int* on, int bit) {
  // The result is reduced to 0 or 1; without that, the vertical flip would read as 2.
  return GetField(
      on, [bit](const ImgProcSettings& s) { return (s.mirror & bit) ? 1 : 0; }, E_UNEXPECTED);
}

HRESULT ZoltcamCore::PutFlip(int on, int bit) {
  // Only the given bit changes, so the two flips are independent: with mirror at 1, turning the
  // vertical flip on gives 3, and turning the horizontal one off then leaves 2.
  return ChangeSettings([&](ImgProcSettings& s) { s.mirror = on ? s.mirror | bit : s.mirror & ~bit; }, E_UNEXPECTED);
}
// which: 1 auto-exposure, 2 white balance, 3 both.
HRESULT ZoltcamCore::PutRect(RECT* rect, int which) {
  if (!rect) return E_POINTER;
  if (!Active()) return E_UNEXPECTED;
  // Setting both rectangles uses a call of its own rather than the two single ones in turn, so
  // there is one result to check. A rectangle the pipeline refuses comes back as E_INVALIDARG.
  const int ok = which == 1   ? imgproc_put_ae_rect(Active(), rect->left, rect->top, rect->right, rect->bottom)
                 : which == 2 ? imgproc_put_awb_rect(Active(), rect->left, rect->top, rect->right, rect->bottom)
                              : imgproc_put_ae_awb_rect(Active(), rect->left, rect->top, rect->right, rect->bottom);
  return ok ? S_OK : E_INVALIDARG;
}

HRESULT ZoltcamCore::GetRect(RECT* rect, bool ae) {
  if (!rect) return E_POINTER;
  if (!Active()) return E_UNEXPECTED;
  int32_t r[4];
  if (!(ae ? imgproc_get_ae_rect(Active(), r) : imgproc_get_awb_rect(Active(), r))) return E_FAIL;
  *rect = {r[0], r[1], r[2], r[3]};
  return S_OK;
}
// Stage flags keep the processor's worker bit (0x40) as it is.
HRESULT ZoltcamCore::WriteStageFlags(int flags) {
  return ChangeSettings(
      [&](ImgProcSettings& st) {
        // With old flags 0x7F a request for 1 gives 0x41; with 0x3F it gives 0x01. The mask in the
        // second case also stops a caller from turning the worker bit on.
        st.process_flags = static_cast<uint8_t>((st.process_flags & 0x40) ? (flags | 0x40) : (flags & 0x3F));
      },
      E_UNEXPECTED);
}

HRESULT ZoltcamCore::SetTriggerMode(int v) {
  const uint32_t flags = descriptor_->flags;
  if (v < 0 || v > 2) return E_INVALIDARG;
  // A model that lists trigger abilities must list the one asked for. A model that lists none
  // still accepts mode 1 but refuses mode 2. Mode 0 passes for every model.
  if (flags & MODELFLAG_TRIGGER_MASK) {
    if ((v == 1 && !(flags & MODELFLAG_TRIGGER_SOFTWARE)) || (v == 2 && !(flags & MODELFLAG_TRIGGER_EXTERNAL)))
      return E_NOTIMPL;
  } else if (v == 2) {
    return E_NOTIMPL;
  }
  if (v == triggerMode_) return S_FALSE;
  // All that depends on the mode changes while the stream is stopped: the frame limiter, its
  // counters, the stored mode and the transport. No frame is then taken with only some of them
  // switched.
  return WithStreamStopped([&] {
    v ? frameRate_.Suspend() : frameRate_.Resume();
    frameRate_.Reset();
    triggerMode_ = v;
    transport_->ApplyTriggerMode(v);
    // Trigger and video mode each keep their own exposure time, and the one for the new mode is
    // put in force here. This happens only when there is a settings store.
    if (store_) put_ExpoTime(v ? triggerModeTime_ : videoModeTime_);
    return S_OK;
  });
}
// A board that restarts for a new speed is stopped, closed and started again at the new level.
HRESULT ZoltcamCore::SetSpeed(unsigned short level, bool force) {
  if (model_.maxSpeed == 0) return E_UNEXPECTED;
  // A level above the highest is lowered to it, not refused: 9 on a model with a maximum of 3
  // becomes 3. The lowered level is also what is stored.
  level = std::min<unsigned short>(level, model_.maxSpeed);
  if (store_) store_->write_dword("FrameRate", level);
  // If no stream is running, or the board can change speed without a restart, the level is simply
  // applied. The steps further down are only for a running board that needs the restart.
  if (!started_ || !Streaming() || !transport_->RestartOnSpeedChange()) {
    transport_->ApplySpeed(level);
    return S_OK;
  }
  // A restart interrupts the stream, so it is skipped when the level is already in force, unless
  // force asks for it anyway.
  if (!force && level == transport_->Speed()) return S_OK;
  // Called on the stream thread, for example from a callback, this would stop the very thread it
  // runs on, so it is refused before anything is shut down.
  if (threads_.IsStreamThread()) return E_UNEXPECTED;
  StopStreaming();
  transport_->CloseDevice();
  transport_->ApplySpeed(level);
  StartStreaming(true);
  return S_OK;
}

HRESULT ZoltcamCore::RequestHistogram(ZoltcamHistogramCallback callback, void* ctx, uint32_t mode) {
  if (!started_) return E_UNEXPECTED;
  if (!Active()) return E_UNEXPECTED;
  histogramCallback_ = callback;
  histogramCtx_ = ctx;
  // The request is raised last, so that the callback and its context are already in place when the
  // processor acts on it.
  Active()->histogram_request = mode;
  return S_OK;
}

HRESULT ZoltcamCore::DeviceIo(uint8_t request, unsigned address, void* buffer, int length, bool in) {
  if (!buffer) return E_POINTER;
  if (length <= 0 || length > 65535) return E_INVALIDARG;
  if (!transport_->EnsureReady()) return E_UNEXPECTED;
  // The 32-bit address is split over the request's two 16-bit fields, low half first: 0x00012345
  // travels as 0x2345 and 0x0001. The length check above keeps the last cast from cutting anything
  // off.
  return transport_->VendorRequest(request, static_cast<uint16_t>(address), static_cast<uint16_t>(address >> 16),
                                   buffer, static_cast<uint16_t>(length), in) >= 0
             ? S_OK
             : E_FAIL;
}
// Parameter groups: the current settings and the camera's values outside the pipeline.
void ZoltcamCore::CaptureGroup(ParameterGroupEntry* e) {
  *e = ParameterGroupEntry{};
  ImgProcSettings s;
  // The whole settings struct is copied as bytes to offset 256 of the entry, and LoadGroup reads
  // it from the same place. The entry must have room for it there, and a change to the struct's
  // layout changes what saved groups mean.
  if (Settings(&s)) std::memcpy(reinterpret_cast<uint8_t*>(e) + 256, &s, sizeof s);
  e->speed = static_cast<uint8_t>(transport_->Speed());
  e->antiFlicker2 = static_cast<uint8_t>(s.hz);
  // The cooling target is in tenths, so the saved value is held between -30.0 and 30.0.
  e->tecTarget = std::clamp(tecTarget_, -300, 300);
  e->triggerModeExposureTime = triggerModeTime_;
  e->videoModeExposureTime = videoModeTime_;
  if (HasFan()) e->fan = static_cast<uint8_t>(transport_->FanSetting());
}

int ZoltcamCore::LoadGroup(unsigned index) {
  if (!Active() || index >= groups_->Count()) return -1;
  ParameterGroupEntry e;
  groups_->GetGroup(index, &e);
  // An entry with an empty name counts as an unused slot and is refused like an index out of
  // range, before any setting is touched.
  if (!e.name[0]) return -1;
  // The limits come from this model, so a group holding values meant for another range is brought
  // into this camera's range before use. The fan limit is cut to 255 because it is kept in one
  // byte, and it is 0 without a fan.
  GroupClampLimits limits{model_.gainMin, model_.gainMax, model_.expoMin, model_.expoMax,
                          static_cast<uint8_t>(HasFan() ? std::min(transport_->FanMaxSpeed(), 255u) : 0)};
  ClampParameterGroupEntry(&e, tempTintMode_, limits);
  ImgProcSettings s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(&e) + 256, sizeof s);
  // The entry's own anti-flicker field replaces the one in the copied settings. Its top bit is
  // dropped and the rest is capped at 2: 0x81 gives 1 and 0x05 gives 2.
  s.hz = e.antiFlicker2 & 0x7F;
  if (s.hz > 2) s.hz = 2;
  // The settings go in as a whole and are then saved, and the exposure is applied after that,
  // because it is taken from the settings now in force.
  imgproc_set_settings8(Active(), &s);
  imgproc_save_settings8(Active());
  ApplyExposureIfChanged(true);
  if (transport_->IsReady()) {
    // The gain is written without comparing it with lastGain_, but lastGain_ has to follow.
    // Otherwise the next put_ExpoAGain would compare with an old value and might skip a write that
    // is needed.
    lastGain_ = s.expo_gain;
    transport_->WriteGain(s.expo_gain);
  }
  // Boards that restart for a new speed take it the way put_Speed does.
  if (e.speed != transport_->Speed() && e.speed <= model_.maxSpeed) {
    if (descriptor_->flags & (MODELFLAG_SPEEDRESTART | MODELFLAG_CCD))
      put_Speed(e.speed);
    else
      transport_->ApplySpeed(e.speed);
  }
  // proc16_ exists only while high depth is in use, so comparing it with the loaded option bit
  // shows whether the depth has to change. The switch is made only when they differ, and only on
  // models with more than 8 bits.
  if ((descriptor_->flags & MODELFLAG_BITDEPTH_MASK) &&
      ((s.option_bits & kOptionHighDepth) != 0) != (proc16_ != nullptr))
    SetBitDepth((s.option_bits & kOptionHighDepth) != 0);
  // These two are only kept here; SetTriggerMode puts the matching one in force at the next change
  // of mode.
  triggerModeTime_ = e.triggerModeExposureTime;
  videoModeTime_ = e.videoModeExposureTime;
  if (HasFan()) put_Fan(e.fan);
  return 0;
}

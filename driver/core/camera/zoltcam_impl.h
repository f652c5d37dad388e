// `ZoltcamImpl`: the camera object. One instance stands for one opened camera; a model instantiates
// the template with its description (resolution table, counts, pixel size, exposure and gain ranges,
// colour constants) and hands it its transport. The object is not reference counted: AddRef and
// Release answer 2, and its single owner ends it with Close.
//
// The companion interfaces are member sub-objects that forward to the object, so interfaces whose
// methods share a name (IZoltcam::put_Size and IDfc::put_Size) keep their own meaning.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/camera/camera_transport.h"
#include "driver/core/camera/registry_settings.h"
#include "driver/core/camera/stream_threads.h"
#include "driver/core/camera_core/dark_field.h"
#include "driver/core/camera_core/frame_rate.h"
#include "driver/core/camera_core/parameter_group.h"
#include "driver/core/camera_core/plhlper_rules.h"
#include "driver/core/camera_core/pull_copy.h"
#include "driver/core/camera_core/stored_block.h"
#include "driver/core/pipeline/imgproc.h"
#include "driver/core/streaming/grab_stream.h"
#include "driver/core/streaming/image_queues.h"
#include "driver/core/transport/frame_helpers.h"
#include "shared/camera_interfaces.h"

struct ResolutionEntry {
  uint32_t width, height, ratioNumerator, ratioDenominator;
};

// Uncounted IUnknown of a sub-object: everything goes to the camera object.
#define ZOLTCAM_FORWARD_IUNKNOWN                                              \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { \
    return owner->QueryInterface(iid, out);                                   \
  }                                                                           \
  ULONG STDMETHODCALLTYPE AddRef() override {                                 \
    return 2;                                                                 \
  }                                                                           \
  ULONG STDMETHODCALLTYPE Release() override {                                \
    return 2;                                                                 \
  }

template <typename Model>
class ZoltcamImpl : public ZoltcamImplBase {
 public:
  // `registryBase` (may be empty) is the parent of the model's settings key.
  ZoltcamImpl(const ModelDescriptor* descriptor, const std::u16string& registryBase, bool tempTintMode,
              std::unique_ptr<CameraTransport> transport)
      : descriptor_(descriptor), tempTintMode_(tempTintMode), transport_(std::move(transport)) {
    if (!registryBase.empty()) {
      keyPath_ = registryBase + u"\\" + Model::kProductName;
      store_ = std::make_unique<RegistrySettingsStore>(keyPath_);
      previewIndex_ = ReadIndex("PreviewSize", Model::PreviewCount, previewIndex_);
      if (Model::StillCount) stillIndex_ = ReadIndex("StillSize", Model::StillCount, stillIndex_);
    }
    // The stored speed (above the model's highest, or none, gives the highest) and the mode times.
    uint16_t speed = Model::MaxSpeed;
    if (store_) {
      if (const auto v = store_->read_dword("FrameRate"); v && *v <= Model::MaxSpeed) speed = static_cast<uint16_t>(*v);
      videoModeTime_ = ReadClamped("VideoModeTime", Model::kExpoDefault);
      triggerModeTime_ = ReadClamped("TriggerModeTime", Model::kExpoDefault);
    }
    transport_->ApplySpeed(speed);
    groups_ = std::make_unique<ParameterGroup>(keyPath_, tempTintMode, store_.get());
    const ResolutionEntry& r = Model::kResolutions[previewIndex_];
    dfc_ = std::make_unique<IDfcBaseImpl>(static_cast<int>(r.width), static_cast<int>(r.height));
    ImgProcCameraInfo& info = info_;
    info.out_width = info.proc_width = static_cast<int>(r.width);
    info.out_height = info.proc_height = static_cast<int>(r.height);
    info.gain = {Model::kGainMin, Model::kGainMax, Model::kGainDefault};
    info.expo = {Model::kExpoMin, Model::kExpoMax, Model::kExpoDefault};
    info.wb_temp_tint_mode = tempTintMode;
    info.is_color = !(descriptor->flags & MODELFLAG_MONO);
    info.usb3 = (descriptor->flags & MODELFLAG_USB30) != 0;
    info.bitdepth_supported = (descriptor->flags & MODELFLAG_BITDEPTH_MASK) != 0;
    info.input_kind = transport_->SensorPatternKind();
    proc8_ = imgproc_create8(info, store_.get(), nullptr);
    if (proc8_) {
      proc8_->dark_field = dfc_.get();
      proc8_->events = &events_;
      ApplyAutoExposureLimits(proc8_);
    }
    ApplyColourOptions();
  }

  // The create function of a model: null without a transport or when memory runs out.
  static ZoltcamImplBase* Create(const ModelDescriptor* descriptor, const std::u16string& registryBase,
                                 bool tempTintMode, std::unique_ptr<CameraTransport> transport) {
    if (!descriptor || !transport) return nullptr;
    try {
      return new ZoltcamImpl(descriptor, registryBase, tempTintMode, std::move(transport));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  ~ZoltcamImpl() override {
    if (stream_) stream_->StopStreaming();
    if (cpuMonitorHeld_) CpuLoadMonitor::Release();
    if (proc8_) imgproc_destroy8(proc8_);
    if (proc16_) imgproc_destroy16(proc16_);
    if (store_) {
      store_->write_dword("PreviewSize", previewIndex_);
      if (Model::StillCount) store_->write_dword("StillSize", stillIndex_);
      if (HasFan()) store_->write_dword("Fan", static_cast<uint32_t>(transport_->FanSetting()));
    }
  }

  CameraTransport* transport() { return transport_.get(); }
  ImgProcEvents* pipelineEvents() { return &events_; }

  // The stored defect list of a resolution, checked against that resolution's size the first time it
  // is asked for; empty without a stored table.
  const std::vector<ImgProcDefect>& DefectsFor(unsigned index) {
    static const std::vector<ImgProcDefect> kNone;
    if (index >= 2 || index >= Model::PreviewCount) return kNone;
    LoadStoredData();
    if (!defectsChecked_[index]) {
      defectsChecked_[index] = true;
      std::vector<DefectPixel> list = stored_.lists[index];
      ValidateDefectPixelList(&list, static_cast<int>(Model::kResolutions[index].width),
                              static_cast<int>(Model::kResolutions[index].height));
      for (const DefectPixel& d : list) defects_[index].push_back({d.x, d.y, d.usable});
    }
    return defects_[index];
  }
  CFrameRate& frameRate() { return frameRate_; }

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IZoltcam))
      *out = static_cast<IZoltcam*>(this);
    else if (IsEqualIID(iid, IID_IZoltcamStillImage))
      *out = &still_;
    else if (IsEqualIID(iid, IID_IZoltcamSerialNumber))
      *out = &serial_;
    else if (IsEqualIID(iid, IID_IZoltcamInternal))
      *out = &internal_;
    else if (IsEqualIID(iid, IID_IZoltcamProcessFlag))
      *out = &processFlag_;
    else if (IsEqualIID(iid, IID_IZoltcamPgt))
      *out = &pgt_;
    else if (IsEqualIID(iid, IID_IZoltcamInternalInternal))
      *out = &internalInternal_;
    else if (IsEqualIID(iid, IID_IDfc))
      *out = &dfcInterface_;
    else if (IsEqualIID(iid, IID_IZoltcamVersion))
      *out = &version_;
    else if (IsEqualIID(iid, IID_IZoltcamST4))
      *out = &st4_;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 2; }

  // Resolution.
  HRESULT STDMETHODCALLTYPE put_Size(int width, int height) override {
    const int index = FindResolution(width, height, Model::PreviewCount);
    return index < 0 ? E_INVALIDARG : put_eSize(static_cast<unsigned>(index));
  }
  // The first of the first `count` resolutions matching the size; a zero width or height matches any.
  static int FindResolution(int width, int height, unsigned count) {
    if (width == 0 && height == 0) return -1;
    for (unsigned i = 0; i < count; ++i) {
      const ResolutionEntry& r = Model::kResolutions[i];
      if ((width == 0 || r.width == static_cast<uint32_t>(width)) &&
          (height == 0 || r.height == static_cast<uint32_t>(height)))
        return static_cast<int>(i);
    }
    return -1;
  }
  HRESULT STDMETHODCALLTYPE get_Size(int* width, int* height) override {
    return get_Resolution(previewIndex_, width, height);
  }
  HRESULT STDMETHODCALLTYPE put_eSize(unsigned index) override {
    if (index >= Model::PreviewCount) return E_INVALIDARG;
    if (started_) return E_UNEXPECTED;
    if (index != previewIndex_) {
      transport_->ClearRoi();
      previewIndex_ = index;
      SetResolution(index);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_eSize(unsigned* index) override {
    if (!index) return E_POINTER;
    *index = previewIndex_;
    return S_OK;
  }
  unsigned STDMETHODCALLTYPE get_ResolutionNumber() override { return Model::PreviewCount; }
  HRESULT STDMETHODCALLTYPE get_Resolution(unsigned index, int* width, int* height) override {
    if (index >= Model::PreviewCount) return E_INVALIDARG;
    if (width) *width = static_cast<int>(Model::kResolutions[index].width);
    if (height) *height = static_cast<int>(Model::kResolutions[index].height);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResolutionRatio(unsigned index, int* num, int* den) override {
    if (index >= Model::PreviewCount) return E_INVALIDARG;
    if (num) *num = static_cast<int>(Model::kResolutions[index].ratioNumerator);
    if (den) *den = static_cast<int>(Model::kResolutions[index].ratioDenominator);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PixelSize(unsigned index, float* x, float* y) override {
    if (index >= Model::PreviewCount) return E_INVALIDARG;
    if (!x && !y) return E_POINTER;
    const ResolutionEntry& r = Model::kResolutions[index];
    const float ratio = static_cast<float>(r.ratioNumerator) / static_cast<float>(r.ratioDenominator);
    if (x) *x = Model::kPixelWidth * ratio;
    if (y) *y = Model::kPixelHeight * ratio;
    return S_OK;
  }

  // Pipeline-backed settings.
  HRESULT STDMETHODCALLTYPE AutoLevelRange() override {
    if (!started_) return E_UNEXPECTED;
    ImgProcContext* p = Active();
    if (!p) return E_UNEXPECTED;
    std::vector<float> bins(4 * 256);
    if (!imgproc_get_histogram(p, &bins[0], &bins[256], &bins[512], &bins[768])) return E_FAIL;
    const float* h[4] = {&bins[0], &bins[256], &bins[512], &bins[768]};
    uint8_t low[4], high[4];
    AutoLevelCuts(h, &low[0], &high[0]);
    std::fill(low + 1, low + 4, low[0]);
    std::fill(high + 1, high + 4, high[0]);
    return (proc8_ ? imgproc_put_levels8(p, low, high) : imgproc_put_levels16(p, low, high)) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetHistogram(ZoltcamHistogramCallback callback, void* ctx) override {
    return RequestHistogram(callback, ctx, histogramMode_ ? 3 : 1);
  }
  HRESULT STDMETHODCALLTYPE put_ExpoCallback(ZoltcamExpoCallback callback, void* ctx) override {
    expoCallback_ = callback;
    expoCtx_ = ctx;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AutoExpoEnable(int* enable) override {
    return GetField(
        enable, [](const ImgProcSettings& s) { return static_cast<int>(s.ae_enable); }, E_UNEXPECTED);
  }
  HRESULT STDMETHODCALLTYPE put_AutoExpoEnable(int enable) override {
    ImgProcContext* p = Active();
    if (!p) return E_UNEXPECTED;
    {
      std::lock_guard<std::mutex> lock(p->ProcLock);
      if (enable) p->ae.counter = 2;   // auto exposure restarts after two frames
      p->s.ae_enable = enable ? 1 : 0;
    }
    if (p->hz_supported) ApplyExposureIfChanged(false);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AutoExpoTarget(unsigned short* target) override {
    return GetField(
        target, [](const ImgProcSettings& s) { return static_cast<unsigned short>(s.ae_target); }, E_FAIL);
  }
  HRESULT STDMETHODCALLTYPE put_AutoExpoTarget(unsigned short target) override {
    const int t = target & 0xFF;
    if (t < 16 || t > 220) return E_INVALIDARG;
    return Active() && imgproc_put_auto_expo_target(Active(), t) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE AwbGainOnePush(ZoltcamGainCallback callback, void* ctx) override {
    if (!started_) return E_UNEXPECTED;
    gainOnePush_ = callback;
    gainOnePushCtx_ = ctx;
    if (tempTintMode_) return E_NOTIMPL;
    if (!Active()) return E_UNEXPECTED;
    if (Active()->is_color) Active()->onepush_request = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AutoRect(RECT* rect) override { return PutRect(rect, 3); }
  HRESULT STDMETHODCALLTYPE get_AutoRect(RECT* rect) override { return get_AWBRect(rect); }
  HRESULT STDMETHODCALLTYPE put_BlinkRect(int on) override {
    if (!Active()) return E_UNEXPECTED;
    Active()->blink_enable = on;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BlinkRect(int* on) override {
    if (!on) return E_POINTER;
    if (!Active()) return E_UNEXPECTED;
    *on = Active()->blink_enable;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_VignetEnable(int on) override {
    return Active() && imgproc_put_vignette_enable(Active(), on != 0) ? S_OK : E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE get_VignetEnable(int* on) override {
    return GetField(
        on, [](const ImgProcSettings& s) { return static_cast<int>(s.vignet_enable); }, E_UNEXPECTED);
  }
  HRESULT STDMETHODCALLTYPE put_VignetAmount(double amount) override {
    ImgProcSettings s;
    if (!Settings(&s)) return E_UNEXPECTED;
    return imgproc_put_vignette(Active(), amount, s.vignet_midpoint) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_VignetAmount(double* amount) override {
    return GetField(
        amount, [](const ImgProcSettings& s) { return s.vignet_amount; }, E_UNEXPECTED, 0.0);
  }
  HRESULT STDMETHODCALLTYPE put_VignetMidPoint(double mid) override {
    ImgProcSettings s;
    if (!Settings(&s)) return E_UNEXPECTED;
    return imgproc_put_vignette(Active(), s.vignet_amount, mid) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_VignetMidPoint(double* mid) override {
    return GetField(
        mid, [](const ImgProcSettings& s) { return s.vignet_midpoint; }, E_UNEXPECTED, 0.125);
  }
  HRESULT STDMETHODCALLTYPE put_WhiteBalanceGain(int gains[3]) override {
    if (Mono() || tempTintMode_) return E_NOTIMPL;
    if (!gains) return E_POINTER;
    for (int k = 0; k < 3; ++k)
      if (gains[k] < -128 || gains[k] > 128) return E_INVALIDARG;
    if (!Active()) return E_FAIL;
    const int32_t g[3] = {gains[0], gains[1], gains[2]};
    return imgproc_put_wb_gain8(Active(), g) ? S_OK : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_WhiteBalanceGain(int gains[3]) override {
    if (Mono() || tempTintMode_) return E_NOTIMPL;
    if (!gains) return E_POINTER;
    if (!Active()) return E_UNEXPECTED;
    gains[0] = Active()->wb_gains.red - 128;
    gains[1] = Active()->wb_gains.green - 128;
    gains[2] = Active()->wb_gains.blue - 128;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Hue(int hue) override { return PutColour(hue, -180, 180, 0); }
  HRESULT STDMETHODCALLTYPE get_Hue(int* hue) override { return GetColour(hue, 0, 0); }
  HRESULT STDMETHODCALLTYPE put_Saturation(int saturation) override { return PutColour(saturation, 0, 255, 1); }
  HRESULT STDMETHODCALLTYPE get_Saturation(int* saturation) override { return GetColour(saturation, 1, 128); }
  HRESULT STDMETHODCALLTYPE put_Brightness(int brightness) override { return PutColour(brightness, -64, 64, 2); }
  HRESULT STDMETHODCALLTYPE get_Brightness(int* brightness) override { return GetColour(brightness, 2, 0); }
  HRESULT STDMETHODCALLTYPE get_ExpoTime(unsigned* us) override {
    return GetField(
        us, [](const ImgProcSettings& s) { return static_cast<unsigned>(s.expo_time); }, E_UNEXPECTED,
        static_cast<unsigned>(Model::kExpoDefault));
  }
  HRESULT STDMETHODCALLTYPE put_ExpoTime(unsigned us) override {
    if (us < Model::kExpoMin || us > Model::kExpoMax) return E_INVALIDARG;
    if (!Active() || !imgproc_put_expo_time(Active(), us)) return E_FAIL;
    ApplyExposureIfChanged(false);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExpoAGain(unsigned short* percent) override {
    return GetField(
        percent, [](const ImgProcSettings& s) { return static_cast<unsigned short>(s.expo_gain); }, E_UNEXPECTED,
        static_cast<unsigned short>(Model::kGainDefault));
  }
  HRESULT STDMETHODCALLTYPE put_ExpoAGain(unsigned short percent) override {
    if (percent < Model::kGainMin || percent > Model::kGainMax) return E_INVALIDARG;
    if (!Active() || !imgproc_put_expo_gain(Active(), percent)) return E_FAIL;
    if (percent != lastGain_ && transport_->IsReady()) {
      lastGain_ = percent;
      transport_->WriteGain(percent);
    }
    NotifyExposure();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_LevelRange(unsigned short low[4], unsigned short high[4]) override {
    if (!low || !high) return E_POINTER;
    if (!Active()) return E_UNEXPECTED;
    uint8_t l[4], h[4];
    for (int k = 0; k < 4; ++k) {
      l[k] = static_cast<uint8_t>(low[k]);
      h[k] = static_cast<uint8_t>(high[k]);
      if (l[k] >= h[k]) l[k] = 0, h[k] = 255;
    }
    return imgproc_put_levels8(Active(), l, h) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_LevelRange(unsigned short low[4], unsigned short high[4]) override {
    if (!low || !high) return E_POINTER;
    ImgProcSettings s;
    if (!Settings(&s)) return E_UNEXPECTED;
    for (int k = 0; k < 4; ++k) low[k] = s.level_low[k], high[k] = s.level_high[k];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Contrast(int* contrast) override {
    return GetField(
        contrast, [](const ImgProcSettings& s) { return s.contrast; }, E_FAIL, 0);
  }
  HRESULT STDMETHODCALLTYPE put_Contrast(int contrast) override {
    if (contrast < -100 || contrast > 100) return E_INVALIDARG;
    ImgProcSettings s;
    if (!Settings(&s)) return E_FAIL;
    return imgproc_put_contrast_gamma8(Active(), contrast, s.gamma) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_Gamma(int* gamma) override {
    return GetField(
        gamma, [](const ImgProcSettings& s) { return s.gamma; }, E_FAIL, 100);
  }
  HRESULT STDMETHODCALLTYPE put_Gamma(int gamma) override {
    if (gamma < 20 || gamma > 180) return E_INVALIDARG;
    ImgProcSettings s;
    if (!Settings(&s)) return E_FAIL;
    return imgproc_put_contrast_gamma8(Active(), s.contrast, gamma) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_Chrome(int* mono) override {
    if (!mono) return E_POINTER;
    if (Mono()) {
      *mono = 1;
      return S_FALSE;
    }
    return GetField(
        mono, [](const ImgProcSettings& s) { return static_cast<int>(s.mono_enable); }, E_UNEXPECTED);
  }
  HRESULT STDMETHODCALLTYPE put_Chrome(int mono) override {
    if (Mono()) return E_NOTIMPL;
    const HRESULT hr = ChangeSettings([&](ImgProcSettings& s) { s.mono_enable = mono ? 1 : 0; }, E_UNEXPECTED);
    if (hr == S_OK && started_) {
      if (chromeCallback_) chromeCallback_(chromeCtx_);
      if (eventMode_) RaiseEvent(ZOLTCAM_EVENT_CHROME);
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_VFlip(int* on) override { return GetFlip(on, 2); }
  HRESULT STDMETHODCALLTYPE put_VFlip(int on) override { return PutFlip(on, 2); }
  HRESULT STDMETHODCALLTYPE get_HFlip(int* on) override { return GetFlip(on, 1); }
  HRESULT STDMETHODCALLTYPE put_HFlip(int on) override { return PutFlip(on, 1); }
  HRESULT STDMETHODCALLTYPE put_Speed(unsigned short level) override { return SetSpeed(level, false); }
  HRESULT STDMETHODCALLTYPE get_Speed(unsigned short* level) override {
    if (Model::MaxSpeed == 0) return E_UNEXPECTED;
    if (!level) return E_POINTER;
    *level = transport_->Speed();
    return S_OK;
  }
  unsigned STDMETHODCALLTYPE get_MaxSpeed() override { return Model::MaxSpeed; }
  HRESULT STDMETHODCALLTYPE put_HZ(int hz) override {
    if (hz < 0 || hz > 2) return E_INVALIDARG;
    ImgProcSettings st;
    if (!Settings(&st)) return E_UNEXPECTED;
    if (!Active()->hz_supported || st.hz == hz) return S_OK;
    const HRESULT hr = ChangeSettings([&](ImgProcSettings& s) { s.hz = hz; }, E_UNEXPECTED);
    if (hr == S_OK && !st.ae_enable) ApplyExposureIfChanged(false);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_HZ(int* hz) override {
    if (!hz) return E_POINTER;
    if (!Active()) return E_UNEXPECTED;
    if (!Active()->hz_supported) {
      *hz = 2;
      return S_OK;
    }
    return GetField(
        hz, [](const ImgProcSettings& s) { return s.hz; }, E_UNEXPECTED);
  }
  HRESULT STDMETHODCALLTYPE put_Skip(int) override {
    if (!(descriptor_->flags & MODELFLAG_BINSKIP)) return E_NOTIMPL;
    if (store_) store_->write_dword("Skip", 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Skip(int* skip) override {
    if (!(descriptor_->flags & MODELFLAG_BINSKIP)) return E_NOTIMPL;
    if (!skip) return E_POINTER;
    *skip = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ChromeCallback(ZoltcamChromeCallback callback, void* ctx) override {
    chromeCallback_ = callback;
    chromeCtx_ = ctx;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExpTimeRange(unsigned* min, unsigned* max, unsigned* def) override {
    if (min) *min = Model::kExpoMin;
    if (max) *max = Model::kExpoMax;
    if (def) *def = Model::kExpoDefault;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExpoAGainRange(unsigned short* min, unsigned short* max, unsigned short* def) override {
    if (min) *min = Model::kGainMin;
    if (max) *max = Model::kGainMax;
    if (def) *def = Model::kGainDefault;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TempTint(int temp, int tint) override {
    if (Mono() || !tempTintMode_) return E_NOTIMPL;
    if (temp < 2000 || temp > 15000 || tint < 200 || tint > 2500) return E_INVALIDARG;
    return Active() && imgproc_put_temp_tint8(Active(), temp, tint) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_TempTint(int* temp, int* tint) override {
    if (Mono() || !tempTintMode_) return E_NOTIMPL;
    if (!temp && !tint) return E_POINTER;
    ImgProcSettings s;
    if (!Settings(&s)) return E_UNEXPECTED;
    if (temp) *temp = s.wb_temp;
    if (tint) *tint = s.wb_tint;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_VignetAmountInt(int amount) override {
    return put_VignetAmount(amount * 3.14159265358979323846 / 180.0 * 0.6);
  }
  HRESULT STDMETHODCALLTYPE get_VignetAmountInt(int* amount) override {
    if (!amount) return E_POINTER;
    double v = 0;
    const HRESULT hr = get_VignetAmount(&v);
    *amount = static_cast<int>(v * 180.0 / (0.6 * 3.14159265358979323846));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE put_VignetMidPointInt(int mid) override { return put_VignetMidPoint(mid / 100.0 * 0.25); }
  HRESULT STDMETHODCALLTYPE get_VignetMidPointInt(int* mid) override {
    if (!mid) return E_POINTER;
    double v = 0;
    const HRESULT hr = get_VignetMidPoint(&v);
    *mid = static_cast<int>(v * 100 * 4);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE AwbTempTintOnePush(ZoltcamTempTintCallback callback, void* ctx) override {
    if (Mono()) return E_NOTIMPL;
    if (!started_) return E_UNEXPECTED;
    tempTintOnePush_ = callback;
    tempTintOnePushCtx_ = ctx;
    if (!tempTintMode_) return E_NOTIMPL;
    if (!Active()) return E_UNEXPECTED;
    Active()->onepush_request = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AWBRect(RECT* rect) override { return PutRect(rect, 2); }
  HRESULT STDMETHODCALLTYPE get_AWBRect(RECT* rect) override { return GetRect(rect, false); }
  HRESULT STDMETHODCALLTYPE put_AERect(RECT* rect) override { return PutRect(rect, 1); }
  HRESULT STDMETHODCALLTYPE get_AERect(RECT* rect) override { return GetRect(rect, true); }
  unsigned STDMETHODCALLTYPE get_MonoMode() override { return Mono() ? 0 : 1; }
  // The limits are kept (a 0 leaves its limit as it is) and every processor made later starts with
  // them, so that they survive resolution and bit-depth changes.
  HRESULT STDMETHODCALLTYPE put_AutoExpoLimit(unsigned maxTime, unsigned short maxGain) override {
    if (maxTime) aeLimitTime_ = std::min<uint32_t>(maxTime, Model::kExpoMax);
    if (maxGain) aeLimitGain_ = std::min<uint16_t>(maxGain, Model::kGainMax);
    std::lock_guard<std::mutex> hold(processorLock_);
    if (ImgProcContext* p = Active()) ApplyAutoExposureLimits(p);
    return S_OK;
  }
  // A processor's auto exposure may go up to the kept limits: each limit above the processor's
  // minimum replaces the model's maximum.
  void ApplyAutoExposureLimits(ImgProcContext* p) const {
    p->ae_time_max = aeLimitTime_ > p->ae_time_min ? aeLimitTime_ : static_cast<uint32_t>(Model::kExpoMax);
    p->ae_gain_max = aeLimitGain_ > p->ae_gain_min ? aeLimitGain_ : static_cast<uint16_t>(Model::kGainMax);
  }
  uint32_t AutoExposureTimeLimit() const { return Active() ? Active()->ae_time_max : 0; }
  uint16_t AutoExposureGainLimit() const { return Active() ? Active()->ae_gain_max : 0; }
  HRESULT STDMETHODCALLTYPE get_RealExpoTime(unsigned* us) override {
    if (!us) return E_POINTER;
    ImgProcSettings s;
    if (!Settings(&s)) return E_UNEXPECTED;
    *us = imgproc_round_exposure_to_mains(Active(), s.expo_time);
    return S_OK;
  }
  unsigned STDMETHODCALLTYPE get_MaxBitDepth() override { return ModelMaxBitDepth(descriptor_->flags); }
  HRESULT STDMETHODCALLTYPE get_BitDepth(int* high) override {
    if (!high) return E_POINTER;
    ImgProcSettings s;
    *high = Settings(&s) && Active()->bitdepth_supported && (s.option_bits & kOptionHighDepth) ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_BitDepth(int high) override { return put_Option(6, high); }
  HRESULT STDMETHODCALLTYPE get_Temperature(short* tenths) override {
    if (!(descriptor_->flags & MODELFLAG_TEMPERATURE)) return E_NOTIMPL;
    if (!tenths) return E_POINTER;
    int16_t t = 0;
    if (!transport_->GetTemperature(&t)) return E_NOTIMPL;
    *tenths = t;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Temperature(short tenths) override {
    if (!(descriptor_->flags & MODELFLAG_TEMPERATURE)) return E_NOTIMPL;
    return transport_->PutTemperature(tenths) ? S_OK : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) override {
    if ((x | y | width | height) & 1) return E_INVALIDARG;
    const ResolutionEntry& r = Model::kResolutions[previewIndex_];
    const unsigned W = r.width, H = r.height;
    if (x || y || width) {
      if (width < 16 || height < 16 || x >= W || y >= H || width > W || height > H || x + width > W || y + height > H)
        return E_INVALIDARG;
    } else if (height) {
      return E_INVALIDARG;
    }
    const bool set = x || y || ((width || height) && (width != W || height != H));
    TransportRect rect{};
    unsigned w = W, h = H;
    if (set) {
      rect = {static_cast<int32_t>(x), static_cast<int32_t>(H - y - height), static_cast<int32_t>(x + width),
              static_cast<int32_t>(H - y)};
      w = width;
      h = height;
    }
    if (!transport_->SetRequestedRoi(rect)) return S_OK;
    transport_->OnRoiSet();
    dfc_->Resize(static_cast<int>(w), static_cast<int>(h));
    if (started_ && triggerMode_ && Streaming()) WaitRoiTaken();
    return S_OK;
  }
  // In a trigger mode a read may wait long for its frame: it is stopped so the grab thread takes the
  // new region. The wait ends once it has, once the grab thread sits waiting for a trigger (it takes
  // the region with its next frame), or after a second; never on a trigger that does not come.
  void WaitRoiTaken() {
    UsbStopEvent* stop = stream_->stopEvent();
    if (!stop || threads_.IsStreamThread()) return;
    stop->Set();
    const DWORD start = GetTickCount();
    while (stream_->grabRunState() != kGrabStopped && transport_->RoiChanged() && !stream_->waitingForTrigger() &&
           GetTickCount() - start < kRoiWaitMs)
      Sleep(10);
    if (stream_->grabRunState() != kGrabStopped) stop->Reset();
  }
  HRESULT STDMETHODCALLTYPE get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height) override {
    const ResolutionEntry& r = Model::kResolutions[previewIndex_];
    const TransportRect t = transport_->RequestedRoi();
    const bool none = t == TransportRect{};
    if (x) *x = none ? 0 : t.left;
    if (y) *y = none ? 0 : r.height - t.bottom;
    if (width) *width = none ? r.width : t.right - t.left;
    if (height) *height = none ? r.height : t.bottom - t.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Fan(int* speed) override {
    if (!HasFan()) return E_NOTIMPL;
    if (!speed) return E_POINTER;
    *speed = transport_->FanSetting();
    return S_OK;
  }
  // The board's fan: a level above its highest is refused; otherwise the setting is kept and written,
  // and a refused write answers E_UNEXPECTED.
  HRESULT STDMETHODCALLTYPE put_Fan(int level) override {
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
  HRESULT STDMETHODCALLTYPE get_Tec(int* on) override {
    if (!(descriptor_->flags & MODELFLAG_TEC)) return E_NOTIMPL;
    if (!on) return E_POINTER;
    *on = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Tec(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TecTarget(int* tenths) override {
    if (!(descriptor_->flags & MODELFLAG_TEC)) return E_NOTIMPL;
    if (!tenths) return E_POINTER;
    *tenths = tecTarget_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TecTarget(int) override { return E_NOTIMPL; }
  unsigned STDMETHODCALLTYPE get_BoardType() override { return transport_->BoardType(); }
  unsigned STDMETHODCALLTYPE get_FanMaxSpeed() override {
    return HasFan() ? transport_->FanMaxSpeed() : static_cast<unsigned>(E_NOTIMPL);
  }
  HRESULT STDMETHODCALLTYPE get_FrameRate(unsigned* frames, unsigned* time, unsigned* total) override {
    if (!frames && !time && !total) return E_POINTER;
    frameRate_.GetRate(frames, time, total);
    return S_OK;
  }

  // Streaming: starting, stopping, triggers and delivery (grab and callback threads of GrabStream, this
  // object as their frame source and delivery sink).
  HRESULT STDMETHODCALLTYPE StartCapture(ZoltcamDataCallback data, ZoltcamDataExCallback dataEx,
                                         ZoltcamBufferCallback buffers, void* ctx, ZoltcamStreamEventCallback event,
                                         void* eventCtx, HWND window, UINT message, int hold) override {
    if (started_) return E_UNEXPECTED;
    CpuLoadMonitor::AddRef();
    cpuMonitorHeld_ = true;
    frameRate_.Reset();
    started_ = true;
    hold_ = hold != 0;
    if (Active()) Active()->blink_enable = 0;
    dataCallback_ = data;
    dataExCallback_ = dataEx;
    bufferCallback_ = buffers;
    dataCtx_ = ctx;
    tempTintOnePush_ = nullptr;
    gainOnePush_ = nullptr;
    streamEvent_ = event;
    streamEventCtx_ = event ? eventCtx : nullptr;
    window_ = event ? nullptr : window;
    message_ = message;
    eventMode_ = event || window;
    bool ok = true;
    if (eventMode_) {
      expoCallback_ = nullptr;
      chromeCallback_ = nullptr;
      ok = queues_.FillPool(3, PreviewImageBytes());
    }
    if (!ok || FAILED(StartStreaming(true))) {
      Shutdown();
      return E_FAIL;
    }
    return S_OK;
  }
  // Stops streaming and closes the device. Refused on the camera's own streaming threads (from inside
  // a callback), where waiting for those threads could never end.
  HRESULT STDMETHODCALLTYPE Shutdown() override {
    if (threads_.IsStreamThread()) return E_UNEXPECTED;
    if (cpuMonitorHeld_) {
      CpuLoadMonitor::Release();
      cpuMonitorHeld_ = false;
    }
    if (stream_) {
      StopStreaming();
      stream_->ReplaceStopEvent(nullptr);
    }
    transport_->CloseDevice();
    std::vector<uint8_t>().swap(imageBuffer_);
    std::vector<uint8_t>().swap(stillBuffer_);
    queues_.FreeAll();
    started_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    if (FAILED(Shutdown())) return E_UNEXPECTED;
    delete this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Snap(int index) override {
    if (!started_ || triggerMode_ || !Streaming()) return E_UNEXPECTED;
    if (index == -1) index = static_cast<int>(stillIndex_);
    if (index != static_cast<int>(previewIndex_)) {
      if (Model::StillCount == 0) return E_NOTIMPL;
      if (static_cast<unsigned>(index) >= Model::StillCount) return E_INVALIDARG;
    }
    return stream_->Snap(index) == kTransportOk ? S_OK : E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE Trigger(unsigned short count) override {
    if ((descriptor_->flags & MODELFLAG_TRIGGER_SINGLE) && count > 1) return E_INVALIDARG;
    if (!started_ || !triggerMode_ || !Streaming()) return E_UNEXPECTED;
    // The ready frames and queued images go first; a board with its own trigger then gets the count.
    queues_.FlushLive();
    const int32_t r = stream_->Trigger(count);
    if (r == kTransportNotImpl) return transport_->Trigger(count) >= 0 ? S_OK : E_FAIL;
    return r == kTransportOk ? S_OK : E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE SetDeliveryMode(int held) override {
    hold_ = held != 0;
    if (stream_) stream_->SetDeliveryMode(held != 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Flush() override {
    if (stream_) stream_->Flush();
    queues_.FlushLive();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PullImage(void* buffer, int bits, int* width, int* height) override {
    return Pull(false, buffer, bits, width, height);
  }
  HRESULT STDMETHODCALLTYPE PullStillImage(void* buffer, int bits, int* width, int* height) override {
    return Pull(true, buffer, bits, width, height);
  }
  // Pull mode: the next frame processed on the caller's thread into its buffer. S_FALSE when none came
  // before the stream stopped or the caller's event was signalled.
  HRESULT STDMETHODCALLTYPE WaitFrame(void* buffer, int size, HANDLE event) override {
    if (!stream_) return S_FALSE;
    if (stream_->lastGrabResult() < 0) return stream_->grabRunState() != kGrabStopped ? E_FAIL : S_FALSE;
    if (!buffer || size < 0 || static_cast<uint64_t>(size) < PreviewImageBytes()) return E_FAIL;
    auto* out = static_cast<uint8_t*>(buffer);
    for (;;) {
      if (stream_->grabRunState() == kGrabStopped) return S_FALSE;
      const int r = stream_->WaitFrame([&](GrabFrame& node) { RenderFrame(node, out, nullptr); }, kPullSliceMs);
      if (r == 1) return S_OK;
      if (r < 0) return E_FAIL;
      if (event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return S_FALSE;
    }
  }
  HRESULT STDMETHODCALLTYPE CaptureStill(void* buffer, int size, HANDLE abortEvent) override {
    if (!started_ || !Streaming()) return E_FAIL;
    const unsigned index = Model::StillCount ? stillIndex_ : previewIndex_;
    const ResolutionEntry& r = Model::kResolutions[index];
    const uint64_t bytes = StillImageBytes(r.width, r.height);
    if (!buffer || size < 0 || static_cast<uint64_t>(size) < bytes) return E_FAIL;
    // The caller's abort event ends the still's read through the stream's stop event.
    UsbStopEvent* stop = stream_->stopEvent();
    HANDLE wait = nullptr;
    if (abortEvent && stop)
      RegisterWaitForSingleObject(&wait, abortEvent, &AbortStill, stop, INFINITE, WT_EXECUTEONLYONCE);
    const int result =
        stream_->CaptureStill([&] { return ReadStillAt(index, static_cast<uint8_t*>(buffer), nullptr); });
    if (wait) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
    if (result == GrabStream::kStillNotPaused) return E_FAIL;
    if (result < 0) return S_FALSE;
    if (stop && stop->IsSet() && stream_->grabRunState() != kGrabStopped) stop->Reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PullImageRecord(QueuedImage* record) override { return PopRecord(false, record); }
  HRESULT STDMETHODCALLTYPE PullStillImageRecord(QueuedImage* record) override { return PopRecord(true, record); }
  // Only buffers this camera handed out are taken back (E_INVALIDARG otherwise, and for the second
  // return of the same buffer).
  HRESULT STDMETHODCALLTYPE ReturnImageRecord(const QueuedImage* record) override {
    if (!record) return E_POINTER;
    ImageRecord r{static_cast<uint8_t*>(record->image), record->width, record->height, record->bits16};
    return queues_.ReturnImageRecord(&r) ? S_OK : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE FreeImageRecord(const QueuedImage* record) override {
    if (!record) return E_POINTER;
    ImageRecord r{static_cast<uint8_t*>(record->image), record->width, record->height, record->bits16};
    return queues_.FreeImageRecord(&r) ? S_OK : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE put_LatestOnly(int on) override {
    latestOnly_ = on != 0;
    if (stream_) stream_->SetLatestOnly(latestOnly_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LatestOnly(int* on) override {
    if (!on) return E_POINTER;
    *on = latestOnly_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ProcessMode(int mode) override {
    if (mode != 0 && mode != 1) return E_INVALIDARG;
    return WriteStageFlags(mode ? 1 : 0x3F);
  }
  HRESULT STDMETHODCALLTYPE get_ProcessMode(int* mode) override {
    if (!mode) return E_POINTER;
    ImgProcSettings st;
    *mode = proc8_ && imgproc_get_settings(proc8_, &st) && (st.process_flags & 0x3F) == 1 ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved112() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved113() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Negative(int on) override {
    return ChangeSettings(
        [&](ImgProcSettings& s) { s.option_bits = on ? s.option_bits | kOptionNegative : s.option_bits & ~1u; },
        E_UNEXPECTED);
  }
  HRESULT STDMETHODCALLTYPE get_Negative(int* on) override {
    return GetField(
        on, [](const ImgProcSettings& s) { return static_cast<int>(s.option_bits & kOptionNegative); }, E_UNEXPECTED);
  }
  HRESULT STDMETHODCALLTYPE WriteDeviceRegister(unsigned short page, unsigned short reg,
                                                unsigned short value) override {
    if (!transport_->EnsureReady()) return E_UNEXPECTED;
    const auto index = static_cast<uint16_t>(page << 8 | reg);
    return transport_->VendorRequest(237, value, index, nullptr, 0, false) >= 0 ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE put_Option(unsigned option, int value) override {
    const uint32_t flags = descriptor_->flags;
    switch (option) {
      case 1:
        noFrameWatch_ = value != 0;
        if (stream_) stream_->SetNoFrameWatch(noFrameWatch_);
        return S_OK;
      case 2:
        if (value < 0 || value > 2) return E_INVALIDARG;
        if (static_cast<unsigned>(value) == threadPriority_) return S_FALSE;
        threadPriority_ = static_cast<unsigned>(value);
        threads_.SetPriority(threadPriority_);
        return S_OK;
      case 3: return put_ProcessMode(value);
      case 4:
        if (started_) return E_UNEXPECTED;
        rawOutput_ = value != 0;
        return S_OK;
      case 5: histogramMode_ = value != 0; return S_OK;
      case 6: return SetBitDepth(value != 0);
      case 7: return put_Fan(value);
      case 8: return put_Tec(value);
      case 9:
      case 10: {
        const int stage = option == 9 ? 0x04 : 0x02;
        if (flags & MODELFLAG_OPTIONS_IN_FPGA) {
          if (!transport_->EnsureReady()) return E_UNEXPECTED;
          return transport_->WriteFpgaRegister(option == 9 ? 2 : 3, value ? 1 : 0) >= 0 ? S_OK : E_FAIL;
        }
        ImgProcSettings st;
        if (!Settings(&st)) return E_UNEXPECTED;
        return WriteStageFlags(value ? st.process_flags | stage : st.process_flags & ~stage);
      }
      case 11: return SetTriggerMode(value);
      case 12:
        if (!(flags & MODELFLAG_BITDEPTH_MASK)) return E_NOTIMPL;
        if (started_) return E_UNEXPECTED;
        rgb48_ = value != 0;
        return S_OK;
      case 13:
      case 14: {
        bool& on = option == 13 ? colorMatrixOn_ : wbMultipliersOn_;
        if (on == (value != 0)) return S_FALSE;
        on = value != 0;
        ApplyColourOptions();
        return S_OK;
      }
      case 15: return put_TecTarget(value);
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
  HRESULT STDMETHODCALLTYPE get_Option(unsigned option, int* value) override {
    if (option < 1 || option > 18) return E_INVALIDARG;
    if (!value) return E_POINTER;
    ImgProcSettings st{};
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
  HRESULT STDMETHODCALLTYPE ReadDeviceMemory(unsigned address, void* buffer, int length) override {
    return DeviceIo(0xEE, address, buffer, length, true);
  }
  HRESULT STDMETHODCALLTYPE WriteDeviceMemory(unsigned address, const void* data, int length) override {
    return DeviceIo(0xEE, address, const_cast<void*>(data), length, false);
  }
  HRESULT STDMETHODCALLTYPE ReadDeviceData(void* buffer, int length) override {
    return DeviceIo(0x21, 0, buffer, length, true);
  }
  HRESULT STDMETHODCALLTYPE WriteDeviceData(const void* data, int length) override {
    return DeviceIo(0x21, 0, const_cast<void*>(data), length, false);
  }
  HRESULT STDMETHODCALLTYPE get_RawFormat(DWORD* fourcc, int* bits) override {
    if (!fourcc && !bits) return E_POINTER;
    if (fourcc) *fourcc = Active() ? imgproc_bayer_fourcc(Active()->bayer_phase) : 0;
    if (bits) {
      int high = 0;
      get_BitDepth(&high);
      *bits = high ? static_cast<int>(get_MaxBitDepth()) : 8;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SensorColorMatrix(double matrix[9]) override {
    if (!matrix) return E_POINTER;
    std::memcpy(matrix, Model::kColorMatrix, sizeof(double) * 9);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SensorWbGains(unsigned gains[3]) override {
    if (!gains) return E_POINTER;
    for (int k = 0; k < 3; ++k) gains[k] = Model::kWbMultipliers[k];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RawFrameCallback(ZoltcamRawFrameCallback callback, void* ctx) override {
    rawFrameCallback_ = callback;
    rawFrameCtx_ = ctx;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DepthHistogramCallback(ZoltcamDepthHistogramCallback callback, void* ctx) override {
    depthHistogram_ = callback;
    depthHistogramCtx_ = ctx;
    if (Active()) HandCallbacks(Active());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DemosaicCallback(ZoltcamDemosaicCallback callback, void* ctx) override {
    demosaic_ = callback;
    demosaicCtx_ = ctx;
    if (Active()) HandCallbacks(Active());
    return S_OK;
  }
  // Direction 0 .. 3 with a duration, or 4 (stop); the duration must fit the request's encoding.
  HRESULT STDMETHODCALLTYPE ST4PlusGuide(unsigned direction, int milliseconds) override {
    if (!(descriptor_->flags & MODELFLAG_ST4)) return E_NOTIMPL;
    if (direction > 4 || milliseconds < 0 || milliseconds > 65535 * 30 + 29) return E_INVALIDARG;
    if (direction < 4 && milliseconds == 0) return E_INVALIDARG;
    if (!transport_->EnsureReady()) return E_UNEXPECTED;
    return transport_->ST4Guide(direction, static_cast<unsigned>(milliseconds)) >= 0 ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ST4PlusGuideState() override {
    if (!(descriptor_->flags & MODELFLAG_ST4)) return E_NOTIMPL;
    if (!transport_->EnsureReady()) return E_UNEXPECTED;
    uint8_t state = 0;
    if (transport_->VendorRequest(129, 0, 0, &state, 1, true) < 0) return E_FAIL;
    return state ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE SuspendFrameLimit(int on) override {
    on ? frameRate_.Suspend() : frameRate_.Resume();
    return S_OK;
  }

 protected:
  ImgProcContext* Active() const { return proc8_ ? proc8_ : proc16_; }

 private:
  uint32_t ReadClamped(const char* name, uint32_t fallback) {
    const auto v = store_->read_dword(name);
    return v ? std::clamp<uint32_t>(*v, Model::kExpoMin, Model::kExpoMax) : fallback;
  }
  unsigned ReadIndex(const char* name, unsigned count, unsigned fallback) {
    const auto v = store_->read_dword(name);
    if (count == 0) return 0;
    if (!v) return fallback;
    return std::min<unsigned>(*v, count - 1);
  }
  // The sizes a camera starts on with nothing stored: the model's kDefaultPreviewIndex and
  // kDefaultStillIndex where it names them, else the first.
  static constexpr unsigned DefaultPreviewIndex() {
    if constexpr (requires { Model::kDefaultPreviewIndex; }) {
      static_assert(Model::kDefaultPreviewIndex < Model::PreviewCount);
      return Model::kDefaultPreviewIndex;
    }
    return 0;
  }
  static constexpr unsigned DefaultStillIndex() {
    if constexpr (requires { Model::kDefaultStillIndex; }) {
      static_assert(Model::kDefaultStillIndex < Model::StillCount);
      return Model::kDefaultStillIndex;
    }
    return 0;
  }
  // A model's raw tone table (kRawToneTable, 256 entries) as the 8-bit processor takes it: every raw sample
  // goes through it before demosaicing while the processor's raw-table stage (option 9) is on. Null for
  // models without one and for the high-bit-depth processor.
  static const uint16_t* RawToneTable8() {
    if constexpr (requires { Model::kRawToneTable; }) {
      static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = (*Model::kRawToneTable)[i];
        return t;
      }();
      return table.data();
    }
    return nullptr;
  }
  bool Mono() const { return (descriptor_->flags & MODELFLAG_MONO) != 0; }
  bool HasFan() const { return (descriptor_->flags & MODELFLAG_FAN) != 0; }
  bool Settings(ImgProcSettings* s) const { return Active() && imgproc_get_settings(Active(), s); }
  template <typename T, typename Get>
  HRESULT GetField(T* out, Get get, HRESULT none, T fallback = T{}) {
    if (!out) return E_POINTER;
    ImgProcSettings s;
    if (!Settings(&s)) {
      *out = fallback;
      return none;
    }
    *out = static_cast<T>(get(s));
    return S_OK;
  }
  template <typename Change>
  HRESULT ChangeSettings(Change change, HRESULT none) {
    ImgProcSettings s;
    if (!Settings(&s)) return none;
    change(s);
    return imgproc_set_settings8(Active(), &s) ? S_OK : E_FAIL;
  }
  HRESULT PutColour(int value, int low, int high, int which) {
    if (Mono()) return E_NOTIMPL;
    if (value < low || value > high) return E_INVALIDARG;
    ImgProcSettings s;
    if (!Settings(&s)) return E_FAIL;
    int v[3] = {s.hue, s.saturation, s.brightness};
    v[which] = value;
    return imgproc_put_hue_sat_bright8(Active(), v[0], v[1], v[2]) ? S_OK : E_FAIL;
  }
  HRESULT GetColour(int* out, int which, int fallback) {
    if (Mono()) return E_NOTIMPL;
    return GetField(
        out,
        [which](const ImgProcSettings& s) { return which == 0   ? s.hue
                                                   : which == 1 ? s.saturation
                                                                : s.brightness; },
        E_FAIL, fallback);
  }
  HRESULT GetFlip(int* on, int bit) {
    return GetField(
        on, [bit](const ImgProcSettings& s) { return (s.mirror & bit) ? 1 : 0; }, E_UNEXPECTED);
  }
  HRESULT PutFlip(int on, int bit) {
    return ChangeSettings([&](ImgProcSettings& s) { s.mirror = on ? s.mirror | bit : s.mirror & ~bit; }, E_UNEXPECTED);
  }
  // which: 1 auto-exposure, 2 white balance, 3 both.
  HRESULT PutRect(RECT* rect, int which) {
    if (!rect) return E_POINTER;
    if (!Active()) return E_UNEXPECTED;
    const int ok = which == 1   ? imgproc_put_ae_rect(Active(), rect->left, rect->top, rect->right, rect->bottom)
                   : which == 2 ? imgproc_put_awb_rect(Active(), rect->left, rect->top, rect->right, rect->bottom)
                                : imgproc_put_ae_awb_rect(Active(), rect->left, rect->top, rect->right, rect->bottom);
    return ok ? S_OK : E_INVALIDARG;
  }
  HRESULT GetRect(RECT* rect, bool ae) {
    if (!rect) return E_POINTER;
    if (!Active()) return E_UNEXPECTED;
    int32_t r[4];
    if (!(ae ? imgproc_get_ae_rect(Active(), r) : imgproc_get_awb_rect(Active(), r))) return E_FAIL;
    *rect = {r[0], r[1], r[2], r[3]};
    return S_OK;
  }
  // Stage flags keep the processor's worker bit (0x40) as it is.
  HRESULT WriteStageFlags(int flags) {
    return ChangeSettings(
        [&](ImgProcSettings& st) {
          st.process_flags = static_cast<uint8_t>((st.process_flags & 0x40) ? (flags | 0x40) : (flags & 0x3F));
        },
        E_UNEXPECTED);
  }
  HRESULT SetTriggerMode(int v) {
    const uint32_t flags = descriptor_->flags;
    if (v < 0 || v > 2) return E_INVALIDARG;
    if (flags & MODELFLAG_TRIGGER_MASK) {
      if ((v == 1 && !(flags & MODELFLAG_TRIGGER_SOFTWARE)) || (v == 2 && !(flags & MODELFLAG_TRIGGER_EXTERNAL)))
        return E_NOTIMPL;
    } else if (v == 2) {
      return E_NOTIMPL;
    }
    if (v == triggerMode_) return S_FALSE;
    return WithStreamStopped([&] {
      v ? frameRate_.Suspend() : frameRate_.Resume();
      frameRate_.Reset();
      triggerMode_ = v;
      transport_->ApplyTriggerMode(v);
      if (store_) put_ExpoTime(v ? triggerModeTime_ : videoModeTime_);
      return S_OK;
    });
  }
  // A new resolution gets a new processor of the same depth and size. With a settings key the new
  // processor reads its settings from the key and keeps only the levels; without one it takes the old
  // processor's settings whole. The dark frame of the old size is dropped.
  void SetResolution(unsigned index) {
    const ResolutionEntry& r = Model::kResolutions[index];
    info_.out_width = info_.proc_width = static_cast<int>(r.width);
    info_.out_height = info_.proc_height = static_cast<int>(r.height);
    ImgProcSettings st{};
    const bool have = Settings(&st);
    const bool high = proc16_ != nullptr;
    const uint32_t method = have ? Active()->demosaic_method : 0;
    if (proc8_) imgproc_destroy8(proc8_);
    if (proc16_) imgproc_destroy16(proc16_);
    proc8_ = proc16_ = nullptr;
    const ImgProcSettings* carried = have && !store_ ? &st : nullptr;
    ImgProcContext* next =
        high ? imgproc_create16(info_, store_.get(), carried) : imgproc_create8(info_, store_.get(), carried);
    (high ? proc16_ : proc8_) = next;
    dfc_->Resize(static_cast<int>(r.width), static_cast<int>(r.height));
    if (!next) return;
    next->demosaic_method = method;
    next->dark_field = dfc_.get();
    next->events = &events_;
    ApplyAutoExposureLimits(next);
    if (have && store_)
      high ? imgproc_put_levels16(next, st.level_low, st.level_high)
           : imgproc_put_levels8(next, st.level_low, st.level_high);
    ApplyColourOptions();
  }
  // Option 6: the high-bit-depth mode bit, the processor of that depth and the board's bit depth; a
  // streaming camera stops for it and starts again without reopening.
  HRESULT SetBitDepth(bool high) {
    if (!(descriptor_->flags & MODELFLAG_BITDEPTH_MASK)) return E_NOTIMPL;
    if (!Active()) return E_UNEXPECTED;
    if (high == (proc16_ != nullptr)) return S_OK;
    return WithStreamStopped([&]() -> HRESULT {
      ChangeSettings(
          [&](ImgProcSettings& st) {
            st.option_bits = high ? st.option_bits | kOptionHighDepth : st.option_bits & ~kOptionHighDepth;
          },
          E_UNEXPECTED);
      if (!SwitchProcessorDepth(high)) return E_OUTOFMEMORY;
      if (transport_->IsReady()) {
        transport_->SetBitDepth(high);
        ApplyExposureIfChanged(true);
      }
      return S_OK;
    });
  }
  // Replaces the processor by one of the other depth carrying its settings, blink, demosaic method and
  // histogram request; then the steps that follow a resolution change (auto exposure restarted,
  // exposure and gain written again) run on it.
  bool SwitchProcessorDepth(bool high) {
    ImgProcSettings st;
    if (high == (proc16_ != nullptr) || !Settings(&st)) return false;
    const uint32_t method = Active()->demosaic_method;
    const int32_t blink = Active()->blink_enable;
    const uint32_t blinkCounter = Active()->blink_counter;
    const uint32_t histogramRequest = Active()->histogram_request;
    ImgProcContext* next =
        high ? imgproc_create16(info_, store_.get(), &st) : imgproc_create8(info_, store_.get(), &st);
    if (!next) return false;
    if (proc8_) imgproc_destroy8(proc8_);
    if (proc16_) imgproc_destroy16(proc16_);
    proc8_ = high ? nullptr : next;
    proc16_ = high ? next : nullptr;
    next->demosaic_method = method;
    next->blink_enable = blink;
    next->blink_counter = blinkCounter;
    next->histogram_request = histogramRequest;
    next->dark_field = dfc_.get();
    next->events = &events_;
    ApplyAutoExposureLimits(next);
    ApplyColourOptions();
    ApplyResolution();
    return true;
  }
  // ---- Streaming ----------------------------------------------------------------------------------
  static constexpr uint32_t kFrameTimeoutMs = 6000;
  static constexpr uint32_t kPullSliceMs = 10;
  static constexpr DWORD kRoiWaitMs = 1000;

  bool Streaming() const { return stream_ && stream_->started(); }
  int OutputBits() const { return rgb48_ ? 48 : 24; }
  static uint64_t ProcessedBytes(uint32_t width, uint32_t height, int bits) {
    return (static_cast<uint64_t>(bits) * width + 31) / 32 * 4 * height;
  }
  uint64_t PreviewImageBytes() const {
    const ResolutionEntry& r = Model::kResolutions[previewIndex_];
    return ProcessedBytes(r.width, r.height, OutputBits());
  }
  uint64_t StillImageBytes(uint32_t width, uint32_t height) const {
    if (rawOutput_) return static_cast<uint64_t>(width) * height * (IsHighBitDepth() ? 2 : 1);
    return ProcessedBytes(width, height, OutputBits());
  }
  // The frame buffers hold the first (largest) resolution at the model's sample size, and 4 bytes more.
  size_t FrameBufferBytes() const {
    const ResolutionEntry& r = Model::kResolutions[0];
    const size_t sample = (descriptor_->flags & MODELFLAG_BITDEPTH_MASK) ? 2 : 1;
    return static_cast<size_t>(r.width) * r.height * sample + 4;
  }
  bool IsHighBitDepth() const {
    ImgProcSettings s;
    return Settings(&s) && Active()->bitdepth_supported && (s.option_bits & kOptionHighDepth);
  }
  uint32_t RawFourcc(int x, int y) const {
    const uint32_t phase = Active() ? Active()->bayer_phase : transport_->BayerPhase();
    return imgproc_bayer_fourcc(imgproc_bayer_phase_at(phase, x, y));
  }

  // The grab thread's frame source and the callback thread's delivery sink.
  struct StreamPart final : GrabFrameSource, FrameDeliverySink {
    ZoltcamImpl* owner;
    explicit StreamPart(ZoltcamImpl* o) : owner(o) {}
    bool SendStartRequest() override { return owner->transport_->StartStream(); }
    int ReadFrame(GrabFrame& node, UsbStopEvent* stop) override { return owner->ReadGrabFrame(node, stop); }
    bool TriggerMode() override { return owner->triggerMode_ != 0; }
    bool BoardTrigger() override { return (owner->descriptor_->flags & MODELFLAG_TRIGGER_MASK) != 0; }
    uint32_t ExposureUs() override {
      ImgProcSettings s;
      return owner->Settings(&s) ? s.expo_time : Model::kExpoDefault;
    }
    void OnGrabEvent(int code) override {
      if (owner->eventCallback_) owner->eventCallback_(owner->eventCtx_, code);
    }
    bool DeliverFrame(GrabFrame& node, bool snap) override { return owner->DeliverFrame(node, snap); }
    void CaptureStillAt(int index) override { owner->CaptureStillAt(static_cast<unsigned>(index)); }
    void OnStreamFailed(int lastGrabResult) override { owner->ReportStreamEnd(lastGrabResult); }
  };

  // Starting with `open` programs the sensor for the preview resolution first (the device comes up when
  // needed); without it (trigger-mode and bit-depth changes) the device stays as it is.
  HRESULT StartStreaming(bool open) {
    if (open) {
      const bool ok = transport_->SelectResolution(previewIndex_, IsHighBitDepth());
      OutputDebugStringA(ok ? "zoltcam: OpenCamera, ok\n" : "zoltcam: OpenCamera, failed\n");
      if (!ok) return E_FAIL;
      LoadStoredData();
      DefectsFor(previewIndex_);   // validated here, read by the grab thread
      LoadModeTimeAtOpen();
      ApplyResolution();
      if (!stream_) {
        try {
          stream_ = std::make_unique<GrabStream>(streamPart_, transport_->CreateStopEvent(), FrameBufferBytes(),
                                                 threads_.Starter());
        } catch (const std::bad_alloc&) {
          return E_FAIL;
        }
      } else {
        stream_->ReplaceStopEvent(transport_->CreateStopEvent());
      }
    }
    if (!stream_) return E_FAIL;
    // The requested region is taken again with the first frame.
    const TransportRect roi = transport_->RequestedRoi();
    if (!roi.empty()) {
      transport_->ClearRoi();
      transport_->SetRequestedRoi(roi);
      dfc_->Resize(roi.width(), roi.height());
    }
    stream_->SetLatestOnly(latestOnly_);
    stream_->SetNoFrameWatch(noFrameWatch_);
    // A buffer provider alone starts no callback thread.
    FrameDeliverySink* sink = dataCallback_ || dataExCallback_ || eventMode_ ? &streamPart_ : nullptr;
    return stream_->StartStreaming(hold_, sink, static_cast<int>(previewIndex_)) ? S_OK : E_FAIL;
  }
  void StopStreaming() {
    if (stream_) stream_->StopStreaming();
    queues_.FlushQueues();
  }
  // Stops the threads around a change that needs them stopped, and starts them again without reopening.
  template <typename Change>
  HRESULT WithStreamStopped(Change change) {
    const bool running = started_ && Streaming();
    if (running) {
      if (threads_.IsStreamThread()) return E_UNEXPECTED;
      StopStreaming();
    }
    const HRESULT hr = change();
    if (running && FAILED(StartStreaming(false))) stream_->StopStreaming();
    return hr;
  }
  // Models that take their mode's stored exposure time at every open (kModeTimeAtOpen): with a settings
  // key, the processor's exposure becomes "VideoModeTime" in video mode, "TriggerModeTime" in a trigger
  // mode, clamped to the model's range (the default exposure when the value is missing).
  void LoadModeTimeAtOpen() {
    if constexpr (requires { Model::kModeTimeAtOpen; }) {
      if (!Model::kModeTimeAtOpen || !store_ || !Active()) return;
      const bool trigger = triggerMode_ != 0;
      imgproc_put_expo_time(Active(), ReadClamped(trigger ? "TriggerModeTime" : "VideoModeTime", Model::kExpoDefault));
    }
  }
  // After the sensor runs at the preview resolution, and on a new processor of the other depth: auto
  // exposure restarted, exposure and gain written again (to an open device only).
  void ApplyResolution() {
    ImgProcSettings s;
    if (!Settings(&s)) return;
    if (s.ae_enable) put_AutoExpoEnable(1);
    ApplyExposureIfChanged(true);
    if (transport_->IsReady()) {
      lastGain_ = static_cast<uint16_t>(s.expo_gain);
      transport_->WriteGain(lastGain_);
    }
    Active()->bayer_phase = transport_->BayerPhase();
  }

  // Where the delivered image lies in a frame node: the region (in the frame's own rows, top row first)
  // when there is one, else the whole frame.
  struct Geometry {
    int frameWidth, frameHeight;   // samples in the node
    int width, height;             // the image
    int x, y;                      // its origin inside the node's samples
    bool roi, crop;
    int32_t rect[4];   // the region in the preview's rows: left, top, right, bottom
  };
  Geometry FrameGeometry(const GrabFrame& node) const {
    const ResolutionEntry& r = Model::kResolutions[previewIndex_];
    const int H = static_cast<int>(r.height);
    Geometry g{static_cast<int>(r.width), H, static_cast<int>(r.width), H, 0, 0, false, false, {}};
    int fx = 0, fy = 0;
    if (node.hardwareRoiFlag) {
      g.frameWidth = node.frameRect.width(), g.frameHeight = node.frameRect.height();
      fx = node.frameRect.left, fy = H - node.frameRect.bottom;
    }
    g.width = g.frameWidth, g.height = g.frameHeight;
    if (!node.roiFlag) return g;
    const int32_t rect[4] = {node.roi.left, H - node.roi.bottom, node.roi.right, H - node.roi.top};
    const int x = rect[0] - fx, y = rect[1] - fy, w = node.roi.width(), h = node.roi.height();
    // A region outside the frame it came with is not used: the frame is delivered whole.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > g.frameWidth || y + h > g.frameHeight) return g;
    std::memcpy(g.rect, rect, sizeof rect);
    g.width = w, g.height = h, g.x = x, g.y = y, g.roi = true;
    g.crop = w != g.frameWidth || h != g.frameHeight;
    return g;
  }
  FrameHeader HeaderFor(const Geometry& g, bool sixteenBit) const {
    return rawOutput_ ? MakeRawHeader(g.width, g.height, sixteenBit, RawFourcc(g.rect[0], g.rect[1]))
                      : MakeProcessedHeader(g.width, g.height, OutputBits());
  }

  // The settings object's frame read on the grab thread: the region, the bit-depth switch, the read,
  // then defect repair and one auto-exposure step.
  int ReadGrabFrame(GrabFrame& node, UsbStopEvent* stop) {
    transport_->TakeRoiForFrame(&node.roi, &node.frameRect);
    node.roiFlag = !node.roi.empty();
    node.hardwareRoiFlag = !node.frameRect.empty();
    const bool high = GrabBitDepth();
    node.sixteenBit = high;
    const ResolutionEntry& r = Model::kResolutions[previewIndex_];
    uint64_t w = r.width, h = r.height;
    if (node.hardwareRoiFlag) w = static_cast<uint64_t>(node.frameRect.width()), h = node.frameRect.height();
    const uint64_t bytes = w * h * (high ? 2 : 1) + 4;
    if (bytes > node.buffer.size()) return kReadFrameTimeout;   // a window larger than the sensor
    const int result = transport_->ReadFrame(node.buffer.data(), stop, static_cast<uint32_t>(bytes), kFrameTimeoutMs);
    if (result != kReadFrameComplete) return result;
    std::lock_guard<std::mutex> hold(processorLock_);
    ImgProcContext* p = high ? proc16_ : proc8_;
    if (!p) return result;
    const int H = static_cast<int>(r.height);
    const int32_t rect[4] = {node.roi.left, H - node.roi.bottom, node.roi.right, H - node.roi.top};
    const int32_t* roi = node.hardwareRoiFlag && node.roiFlag ? rect : nullptr;
    const std::vector<ImgProcDefect>& defects = defects_[previewIndex_ < 2 ? previewIndex_ : 0];
    if (!defects.empty() && previewIndex_ < 2) {
      if (high)
        imgproc_fix_defect_pixels16(p, static_cast<int>(defects.size()), defects.data(), static_cast<int>(r.width), H,
                                    reinterpret_cast<uint16_t*>(node.buffer.data()), roi);
      else
        imgproc_fix_defect_pixels8(p, static_cast<int>(defects.size()), defects.data(), static_cast<int>(r.width), H,
                                   node.buffer.data(), roi);
    }
    if (!triggerMode_) {
      if (high)
        imgproc_run_auto_exposure16(p, reinterpret_cast<const uint16_t*>(node.buffer.data()), roi);
      else
        imgproc_run_auto_exposure8(p, node.buffer.data(), roi);
    }
    return result;
  }
  // The grab side's bit-depth switch: the processor follows its high-bit-depth mode bit, and the board
  // follows the processor.
  bool GrabBitDepth() {
    std::lock_guard<std::mutex> hold(processorLock_);
    const bool high = IsHighBitDepth();
    if ((high && proc8_) || (!high && proc16_)) {
      if (SwitchProcessorDepth(high)) {
        transport_->SetBitDepth(high);
        ApplyExposureIfChanged(true);
      }
    }
    return high;
  }

  // Turns a frame node into the delivered image at `out` (raw samples with raw output, else the live
  // pipeline's image); the region is cropped first, for the callback thread and pull clients alike.
  void RenderFrame(GrabFrame& node, uint8_t* out, void* rawCopy) {
    const Geometry g = FrameGeometry(node);
    const bool high = node.sixteenBit;
    const size_t sample = high ? 2 : 1;
    uint8_t* raw = node.buffer.data();
    transport_->PrepareRawFrame(raw, static_cast<uint32_t>(g.frameWidth), static_cast<uint32_t>(g.frameHeight), high);
    if (rawOutput_) {
      if (g.crop)
        CopyImageRect(raw, out, g.frameWidth, g.width, g.height, g.x, g.y, high);
      else
        std::memcpy(out, raw, static_cast<size_t>(g.width) * g.height * sample);
      return;
    }
    if (g.crop) CropImageInPlace(raw, g.frameWidth, g.frameHeight, g.width, g.height, g.x, g.y, high);
    if (rawFrameCallback_) {
      const RECT rect{g.rect[0], g.rect[1], g.rect[2], g.rect[3]};
      rawFrameCallback_(raw, g.roi ? &rect : nullptr, high, rawFrameCtx_);
    }
    if (rawCopy) std::memcpy(rawCopy, raw, static_cast<size_t>(g.width) * g.height * sample);
    std::lock_guard<std::mutex> hold(processorLock_);
    ImgProcContext* p = high ? proc16_ : proc8_;
    if (!p) return;
    uint8_t* target = rgb48_ ? Wide24(g.width, g.height) : out;
    if (!target) return;
    const int32_t* roi = g.roi ? g.rect : nullptr;
    if (Mono()) {
      high ? imgproc_process_mono16(p, reinterpret_cast<uint16_t*>(raw), target, roi)
           : imgproc_process_mono8(p, raw, target, roi);
    } else {
      high ? imgproc_process_raw16(p, reinterpret_cast<uint16_t*>(raw), target, roi)
           : imgproc_process_raw8(p, raw, target, roi);
    }
    if (rgb48_) Widen(target, out, g.width, g.height);
  }
  // 48-bit output: the pipeline's 8-bit channels widened to 16 bits (v x 257).
  uint8_t* Wide24(int width, int height) {
    try {
      wide_.resize(ProcessedBytes(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return wide_.data();
  }
  static void Widen(const uint8_t* in, uint8_t* out, int width, int height) {
    const size_t inStride = ProcessedBytes(static_cast<uint32_t>(width), 1, 24);
    const size_t outStride = ProcessedBytes(static_cast<uint32_t>(width), 1, 48);
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = in + y * inStride;
      auto* d = reinterpret_cast<uint16_t*>(out + y * outStride);
      for (int i = 0; i < 3 * width; ++i) d[i] = static_cast<uint16_t>(s[i] * 257);
    }
  }

  // The callback thread's delivery of one frame (callback and event mode).
  bool DeliverFrame(GrabFrame& node, bool snap) {
    const Geometry g = FrameGeometry(node);
    if (!frameRate_.CheckLimit()) {
      if (!rawOutput_) {   // only the region move and the raw-frame callback
        if (g.crop)
          CropImageInPlace(node.buffer.data(), g.frameWidth, g.frameHeight, g.width, g.height, g.x, g.y,
                           node.sixteenBit);
        if (rawFrameCallback_) {
          const RECT rect{g.rect[0], g.rect[1], g.rect[2], g.rect[3]};
          rawFrameCallback_(node.buffer.data(), g.roi ? &rect : nullptr, node.sixteenBit, rawFrameCtx_);
        }
      }
      return true;
    }
    void *image = nullptr, *raw = nullptr, *tag = nullptr;
    ImageRecord record{};
    if (bufferCallback_) {
      bufferCallback_(0, &image, &raw, &tag, dataCtx_);
    } else if (dataCallback_ || dataExCallback_) {
      if (imageBuffer_.empty()) {
        try {
          imageBuffer_.resize(PreviewImageBytes());
        } catch (const std::bad_alloc&) {
          return false;
        }
      }
      image = imageBuffer_.data();
    } else if (queues_.TakeFreeImage(&record)) {
      image = record.buffer;
    }
    if (!image) return true;   // no buffer: the frame is dropped
    const FrameHeader header = HeaderFor(g, node.sixteenBit);
    RenderFrame(node, static_cast<uint8_t*>(image), raw);
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(&header);
    if (dataCallback_) dataCallback_(image, bih, snap, dataCtx_);
    if (dataExCallback_) {
      dataExCallback_(image, bih, snap, raw, tag, node.sixteenBit, RawFourcc(g.rect[0], g.rect[1]), dataCtx_);
    } else if (record.buffer) {
      if (snap) {
        queues_.QueueStillImage(record.buffer, header.biSizeImage, g.width, g.height, node.sixteenBit);
        queues_.RecycleImage(&record);
        RaiseEvent(ZOLTCAM_EVENT_STILLIMAGE);
      } else {
        record.width = g.width, record.height = g.height, record.sixteenBit = node.sixteenBit;
        queues_.QueueLiveImage(record);
        RaiseEvent(ZOLTCAM_EVENT_IMAGE);
      }
    }
    return true;
  }
  // A still at another resolution, on the callback thread.
  void CaptureStillAt(unsigned index) {
    if (index >= Model::StillCount) return;
    const ResolutionEntry& r = Model::kResolutions[index];
    const bool high = IsHighBitDepth();
    const FrameHeader header =
        rawOutput_ ? MakeRawHeader(static_cast<int>(r.width), static_cast<int>(r.height), high, RawFourcc(0, 0))
                   : MakeProcessedHeader(static_cast<int>(r.width), static_cast<int>(r.height), OutputBits());
    void *image = nullptr, *raw = nullptr, *tag = nullptr;
    const int result = stream_->CaptureStill([&] {
      if (bufferCallback_) bufferCallback_(1, &image, &raw, &tag, dataCtx_);
      if (!image) {
        if (stillBuffer_.empty()) {
          const ResolutionEntry& big = Model::kResolutions[0];
          const uint64_t most = std::max<uint64_t>(ProcessedBytes(big.width, big.height, OutputBits()),
                                                   static_cast<uint64_t>(big.width) * big.height * 2);
          try {
            stillBuffer_.resize(most);
          } catch (const std::bad_alloc&) {
            return static_cast<int>(kReadFrameTimeout);
          }
        }
        image = stillBuffer_.data();
      }
      return ReadStillAt(index, static_cast<uint8_t*>(image), raw);
    });
    if (result <= 0) return;
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(&header);
    if (dataCallback_)
      dataCallback_(image, bih, TRUE, dataCtx_);
    else if (dataExCallback_)
      dataExCallback_(image, bih, TRUE, raw, tag, high, RawFourcc(0, 0), dataCtx_);
    else if (eventMode_ && queues_.QueueStillImage(static_cast<uint8_t*>(image), header.biSizeImage,
                                                   static_cast<int>(r.width), static_cast<int>(r.height), high))
      RaiseEvent(ZOLTCAM_EVENT_STILLIMAGE);
  }
  // With the grab thread paused: the sensor to the still resolution (brightness kept), one frame, and
  // back to the preview.
  int ReadStillAt(unsigned index, uint8_t* out, void* rawCopy) {
    const bool other = index != previewIndex_;
    if (other) transport_->SwitchResolution(index, true);
    const ResolutionEntry& r = Model::kResolutions[index];
    const int result = ReadOneFrame(out, rawCopy, stream_->stopEvent(), r.width, r.height, index);
    // Back to the preview on every path: after a failed still the stream goes on at the preview size.
    if (other) transport_->SwitchResolution(previewIndex_, false);
    if (result < 0) return result;
    if (descriptor_->flags & MODELFLAG_REAPPLY_ROI) {
      const TransportRect roi = transport_->RequestedRoi();
      transport_->ClearRoi();
      transport_->SetRequestedRoi(roi);
    }
    return result;
  }
  // The settings object's still read: one whole frame into a buffer of its own, defect repair, then the
  // raw samples or the still pipeline into `out`.
  int ReadOneFrame(uint8_t* out, void* rawCopy, UsbStopEvent* stop, uint32_t width, uint32_t height, unsigned index) {
    std::vector<uint8_t> frame;
    try {
      frame.resize(FrameBufferBytes());
    } catch (const std::bad_alloc&) {
      return kReadFrameTimeout;
    }
    const bool high = IsHighBitDepth();
    const size_t samples = static_cast<size_t>(width) * height;
    const uint64_t bytes = samples * (high ? 2 : 1) + 4;
    if (bytes > frame.size()) return kReadFrameTimeout;
    int result;
    while ((result = transport_->ReadFrame(frame.data(), stop, static_cast<uint32_t>(bytes), kFrameTimeoutMs)) ==
           kReadFrameDropped) {
      if (stop && stop->IsSet()) return kReadFrameStopped;
    }
    if (result < 0) return result;
    transport_->PrepareRawFrame(frame.data(), width, height, high);
    const std::vector<ImgProcDefect>& defects = DefectsFor(index);
    std::lock_guard<std::mutex> hold(processorLock_);
    ImgProcContext* p = high ? proc16_ : proc8_;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (p && !defects.empty()) {
      if (high)
        imgproc_fix_defect_pixels16(p, static_cast<int>(defects.size()), defects.data(), w, h,
                                    reinterpret_cast<uint16_t*>(frame.data()), nullptr);
      else
        imgproc_fix_defect_pixels8(p, static_cast<int>(defects.size()), defects.data(), w, h, frame.data(), nullptr);
    }
    if (rawOutput_) {
      std::memcpy(out, frame.data(), samples * (high ? 2 : 1));
      return kReadFrameComplete;
    }
    if (!p) return kReadFrameComplete;
    if (rawCopy) std::memcpy(rawCopy, frame.data(), samples * (high ? 2 : 1));
    uint8_t* target = rgb48_ ? Wide24(w, h) : out;
    if (!target) return kReadFrameTimeout;
    if (high)
      imgproc_process_still16(p, reinterpret_cast<uint16_t*>(frame.data()), target, w, h, w, h);
    else
      imgproc_process_still8(p, frame.data(), target, w, h, w, h);
    if (rgb48_) Widen(target, out, w, h);
    return kReadFrameComplete;
  }
  static void CALLBACK AbortStill(void* stop, BOOLEAN) { static_cast<UsbStopEvent*>(stop)->Set(); }

  // The end report of a failed stream.
  void ReportStreamEnd(int lastGrabResult) {
    if (dataCallback_) dataCallback_(nullptr, nullptr, FALSE, dataCtx_);
    if (dataExCallback_) dataExCallback_(nullptr, nullptr, FALSE, nullptr, nullptr, FALSE, 0, dataCtx_);
    RaiseEvent(lastGrabResult == kReadFrameDeviceGone ? ZOLTCAM_EVENT_DISCONNECTED : ZOLTCAM_EVENT_ERROR);
  }
  void RaiseEvent(unsigned code) {
    if (streamEvent_)
      streamEvent_(code, streamEventCtx_);
    else if (window_)
      PostMessageW(window_, message_, code, 0);
  }

  // Pull operations on the image queues.
  HRESULT Pull(bool still, void* buffer, int bits, int* width, int* height) {
    const bool latest = latestOnly_ && !triggerMode_;
    if (!buffer) {
      int w = 0, h = 0;
      if (!queues_.PeekImageSize(still, latest, &w, &h)) return E_FAIL;
      if (width) *width = w;
      if (height) *height = h;
      return S_OK;
    }
    if (!rawOutput_ && PulledImageSize(PulledImage{nullptr, 1, 1, false, false}, bits, rgb48_) == 0)
      return E_INVALIDARG;
    ImageRecord record;
    if (!queues_.PopImage(still, latest, &record)) return E_FAIL;
    HRESULT hr = E_FAIL;
    if (record.width > 0 && record.height > 0) {
      if (width) *width = record.width;
      if (height) *height = record.height;
      const PulledImage image{record.buffer, record.width, record.height, rawOutput_, record.sixteenBit};
      hr = CopyPulledImage(image, bits, rgb48_, Mono(), static_cast<uint8_t*>(buffer)) ? S_OK : E_INVALIDARG;
    }
    still ? queues_.FreeImageRecord(&record) : queues_.ReturnImageRecord(&record);
    return hr;
  }
  HRESULT PopRecord(bool still, QueuedImage* out) {
    if (!out) return E_POINTER;
    ImageRecord record;
    queues_.PopImage(still, latestOnly_ && !triggerMode_, &record);
    *out = QueuedImage{record.buffer, record.width, record.height, record.sixteenBit};
    return S_OK;
  }

  // Pipeline callbacks of the client, handed to every processor through these forwarders.
  static void ForwardDepthHistogram(const uint32_t* bins, int depth, void* self) {
    auto* me = static_cast<ZoltcamImpl*>(self);
    if (me->depthHistogram_) me->depthHistogram_(bins, depth, me->depthHistogramCtx_);
  }
  static void ForwardDemosaic(uint32_t fourcc, int width, int height, const void* raw, void* rgb, int bits,
                              void* self) {
    auto* me = static_cast<ZoltcamImpl*>(self);
    if (me->demosaic_) me->demosaic_(fourcc, width, height, raw, rgb, bits, me->demosaicCtx_);
  }
  void HandCallbacks(ImgProcContext* p) {
    p->depth_histogram_callback = depthHistogram_ ? &ForwardDepthHistogram : nullptr;
    p->depth_histogram_user = this;
    p->demosaic_callback = demosaic_ ? &ForwardDemosaic : nullptr;
    p->demosaic_user = this;
  }

  // A board that restarts for a new speed is stopped, closed and started again at the new level.
  HRESULT SetSpeed(unsigned short level, bool force) {
    if (Model::MaxSpeed == 0) return E_UNEXPECTED;
    level = std::min<unsigned short>(level, Model::MaxSpeed);
    if (store_) store_->write_dword("FrameRate", level);
    if (!started_ || !Streaming() || !transport_->RestartOnSpeedChange()) {
      transport_->ApplySpeed(level);
      return S_OK;
    }
    if (!force && level == transport_->Speed()) return S_OK;
    if (threads_.IsStreamThread()) return E_UNEXPECTED;
    StopStreaming();
    transport_->CloseDevice();
    transport_->ApplySpeed(level);
    StartStreaming(true);
    return S_OK;
  }
  // Options 13 and 14: the model's sensor matrix and raw multipliers, or the neutral ones. A model
  // without sensor colour correction reports zeros (kColorMatrix, kWbMultipliers); its processor gets
  // the neutral values whatever the options say.
  static constexpr bool kHasSensorMatrix =
      std::any_of(std::begin(Model::kColorMatrix), std::end(Model::kColorMatrix), [](double v) { return v != 0; });
  static constexpr bool kHasSensorWbGains =
      Model::kWbMultipliers[0] && Model::kWbMultipliers[1] && Model::kWbMultipliers[2];
  void ApplyColourOptions() {
    ImgProcContext* p = Active();
    if (!p) return;
    p->bayer_phase = transport_->BayerPhase();
    HandCallbacks(p);
    const bool matrix = colorMatrixOn_ && kHasSensorMatrix;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        p->sensor_matrix[r][c] = matrix ? Model::kColorMatrix[3 * r + c] : (r == c ? 1.0 : 0.0);
    p->sensor_matrix_set = matrix;
    p->raw_table = proc8_ ? RawToneTable8() : nullptr;
    p->output_curve = proc8_ ? OutputCurve8() : OutputCurve12();
    p->sensor_wb_gains = wbMultipliersOn_ && kHasSensorWbGains ? WbGains{static_cast<int32_t>(Model::kWbMultipliers[0]),
                                                                         static_cast<int32_t>(Model::kWbMultipliers[1]),
                                                                         static_cast<int32_t>(Model::kWbMultipliers[2])}
                                                               : WbGains{256, 256, 256};
    if (proc8_) {
      imgproc_update_color_matrix8(p);
      imgproc_update_wb_lut8(p);
    } else {
      imgproc_update_color_matrix16(p);
      imgproc_update_wb_lut16(p);
    }
  }
  HRESULT RequestHistogram(ZoltcamHistogramCallback callback, void* ctx, uint32_t mode) {
    if (!started_) return E_UNEXPECTED;
    if (!Active()) return E_UNEXPECTED;
    histogramCallback_ = callback;
    histogramCtx_ = ctx;
    Active()->histogram_request = mode;
    return S_OK;
  }
  // What the pipeline reports: auto-exposure results reach the sensor, one-push results their clients.
  void OnAutoExposureChanged(uint32_t us, uint16_t gain) {
    ImgProcContext* p = Active();
    if (!p) return;
    const uint32_t rounded = imgproc_round_exposure_to_mains(p, us);
    if (rounded != lastExposure_) {
      lastExposure_ = rounded;
      transport_->WriteExposure(rounded);
    }
    if (gain != lastGain_) {
      lastGain_ = gain;
      transport_->WriteGain(gain);
    }
    NotifyExposure();
  }
  // The exposure as applied (rounded to the mains period) goes to the sensor when forced or changed;
  // the exposure notification follows either way.
  void ApplyExposureIfChanged(bool force) {
    ImgProcSettings st;
    if (Settings(&st)) {
      const uint32_t rounded = imgproc_round_exposure_to_mains(Active(), st.expo_time);
      if ((force || rounded != lastExposure_) && transport_->IsReady()) {
        lastExposure_ = rounded;
        transport_->WriteExposure(rounded);
      }
    }
    NotifyExposure();
  }
  void NotifyExposure() {
    if (!started_) return;
    if (expoCallback_) expoCallback_(expoCtx_);
    if (eventMode_) RaiseEvent(ZOLTCAM_EVENT_EXPOSURE);
  }
  HRESULT DeviceIo(uint8_t request, unsigned address, void* buffer, int length, bool in) {
    if (!buffer) return E_POINTER;
    if (length <= 0 || length > 65535) return E_INVALIDARG;
    if (!transport_->EnsureReady()) return E_UNEXPECTED;
    return transport_->VendorRequest(request, static_cast<uint16_t>(address), static_cast<uint16_t>(address >> 16),
                                     buffer, static_cast<uint16_t>(length), in) >= 0
               ? S_OK
               : E_FAIL;
  }
  bool LoadStoredData() {
    if (storedLoaded_) return stored_.serialKnown;
    storedLoaded_ = true;
    if (!transport_->EnsureReady()) return false;
    std::vector<uint8_t> block(kStoredBlockMax);
    const int n = transport_->ReadStoredBlock(block.data(), block.size());
    if (n <= 0) return false;
    stored_ = ParseStoredBlock(block.data(), static_cast<size_t>(n), [] {
      SYSTEMTIME t;
      GetLocalTime(&t);
      GUID g;
      CoCreateGuid(&g);
      return MakeSerialText(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, g.Data1, g.Data2, g.Data3,
                            g.Data4[0]);
    });
    if (!stored_.writeBack.empty()) {
      OutputDebugStringA("brenorcam: the camera's serial text was not valid and is replaced\n");
      transport_->WriteStoredBlock(stored_.writeBack.data(), stored_.writeBack.size());
    }
    return stored_.serialKnown;
  }
  // Parameter groups: the current settings and the camera's values outside the pipeline.
  void CaptureGroup(ParameterGroupEntry* e) {
    *e = ParameterGroupEntry{};
    ImgProcSettings s;
    if (Settings(&s)) std::memcpy(reinterpret_cast<uint8_t*>(e) + 256, &s, sizeof s);
    e->speed = static_cast<uint8_t>(transport_->Speed());
    e->antiFlicker2 = static_cast<uint8_t>(s.hz);
    e->tecTarget = std::clamp(tecTarget_, -300, 300);
    e->triggerModeExposureTime = triggerModeTime_;
    e->videoModeExposureTime = videoModeTime_;
    if (HasFan()) e->fan = static_cast<uint8_t>(transport_->FanSetting());
  }
  int LoadGroup(unsigned index) {
    if (!Active() || index >= groups_->Count()) return -1;
    ParameterGroupEntry e;
    groups_->GetGroup(index, &e);
    if (!e.name[0]) return -1;
    GroupClampLimits limits{Model::kGainMin, Model::kGainMax, Model::kExpoMin, Model::kExpoMax,
                            static_cast<uint8_t>(HasFan() ? std::min(transport_->FanMaxSpeed(), 255u) : 0)};
    ClampParameterGroupEntry(&e, tempTintMode_, limits);
    ImgProcSettings s;
    std::memcpy(&s, reinterpret_cast<const uint8_t*>(&e) + 256, sizeof s);
    s.hz = e.antiFlicker2 & 0x7F;
    if (s.hz > 2) s.hz = 2;
    imgproc_set_settings8(Active(), &s);
    imgproc_save_settings8(Active());
    ApplyExposureIfChanged(true);
    if (transport_->IsReady()) {
      lastGain_ = s.expo_gain;
      transport_->WriteGain(s.expo_gain);
    }
    // Boards that restart for a new speed take it the way put_Speed does.
    if (e.speed != transport_->Speed() && e.speed <= Model::MaxSpeed) {
      if (descriptor_->flags & (MODELFLAG_SPEEDRESTART | MODELFLAG_CCD))
        put_Speed(e.speed);
      else
        transport_->ApplySpeed(e.speed);
    }
    if ((descriptor_->flags & MODELFLAG_BITDEPTH_MASK) &&
        ((s.option_bits & kOptionHighDepth) != 0) != (proc16_ != nullptr))
      SetBitDepth((s.option_bits & kOptionHighDepth) != 0);
    triggerModeTime_ = e.triggerModeExposureTime;
    videoModeTime_ = e.videoModeExposureTime;
    if (HasFan()) put_Fan(e.fan);
    return 0;
  }

  struct StillPart : IZoltcamStillImage {
    ZoltcamImpl* owner;
    explicit StillPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE put_StillSize(int width, int height) override {
      const int index = FindResolution(width, height, Model::StillCount);
      return index < 0 ? E_INVALIDARG : put_eStillSize(static_cast<unsigned>(index));
    }
    HRESULT STDMETHODCALLTYPE get_StillSize(int* width, int* height) override {
      return get_StillResolution(owner->stillIndex_, width, height);
    }
    HRESULT STDMETHODCALLTYPE put_eStillSize(unsigned index) override {
      if (index >= Model::StillCount) return E_INVALIDARG;
      owner->stillIndex_ = index;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_eStillSize(unsigned* index) override {
      if (Model::StillCount == 0) return E_INVALIDARG;
      if (!index) return E_POINTER;
      *index = owner->stillIndex_;
      return S_OK;
    }
    unsigned STDMETHODCALLTYPE get_StillResolutionNumber() override { return Model::StillCount; }
    HRESULT STDMETHODCALLTYPE get_StillResolution(unsigned index, int* width, int* height) override {
      if (index >= Model::StillCount) return E_INVALIDARG;
      return owner->get_Resolution(index, width, height);
    }
  } still_{this};

  struct SerialPart : IZoltcamSerialNumber {
    ZoltcamImpl* owner;
    explicit SerialPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE get_SerialNumber(char text[32]) override {
      if (!text) return E_POINTER;
      if (!owner->transport_->EnsureReady()) return E_UNEXPECTED;
      if (!owner->LoadStoredData()) return E_FAIL;
      std::memcpy(text, owner->stored_.serial, 32);
      text[31] = 0;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(char*) override { return E_NOTIMPL; }
  } serial_{this};

  struct InternalPart : IZoltcamInternal {
    ZoltcamImpl* owner;
    explicit InternalPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    unsigned STDMETHODCALLTYPE get_GrabState() override {
      return owner->stream_ ? owner->stream_->grabState() : kGrabStateOk;
    }
    unsigned STDMETHODCALLTYPE get_MaxFrameRate() override { return Model::kMaxFrameRate[owner->previewIndex_]; }
    unsigned STDMETHODCALLTYPE get_MaxFrameRateOf(unsigned index) override {
      return index < Model::PreviewCount ? Model::kMaxFrameRate[index] : 0;
    }
    HRESULT STDMETHODCALLTYPE GetHistogramEx(ZoltcamHistogramCallback callback, void* ctx, int mode) override {
      return owner->RequestHistogram(callback, ctx, static_cast<uint32_t>(mode));
    }
    HRESULT STDMETHODCALLTYPE put_ModeExpoTime(int trigger, unsigned us) override {
      if (!(owner->descriptor_->flags & MODELFLAG_TRIGGER_MASK)) return E_NOTIMPL;
      (trigger ? owner->triggerModeTime_ : owner->videoModeTime_) = us;
      if ((trigger != 0) == (owner->triggerMode_ != 0)) owner->put_ExpoTime(us);   // refused out of range
      if (owner->store_) owner->store_->write_dword(trigger ? "TriggerModeTime" : "VideoModeTime", us);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ModeExpoTime(int trigger, unsigned* us) override {
      if (!(owner->descriptor_->flags & MODELFLAG_TRIGGER_MASK)) return E_NOTIMPL;
      if (!us) return E_POINTER;
      *us = trigger ? owner->triggerModeTime_ : owner->videoModeTime_;
      return S_OK;
    }
  } internal_{this};

  struct ProcessFlagPart : IZoltcamProcessFlag {
    ZoltcamImpl* owner;
    explicit ProcessFlagPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE put_ProcessFlag(int flags) override { return owner->WriteStageFlags(flags); }
    HRESULT STDMETHODCALLTYPE get_ProcessFlag(int* flags) override {
      if (!flags) return E_POINTER;
      owner->GetField(
          flags, [](const ImgProcSettings& s) { return static_cast<int>(s.process_flags); }, S_OK, 0);
      return S_OK;
    }
  } processFlag_{this};

  struct PgtPart : IZoltcamPgt {
    ZoltcamImpl* owner;
    explicit PgtPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    unsigned STDMETHODCALLTYPE get_Count() override { return static_cast<unsigned>(owner->groups_->Count()); }
    HRESULT STDMETHODCALLTYPE get_ModelName(WCHAR name[32]) override {
      if (!name) return E_POINTER;
      std::memcpy(name, owner->groups_->ModelName(), 32 * sizeof(WCHAR));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Group(unsigned index, ParameterGroupEntry* out) override {
      if (!out) return E_POINTER;
      owner->groups_->GetGroup(index, out);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(const WCHAR* name) override {
      if (!owner->Active()) return -1;
      ParameterGroupEntry e;
      owner->CaptureGroup(&e);
      SetGroupName(&e, reinterpret_cast<const char16_t*>(name));
      if (!e.name[0]) return -2;
      return owner->groups_->AddGroup(e);
    }
    HRESULT STDMETHODCALLTYPE Load(unsigned index) override {
      owner->LoadGroup(index);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Overwrite(unsigned index) override {
      ParameterGroupEntry e;
      owner->CaptureGroup(&e);
      return owner->groups_->SetGroup(index, e);
    }
    HRESULT STDMETHODCALLTYPE put_Groups(const ParameterGroupEntry* groups, unsigned count) override {
      if (count && !groups) return E_POINTER;
      return owner->groups_->SetGroups(groups, count);
    }
  } pgt_{this};

  struct InternalInternalPart : IZoltcamInternalInternal {
    ZoltcamImpl* owner;
    explicit InternalInternalPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE put_EventCallback(ZoltcamEventCallback callback, void* ctx) override {
      owner->eventCallback_ = callback;
      owner->eventCtx_ = ctx;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableEvent(int code) override { return code == -4 ? S_OK : E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE DisableEvent(int code) override { return code == -4 ? S_OK : E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE AckEvent(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ModelInfo(const ModelDescriptor** out) override {
      if (!out) return E_POINTER;
      *out = owner->descriptor_;
      return S_OK;
    }
  } internalInternal_{this};

  struct DfcPart : IDfc {
    ZoltcamImpl* owner;
    ZoltcamDfcCallback callback = nullptr;
    void* ctx = nullptr;
    explicit DfcPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    static void Forward(void* self, int a, int b, const uint8_t* image, int c, int d) {
      auto* part = static_cast<DfcPart*>(self);
      if (part->callback) part->callback(part->ctx, a, b, image, c, d);
    }
    unsigned STDMETHODCALLTYPE get_Enable() override { return owner->Active() && owner->dfc_->Enabled() ? 1 : 0; }
    unsigned STDMETHODCALLTYPE IsValid() override { return owner->Active() && owner->dfc_->IsValid() ? 1 : 0; }
    HRESULT STDMETHODCALLTYPE Capture(unsigned count, ZoltcamDfcCallback cb, void* context) override {
      if (!owner->Active()) return E_UNEXPECTED;
      callback = cb;
      ctx = context;
      return owner->dfc_->BeginCapture(count, &Forward, this);
    }
    HRESULT STDMETHODCALLTYPE put_Enable(int on) override {
      if (!owner->Active()) return E_UNEXPECTED;
      owner->dfc_->SetEnabled(on != 0);
      return S_OK;
    }
    // The image is copied and the caller's block freed: blocks of the C run-time heap cannot cross into
    // the corrector's own heap.
    HRESULT STDMETHODCALLTYPE Import(const void* image, int width, int height) override {
      if (!owner->Active()) return E_UNEXPECTED;
      if (!image || width <= 0 || height <= 0) return E_INVALIDARG;
      const auto* p = static_cast<const uint8_t*>(image);
      std::vector<uint8_t> frame(p, p + static_cast<size_t>(width) * 3 * height);
      free(const_cast<void*>(image));
      return owner->dfc_->SetDarkFrame(std::move(frame), width, height) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Export(void** image, int* width, int* height) override {
      if (!owner->Active()) return E_UNEXPECTED;
      if (!image) return E_POINTER;
      int w = 0, h = 0;
      std::vector<uint8_t> frame = owner->dfc_->DetachDarkFrame(&w, &h);
      *image = nullptr;
      if (!frame.empty()) {
        *image = malloc(frame.size());
        if (!*image) return E_OUTOFMEMORY;
        std::memcpy(*image, frame.data(), frame.size());
      }
      if (width) *width = w;
      if (height) *height = h;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Size(int width, int height) override {
      if (!owner->Active()) return E_UNEXPECTED;
      owner->dfc_->Resize(width, height);
      return S_OK;
    }
    struct FileSink : IDfcBaseImpl::ByteSink, IDfcBaseImpl::ByteSource {
      HANDLE file;
      size_t write(const void* data, size_t size) override {
        DWORD done = 0;
        return WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr) ? done : 0;
      }
      size_t read(void* data, size_t size) override {
        DWORD done = 0;
        return ReadFile(file, data, static_cast<DWORD>(size), &done, nullptr) ? done : 0;
      }
    };
    HRESULT STDMETHODCALLTYPE SaveFile(const WCHAR* path) override {
      if (!owner->Active()) return E_UNEXPECTED;
      if (!owner->dfc_->IsValid()) return E_UNEXPECTED;
      FileSink f;
      f.file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f.file == INVALID_HANDLE_VALUE) return E_FAIL;
      const auto r = owner->dfc_->ExportBmp(f);
      CloseHandle(f.file);
      return r == IDfcBaseImpl::FileResult::kOk            ? S_OK
             : r == IDfcBaseImpl::FileResult::kNoDarkFrame ? E_UNEXPECTED
                                                           : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE LoadFile(const WCHAR* path) override {
      if (!owner->Active()) return E_UNEXPECTED;
      FileSink f;
      f.file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f.file == INVALID_HANDLE_VALUE) return E_FAIL;
      const auto r = owner->dfc_->ImportBmp(f);
      CloseHandle(f.file);
      return r == IDfcBaseImpl::FileResult::kOk ? S_OK : E_FAIL;
    }
  } dfcInterface_{this};

  struct VersionPart : IZoltcamVersion {
    ZoltcamImpl* owner;
    explicit VersionPart(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT Read(int which, char* text, size_t size) {
      if (!text) return E_POINTER;
      if (!owner->transport_->EnsureReady()) return E_UNEXPECTED;
      std::memset(text, 0, size);
      if (owner->transport_->ReadVersionString(which, text, size) < 0) return E_FAIL;
      text[size - 1] = 0;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FwVersion(char text[16]) override { return Read(0, text, 16); }
    HRESULT STDMETHODCALLTYPE get_HwVersion(char text[16]) override { return Read(1, text, 16); }
    HRESULT STDMETHODCALLTYPE get_ProductionDate(char text[9]) override {
      if (!text) return E_POINTER;
      if (!owner->transport_->EnsureReady()) return E_UNEXPECTED;
      if (!owner->LoadStoredData()) return E_FAIL;
      std::memcpy(text, "20", 2);   // the serial's date digits, year first
      std::memcpy(text + 2, owner->stored_.serial + 2, 6);
      text[8] = 0;
      return S_OK;
    }
  } version_{this};

  struct ST4Part : IZoltcamST4 {
    ZoltcamImpl* owner;
    explicit ST4Part(ZoltcamImpl* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE ST4PlusGuide(int direction, unsigned milliseconds) override {
      if (direction < 0 || milliseconds > 0x7FFFFFFF) return E_INVALIDARG;
      return owner->ST4PlusGuide(static_cast<unsigned>(direction), static_cast<int>(milliseconds));
    }
    HRESULT STDMETHODCALLTYPE ST4PlusGuideState() override { return owner->ST4PlusGuideState(); }
  } st4_{this};

  const ModelDescriptor* descriptor_;
  bool tempTintMode_;
  std::u16string keyPath_;
  std::unique_ptr<CameraSettingsStore> store_;
  std::unique_ptr<CameraTransport> transport_;
  std::unique_ptr<ParameterGroup> groups_;
  std::unique_ptr<IDfcBaseImpl> dfc_;
  ImgProcCameraInfo info_;
  ImgProcContext* proc8_ = nullptr;
  ImgProcContext* proc16_ = nullptr;
  CFrameRate frameRate_{[] { return static_cast<uint32_t>(GetTickCount()); }};
  std::atomic<bool> started_{false};
  bool latestOnly_ = false;
  bool noFrameWatch_ = true, rawOutput_ = false, histogramMode_ = false, rgb48_ = false;
  bool colorMatrixOn_ = true, wbMultipliersOn_ = true;
  unsigned threadPriority_ = 0;
  int triggerMode_ = 0;
  unsigned previewIndex_ = DefaultPreviewIndex(), stillIndex_ = DefaultStillIndex();
  int tecTarget_ = -100;
  uint32_t triggerModeTime_ = std::min<uint32_t>(Model::kExpoMax, 5000000);
  uint32_t videoModeTime_ = Model::kExpoDefault;
  bool storedLoaded_ = false;
  bool defectsChecked_[2] = {false, false};
  std::vector<ImgProcDefect> defects_[2];
  StoredData stored_;
  struct PipelineEvents final : ImgProcEvents {
    ZoltcamImpl* owner;
    explicit PipelineEvents(ZoltcamImpl* o) : owner(o) {}
    void on_exposure(uint32_t us, uint16_t gain) override { owner->OnAutoExposureChanged(us, gain); }
    void on_temp_tint(int32_t temp, int32_t tint) override {
      const auto callback = std::exchange(owner->tempTintOnePush_, nullptr);
      if (callback) callback(temp, tint, owner->tempTintOnePushCtx_);
      if (owner->started_ && owner->eventMode_) owner->RaiseEvent(ZOLTCAM_EVENT_TEMPTINT);
    }
    void on_wb_gains(const int32_t gains[3]) override {
      const auto callback = std::exchange(owner->gainOnePush_, nullptr);
      const int g[3] = {gains[0], gains[1], gains[2]};
      if (callback) callback(g, owner->gainOnePushCtx_);
    }
    void on_histogram(const float* grey, const float* red, const float* green, const float* blue) override {
      if (owner->histogramCallback_) owner->histogramCallback_(grey, red, green, blue, owner->histogramCtx_);
    }
  } events_{this};
  uint32_t lastExposure_ = 0;
  uint16_t lastGain_ = 0;
  // The auto-exposure limits every processor starts with: 350,000 us and gain 500, within the model's
  // ranges, until the client sets others.
  uint32_t aeLimitTime_ = std::min<uint32_t>(350000, Model::kExpoMax);
  uint16_t aeLimitGain_ = std::min<uint16_t>(500, Model::kGainMax);
  ZoltcamHistogramCallback histogramCallback_ = nullptr;
  void* histogramCtx_ = nullptr;
  ZoltcamGainCallback gainOnePush_ = nullptr;
  void* gainOnePushCtx_ = nullptr;
  ZoltcamTempTintCallback tempTintOnePush_ = nullptr;
  void* tempTintOnePushCtx_ = nullptr;
  ZoltcamExpoCallback expoCallback_ = nullptr;
  void* expoCtx_ = nullptr;
  ZoltcamChromeCallback chromeCallback_ = nullptr;
  void* chromeCtx_ = nullptr;
  ZoltcamEventCallback eventCallback_ = nullptr;
  void* eventCtx_ = nullptr;

  // Streaming.
  ZoltcamDataCallback dataCallback_ = nullptr;
  ZoltcamDataExCallback dataExCallback_ = nullptr;
  ZoltcamBufferCallback bufferCallback_ = nullptr;
  void* dataCtx_ = nullptr;
  ZoltcamStreamEventCallback streamEvent_ = nullptr;
  void* streamEventCtx_ = nullptr;
  HWND window_ = nullptr;
  UINT message_ = 0;
  bool eventMode_ = false, hold_ = false, cpuMonitorHeld_ = false;
  ZoltcamRawFrameCallback rawFrameCallback_ = nullptr;
  void* rawFrameCtx_ = nullptr;
  ZoltcamDepthHistogramCallback depthHistogram_ = nullptr;
  void* depthHistogramCtx_ = nullptr;
  ZoltcamDemosaicCallback demosaic_ = nullptr;
  void* demosaicCtx_ = nullptr;
  std::mutex processorLock_;   // the grab side's processor switch against processing
  std::vector<uint8_t> imageBuffer_, stillBuffer_, wide_;
  ImageQueues queues_;
  StreamThreadSet threads_;
  StreamPart streamPart_{this};
  std::unique_ptr<GrabStream> stream_;   // last: its threads end before the members they use
};

#undef ZOLTCAM_FORWARD_IUNKNOWN

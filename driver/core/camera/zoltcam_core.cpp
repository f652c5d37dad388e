// The camera object's construction and end, its identities, the resolution operations, its processors
// (one per resolution and depth) with their colour options and callbacks, the exposure reports of the
// pipeline and the camera's stored data block.
#include "driver/core/camera/zoltcam_core.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "driver/core/camera/registry_settings.h"
#include "driver/core/camera_core/plhlper_rules.h"

ZoltcamCore::ZoltcamCore(const ModelConstants& model, const ModelDescriptor* descriptor,
                         const std::u16string& registryBase, bool tempTintMode,
                         std::unique_ptr<CameraTransport> transport)
    : model_(model), descriptor_(descriptor), tempTintMode_(tempTintMode), transport_(std::move(transport)) {
  // Without a base there is no store, and every later use of store_ has to allow for null. The
  // indexes are read here because the sizes of the dark frame and the processor below depend on
  // them.
  if (!registryBase.empty()) {
    keyPath_ = registryBase + u"\\" + model_.productName;
    store_ = std::make_unique<RegistrySettingsStore>(keyPath_);
    previewIndex_ = ReadIndex("PreviewSize", model_.previewCount, previewIndex_);
    if (model_.stillCount) stillIndex_ = ReadIndex("StillSize", model_.stillCount, stillIndex_);
  }
  // The stored speed (above the model's highest, or none, gives the highest) and the mode times.
  uint16_t speed = static_cast<uint16_t>(model_.maxSpeed);
  if (store_) {
    if (const auto v = store_->read_dword("FrameRate"); v && *v <= model_.maxSpeed) speed = static_cast<uint16_t>(*v);
    videoModeTime_ = ReadClamped("VideoModeTime", model_.expoDefault);
    triggerModeTime_ = ReadClamped("TriggerModeTime", model_.expoDefault);
  }
  transport_->ApplySpeed(speed);
  groups_ = std::make_unique<ParameterGroup>(keyPath_, tempTintMode, store_.get());
  const ResolutionEntry& r = model_.resolutions[previewIndex_];
  dfc_ = std::make_unique<IDfcBaseImpl>(static_cast<int>(r.width), static_cast<int>(r.height));
  ImgProcCameraInfo& info = info_;
  info.out_width = info.proc_width = static_cast<int>(r.width);
  info.out_height = info.proc_height = static_cast<int>(r.height);
  info.gain = {model_.gainMin, model_.gainMax, model_.gainDefault};
  info.expo = {model_.expoMin, model_.expoMax, model_.expoDefault};
  info.wb_temp_tint_mode = tempTintMode;
  info.is_color = !(descriptor->flags & MODELFLAG_MONO);
  info.usb3 = (descriptor->flags & MODELFLAG_USB30) != 0;
  info.bitdepth_supported = (descriptor->flags & MODELFLAG_BITDEPTH_MASK) != 0;
  info.input_kind = transport_->SensorPatternKind();
  // The null third argument means that no settings are carried over, so the processor starts from
  // the store if there is one. Its info must be complete by now, since creation uses it.
  proc8_ = imgproc_create8(info, store_.get(), nullptr);
  if (proc8_) {
    proc8_->dark_field = dfc_.get();
    proc8_->events = &events_;
    ApplyAutoExposureLimits(proc8_);
  }
  ApplyColourOptions();
}

// Streaming stops first, so that no frame is being handled when the processors are destroyed. The
// indexes and the fan setting are written last, from members that are still alive.
ZoltcamCore::~ZoltcamCore() {
  if (stream_) stream_->StopStreaming();
  if (cpuMonitorHeld_) CpuLoadMonitor::Release();
  if (proc8_) imgproc_destroy8(proc8_);
  if (proc16_) imgproc_destroy16(proc16_);
  if (store_) {
    store_->write_dword("PreviewSize", previewIndex_);
    if (model_.stillCount) store_->write_dword("StillSize", stillIndex_);
    if (HasFan()) store_->write_dword("Fan", static_cast<uint32_t>(transport_->FanSetting()));
  }
}

// Loads and checks the defects of a resolution on first use. The checked flag keeps a second call
// from adding the same points again, and working on a copy leaves the parsed list as it was read.
// The stored data has two lists, so higher indexes share one empty vector.
const std::vector<ImgProcDefect>& ZoltcamCore::DefectsFor(unsigned index) {
  static const std::vector<ImgProcDefect> kNone;
  if (index >= 2 || index >= model_.previewCount) return kNone;
  LoadStoredData();
  if (!defectsChecked_[index]) {
    defectsChecked_[index] = true;
    std::vector<DefectPixel> list = stored_.lists[index];
    ValidateDefectPixelList(&list, static_cast<int>(model_.resolutions[index].width),
                            static_cast<int>(model_.resolutions[index].height));
    for (const DefectPixel& d : list) defects_[index].push_back({d.x, d.y, d.usable});
  }
  return defects_[index];
}

// The pointers refer to this object or to its members, and no reference is counted here. They stay
// valid until the camera is closed, however often a client releases them.
HRESULT STDMETHODCALLTYPE ZoltcamCore::QueryInterface(REFIID iid, void** out) {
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

// Resolution.
HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Size(int width, int height) {
  const int index = FindResolution(width, height, model_.previewCount);
  return index < 0 ? E_INVALIDARG : put_eSize(static_cast<unsigned>(index));
}

// Zero for one dimension matches anything, and the first match wins. With 1920x1200 and 960x600 in
// the table, (0, 600) gives 1. Both zero would match every entry, so that is refused.
int ZoltcamCore::FindResolution(int width, int height, unsigned count) const {
  if (width == 0 && height == 0) return -1;
  for (unsigned i = 0; i < count; ++i) {
    const ResolutionEntry& r = model_.resolutions[i];
    if ((width == 0 || r.width == static_cast<uint32_t>(width)) &&
        (height == 0 || r.height == static_cast<uint32_t>(height)))
      return static_cast<int>(i);
  }
  return -1;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Size(int* width, int* height) {
  return get_Resolution(previewIndex_, width, height);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_eSize(unsigned index) {
  if (index >= model_.previewCount) return E_INVALIDARG;
  // Refused while started even if the index is the current one. The processor must not be replaced
  // under a running stream.
  if (started_) return E_UNEXPECTED;
  if (index != previewIndex_) {
    // The region is cleared before the switch because its coordinates belong to the old
    // resolution.
    transport_->ClearRoi();
    previewIndex_ = index;
    SetResolution(index);
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_eSize(unsigned* index) {
  if (!index) return E_POINTER;
  *index = previewIndex_;
  return S_OK;
}

unsigned STDMETHODCALLTYPE ZoltcamCore::get_ResolutionNumber() {
  return model_.previewCount;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Resolution(unsigned index, int* width, int* height) {
  if (index >= model_.previewCount) return E_INVALIDARG;
  if (width) *width = static_cast<int>(model_.resolutions[index].width);
  if (height) *height = static_cast<int>(model_.resolutions[index].height);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_ResolutionRatio(unsigned index, int* num, int* den) {
  if (index >= model_.previewCount) return E_INVALIDARG;
  if (num) *num = static_cast<int>(model_.resolutions[index].ratioNumerator);
  if (den) *den = static_cast<int>(model_.resolutions[index].ratioDenominator);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_PixelSize(unsigned index, float* x, float* y) {
  if (index >= model_.previewCount) return E_INVALIDARG;
  if (!x && !y) return E_POINTER;
  const ResolutionEntry& r = model_.resolutions[index];
  // Both parts become float before the division; as integers a ratio of 3 to 2 would give 1 and
  // not 1.5.
  const float ratio = static_cast<float>(r.ratioNumerator) / static_cast<float>(r.ratioDenominator);
  if (x) *x = model_.pixelWidth * ratio;
  if (y) *y = model_.pixelHeight * ratio;
  return S_OK;
}

// A stored time outside the model's range moves to the nearest limit, while a missing one gives
// the fallback unchanged. The caller must have made sure that store_ exists.
uint32_t ZoltcamCore::ReadClamped(const char* name, uint32_t fallback) {
  const auto v = store_->read_dword(name);
  return v ? std::clamp<uint32_t>(*v, model_.expoMin, model_.expoMax) : fallback;
}

unsigned ZoltcamCore::ReadIndex(const char* name, unsigned count, unsigned fallback) {
  const auto v = store_->read_dword(name);
  // Checked before count - 1 is formed, which would wrap around for 0. For a count of 2, a stored
  // 7 becomes 1.
  if (count == 0) return 0;
  if (!v) return fallback;
  return std::min<unsigned>(*v, count - 1);
}

void ZoltcamCore::ApplyAutoExposureLimits(ImgProcContext* p) const {
  // A limit counts only if it lies above the processor's own minimum. Otherwise the model's
  // maximum is used, so the automatic exposure is not left with an empty range.
  p->ae_time_max = aeLimitTime_ > p->ae_time_min ? aeLimitTime_ : model_.expoMax;
  p->ae_gain_max = aeLimitGain_ > p->ae_gain_min ? aeLimitGain_ : model_.gainMax;
}

// A new resolution gets a new processor of the same depth and size. With a settings key the new
// processor reads its settings from the key and keeps only the levels; without one it takes the old
// processor's settings whole. The dark frame of the old size is dropped.
void ZoltcamCore::SetResolution(unsigned index) {
  const ResolutionEntry& r = model_.resolutions[index];
  info_.out_width = info_.proc_width = static_cast<int>(r.width);
  info_.out_height = info_.proc_height = static_cast<int>(r.height);
  ImgProcSettings st{};
  // Settings, depth and demosaic method are read from the old processor here, because it is
  // destroyed a few lines further down.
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
HRESULT ZoltcamCore::SetBitDepth(bool high) {
  if (!(descriptor_->flags & MODELFLAG_BITDEPTH_MASK)) return E_NOTIMPL;
  if (!Active()) return E_UNEXPECTED;
  // Asking for the current depth succeeds without stopping the stream.
  if (high == (proc16_ != nullptr)) return S_OK;
  return WithStreamStopped([&]() -> HRESULT {
    // The mode bit is changed before the switch, because SwitchProcessorDepth copies the settings
    // into the new processor and the bit has to be among them.
    ChangeSettings(
        [&](ImgProcSettings& st) {
          st.option_bits = high ? st.option_bits | kOptionHighDepth : st.option_bits & ~kOptionHighDepth;
        },
        E_UNEXPECTED);
    if (!SwitchProcessorDepth(high)) return E_OUTOFMEMORY;
    if (transport_->IsReady()) {
      transport_->SetBitDepth(high);
      // Forced, because the exposure has not changed in value and would otherwise not be written
      // again after the board changed its depth.
      ApplyExposureIfChanged(true);
    }
    return S_OK;
  });
}

// Replaces the processor by one of the other depth carrying its settings, blink, demosaic method and
// histogram request; then the steps that follow a resolution change (auto exposure restarted,
// exposure and gain written again) run on it.
bool ZoltcamCore::SwitchProcessorDepth(bool high) {
  ImgProcSettings st;
  if (high == (proc16_ != nullptr) || !Settings(&st)) return false;
  const uint32_t method = Active()->demosaic_method;
  const int32_t blink = Active()->blink_enable;
  const uint32_t blinkCounter = Active()->blink_counter;
  const uint32_t histogramRequest = Active()->histogram_request;
  // The new processor is created before the old one is destroyed, so if creation fails the camera
  // keeps working at its old depth.
  ImgProcContext* next = high ? imgproc_create16(info_, store_.get(), &st) : imgproc_create8(info_, store_.get(), &st);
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

// Options 13 and 14: the model's sensor matrix and raw multipliers, or the neutral ones. A model
// without sensor colour correction reports zeros (kColorMatrix, kWbMultipliers); its processor gets
// the neutral values whatever the options say.
void ZoltcamCore::ApplyColourOptions() {
  ImgProcContext* p = Active();
  if (!p) return;
  p->bayer_phase = transport_->BayerPhase();
  HandCallbacks(p);
  const bool matrix = colorMatrixOn_ && model_.hasSensorMatrix;
  // The model's matrix is stored row by row, so element (1, 2) is entry 5. The neutral matrix is
  // the identity.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p->sensor_matrix[r][c] = matrix ? model_.colorMatrix[3 * r + c] : (r == c ? 1.0 : 0.0);
  p->sensor_matrix_set = matrix;
  p->raw_table = proc8_ && model_.rawToneTable8 ? model_.rawToneTable8() : nullptr;
  p->output_curve = proc8_ ? OutputCurve8() : OutputCurve12();
  // A multiplier of 256 is neutral, so 425 raises its channel by a factor of about 1.66.
  p->sensor_wb_gains =
      wbMultipliersOn_ && model_.hasSensorWbGains
          ? WbGains{static_cast<int32_t>(model_.wbMultipliers[0]), static_cast<int32_t>(model_.wbMultipliers[1]),
                    static_cast<int32_t>(model_.wbMultipliers[2])}
          : WbGains{256, 256, 256};
  // The matrix and the white balance table are rebuilt after all their inputs have been set; done
  // earlier, they would still hold the previous options.
  if (proc8_) {
    imgproc_update_color_matrix8(p);
    imgproc_update_wb_lut8(p);
  } else {
    imgproc_update_color_matrix16(p);
    imgproc_update_wb_lut16(p);
  }
}

// Pipeline callbacks of the client, handed to every processor through these forwarders.
void ZoltcamCore::ForwardDepthHistogram(const uint32_t* bins, int depth, void* self) {
  auto* me = static_cast<ZoltcamCore*>(self);
  // The pointer is tested again at the time of the call, since the client may have removed its
  // callback after the processor was given the forwarder.
  if (me->depthHistogram_) me->depthHistogram_(bins, depth, me->depthHistogramCtx_);
}

void ZoltcamCore::ForwardDemosaic(uint32_t fourcc, int width, int height, const void* raw, void* rgb, int bits,
                                  void* self) {
  auto* me = static_cast<ZoltcamCore*>(self);
  if (me->demosaic_) me->demosaic_(fourcc, width, height, raw, rgb, bits, me->demosaicCtx_);
}

void ZoltcamCore::HandCallbacks(ImgProcContext* p) {
  // The processor gets a forwarder only if the client has set a callback; otherwise it sees null.
  // This has to run again for each new processor and after each change of a callback.
  p->depth_histogram_callback = depthHistogram_ ? &ForwardDepthHistogram : nullptr;
  p->depth_histogram_user = this;
  p->demosaic_callback = demosaic_ ? &ForwardDemosaic : nullptr;
  p->demosaic_user = this;
}

void ZoltcamCore::OnAutoExposureChanged(uint32_t us, uint16_t gain) {
  ImgProcContext* p = Active();
  if (!p) return;
  // Rounding comes before the comparison, so two requests that end at the same mains multiple
  // cause one write. At 60 Hz both 20000 and 21000 become 16666.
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
void ZoltcamCore::ApplyExposureIfChanged(bool force) {
  ImgProcSettings st;
  if (Settings(&st)) {
    const uint32_t rounded = imgproc_round_exposure_to_mains(Active(), st.expo_time);
    // lastExposure_ changes only together with a write. If the device is not ready it keeps its
    // old value, so a later call still sees the difference.
    if ((force || rounded != lastExposure_) && transport_->IsReady()) {
      lastExposure_ = rounded;
      transport_->WriteExposure(rounded);
    }
  }
  NotifyExposure();
}

void ZoltcamCore::NotifyExposure() {
  if (!started_) return;
  if (expoCallback_) expoCallback_(expoCtx_);
  if (eventMode_) RaiseEvent(ZOLTCAM_EVENT_EXPOSURE);
}

bool ZoltcamCore::LoadStoredData() {
  if (storedLoaded_) return stored_.serialKnown;
  // Set before the first attempt, so the device is asked once in the life of the camera, and later
  // calls return the result of that attempt.
  storedLoaded_ = true;
  if (!transport_->EnsureReady()) return false;
  std::vector<uint8_t> block(kStoredBlockMax);
  const int n = transport_->ReadStoredBlock(block.data(), block.size());
  if (n <= 0) return false;
  // The function passed in builds a new serial text from the local time and a fresh GUID, for use
  // when the stored text is not valid. writeBack is filled only in that case, and the device is
  // written to only then.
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

void ZoltcamCore::PipelineEvents::on_exposure(uint32_t us, uint16_t gain) {
  owner->OnAutoExposureChanged(us, gain);
}

void ZoltcamCore::PipelineEvents::on_temp_tint(int32_t temp, int32_t tint) {
  // The callback is taken out before it is called, so it fires once and may itself ask for another
  // one-push run without having that request erased on return.
  const auto callback = std::exchange(owner->tempTintOnePush_, nullptr);
  if (callback) callback(temp, tint, owner->tempTintOnePushCtx_);
  if (owner->started_ && owner->eventMode_) owner->RaiseEvent(ZOLTCAM_EVENT_TEMPTINT);
}

void ZoltcamCore::PipelineEvents::on_wb_gains(const int32_t gains[3]) {
  // Cleared even though it may be null: without a waiting client the gains are dropped. The copy
  // converts int32_t to the int array that the client's callback takes.
  const auto callback = std::exchange(owner->gainOnePush_, nullptr);
  const int g[3] = {gains[0], gains[1], gains[2]};
  if (callback) callback(g, owner->gainOnePushCtx_);
}

void ZoltcamCore::PipelineEvents::on_histogram(const float* grey, const float* red, const float* green,
                                               const float* blue) {
  if (owner->histogramCallback_) owner->histogramCallback_(grey, red, green, blue, owner->histogramCtx_);
}

// `ZoltcamCore`: the camera object. One instance stands for one opened camera over its model's
// transport (CameraTransport); what differs per model comes in as one ModelConstants record, and the
// per-model class (ZoltcamImpl in zoltcam_impl.h) only makes that record and hands it over. The object
// is not reference counted: AddRef and Release answer 2, and its single owner ends it with Close.
//
// The companion interfaces are member sub-objects that forward to the object, so interfaces whose
// methods share a name (IZoltcam::put_Size and IDfc::put_Size) keep their own meaning.
//
// The object is the grab thread's frame source and the callback thread's delivery sink of its
// GrabStream: each frame comes from the stream straight to the object's ReadFrame (grab thread) and
// DeliverFrame (callback thread), or to its RenderFrame through WaitFrame (pull clients).
//
// Its code is in the .cpp files beside this header: zoltcam_core.cpp (construction, identities,
// resolution, processors, stored data), camera_settings.cpp (pipeline-backed settings, options,
// device access, parameter groups), camera_geometry.cpp (region of interest, frame geometry and
// image sizes), camera_streaming.cpp (starting, stopping, the grab and delivery steps, pull
// delivery), camera_stills.cpp (snapshots and stills) and camera_companions.cpp (the companion
// interfaces).
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/core/camera/camera_transport.h"
#include "driver/core/camera/model_constants.h"
#include "driver/core/camera/stream_threads.h"
#include "driver/core/camera_core/dark_field.h"
#include "driver/core/camera_core/frame_rate.h"
#include "driver/core/camera_core/parameter_group.h"
#include "driver/core/camera_core/stored_block.h"
#include "driver/core/pipeline/imgproc.h"
#include "driver/core/streaming/grab_stream.h"
#include "driver/core/streaming/image_queues.h"
#include "driver/core/transport/frame_helpers.h"
#include "shared/camera_interfaces.h"

class CameraSettingsStore;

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

class ZoltcamCore : public ZoltcamImplBase, private GrabFrameSource, private FrameDeliverySink {
 public:
  // `registryBase` (may be empty) is the parent of the model's settings key.
  ZoltcamCore(const ModelConstants& model, const ModelDescriptor* descriptor, const std::u16string& registryBase,
              bool tempTintMode, std::unique_ptr<CameraTransport> transport);
  ~ZoltcamCore() override;

  CameraTransport* transport() { return transport_.get(); }
  ImgProcEvents* pipelineEvents() { return &events_; }
  const ModelConstants& model() const { return model_; }

  // The stored defect list of a resolution, checked against that resolution's size the first time it
  // is asked for; empty without a stored table.
  const std::vector<ImgProcDefect>& DefectsFor(unsigned index);
  CFrameRate& frameRate() { return frameRate_; }

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 2; }

  // IZoltcam. put_AutoExpoLimit keeps its limits (a 0 leaves its limit as it is) and every processor
  // made later starts with them, so that they survive resolution and bit-depth changes. put_Fan refuses
  // a level above the board's highest; otherwise the setting is kept and written, and a refused write
  // answers E_UNEXPECTED.
  ZOLTCAM_IZOLTCAM_OVERRIDES

  // A processor's auto exposure may go up to the kept limits: each limit above the processor's
  // minimum replaces the model's maximum.
  void ApplyAutoExposureLimits(ImgProcContext* p) const;
  uint32_t AutoExposureTimeLimit() const { return Active() ? Active()->ae_time_max : 0; }
  uint16_t AutoExposureGainLimit() const { return Active() ? Active()->ae_gain_max : 0; }

  // Streaming: starting, stopping, triggers and delivery (grab and callback threads of GrabStream, this
  // object as their frame source and delivery sink).
  HRESULT STDMETHODCALLTYPE StartCapture(ZoltcamDataCallback data, ZoltcamDataExCallback dataEx,
                                         ZoltcamBufferCallback buffers, void* ctx, ZoltcamStreamEventCallback event,
                                         void* eventCtx, HWND window, UINT message, int hold) override;
  // Stops streaming and closes the device. Refused on the camera's own streaming threads (from inside
  // a callback), where waiting for those threads could never end.
  HRESULT STDMETHODCALLTYPE Shutdown() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE Snap(int index) override;
  HRESULT STDMETHODCALLTYPE Trigger(unsigned short count) override;
  HRESULT STDMETHODCALLTYPE SetDeliveryMode(int held) override;
  HRESULT STDMETHODCALLTYPE Flush() override;
  HRESULT STDMETHODCALLTYPE PullImage(void* buffer, int bits, int* width, int* height) override;
  HRESULT STDMETHODCALLTYPE PullStillImage(void* buffer, int bits, int* width, int* height) override;
  // Pull mode: the next frame processed on the caller's thread into its buffer. S_FALSE when none came
  // before the stream stopped or the caller's event was signalled.
  HRESULT STDMETHODCALLTYPE WaitFrame(void* buffer, int size, HANDLE event) override;
  HRESULT STDMETHODCALLTYPE CaptureStill(void* buffer, int size, HANDLE abortEvent) override;
  HRESULT STDMETHODCALLTYPE PullImageRecord(QueuedImage* record) override;
  HRESULT STDMETHODCALLTYPE PullStillImageRecord(QueuedImage* record) override;
  // Only buffers this camera handed out are taken back (E_INVALIDARG otherwise, and for the second
  // return of the same buffer).
  HRESULT STDMETHODCALLTYPE ReturnImageRecord(const QueuedImage* record) override;
  HRESULT STDMETHODCALLTYPE FreeImageRecord(const QueuedImage* record) override;
  HRESULT STDMETHODCALLTYPE put_LatestOnly(int on) override;
  HRESULT STDMETHODCALLTYPE get_LatestOnly(int* on) override;
  HRESULT STDMETHODCALLTYPE put_ProcessMode(int mode) override;
  HRESULT STDMETHODCALLTYPE get_ProcessMode(int* mode) override;
  HRESULT STDMETHODCALLTYPE get_WaitFrameSize(int* width, int* height) override;
  HRESULT STDMETHODCALLTYPE Reserved113() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Negative(int on) override;
  HRESULT STDMETHODCALLTYPE get_Negative(int* on) override;
  HRESULT STDMETHODCALLTYPE WriteDeviceRegister(unsigned short page, unsigned short reg, unsigned short value) override;
  HRESULT STDMETHODCALLTYPE put_Option(unsigned option, int value) override;
  HRESULT STDMETHODCALLTYPE get_Option(unsigned option, int* value) override;
  // Device memory and data: lengths outside 1 .. 65,535 are refused, as the request carries 16 bits.
  HRESULT STDMETHODCALLTYPE ReadDeviceMemory(unsigned address, void* buffer, int length) override;
  HRESULT STDMETHODCALLTYPE WriteDeviceMemory(unsigned address, const void* data, int length) override;
  HRESULT STDMETHODCALLTYPE ReadDeviceData(void* buffer, int length) override;
  HRESULT STDMETHODCALLTYPE WriteDeviceData(const void* data, int length) override;
  HRESULT STDMETHODCALLTYPE get_RawFormat(DWORD* fourcc, int* bits) override;
  HRESULT STDMETHODCALLTYPE get_SensorColorMatrix(double matrix[9]) override;
  HRESULT STDMETHODCALLTYPE get_SensorWbGains(unsigned gains[3]) override;
  HRESULT STDMETHODCALLTYPE put_RawFrameCallback(ZoltcamRawFrameCallback callback, void* ctx) override;
  HRESULT STDMETHODCALLTYPE put_DepthHistogramCallback(ZoltcamDepthHistogramCallback callback, void* ctx) override;
  HRESULT STDMETHODCALLTYPE put_DemosaicCallback(ZoltcamDemosaicCallback callback, void* ctx) override;
  // Direction 0 .. 3 with a duration, or 4 (stop); the duration must fit the request's encoding.
  HRESULT STDMETHODCALLTYPE ST4PlusGuide(unsigned direction, int milliseconds) override;
  HRESULT STDMETHODCALLTYPE ST4PlusGuideState() override;
  HRESULT STDMETHODCALLTYPE SuspendFrameLimit(int on) override;

 protected:
  ImgProcContext* Active() const { return proc8_ ? proc8_ : proc16_; }

 private:
  // ---- Construction, resolution and processors (zoltcam_core.cpp) --------------------------------
  uint32_t ReadClamped(const char* name, uint32_t fallback);
  unsigned ReadIndex(const char* name, unsigned count, unsigned fallback);
  // The first of the first `count` resolutions matching the size; a zero width or height matches any.
  int FindResolution(int width, int height, unsigned count) const;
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
  void SetResolution(unsigned index);
  HRESULT SetBitDepth(bool high);
  bool SwitchProcessorDepth(bool high);
  void ApplyColourOptions();
  void HandCallbacks(ImgProcContext* p);
  static void ForwardDepthHistogram(const uint32_t* bins, int depth, void* self);
  static void ForwardDemosaic(uint32_t fourcc, int width, int height, const void* raw, void* rgb, int bits, void* self);
  void OnAutoExposureChanged(uint32_t us, uint16_t gain);
  void ApplyExposureIfChanged(bool force);
  void NotifyExposure();
  bool LoadStoredData();

  // ---- Settings (camera_settings.cpp) ------------------------------------------------------------
  HRESULT PutColour(int value, int low, int high, int which);
  HRESULT GetColour(int* out, int which, int fallback);
  HRESULT GetFlip(int* on, int bit);
  HRESULT PutFlip(int on, int bit);
  HRESULT PutRect(RECT* rect, int which);
  HRESULT GetRect(RECT* rect, bool ae);
  HRESULT WriteStageFlags(int flags);
  HRESULT SetTriggerMode(int v);
  HRESULT SetSpeed(unsigned short level, bool force);
  HRESULT RequestHistogram(ZoltcamHistogramCallback callback, void* ctx, uint32_t mode);
  HRESULT DeviceIo(uint8_t request, unsigned address, void* buffer, int length, bool in);
  void CaptureGroup(ParameterGroupEntry* e);
  int LoadGroup(unsigned index);

  // ---- Geometry (camera_geometry.cpp) ------------------------------------------------------------
  void WaitRoiTaken();
  int OutputBits() const { return rgb48_ ? 48 : 24; }
  static uint64_t ProcessedBytes(uint32_t width, uint32_t height, int bits);
  uint64_t PreviewImageBytes() const;
  uint64_t StillImageBytes(uint32_t width, uint32_t height) const;
  size_t FrameBufferBytes() const;
  bool IsHighBitDepth() const;
  uint32_t RawFourcc(int x, int y) const;
  // Where the delivered image lies in a frame node: the region (in the frame's own rows, top row first)
  // when there is one, else the whole frame.
  struct Geometry {
    int frameWidth, frameHeight;   // samples in the node
    int width, height;             // the image
    int x, y;                      // its origin inside the node's samples
    bool roi, crop;
    int32_t rect[4];   // the region in the preview's rows: left, top, right, bottom
  };
  Geometry FrameGeometry(const GrabFrame& node) const;
  FrameHeader HeaderFor(const Geometry& g, bool sixteenBit) const;
  uint8_t* Wide24(int width, int height);
  static void Widen(const uint8_t* in, uint8_t* out, int width, int height);

  // ---- Streaming (camera_streaming.cpp) ----------------------------------------------------------
  static constexpr uint32_t kFrameTimeoutMs = 6000;
  static constexpr uint32_t kPullSliceMs = 10;
  static constexpr DWORD kRoiWaitMs = 1000;
  bool Streaming() const { return stream_ && stream_->started(); }
  HRESULT StartStreaming(bool open);
  void StopStreaming();
  HRESULT WithStreamStopped(const std::function<HRESULT()>& change);
  void LoadModeTimeAtOpen();
  void ApplyResolution();
  // The grab thread's frame source.
  bool SendStartRequest() override;
  int ReadFrame(GrabFrame& node, UsbStopEvent* stop) override;
  bool TriggerMode() override { return triggerMode_ != 0; }
  bool BoardTrigger() override { return (descriptor_->flags & MODELFLAG_TRIGGER_MASK) != 0; }
  uint32_t ExposureUs() override;
  void OnGrabEvent(int code) override;
  bool GrabBitDepth();
  // The callback thread's delivery sink.
  bool DeliverFrame(GrabFrame& node, bool snap) override;
  void CaptureStillAt(int index) override;
  void OnStreamFailed(int lastGrabResult) override;
  void RenderFrame(GrabFrame& node, uint8_t* out, void* rawCopy);
  void RaiseEvent(unsigned code);
  HRESULT Pull(bool still, void* buffer, int bits, int* width, int* height);
  HRESULT PopRecord(bool still, QueuedImage* out);

  // ---- Stills (camera_stills.cpp) ----------------------------------------------------------------
  int ReadStillAt(unsigned index, uint8_t* out, void* rawCopy);
  int ReadOneFrame(uint8_t* out, void* rawCopy, UsbStopEvent* stop, uint32_t width, uint32_t height, unsigned index);
  static void CALLBACK AbortStill(void* stop, BOOLEAN);

  // ---- Companion interfaces (camera_companions.cpp) ----------------------------------------------
  struct StillPart : IZoltcamStillImage {
    ZoltcamCore* owner;
    explicit StillPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    ZOLTCAM_STILLIMAGE_OVERRIDES
  };
  struct SerialPart : IZoltcamSerialNumber {
    ZoltcamCore* owner;
    explicit SerialPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE get_SerialNumber(char text[32]) override;
    HRESULT STDMETHODCALLTYPE get_Name(char*) override { return E_NOTIMPL; }
  };
  struct InternalPart : IZoltcamInternal {
    ZoltcamCore* owner;
    explicit InternalPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    ZOLTCAM_INTERNAL_OVERRIDES
  };
  struct ProcessFlagPart : IZoltcamProcessFlag {
    ZoltcamCore* owner;
    explicit ProcessFlagPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE put_ProcessFlag(int flags) override;
    HRESULT STDMETHODCALLTYPE get_ProcessFlag(int* flags) override;
  };
  struct PgtPart : IZoltcamPgt {
    ZoltcamCore* owner;
    explicit PgtPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    ZOLTCAM_PGT_OVERRIDES
  };
  struct InternalInternalPart : IZoltcamInternalInternal {
    ZoltcamCore* owner;
    explicit InternalInternalPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE put_EventCallback(ZoltcamEventCallback callback, void* ctx) override;
    HRESULT STDMETHODCALLTYPE EnableEvent(int code) override { return code == -4 ? S_OK : E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE DisableEvent(int code) override { return code == -4 ? S_OK : E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE AckEvent(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ModelInfo(const ModelDescriptor** out) override;
  };
  struct DfcPart : IDfc {
    ZoltcamCore* owner;
    ZoltcamDfcCallback callback = nullptr;
    void* ctx = nullptr;
    explicit DfcPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    static void Forward(void* self, int a, int b, const uint8_t* image, int c, int d);
    unsigned STDMETHODCALLTYPE get_Enable() override;
    unsigned STDMETHODCALLTYPE IsValid() override;
    HRESULT STDMETHODCALLTYPE Capture(unsigned count, ZoltcamDfcCallback cb, void* context) override;
    HRESULT STDMETHODCALLTYPE put_Enable(int on) override;
    // The image is copied and the caller's block freed: blocks of the C run-time heap cannot cross into
    // the corrector's own heap.
    HRESULT STDMETHODCALLTYPE Import(const void* image, int width, int height) override;
    HRESULT STDMETHODCALLTYPE Export(void** image, int* width, int* height) override;
    HRESULT STDMETHODCALLTYPE put_Size(int width, int height) override;
    HRESULT STDMETHODCALLTYPE SaveFile(const WCHAR* path) override;
    HRESULT STDMETHODCALLTYPE LoadFile(const WCHAR* path) override;
  };
  struct VersionPart : IZoltcamVersion {
    ZoltcamCore* owner;
    explicit VersionPart(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT Read(int which, char* text, size_t size);
    HRESULT STDMETHODCALLTYPE get_FwVersion(char text[16]) override { return Read(0, text, 16); }
    HRESULT STDMETHODCALLTYPE get_HwVersion(char text[16]) override { return Read(1, text, 16); }
    HRESULT STDMETHODCALLTYPE get_ProductionDate(char text[9]) override;
  };
  struct ST4Part : IZoltcamST4 {
    ZoltcamCore* owner;
    explicit ST4Part(ZoltcamCore* o) : owner(o) {}
    ZOLTCAM_FORWARD_IUNKNOWN
    HRESULT STDMETHODCALLTYPE ST4PlusGuide(int direction, unsigned milliseconds) override;
    HRESULT STDMETHODCALLTYPE ST4PlusGuideState() override;
  };
  // What the pipeline reports: auto-exposure results reach the sensor, one-push results their clients.
  struct PipelineEvents final : ImgProcEvents {
    ZoltcamCore* owner;
    explicit PipelineEvents(ZoltcamCore* o) : owner(o) {}
    void on_exposure(uint32_t us, uint16_t gain) override;
    void on_temp_tint(int32_t temp, int32_t tint) override;
    void on_wb_gains(const int32_t gains[3]) override;
    void on_histogram(const float* grey, const float* red, const float* green, const float* blue) override;
  };

  // ---- State -------------------------------------------------------------------------------------
  const ModelConstants model_;   // first: the members after it start from the model's values
  StillPart still_{this};
  SerialPart serial_{this};
  InternalPart internal_{this};
  ProcessFlagPart processFlag_{this};
  PgtPart pgt_{this};
  InternalInternalPart internalInternal_{this};
  DfcPart dfcInterface_{this};
  VersionPart version_{this};
  ST4Part st4_{this};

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
  // The size of the image the last WaitFrame delivered (written and read by the pulling thread).
  int waitFrameWidth_ = 0, waitFrameHeight_ = 0;
  bool noFrameWatch_ = true, rawOutput_ = false, histogramMode_ = false, rgb48_ = false;
  bool colorMatrixOn_ = true, wbMultipliersOn_ = true;
  unsigned threadPriority_ = 0;
  int triggerMode_ = 0;
  unsigned previewIndex_ = model_.defaultPreviewIndex, stillIndex_ = model_.defaultStillIndex;
  int tecTarget_ = -100;
  uint32_t triggerModeTime_ = model_.expoMax < 5000000 ? model_.expoMax : 5000000;
  uint32_t videoModeTime_ = model_.expoDefault;
  bool storedLoaded_ = false;
  bool defectsChecked_[2] = {false, false};
  std::vector<ImgProcDefect> defects_[2];
  StoredData stored_;
  PipelineEvents events_{this};
  uint32_t lastExposure_ = 0;
  uint16_t lastGain_ = 0;
  // The auto-exposure limits every processor starts with: 350,000 us and gain 500, within the model's
  // ranges, until the client sets others.
  uint32_t aeLimitTime_ = model_.expoMax < 350000 ? model_.expoMax : 350000;
  uint16_t aeLimitGain_ = model_.gainMax < 500 ? model_.gainMax : 500;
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
  std::unique_ptr<GrabStream> stream_;   // last: its threads end before the members they use
};

#undef ZOLTCAM_FORWARD_IUNKNOWN

// The camera object's streaming: starting and stopping, triggers, the grab thread's frame read with
// its region, bit-depth switch, defect repair and auto-exposure step, the callback thread's delivery
// through the live pipeline to callbacks or queues, and pull delivery.
#include <cstring>
#include <new>

#include "driver/core/camera/zoltcam_core.h"
#include "driver/core/camera_core/pull_copy.h"

// Streaming: starting, stopping, triggers and delivery (grab and callback threads of GrabStream, this
// object as their frame source and delivery sink).
HRESULT STDMETHODCALLTYPE ZoltcamCore::StartCapture(ZoltcamDataCallback data, ZoltcamDataExCallback dataEx,
                                                    ZoltcamBufferCallback buffers, void* ctx,
                                                    ZoltcamStreamEventCallback event, void* eventCtx, HWND window,
                                                    UINT message, int hold) {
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
HRESULT STDMETHODCALLTYPE ZoltcamCore::Shutdown() {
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

HRESULT STDMETHODCALLTYPE ZoltcamCore::Close() {
  if (FAILED(Shutdown())) return E_UNEXPECTED;
  delete this;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::Trigger(unsigned short count) {
  if ((descriptor_->flags & MODELFLAG_TRIGGER_SINGLE) && count > 1) return E_INVALIDARG;
  if (!started_ || !triggerMode_ || !Streaming()) return E_UNEXPECTED;
  // The ready frames and queued images go first; a board with its own trigger then gets the count.
  queues_.FlushLive();
  const int32_t r = stream_->Trigger(count);
  if (r == kTransportNotImpl) return transport_->Trigger(count) >= 0 ? S_OK : E_FAIL;
  return r == kTransportOk ? S_OK : E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::SetDeliveryMode(int held) {
  hold_ = held != 0;
  if (stream_) stream_->SetDeliveryMode(held != 0);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::Flush() {
  if (stream_) stream_->Flush();
  queues_.FlushLive();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PullImage(void* buffer, int bits, int* width, int* height) {
  return Pull(false, buffer, bits, width, height);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PullStillImage(void* buffer, int bits, int* width, int* height) {
  return Pull(true, buffer, bits, width, height);
}

// Pull mode: the next frame processed on the caller's thread into its buffer. S_FALSE when none came
// before the stream stopped or the caller's event was signalled.
HRESULT STDMETHODCALLTYPE ZoltcamCore::WaitFrame(void* buffer, int size, HANDLE event) {
  if (!stream_) return S_FALSE;
  if (stream_->lastGrabResult() < 0) return stream_->grabRunState() != kGrabStopped ? E_FAIL : S_FALSE;
  // Raw output fills width x height samples of the frame's depth; processed output the whole image.
  const ResolutionEntry& r = model_.resolutions[previewIndex_];
  const uint64_t needed =
      rawOutput_ ? static_cast<uint64_t>(r.width) * r.height * (IsHighBitDepth() ? 2 : 1) : PreviewImageBytes();
  if (!buffer || size < 0 || static_cast<uint64_t>(size) < needed) return E_FAIL;
  auto* out = static_cast<uint8_t*>(buffer);
  for (;;) {
    if (stream_->grabRunState() == kGrabStopped) return S_FALSE;
    const int r = stream_->WaitFrame(
        [&](GrabFrame& node) {
          const Geometry g = FrameGeometry(node);
          waitFrameWidth_ = g.width, waitFrameHeight_ = g.height;
          RenderFrame(node, out, nullptr);
        },
        kPullSliceMs);
    if (r == 1) return S_OK;
    if (r < 0) return E_FAIL;
    if (event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return S_FALSE;
  }
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_WaitFrameSize(int* width, int* height) {
  if (!width || !height) return E_POINTER;
  if (waitFrameWidth_ <= 0 || waitFrameHeight_ <= 0) return E_FAIL;   // no frame pulled yet
  *width = waitFrameWidth_, *height = waitFrameHeight_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PullImageRecord(QueuedImage* record) {
  return PopRecord(false, record);
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::PullStillImageRecord(QueuedImage* record) {
  return PopRecord(true, record);
}

// Only buffers this camera handed out are taken back (E_INVALIDARG otherwise, and for the second
// return of the same buffer).
HRESULT STDMETHODCALLTYPE ZoltcamCore::ReturnImageRecord(const QueuedImage* record) {
  if (!record) return E_POINTER;
  ImageRecord r{static_cast<uint8_t*>(record->image), record->width, record->height, record->bits16};
  return queues_.ReturnImageRecord(&r) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::FreeImageRecord(const QueuedImage* record) {
  if (!record) return E_POINTER;
  ImageRecord r{static_cast<uint8_t*>(record->image), record->width, record->height, record->bits16};
  return queues_.FreeImageRecord(&r) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_LatestOnly(int on) {
  latestOnly_ = on != 0;
  if (stream_) stream_->SetLatestOnly(latestOnly_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_LatestOnly(int* on) {
  if (!on) return E_POINTER;
  *on = latestOnly_;
  return S_OK;
}

// Starting with `open` programs the sensor for the preview resolution first (the device comes up when
// needed); without it (trigger-mode and bit-depth changes) the device stays as it is.
HRESULT ZoltcamCore::StartStreaming(bool open) {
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
        stream_ = std::make_unique<GrabStream>(static_cast<GrabFrameSource&>(*this), transport_->CreateStopEvent(),
                                               FrameBufferBytes(), threads_.Starter());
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
  FrameDeliverySink* sink =
      dataCallback_ || dataExCallback_ || eventMode_ ? static_cast<FrameDeliverySink*>(this) : nullptr;
  return stream_->StartStreaming(hold_, sink, static_cast<int>(previewIndex_)) ? S_OK : E_FAIL;
}

void ZoltcamCore::StopStreaming() {
  if (stream_) stream_->StopStreaming();
  queues_.FlushQueues();
}

// Stops the threads around a change that needs them stopped, and starts them again without reopening.
HRESULT ZoltcamCore::WithStreamStopped(const std::function<HRESULT()>& change) {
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
void ZoltcamCore::LoadModeTimeAtOpen() {
  if (!model_.modeTimeAtOpen || !store_ || !Active()) return;
  const bool trigger = triggerMode_ != 0;
  imgproc_put_expo_time(Active(), ReadClamped(trigger ? "TriggerModeTime" : "VideoModeTime", model_.expoDefault));
}

// After the sensor runs at the preview resolution, and on a new processor of the other depth: auto
// exposure restarted, exposure and gain written again (to an open device only).
void ZoltcamCore::ApplyResolution() {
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

// The grab thread's frame source: the start request, and each frame's read as the settings object
// does it: the region, the bit-depth switch, the read, then defect repair and one auto-exposure step.
bool ZoltcamCore::SendStartRequest() {
  return transport_->StartStream();
}

uint32_t ZoltcamCore::ExposureUs() {
  ImgProcSettings s;
  return Settings(&s) ? s.expo_time : model_.expoDefault;
}

void ZoltcamCore::OnGrabEvent(int code) {
  if (eventCallback_) eventCallback_(eventCtx_, code);
}

int ZoltcamCore::ReadFrame(GrabFrame& node, UsbStopEvent* stop) {
  transport_->TakeRoiForFrame(&node.roi, &node.frameRect);
  node.roiFlag = !node.roi.empty();
  node.hardwareRoiFlag = !node.frameRect.empty();
  const bool high = GrabBitDepth();
  node.sixteenBit = high;
  const ResolutionEntry& r = model_.resolutions[previewIndex_];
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
bool ZoltcamCore::GrabBitDepth() {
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
void ZoltcamCore::RenderFrame(GrabFrame& node, uint8_t* out, void* rawCopy) {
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

// The callback thread's delivery of one frame (callback and event mode).
bool ZoltcamCore::DeliverFrame(GrabFrame& node, bool snap) {
  const Geometry g = FrameGeometry(node);
  if (!frameRate_.CheckLimit()) {
    if (!rawOutput_) {   // only the region move and the raw-frame callback
      if (g.crop)
        CropImageInPlace(node.buffer.data(), g.frameWidth, g.frameHeight, g.width, g.height, g.x, g.y, node.sixteenBit);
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

// The end report of a failed stream.
void ZoltcamCore::OnStreamFailed(int lastGrabResult) {
  if (dataCallback_) dataCallback_(nullptr, nullptr, FALSE, dataCtx_);
  if (dataExCallback_) dataExCallback_(nullptr, nullptr, FALSE, nullptr, nullptr, FALSE, 0, dataCtx_);
  RaiseEvent(lastGrabResult == kReadFrameDeviceGone ? ZOLTCAM_EVENT_DISCONNECTED : ZOLTCAM_EVENT_ERROR);
}

void ZoltcamCore::RaiseEvent(unsigned code) {
  if (streamEvent_)
    streamEvent_(code, streamEventCtx_);
  else if (window_)
    PostMessageW(window_, message_, code, 0);
}

// Pull operations on the image queues.
HRESULT ZoltcamCore::Pull(bool still, void* buffer, int bits, int* width, int* height) {
  const bool latest = latestOnly_ && !triggerMode_;
  if (!buffer) {
    int w = 0, h = 0;
    if (!queues_.PeekImageSize(still, latest, &w, &h)) return E_FAIL;
    if (width) *width = w;
    if (height) *height = h;
    return S_OK;
  }
  if (!rawOutput_ && PulledImageSize(PulledImage{nullptr, 1, 1, false, false}, bits, rgb48_) == 0) return E_INVALIDARG;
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

HRESULT ZoltcamCore::PopRecord(bool still, QueuedImage* out) {
  if (!out) return E_POINTER;
  ImageRecord record;
  queues_.PopImage(still, latestOnly_ && !triggerMode_, &record);
  *out = QueuedImage{record.buffer, record.width, record.height, record.sixteenBit};
  return S_OK;
}

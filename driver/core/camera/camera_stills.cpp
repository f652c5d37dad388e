// The camera object's snapshots and stills: a still at another resolution read with the grab thread
// paused, for callback clients on the callback thread and for pull clients on their own thread.
#include <algorithm>
#include <cstring>
#include <new>

#include "driver/core/camera/zoltcam_core.h"

HRESULT STDMETHODCALLTYPE ZoltcamCore::Snap(int index) {
  if (!started_ || triggerMode_ || !Streaming()) return E_UNEXPECTED;
  if (index == -1) index = static_cast<int>(stillIndex_);
  if (index != static_cast<int>(previewIndex_)) {
    if (model_.stillCount == 0) return E_NOTIMPL;
    if (static_cast<unsigned>(index) >= model_.stillCount) return E_INVALIDARG;
  }
  return stream_->Snap(index) == kTransportOk ? S_OK : E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::CaptureStill(void* buffer, int size, HANDLE abortEvent) {
  if (!started_ || !Streaming()) return E_FAIL;
  const unsigned index = model_.stillCount ? stillIndex_ : previewIndex_;
  const ResolutionEntry& r = model_.resolutions[index];
  const uint64_t bytes = StillImageBytes(r.width, r.height);
  if (!buffer || size < 0 || static_cast<uint64_t>(size) < bytes) return E_FAIL;
  // The caller's abort event ends the still's read through the stream's stop event.
  UsbStopEvent* stop = stream_->stopEvent();
  HANDLE wait = nullptr;
  if (abortEvent && stop)
    RegisterWaitForSingleObject(&wait, abortEvent, &AbortStill, stop, INFINITE, WT_EXECUTEONLYONCE);
  const int result = stream_->CaptureStill([&] { return ReadStillAt(index, static_cast<uint8_t*>(buffer), nullptr); });
  if (wait) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
  if (result == GrabStream::kStillNotPaused) return E_FAIL;
  if (result < 0) return S_FALSE;
  if (stop && stop->IsSet() && stream_->grabRunState() != kGrabStopped) stop->Reset();
  return S_OK;
}

// A still at another resolution, on the callback thread.
void ZoltcamCore::CaptureStillAt(int stillIndex) {
  const auto index = static_cast<unsigned>(stillIndex);
  if (index >= model_.stillCount) return;
  const ResolutionEntry& r = model_.resolutions[index];
  const bool high = IsHighBitDepth();
  const FrameHeader header =
      rawOutput_ ? MakeRawHeader(static_cast<int>(r.width), static_cast<int>(r.height), high, RawFourcc(0, 0))
                 : MakeProcessedHeader(static_cast<int>(r.width), static_cast<int>(r.height), OutputBits());
  void *image = nullptr, *raw = nullptr, *tag = nullptr;
  const int result = stream_->CaptureStill([&] {
    if (bufferCallback_) bufferCallback_(1, &image, &raw, &tag, dataCtx_);
    if (!image) {
      if (stillBuffer_.empty()) {
        const ResolutionEntry& big = model_.resolutions[0];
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
int ZoltcamCore::ReadStillAt(unsigned index, uint8_t* out, void* rawCopy) {
  const bool other = index != previewIndex_;
  if (other) transport_->SwitchResolution(index, true);
  const ResolutionEntry& r = model_.resolutions[index];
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
int ZoltcamCore::ReadOneFrame(uint8_t* out, void* rawCopy, UsbStopEvent* stop, uint32_t width, uint32_t height,
                              unsigned index) {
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

void CALLBACK ZoltcamCore::AbortStill(void* stop, BOOLEAN) {
  static_cast<UsbStopEvent*>(stop)->Set();
}

// The camera object's geometry: the region of interest in the client's rows and the transport's
// bottom-up ones, where the delivered image lies in a frame node, and the sizes of frames and images.
#include <cstring>
#include <new>

#include "driver/core/camera/zoltcam_core.h"

HRESULT STDMETHODCALLTYPE ZoltcamCore::put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) {
  if ((x | y | width | height) & 1) return E_INVALIDARG;
  const ResolutionEntry& r = model_.resolutions[previewIndex_];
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
void ZoltcamCore::WaitRoiTaken() {
  UsbStopEvent* stop = stream_->stopEvent();
  if (!stop || threads_.IsStreamThread()) return;
  stop->Set();
  const DWORD start = GetTickCount();
  while (stream_->grabRunState() != kGrabStopped && transport_->RoiChanged() && !stream_->waitingForTrigger() &&
         GetTickCount() - start < kRoiWaitMs)
    Sleep(10);
  if (stream_->grabRunState() != kGrabStopped) stop->Reset();
}

HRESULT STDMETHODCALLTYPE ZoltcamCore::get_Roi(unsigned* x, unsigned* y, unsigned* width, unsigned* height) {
  const ResolutionEntry& r = model_.resolutions[previewIndex_];
  const TransportRect t = transport_->RequestedRoi();
  const bool none = t == TransportRect{};
  if (x) *x = none ? 0 : t.left;
  if (y) *y = none ? 0 : r.height - t.bottom;
  if (width) *width = none ? r.width : t.right - t.left;
  if (height) *height = none ? r.height : t.bottom - t.top;
  return S_OK;
}

uint64_t ZoltcamCore::ProcessedBytes(uint32_t width, uint32_t height, int bits) {
  return (static_cast<uint64_t>(bits) * width + 31) / 32 * 4 * height;
}

uint64_t ZoltcamCore::PreviewImageBytes() const {
  const ResolutionEntry& r = model_.resolutions[previewIndex_];
  return ProcessedBytes(r.width, r.height, OutputBits());
}

uint64_t ZoltcamCore::StillImageBytes(uint32_t width, uint32_t height) const {
  if (rawOutput_) return static_cast<uint64_t>(width) * height * (IsHighBitDepth() ? 2 : 1);
  return ProcessedBytes(width, height, OutputBits());
}
// The frame buffers hold the first (largest) resolution at the model's sample size, and 4 bytes more.
size_t ZoltcamCore::FrameBufferBytes() const {
  const ResolutionEntry& r = model_.resolutions[0];
  const size_t sample = (descriptor_->flags & MODELFLAG_BITDEPTH_MASK) ? 2 : 1;
  return static_cast<size_t>(r.width) * r.height * sample + 4;
}

bool ZoltcamCore::IsHighBitDepth() const {
  ImgProcSettings s;
  return Settings(&s) && Active()->bitdepth_supported && (s.option_bits & kOptionHighDepth);
}

uint32_t ZoltcamCore::RawFourcc(int x, int y) const {
  const uint32_t phase = Active() ? Active()->bayer_phase : transport_->BayerPhase();
  return imgproc_bayer_fourcc(imgproc_bayer_phase_at(phase, x, y));
}

// Where the delivered image lies in a frame node: the region (in the frame's own rows, top row first)
// when there is one, else the whole frame.
ZoltcamCore::Geometry ZoltcamCore::FrameGeometry(const GrabFrame& node) const {
  const ResolutionEntry& r = model_.resolutions[previewIndex_];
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

FrameHeader ZoltcamCore::HeaderFor(const Geometry& g, bool sixteenBit) const {
  return rawOutput_ ? MakeRawHeader(g.width, g.height, sixteenBit, RawFourcc(g.rect[0], g.rect[1]))
                    : MakeProcessedHeader(g.width, g.height, OutputBits());
}

// 48-bit output: the pipeline's 8-bit channels widened to 16 bits (v x 257).
uint8_t* ZoltcamCore::Wide24(int width, int height) {
  try {
    wide_.resize(ProcessedBytes(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return wide_.data();
}

void ZoltcamCore::Widen(const uint8_t* in, uint8_t* out, int width, int height) {
  const size_t inStride = ProcessedBytes(static_cast<uint32_t>(width), 1, 24);
  const size_t outStride = ProcessedBytes(static_cast<uint32_t>(width), 1, 48);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = in + y * inStride;
    auto* d = reinterpret_cast<uint16_t*>(out + y * outStride);
    for (int i = 0; i < 3 * width; ++i) d[i] = static_cast<uint16_t>(s[i] * 257);
  }
}

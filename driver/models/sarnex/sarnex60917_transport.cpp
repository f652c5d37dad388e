#include "driver/models/sarnex/sarnex60917_transport.h"

#include <cstring>

#include "driver/core/transport/frame_helpers.h"

namespace zv::models {

using namespace sarnex;

CommUsbSarnex60917::CommUsbSarnex60917(const ModelDescriptor* descriptor, const char16_t* deviceId, uint16_t speedLevel,
                                       CcdVariant variant)
    : ModelBoard(descriptor, deviceId, speedLevel, kExposureDefaultUs, kGainDefault),
      variant_(variant),
      programmedSpeed_(speedLevel) {}

CommUsbSarnex60917::~CommUsbSarnex60917() {
  CloseDevice();
}

bool CommUsbSarnex60917::BringUpBoard() {
  return SetRunState(1) && SetRunState(0) && SetRunState(1);
}

bool CommUsbSarnex60917::SelectResolution(unsigned index, bool /*highBitDepth*/) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (index != 0 || !EnsureReady()) return false;
  const CcdGeometry& g = GeometryOf(variant_);
  if (IsColour(variant_)) remosaic_.assign(g.FrameBytes(), 0);
  programmedSpeed_ = Speed();
  return OpenBoard(sink(), variant_, programmedSpeed_, triggerMode_, exposureUs(), gain());
}

bool CommUsbSarnex60917::SwitchResolution(unsigned index, bool /*keepBrightness*/) {
  return IsReady() && index == 0;
}

void CommUsbSarnex60917::ApplySpeed(uint16_t level) {
  // An initialised board keeps the level it was programmed with: a first board takes the new one after
  // the close of its restart, a second board at the next camera.
  if (IsReady()) return;
  ModelTransport::ApplySpeed(level);
}

int CommUsbSarnex60917::ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes,
                                  uint32_t /*timeoutMs*/) {
  const CcdGeometry& g = GeometryOf(variant_);
  if (frameBytes < g.FrameBytes()) return kReadFrameTimeout;
  // The exposure of both fields and a margin (at the longest exposure the whole wait); a stop ends the
  // read earlier.
  return ReadCcdFrame(g, destination, stop, FrameWaitMs(kReadTimeoutMs, 2, 8000));
}

void CommUsbSarnex60917::PrepareRawFrame(uint8_t* frame, uint32_t width, uint32_t height, bool sixteenBit) {
  if (!IsColour(variant_) || sixteenBit || !frame) return;
  const size_t bytes = size_t(width) * height;
  if (bytes == 0 || bytes > remosaic_.size()) return;
  if (RemosaicCcdFrame(frame, remosaic_.data(), int(width), int(height))) std::memcpy(frame, remosaic_.data(), bytes);
}

int32_t CommUsbSarnex60917::TriggerFrames(uint16_t count) {
  if (!IsSecondBoard(variant_)) return kTransportNotImpl;
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  WriteRunRegister(sink(), count);
  return kTransportOk;
}

void CommUsbSarnex60917::ApplyTriggerMode() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (IsSecondBoard(variant_) && IsReady()) sarnex::ApplyTriggerMode(sink(), triggerMode_);
}

void CommUsbSarnex60917::WriteSensorExposure(uint32_t microseconds) {
  WriteExpoTime(sink(), programmedSpeed_, microseconds);
}

void CommUsbSarnex60917::WriteSensorGain(uint16_t percent) {
  sarnex::WriteGain(sink(), percent);
}

void CommUsbSarnex60917::StandbyBoard() {
  // The board at rest; the stop request and the close follow in the model transport.
  if (IsSecondBoard(variant_)) WriteRunRegister(sink(), 0);
  sink().WriteBoardRegister(kBoardRest, 3);
}

}   // namespace zv::models

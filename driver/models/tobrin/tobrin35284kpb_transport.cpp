/*
 * Connects the camera interface to the Tobrin board object: calls from the base class are passed
 * to board_, whose register requests come back through this object as its sink. The sensor state
 * lives in board_, so selecting, switching and querying the resolution hold the recursive board
 * lock. A frame read takes that lock just to fetch the index.
 */
#include "driver/models/tobrin/tobrin35284kpb_transport.h"

#include <cstring>

namespace zv::models {

CommUsbTobrin35284kpb::CommUsbTobrin35284kpb(const ModelDescriptor* descriptor, const char16_t* deviceId,
                                             uint16_t speedLevel)
    : ModelBoard(descriptor, deviceId, speedLevel, zv::models::tobrin::kTobrinDefaultExposureUs,
                 zv::models::tobrin::kTobrinDefaultGain),
      board_(static_cast<BoardRequestSink&>(*this), speedLevel) {}

CommUsbTobrin35284kpb::~CommUsbTobrin35284kpb() {
  // Closing must happen in this body: once it ends, board_ is destroyed and virtual calls no
  // longer reach the overrides here.
  CloseDevice();
}

uint32_t CommUsbTobrin35284kpb::resolution() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  return board_.resolution();
}

bool CommUsbTobrin35284kpb::BringUpBoard() {
  return board_.SendStartupRunStates();
}

bool CommUsbTobrin35284kpb::SelectResolution(unsigned index, bool /*highBitDepth*/) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (!EnsureReady()) return false;
  if (board_.speed() != Speed()) board_.SetSpeed(Speed());
  board_.PrepareStream(index, exposureUs());
  // The sensor start writes line length and exposure but no gain register, so the gain follows
  // separately.
  board_.WriteGain(gain());
  return true;
}

bool CommUsbTobrin35284kpb::SwitchResolution(unsigned index, bool keepBrightness) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // The board clamps an index of 3 down to 2, so a bad index has to be refused here.
  if (!IsReady() || index >= zv::models::tobrin::kTobrinResolutionCount) return false;
  // With the brightness kept the scaled time is written but the stored one stays.
  board_.SwitchResolution(index, keepBrightness, exposureUs());
  return true;
}

int CommUsbTobrin35284kpb::ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes,
                                     uint32_t /*timeoutMs*/) {
  // The camera counts 4 device bytes after the samples; this board sends none.
  if (!destination || frameBytes < 4) return kReadFrameTimeout;
  const uint32_t bytes = frameBytes - 4;
  // At index 1, 786436 requested bytes leave 786432 for samples, six packets of 131072.
  const uint32_t packet = zv::models::tobrin::TobrinPacketBytes(resolution());
  const int result = usb().ReadFrame(destination, stop, packet, bytes, zv::models::tobrin::kTobrinFrameWaitMs);
  if (result == kReadFrameComplete) std::memset(destination + bytes, 0, 4);
  return result;
}

void CommUsbTobrin35284kpb::WriteSensorExposure(uint32_t microseconds) {
  board_.WriteExpoTime(microseconds);
}

void CommUsbTobrin35284kpb::WriteSensorGain(uint16_t percent) {
  board_.WriteGain(percent);
}

void CommUsbTobrin35284kpb::WriteSpeed(uint16_t level) {
  board_.SetSpeed(level);   // only the line length: no restart
}

void CommUsbTobrin35284kpb::StandbyBoard() {
  board_.Standby();
}

}   // namespace zv::models

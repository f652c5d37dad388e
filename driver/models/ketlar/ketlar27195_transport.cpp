/*
 * Connects the camera's transport calls to the board object, adding the locking and the window
 * bookkeeping. The board lock covers the board's state and its request sequences, the transport
 * lock the requested, current and hardware windows. Where both are needed the board lock is taken
 * first, and new code must keep that order. A new speed or bit depth only marks the window as
 * changed; the clocks follow when ApplyRoi programs the window again.
 */
#include "driver/models/ketlar/ketlar27195_transport.h"

#include <cstring>

#include "driver/models/ketlar/frame_assembly.h"

namespace zv::models {
namespace {

zv::models::ketlar::KetlarRect ToKetlar(const TransportRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}   // namespace

CommUsbKetlar27195::CommUsbKetlar27195(const zv::models::ketlar::KetlarModel& model, const ModelDescriptor* descriptor,
                                       const char16_t* deviceId, uint16_t speedLevel)
    : ModelBoard(descriptor, deviceId, speedLevel, zv::models::ketlar::kKetlarDefaultExposureUs,
                 static_cast<uint16_t>(model.gain_default)),
      model_(model),
      board_(model.board, static_cast<BoardRequestSink&>(*this), speedLevel) {}

CommUsbKetlar27195::~CommUsbKetlar27195() {
  // Closed while board_ and the overrides of this class still exist; a virtual call from the base
  // destructor would no longer reach them.
  CloseDevice();
}

uint32_t CommUsbKetlar27195::resolution() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  return board_.resolution();
}

bool CommUsbKetlar27195::highBitDepth() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  return board_.high_bit_depth();
}

zv::models::ketlar::KetlarRect CommUsbKetlar27195::RequestedWindow() {
  std::lock_guard<std::mutex> hold(transportLock());
  return ToKetlar(requestedRoi_);
}

void CommUsbKetlar27195::MarkWindowChanged() {
  std::lock_guard<std::mutex> hold(transportLock());
  roiChanged_ = true;
}

bool CommUsbKetlar27195::SelectResolution(unsigned index, bool highBitDepth) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (!EnsureReady()) return false;
  // Speed and depth go in before PrepareStream, because the clock row it writes is chosen from
  // both.
  board_.SetSpeed(Speed());
  board_.set_high_bit_depth(highBitDepth);
  board_.set_trigger_mode(triggerMode_);
  // The pending window becomes the current one and is programmed with the start-up.
  TransportRect requested;
  {
    // The copy and the clearing of the flag share one hold of the lock, which is released before
    // PrepareStream so that its long waits do not block users of the windows.
    std::lock_guard<std::mutex> roi(transportLock());
    currentRoi_ = requestedRoi_;
    roiChanged_ = false;
    requested = currentRoi_;
  }
  const zv::models::ketlar::KetlarRect hw = board_.PrepareStream(index, ToKetlar(requested), exposureUs(), gain());
  std::lock_guard<std::mutex> roi(transportLock());
  hardwareRoi_ = {hw.left, hw.top, hw.right, hw.bottom};
  return true;
}

bool CommUsbKetlar27195::SwitchResolution(unsigned index, bool /*keepBrightness*/) {
  return index == resolution();
}

void CommUsbKetlar27195::SetBitDepth(bool high) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (!IsReady()) {
    board_.set_high_bit_depth(high);
    return;
  }
  board_.SetBitDepth(high);
  MarkWindowChanged();   // the clocks of the new depth are programmed before the next frame
}

void CommUsbKetlar27195::OnStreamStart() {
  // Held through the board's waits too, so no other board write lands in the middle of the start
  // sequence.
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  board_.OnStreamStart();
}

TransportRect CommUsbKetlar27195::AlignRoi(const TransportRect& requested) {
  const zv::models::ketlar::KetlarRect r = zv::models::ketlar::KetlarAlignRoi(ToKetlar(requested));
  return {r.left, r.top, r.right, r.bottom};
}

void CommUsbKetlar27195::ApplyRoi(const TransportRect& hardware) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // Writes the clocks along with the window, which is how a deferred speed or depth change reaches
  // the sensor.
  board_.ApplyRoi(ToKetlar(hardware));
}

int32_t CommUsbKetlar27195::TriggerFrames(uint16_t count) {
  if (!board_.traits().board_trigger) return kTransportNotImpl;
  if (count > 1) return kTransportInvalidArg;
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // Count 0 only sends the hold value; count 1 runs the sensor start-up again with the present
  // window, exposure and gain, then releases the board.
  board_.WriteRunRegister(count, RequestedWindow(), exposureUs(), gain());
  return kTransportOk;
}

void CommUsbKetlar27195::ApplyTriggerMode() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // Stored on every board and even before the device is ready, when nothing can be sent.
  board_.set_trigger_mode(triggerMode_);
  if (board_.traits().board_trigger && IsReady())
    board_.ApplyTriggerMode(triggerMode_, RequestedWindow(), exposureUs(), gain());
}

int CommUsbKetlar27195::ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes,
                                  uint32_t /*timeoutMs*/) {
  // The camera counts 4 device bytes after the samples; these boards send none.
  if (!destination || frameBytes < 4) return kReadFrameTimeout;
  const uint32_t bytes = frameBytes - 4;
  uint32_t packet;
  bool high;
  {
    // Copied under the lock, which is then released, so exposure and gain calls are not held up
    // during the blocking read.
    std::lock_guard<std::recursive_mutex> hold(boardLock());
    packet = zv::models::ketlar::KetlarPacketBytes(board_.resolution());
    high = board_.high_bit_depth();
  }
  // The board's own wait, as long as the exposure and a margin (an exposure may last up to 800 s).
  const int result =
      usb().ReadFrame(destination, stop, packet, bytes, FrameWaitMs(zv::models::ketlar::kKetlarFrameWaitMs, 1, 30000));
  if (result != kReadFrameComplete) return result;
  zv::models::ketlar::KetlarFinishFrame(destination, bytes, high);
  // Clears the 4 counted bytes that no read fills.
  std::memset(destination + bytes, 0, 4);
  if (board_.traits().board_trigger && triggerMode_) {   // a triggered frame holds the board again
    std::lock_guard<std::recursive_mutex> hold(boardLock());
    // The empty window is never used: run value 0 returns right after its request.
    board_.WriteRunRegister(0, {}, exposureUs(), gain());
  }
  return result;
}

void CommUsbKetlar27195::WriteSensorExposure(uint32_t microseconds) {
  // Not forced, so the board skips a value it has already applied.
  board_.WriteExposure(microseconds, false);
}

void CommUsbKetlar27195::WriteSensorGain(uint16_t percent) {
  board_.WriteGain(percent);
}

void CommUsbKetlar27195::WriteSpeed(uint16_t level) {
  // SetSpeed compares after clamping, so a level above the maximum causes no reprogramming when
  // the maximum is already set.
  if (board_.SetSpeed(level)) MarkWindowChanged();   // reprogrammed by the grab side before its next frame
}

void CommUsbKetlar27195::StandbyBoard() {
  board_.Shutdown();
}

}   // namespace zv::models

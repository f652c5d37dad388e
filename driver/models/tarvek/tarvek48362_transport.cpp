/*
 * Drives the two boards by turning camera calls into register sequences, sent through the sink
 * under the recursive board lock. SelectResolution is the full start: it readies the board, polls
 * the FPGA status, then runs the model's sensor start and sets exposure and gain. Later changes of
 * speed or bit depth rewrite the line length and then the exposure, which is counted in lines.
 * Each model's state_ carries the line length from one call to the next.
 */
#include "driver/models/tarvek/tarvek48362_transport.h"

#include <algorithm>

namespace zv::models {

using namespace tarvek;

// The fan level is only stored here and reaches the board with the next sensor start. usb30_ has
// to be set in this base class, because the models' state_ initialisers copy it.
CommUsbTarvek::CommUsbTarvek(const ModelDescriptor* descriptor, const char16_t* deviceId, uint16_t speedLevel,
                             uint16_t fan)
    : ModelBoard(descriptor, deviceId, speedLevel, kExposureDefaultUs, kGainDefault),
      usb30_(descriptor && (descriptor->flags & MODELFLAG_USB30)),
      fan_(fan) {}

CommUsbTarvek::~CommUsbTarvek() = default;

bool CommUsbTarvek::BringUpBoard() {
  return SetRunState(1) && SetRunState(0) && SetRunState(1);
}

// A failed status read counts as not ready, so polling goes on until the word matches or the time
// is up.
bool CommUsbTarvek::WaitForFpga(uint16_t ready) {
  return PollUntil(
      [&] {
        uint16_t status = 0;
        return ReadFpgaStatus(&status) && status == ready;
      },
      30, 2000);
}

bool CommUsbTarvek::SwitchResolution(unsigned index, bool /*keepBrightness*/) {
  // No still resolutions: only the running one is accepted, and it needs no writes.
  return IsReady() && index == CurrentIndex();
}

int CommUsbTarvek::ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t /*timeoutMs*/) {
  // Index 1 is the binned KPA readout; the KPB model reports index 0 and so gets the transfer size
  // for 1920 pixels.
  const uint32_t width = CurrentIndex() == 1 ? 960 : 1920;
  // As long as the exposure and a margin (at the longest exposure the whole wait); a stop ends the read
  // earlier.
  return usb().ReadFrame(destination, stop, kpa::TransferBytes(width), frameBytes,
                         FrameWaitMs(kpa::kReadTimeoutMs, 1, 4000));
}

// The count goes straight into the run register: 3 lets three frames out, 0 none, and 0xFFFF means
// free running.
int32_t CommUsbTarvek::TriggerFrames(uint16_t count) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  WriteRunRegister(sink(), count);
  return kTransportOk;
}

void CommUsbTarvek::ApplyTriggerMode() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // A board that is not ready is left alone; the next sensor start is given triggerMode_ anyway.
  if (IsReady()) tarvek::ApplyTriggerMode(sink(), triggerMode_);
}

int32_t CommUsbTarvek::put_Fan(int level) {
  if (level < 0 || level > kFanMaxSpeed) return kTransportInvalidArg;
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // Stored before the write, so the next sensor start uses the new level even if this write fails.
  fan_ = static_cast<uint16_t>(level);
  return WriteFan(sink(), fan_) ? kTransportOk : kTransportFail;
}

// Tarvek48362KPA.

kpa::SensorState CommUsbTarvek48362KPA::sensorState() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  return state_;
}

bool CommUsbTarvek48362KPA::SelectResolution(unsigned index, bool highBitDepth) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (index > 1) return false;
  // The choice is recorded before the board is touched and stays in state_ even when the start
  // fails.
  state_.resolutionIndex = index;
  state_.highBitDepth = highBitDepth;
  if (!EnsureReady() || !WaitForFpga(kpa::kFpgaReadyStatus)) return false;
  // The sensor start derives the line length from state_.speedLevel, so the current speed has to
  // be copied in first.
  state_.speedLevel = Speed();
  kpa::SensorStart(sink(), state_, exposureUs(), triggerMode_, fan_);
  kpa::WriteExpoTime(sink(), state_, exposureUs());
  kpa::WriteGain(sink(), gain());
  return true;
}

void CommUsbTarvek48362KPA::SetBitDepth(bool high) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (!IsReady()) {
    state_.highBitDepth = high;
    return;
  }
  state_.speedLevel = Speed();
  kpa::SetBitDepth(sink(), state_, high, exposureUs());
}

void CommUsbTarvek48362KPA::WriteSensorExposure(uint32_t microseconds) {
  kpa::WriteExpoTime(sink(), state_, microseconds);
}

void CommUsbTarvek48362KPA::WriteSensorGain(uint16_t percent) {
  kpa::WriteGain(sink(), percent);
}

// The exposure must follow the line length. At 10000 us a line length of 3750 gives 416 lines;
// going to 7500 with those 416 lines kept would double the time to 20000 us, while the rewrite
// brings them down to 208.
void CommUsbTarvek48362KPA::WriteSpeed(uint16_t level) {
  kpa::WriteLineLength(sink(), state_, level);
  state_.speedLevel = level;
  kpa::WriteExpoTime(sink(), state_, exposureUs());
}

void CommUsbTarvek48362KPA::StandbyBoard() {
  kpa::Stop(sink());
}

// Tarvek48362KPB.

kpb::SensorState CommUsbTarvek48362KPB::sensorState() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  return state_;
}

bool CommUsbTarvek48362KPB::SelectResolution(unsigned index, bool highBitDepth) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (index != 0) return false;
  state_.highBitDepth = highBitDepth;
  if (!EnsureReady()) return false;
  // Must precede the poll: this board answers its ready word only once woken, so otherwise the
  // wait would run out.
  kpb::Wake(sink());
  if (!WaitForFpga(kpb::kFpgaReadyStatus)) return false;
  state_.speedLevel = Speed();
  kpb::SensorStart(sink(), state_, exposureUs(), triggerMode_, fan_);
  kpb::WriteExpoTime(sink(), state_, exposureUs());
  kpb::WriteGain(sink(), gain());
  return true;
}

void CommUsbTarvek48362KPB::SetBitDepth(bool high) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // Before the board is ready only the state changes; the registers are written by a later start.
  if (!IsReady()) {
    state_.highBitDepth = high;
    return;
  }
  state_.speedLevel = Speed();
  kpb::SetBitDepth(sink(), state_, high, exposureUs());
}

void CommUsbTarvek48362KPB::WriteSensorExposure(uint32_t microseconds) {
  kpb::WriteExpoTime(sink(), state_, microseconds);
}

void CommUsbTarvek48362KPB::WriteSensorGain(uint16_t percent) {
  kpb::WriteGain(sink(), percent);
}

void CommUsbTarvek48362KPB::WriteSpeed(uint16_t level) {
  kpb::WriteLineLength(sink(), state_, level);
  state_.speedLevel = level;
  kpb::WriteExpoTime(sink(), state_, exposureUs());
}

void CommUsbTarvek48362KPB::StandbyBoard() {
  kpb::Stop(sink());
}

}   // namespace zv::models

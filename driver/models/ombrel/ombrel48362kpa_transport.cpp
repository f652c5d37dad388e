/*
 * Connects the generic board transport to the Ombrel register sequences. The public calls take the
 * board lock, refresh the speed level in state_ and run a sequence through sink(); the protected
 * overrides pass single settings on and take no lock themselves. state_ mirrors what the sensor is
 * programmed to, so later sequences can derive timing from it.
 */
#include "driver/models/ombrel/ombrel48362kpa_transport.h"

namespace zv::models {

CommUsbOmbrel48362KPA::CommUsbOmbrel48362KPA(const ModelDescriptor* descriptor, const char16_t* deviceId,
                                             uint16_t speedLevel)
    : ModelBoard(descriptor, deviceId, speedLevel, ombrel::kExposureDefaultUs, ombrel::kGainDefault) {
  state_.usb30 = descriptor && (descriptor->flags & MODELFLAG_USB30);
  state_.speedLevel = speedLevel;
}

CommUsbOmbrel48362KPA::~CommUsbOmbrel48362KPA() {
  // Closing here, not in a base destructor, keeps this class's StandbyBoard override reachable by
  // virtual calls.
  CloseDevice();
}

ombrel::SensorState CommUsbOmbrel48362KPA::sensorState() {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  return state_;
}

bool CommUsbOmbrel48362KPA::WaitForBoard() {
  return PollUntil(
      [this] {
        uint8_t value = 0;
        // A failed read counts as not ready yet, so polling goes on.
        return ReadSonyI2C(ombrel::kBoardReadyRegister, &value) && value == ombrel::kBoardReadyValue;
      },
      30, 2000);
}

bool CommUsbOmbrel48362KPA::SelectResolution(unsigned index, bool highBitDepth) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  // Stored before the bring-up, so the index and depth stay recorded even when it fails.
  state_.resolutionIndex = index;
  state_.highBitDepth = highBitDepth;
  if (!EnsureReady() || !WaitForBoard()) return false;
  state_.speedLevel = Speed();
  ombrel::SensorStart(sink(), state_, exposureUs());
  return true;
}

bool CommUsbOmbrel48362KPA::SwitchResolution(unsigned index, bool keepBrightness) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (!IsReady()) return false;
  state_.speedLevel = Speed();
  // The last exposure serves as both the value to scale and the value to restore.
  ombrel::SwitchResolution(sink(), state_, index, keepBrightness, exposureUs(), exposureUs());
  return true;
}

void CommUsbOmbrel48362KPA::SetBitDepth(bool high) {
  std::lock_guard<std::recursive_mutex> hold(boardLock());
  if (!IsReady()) {
    // With no board ready, the depth is only recorded and nothing is written.
    state_.highBitDepth = high;
    return;
  }
  state_.speedLevel = Speed();
  ombrel::SetBitDepth(sink(), state_, high, exposureUs());
}

void CommUsbOmbrel48362KPA::WriteSensorExposure(uint32_t microseconds) {
  ombrel::WriteExpoTime(sink(), state_, microseconds);
}

void CommUsbOmbrel48362KPA::WriteSensorGain(uint16_t percent) {
  ombrel::WriteGain(sink(), percent);
}

void CommUsbOmbrel48362KPA::WriteSpeed(uint16_t level) {
  ombrel::SetSpeed(sink(), state_, level, exposureUs());
}

void CommUsbOmbrel48362KPA::StandbyBoard() {
  ombrel::SensorStandby(sink());
}

}   // namespace zv::models

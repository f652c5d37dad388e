/*
 * Carries out device bring-up, shutdown and requests for the camera models on top of a
 * CEzusbReader. EnsureReady sets `deviceReady_` as its last step and CloseUsb clears it as its
 * first. Between the two, the speed, exposure and gain setters pass values on to the model's
 * hooks; outside them they only store the value. These paths share the recursive board lock, while
 * the plain forwarders take no lock here and mainly translate the reader's results into the
 * interface's.
 */
#include "driver/models/cameras/model_transport.h"

#include <algorithm>
#include <cstring>

namespace zv::models {

// Only keeps the references: ModelBoard passes its `sink_` member, which is not yet constructed at
// this point.
ModelTransport::ModelTransport(CEzusbReader& usb, RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs,
                               uint16_t gain)
    : usb_(usb), sink_(sink), speed_(speedLevel), exposureUs_(exposureUs), gain_(gain) {}

ModelTransport::~ModelTransport() {
  // Not CloseDevice: the model's part of the object is already destroyed here, so its StandbyBoard
  // can no longer be called. An owner that wants the standby calls CloseDevice first.
  CloseUsb();
}

bool ModelTransport::EnsureReady() {
  std::lock_guard<std::recursive_mutex> hold(boardLock_);
  if (usb_.deviceReady_) return true;
  // The steps run in this order and the first failure skips the rest. An already open device is
  // not opened again.
  const bool ok = (usb_.IsOpen() || usb_.Open()) && usb_.SelfCheck() && usb_.ChallengeDevice() && usb_.SetRunState(0) &&
                  BringUpBoard();
  if (!ok) {
    usb_.Close();
    return false;
  }
  // Set only after BringUpBoard, so a WriteExposure or WriteGain called during the bring-up stores
  // its value without writing to the sensor.
  usb_.deviceReady_ = true;
  return true;
}

void ModelTransport::CloseDevice() {
  std::lock_guard<std::recursive_mutex> hold(boardLock_);
  // The standby needs the device still open, so it comes before CloseUsb, which takes the same
  // lock again; hence the recursive mutex.
  if (usb_.deviceReady_) StandbyBoard();
  CloseUsb();
}

void ModelTransport::CloseUsb() {
  std::lock_guard<std::recursive_mutex> hold(boardLock_);
  usb_.deviceReady_ = false;
  if (!usb_.IsOpen()) return;
  usb_.SetRunState(0);
  usb_.ReadStatusWord();
  usb_.Close();
}

bool ModelTransport::PollUntil(const std::function<bool()>& ready, uint32_t intervalMs, uint32_t limitMs) {
  TransportClock& clock = usb_.clock();
  const uint32_t first = clock.NowMs();
  for (;;) {
    if (ready()) return true;
    // Tested after the question, so a limit of 0 still asks once. With an interval of 10 and a
    // limit of 25, and quick answers, it asks at 0, 10, 20 and 30 ms and then gives up.
    if (clock.NowMs() - first >= limitMs) return false;
    clock.SleepMs(intervalMs);
  }
}

int ModelTransport::VendorRequest(uint8_t request, uint16_t value, uint16_t index, void* data, uint16_t length,
                                  bool deviceToHost) {
  const EzusbVendorRequest record = deviceToHost ? VendorIn(request, value, index) : VendorOut(request, value, index);
  uint32_t moved = 0;
  // Null data forces the length to 0. The result is the number of bytes moved, which may be less
  // than asked for.
  if (!usb_.VendorOrClassRequest(record, data, data ? length : 0, &moved)) return -1;
  return static_cast<int>(moved);
}

int ModelTransport::ReadStoredBlock(uint8_t* buffer, size_t capacity) {
  constexpr size_t kBlock = 8192;
  if (!buffer) return -1;
  uint8_t block[kBlock];
  // The reader is given no capacity, so it fills a full-size local block, and only what fits is
  // copied to the caller.
  const uint32_t got = usb_.ReadStoredBlock(block);
  if (got == 0) return -1;
  const size_t n = std::min<size_t>(got, capacity);
  std::memcpy(buffer, block, n);
  return static_cast<int>(n);
}

int ModelTransport::WriteStoredBlock(const uint8_t* data, size_t size) {
  if (!data || size > 8192) return -1;
  return usb_.WriteStoredBlock(data, static_cast<uint32_t>(size)) ? static_cast<int>(size) : -1;
}

int ModelTransport::ReadVersionString(int which, char* text, size_t capacity) {
  if (!text || capacity == 0) return -1;
  char reply[16] = {};
  const int32_t hr = which == 0 ? usb_.ReadVersionStringA(reply) : usb_.ReadVersionStringB(reply);
  if (hr != kTransportOk) return -1;
  // strnlen copes with a reply that fills all 16 bytes without a terminator; for a capacity of 8
  // the caller gets 7 characters and the terminating zero.
  const size_t n = std::min(strnlen(reply, sizeof reply), capacity - 1);
  std::memcpy(text, reply, n);
  text[n] = 0;
  return static_cast<int>(n);
}

bool ModelTransport::SetRequestedRoi(const TransportRect& rect) {
  return usb_.SetRequestedRoi(rect);
}

TransportRect ModelTransport::RequestedRoi() {
  return usb_.GetRoiState().requested;
}

void ModelTransport::ClearRoi() {
  usb_.ClearRoi();
}

void ModelTransport::OnRoiSet() {
  usb_.OnRoiSet();
}

bool ModelTransport::RoiChanged() {
  return usb_.GetRoiState().changed;
}

int ModelTransport::Trigger(uint16_t count) {
  return usb_.TriggerFrames(count) >= 0 ? 0 : -1;
}

void ModelTransport::ApplySpeed(uint16_t level) {
  std::lock_guard<std::recursive_mutex> hold(boardLock_);
  // An unchanged level sends nothing to the board.
  if (level == speed_) return;
  speed_ = level;
  if (usb_.deviceReady_) WriteSpeed(level);
}

bool ModelTransport::RestartOnSpeedChange() {
  return usb_.RestartOnSpeedChange();
}

unsigned ModelTransport::BoardType() {
  return static_cast<unsigned>(usb_.GetBoardType());
}

void ModelTransport::WriteExposure(uint32_t microseconds) {
  std::lock_guard<std::recursive_mutex> hold(boardLock_);
  exposureUs_ = microseconds;
  if (usb_.deviceReady_) WriteSensorExposure(microseconds);
}

void ModelTransport::WriteGain(uint16_t percent) {
  std::lock_guard<std::recursive_mutex> hold(boardLock_);
  gain_ = percent;
  if (usb_.deviceReady_) WriteSensorGain(percent);
}

int ModelTransport::ST4Guide(unsigned direction, unsigned milliseconds) {
  // The limit is 1,966,079 ms, the largest time that still gives 65535 when divided by 30 in whole
  // numbers.
  if (direction > 4 || milliseconds > 65535u * 30 + 29) return -1;
  return usb_.ST4PlusGuide(static_cast<int>(direction), static_cast<int>(milliseconds)) == kTransportOk ? 0 : -1;
}

int ModelTransport::WriteFpgaRegister(uint16_t reg, uint16_t value) {
  return sink_.WriteFpga(reg, value) ? 0 : -1;
}

void ModelTransport::ApplyTriggerMode(int mode) {
  // The flag is set first because ApplyTriggerMode takes no argument. Every nonzero mode counts as
  // triggered.
  usb_.triggerMode_ = mode != 0;
  usb_.ApplyTriggerMode();
}

bool ModelTransport::GetTemperature(int16_t* tenths) {
  short value = 0;
  // On failure the caller's value stays untouched.
  if (!tenths || usb_.get_Temperature(&value) != kTransportOk) return false;
  *tenths = value;
  return true;
}

bool ModelTransport::PutTemperature(int16_t tenths) {
  return usb_.put_Temperature(tenths) == kTransportOk;
}

std::unique_ptr<UsbStopEvent> ModelTransport::CreateStopEvent() {
  return usb_.device() ? usb_.device()->CreateStopEvent() : nullptr;
}

bool ModelTransport::StartStream() {
  const bool ok = usb_.SetRunState(3);
  // Called whether or not the run request succeeded; the result reports the request alone.
  usb_.OnStreamStart();
  return ok;
}

void ModelTransport::TakeRoiForFrame(TransportRect* roi, TransportRect* frameRect) {
  usb_.TakeRoiForFrame(roi, frameRect);
}

int ModelTransport::ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) {
  return usb_.ReadFrame(destination, stop, usb_.transferSize(), frameBytes, timeoutMs);
}

}   // namespace zv::models

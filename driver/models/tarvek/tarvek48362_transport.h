// CommUsbTarvek48362KPA and CommUsbTarvek48362KPB: the transports of the two FPGA-board models. They
// replay the Tarvek register sequences (driver/models/tarvek) through the board's FPGA requests: the
// bring-up (run state 1, 0, 1), the FPGA status poll, the sensor start with run register and fan, exposure,
// gain, bit depth, speed, the trigger request and the stop; frames arrive in transfers of 128 lines.
#pragma once

#include <atomic>

#include "driver/models/cameras/model_transport.h"
#include "driver/models/tarvek/tarvek48362kpa.h"
#include "driver/models/tarvek/tarvek48362kpb.h"
#include "driver/models/tarvek/tarvek_usb.h"

namespace zv::models {

// What both models share: bring-up, trigger, fan, frame read. `Sequences` names the model's namespace
// functions and state (kpa or kpb below).
class CommUsbTarvek : public ModelBoard<tarvek::CEzusbTarvek> {
 public:
  CommUsbTarvek(const ModelDescriptor* descriptor, const char16_t* deviceId, uint16_t speedLevel, uint16_t fan);
  ~CommUsbTarvek() override;

  using ModelTransport::ApplyTriggerMode;
  bool SwitchResolution(unsigned index, bool keepBrightness) override;
  int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) override;

  // CEzusbBase operations of the board.
  int32_t TriggerFrames(uint16_t count) override;
  void ApplyTriggerMode() override;
  int32_t put_Fan(int level) override;
  uint16_t fan() const { return fan_; }
  // The camera's fan calls are the board's.
  int32_t PutFan(int level) override { return put_Fan(level); }
  int FanSetting() override { return fan_; }
  unsigned FanMaxSpeed() override { return tarvek::kFanMaxSpeed; }

 protected:
  bool BringUpBoard() override;
  // Polls the FPGA status every 30 ms for `ready`, for up to 2 s.
  bool WaitForFpga(uint16_t ready);
  virtual unsigned CurrentIndex() const = 0;

  bool usb30_;
  std::atomic<uint16_t> fan_;
};

class CommUsbTarvek48362KPA final : public CommUsbTarvek {
 public:
  using CommUsbTarvek::CommUsbTarvek;
  ~CommUsbTarvek48362KPA() override { CloseDevice(); }

  bool SelectResolution(unsigned index, bool highBitDepth) override;
  void SetBitDepth(bool high) override;
  unsigned BayerPhase() override { return tarvek::kpa::kBayerPhase; }
  tarvek::kpa::SensorState sensorState();

 protected:
  void WriteSensorExposure(uint32_t microseconds) override;
  void WriteSensorGain(uint16_t percent) override;
  void WriteSpeed(uint16_t level) override;
  void StandbyBoard() override;
  unsigned CurrentIndex() const override { return state_.resolutionIndex; }

 private:
  tarvek::kpa::SensorState state_{usb30_, false, 0, ombrel::kMaxSpeed, ombrel::kInitialLineLength};
};

class CommUsbTarvek48362KPB final : public CommUsbTarvek {
 public:
  using CommUsbTarvek::CommUsbTarvek;
  ~CommUsbTarvek48362KPB() override { CloseDevice(); }

  bool SelectResolution(unsigned index, bool highBitDepth) override;
  void SetBitDepth(bool high) override;
  unsigned BayerPhase() override { return tarvek::kpb::kBayerPhase; }
  tarvek::kpb::SensorState sensorState();

 protected:
  void WriteSensorExposure(uint32_t microseconds) override;
  void WriteSensorGain(uint16_t percent) override;
  void WriteSpeed(uint16_t level) override;
  void StandbyBoard() override;
  unsigned CurrentIndex() const override { return 0; }

 private:
  tarvek::kpb::SensorState state_{usb30_, false, 2, tarvek::kpb::kInitialLineLength};
};

}   // namespace zv::models

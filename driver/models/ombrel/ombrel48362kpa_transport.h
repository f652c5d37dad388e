// CommUsbOmbrel48362KPA: the reference model's transport. It replays the Ombrel register sequences
// (driver/models/ombrel) through the Sony sensor requests: the sensor start after the board reports
// ready, resolution and bit-depth switches, exposure in sensor lines, gain, speed and standby.
#pragma once

#include "driver/models/cameras/model_transport.h"
#include "driver/models/ombrel/ombrel48362kpa.h"

namespace zv::models {

class CommUsbOmbrel48362KPA final : public ModelBoard<CEzusbOmbrel> {
 public:
  CommUsbOmbrel48362KPA(const ModelDescriptor* descriptor, const char16_t* deviceId, uint16_t speedLevel);
  ~CommUsbOmbrel48362KPA() override;

  // The stream start: bring-up, the board's ready poll (sensor register 0x3010 reads 0x39 within 2 s),
  // the full sensor start at the index and bit depth with the last exposure written.
  bool SelectResolution(unsigned index, bool highBitDepth) override;
  bool SwitchResolution(unsigned index, bool keepBrightness) override;
  void SetBitDepth(bool high) override;

  ombrel::SensorState sensorState();

 protected:
  void WriteSensorExposure(uint32_t microseconds) override;
  void WriteSensorGain(uint16_t percent) override;
  void WriteSpeed(uint16_t level) override;
  void StandbyBoard() override;

 private:
  bool WaitForBoard();
  ombrel::SensorState state_;
};

}   // namespace zv::models

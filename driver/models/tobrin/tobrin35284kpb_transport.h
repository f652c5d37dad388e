// CommUsbTobrin35284kpb: the Tobrin camera's transport. It runs the Tobrin board code (driver/models/tobrin)
// over the board's USB transport (four reads of 0x40000 bytes on pipe 0x82): the bring-up with its three run
// states, the sensor start at a resolution, the still switch with kept brightness and the return, exposure,
// gain, speed and the standby step. Frames are width x height bytes in packets of 128 lines, with no trailer.
#pragma once

#include "driver/models/cameras/model_transport.h"
#include "driver/models/tobrin/tobrin_board.h"

namespace zv::models {

using CEzusbTobrin = CEzusbCmosSony<4, 0x40000, 2>;

class CommUsbTobrin35284kpb final : public ModelBoard<CEzusbTobrin> {
 public:
  CommUsbTobrin35284kpb(const ModelDescriptor* descriptor, const char16_t* deviceId, uint16_t speedLevel);
  ~CommUsbTobrin35284kpb() override;

  bool SelectResolution(unsigned index, bool highBitDepth) override;
  bool SwitchResolution(unsigned index, bool keepBrightness) override;
  void SetBitDepth(bool /*high*/) override {}   // 8 bits only
  int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) override;

  uint32_t resolution();   // the sensor's current index, for tests

 protected:
  bool BringUpBoard() override;
  void WriteSensorExposure(uint32_t microseconds) override;
  void WriteSensorGain(uint16_t percent) override;
  void WriteSpeed(uint16_t level) override;
  void StandbyBoard() override;

 private:
  zv::models::tobrin::TobrinBoard board_;
};

}   // namespace zv::models

// CommUsbKetlar27195: the transport of the seven Ketlar cameras. It runs the Ketlar board code
// (driver/models/ketlar) over the family's USB transport (four reads of 0x28000 bytes on pipe 0x82): the
// stream preparation with the full sensor start-up, the deferred window, speed and bit-depth changes of the
// grab side, exposure and gain, the V3 boards' trigger and hold, and the shutdown. Frames are read in packets
// of 128 resolution lines with no trailer and unpacked to 12-bit samples in place.
#pragma once

#include "driver/models/cameras/model_transport.h"
#include "driver/models/ketlar/ketlar_board.h"
#include "driver/models/ketlar/ketlar_models.h"

namespace zv::models {

using CEzusbKetlar = CEzusbCmos<4, 0x28000, 2>;

class CommUsbKetlar27195 final : public ModelBoard<CEzusbKetlar> {
 public:
  CommUsbKetlar27195(const zv::models::ketlar::KetlarModel& model, const ModelDescriptor* descriptor, const char16_t* deviceId,
                     uint16_t speedLevel);
  ~CommUsbKetlar27195() override;

  const zv::models::ketlar::KetlarModel& model() const { return model_; }

  // The stream start: bring-up, the sensor start-up at the index and depth, the pending window, exposure and
  // gain.
  bool SelectResolution(unsigned index, bool highBitDepth) override;
  // No still sizes: only the current index is accepted, and nothing is written.
  bool SwitchResolution(unsigned index, bool keepBrightness) override;
  void SetBitDepth(bool high) override;
  int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) override;
  unsigned BayerPhase() override { return 0; }   // the colour boards' frames start on "GBRG"

  // The board's state, for tests.
  uint32_t resolution();
  bool highBitDepth();

  // CEzusbBase operations of the family.
  using ModelTransport::ApplyTriggerMode;
  void OnStreamStart() override;
  TransportRect AlignRoi(const TransportRect& requested) override;
  void ApplyRoi(const TransportRect& hardware) override;
  int32_t TriggerFrames(uint16_t count) override;
  void ApplyTriggerMode() override;

 protected:
  void WriteSensorExposure(uint32_t microseconds) override;
  void WriteSensorGain(uint16_t percent) override;
  void WriteSpeed(uint16_t level) override;
  void StandbyBoard() override;

 private:
  zv::models::ketlar::KetlarRect RequestedWindow();
  void MarkWindowChanged();

  const zv::models::ketlar::KetlarModel& model_;
  zv::models::ketlar::KetlarBoard board_;
};

}   // namespace zv::models

// CommUsbSarnex60917: the transport of the four CCD variants (KMB, KMBV2, KPB, KPBV2). It replays the CCD
// board sequences (driver/models/sarnex): bring-up (run state 1, 0, 1), the board start-up with its table,
// exposure and gain at the speed the board was programmed with, the second boards' run register and
// trigger, and the close; frames are read as five interlaced packets and assembled, and the colour
// boards' frames are remosaiced to "RGGB" before processing.
#pragma once

#include <atomic>
#include <vector>

#include "driver/models/cameras/model_transport.h"
#include "driver/models/sarnex/ccd_usb.h"
#include "driver/models/sarnex/sarnex_models.h"

namespace zv::models {

class CommUsbSarnex60917 final : public ModelBoard<sarnex::CEzusbSarnex> {
 public:
  CommUsbSarnex60917(const ModelDescriptor* descriptor, const char16_t* deviceId, uint16_t speedLevel,
                     sarnex::CcdVariant variant);
  ~CommUsbSarnex60917() override;

  sarnex::CcdVariant variant() const { return variant_; }
  // The speed the board was last programmed with (exposure conversions use it until the next open).
  uint16_t programmedSpeed() const { return programmedSpeed_; }

  using ModelTransport::ApplyTriggerMode;
  bool SelectResolution(unsigned index, bool highBitDepth) override;
  bool SwitchResolution(unsigned index, bool keepBrightness) override;
  void SetBitDepth(bool /*high*/) override {}   // eight bits only
  void ApplySpeed(uint16_t level) override;
  bool RestartOnSpeedChange() override { return sarnex::RestartOnSpeedChange(variant_); }
  unsigned BayerPhase() override { return sarnex::IsColour(variant_) ? sarnex::kColourBayerPhase : 0; }
  int SensorPatternKind() override { return sarnex::IsColour(variant_) ? int(sarnex::kColourInputKind) : 0; }
  int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) override;
  void PrepareRawFrame(uint8_t* frame, uint32_t width, uint32_t height, bool sixteenBit) override;

  // CEzusbBase operations of the second boards.
  int32_t TriggerFrames(uint16_t count) override;
  void ApplyTriggerMode() override;

 protected:
  bool BringUpBoard() override;
  void WriteSensorExposure(uint32_t microseconds) override;
  void WriteSensorGain(uint16_t percent) override;
  void StandbyBoard() override;

 private:
  const sarnex::CcdVariant variant_;
  std::atomic<uint16_t> programmedSpeed_;
  std::vector<uint8_t> remosaic_;   // one frame, made at each open of a colour board
};

}   // namespace zv::models

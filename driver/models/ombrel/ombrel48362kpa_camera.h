// ImplOmbrel48362KPA: the reference model's camera object, the camera template with the model's
// constants over its transport CommUsbOmbrel48362KPA. Winelib code.
#pragma once

#include "driver/core/camera/zoltcam_impl.h"
#include "driver/models/ombrel/ombrel48362kpa.h"

namespace zv::models {

struct Ombrel48362KPAConstants {
  static constexpr char16_t kProductName[] = u"DuskroverM7";
  static constexpr unsigned PreviewCount = 2, StillCount = 2, MaxSpeed = ombrel::kMaxSpeed;
  static constexpr uint32_t kCameraBufferBytes = ombrel::kCameraBufferBytes;
  static constexpr ResolutionEntry kResolutions[] = {{1920, 1200, 1, 1}, {960, 600, 2, 1}};
  static constexpr unsigned kMaxFrameRate[] = {ombrel::kMaxFrameRate[0], ombrel::kMaxFrameRate[1]};
  static constexpr float kPixelWidth = 3.75f, kPixelHeight = 3.75f;
  static constexpr uint32_t kExpoMin = ombrel::kExposureMinUs, kExpoMax = ombrel::kExposureMaxUs,
                            kExpoDefault = ombrel::kExposureDefaultUs;
  static constexpr uint16_t kGainMin = ombrel::kGainMin, kGainMax = ombrel::kGainMax,
                            kGainDefault = ombrel::kGainDefault;
  static constexpr double kColorMatrix[9] = {
      ombrel::kSensorColorMatrix[0], ombrel::kSensorColorMatrix[1], ombrel::kSensorColorMatrix[2],
      ombrel::kSensorColorMatrix[3], ombrel::kSensorColorMatrix[4], ombrel::kSensorColorMatrix[5],
      ombrel::kSensorColorMatrix[6], ombrel::kSensorColorMatrix[7], ombrel::kSensorColorMatrix[8]};
  static constexpr unsigned kWbMultipliers[3] = {ombrel::kSensorWbGains[0], ombrel::kSensorWbGains[1],
                                                 ombrel::kSensorWbGains[2]};
};

class ImplOmbrel48362KPA final : public ZoltcamImpl<Ombrel48362KPAConstants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;

  // The model's create function (both variants): a camera over the device `cameraId`, which must open;
  // null otherwise.
  static void* Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                      const ModelDescriptor* descriptor);
};

}   // namespace zv::models

// ImplTarvek48362KPA and ImplTarvek48362KPB: the FPGA-board models' camera objects, the camera template
// with each model's constants over its transport. Winelib code.
#pragma once

#include "driver/core/camera/zoltcam_impl.h"
#include "driver/models/tarvek/tarvek48362kpa.h"
#include "driver/models/tarvek/tarvek48362kpb.h"

namespace zv::models {

// What both share: ranges, speed levels, no still resolutions, no sensor colour correction (zeros are
// reported, and the camera object then applies the neutral matrix and multipliers whatever options 13
// and 14 say).
struct TarvekConstants {
  static constexpr unsigned StillCount = 0, MaxSpeed = ombrel::kMaxSpeed;
  static constexpr uint32_t kCameraBufferBytes = ombrel::kCameraBufferBytes;
  static constexpr uint32_t kExpoMin = tarvek::kExposureMinUs, kExpoMax = tarvek::kExposureMaxUs,
                            kExpoDefault = tarvek::kExposureDefaultUs;
  static constexpr uint16_t kGainMin = tarvek::kGainMin, kGainMax = tarvek::kGainMax,
                            kGainDefault = tarvek::kGainDefault;
  // Each open takes the stored exposure time of the camera's mode.
  static constexpr bool kModeTimeAtOpen = true;
  static constexpr double kColorMatrix[9] = {};
  static constexpr unsigned kWbMultipliers[3] = {};
};

struct Tarvek48362KPAConstants : TarvekConstants {
  static constexpr char16_t kProductName[] = u"DuskroverQM7";
  static constexpr unsigned PreviewCount = 2;
  static constexpr ResolutionEntry kResolutions[] = {{1920, 1200, 1, 1}, {960, 600, 2, 1}};
  static constexpr unsigned kMaxFrameRate[] = {tarvek::kpa::kMaxFrameRate[0], tarvek::kpa::kMaxFrameRate[1]};
  static constexpr float kPixelWidth = 3.75f, kPixelHeight = 3.75f;
};

struct Tarvek48362KPBConstants : TarvekConstants {
  static constexpr char16_t kProductName[] = u"DuskroverQM7X";
  static constexpr unsigned PreviewCount = 1;
  static constexpr ResolutionEntry kResolutions[] = {{tarvek::kpb::kWidth, tarvek::kpb::kHeight, 1, 1}};
  static constexpr unsigned kMaxFrameRate[] = {tarvek::kpb::kMaxFrameRate};
  static constexpr float kPixelWidth = 5.86f, kPixelHeight = 5.86f;
};

class ImplTarvek48362KPA final : public ZoltcamImpl<Tarvek48362KPAConstants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;
  // The model's create function (both variants): a camera over the device `cameraId`, which must open.
  static void* Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                      const ModelDescriptor* descriptor);
};

class ImplTarvek48362KPB final : public ZoltcamImpl<Tarvek48362KPBConstants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;
  static void* Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                      const ModelDescriptor* descriptor);
};

}   // namespace zv::models

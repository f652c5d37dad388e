// ImplSarnex60917KMB, ImplSarnex60917KMBV2, ImplSarnex60917KPB and ImplSarnex60917KPBV2: the CCD models'
// camera objects, one camera template instance per board geometry over the family's transport. Winelib
// code.
#pragma once

#include "driver/core/camera/zoltcam_impl.h"
#include "driver/models/sarnex/sarnex_models.h"

namespace zv::models {

struct SarnexConstants {
  static constexpr unsigned PreviewCount = 1, StillCount = 0, MaxSpeed = sarnex::kMaxSpeed;
  static constexpr unsigned kMaxFrameRate[] = {sarnex::kMaxFrameRate};
  static constexpr float kPixelWidth = float(sarnex::kPixelWidthUm), kPixelHeight = float(sarnex::kPixelHeightUm);
  static constexpr uint32_t kExpoMin = sarnex::kExposureMinUs, kExpoMax = sarnex::kExposureMaxUs,
                            kExpoDefault = sarnex::kExposureDefaultUs;
  static constexpr uint16_t kGainMin = sarnex::kGainMin, kGainMax = sarnex::kGainMax,
                            kGainDefault = sarnex::kGainDefault;
};

struct SarnexMonoConstants : SarnexConstants {
  static constexpr char16_t kProductName[] = u"DuskroverK9m";
  static constexpr uint32_t kCameraBufferBytes = sarnex::kMonoCameraBufferBytes;
  static constexpr ResolutionEntry kResolutions[] = {{748, 578, 1, 1}};
  // No sensor colour correction: zeros reported, the neutral values applied.
  static constexpr double kColorMatrix[9] = {};
  static constexpr unsigned kWbMultipliers[3] = {};
};

struct SarnexColourConstants : SarnexConstants {
  static constexpr char16_t kProductName[] = u"DuskroverK9c";
  static constexpr uint32_t kCameraBufferBytes = sarnex::kColourCameraBufferBytes;
  static constexpr ResolutionEntry kResolutions[] = {{748, 576, 1, 1}};
  static constexpr double kColorMatrix[9] = {
      sarnex::kColourSensorMatrix[0], sarnex::kColourSensorMatrix[1], sarnex::kColourSensorMatrix[2],
      sarnex::kColourSensorMatrix[3], sarnex::kColourSensorMatrix[4], sarnex::kColourSensorMatrix[5],
      sarnex::kColourSensorMatrix[6], sarnex::kColourSensorMatrix[7], sarnex::kColourSensorMatrix[8]};
  static constexpr unsigned kWbMultipliers[3] = {sarnex::kColourWbGains[0], sarnex::kColourWbGains[1],
                                                 sarnex::kColourWbGains[2]};
};

// The second board revision takes the stored "VideoModeTime" ("TriggerModeTime" in a trigger mode) at every
// stream start; the first keeps the current exposure.
struct SarnexMonoV2Constants : SarnexMonoConstants {
  static constexpr bool kModeTimeAtOpen = true;
};
struct SarnexColourV2Constants : SarnexColourConstants {
  static constexpr bool kModeTimeAtOpen = true;
};

// The create functions of the four variants: a camera over the device `cameraId`, which must open.
void* CreateSarnex60917KMB(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                           const ModelDescriptor* descriptor);
void* CreateSarnex60917KMBV2(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                             const ModelDescriptor* descriptor);
void* CreateSarnex60917KPB(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                           const ModelDescriptor* descriptor);
void* CreateSarnex60917KPBV2(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                             const ModelDescriptor* descriptor);

class ImplSarnex60917KMB final : public ZoltcamImpl<SarnexMonoConstants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;
};
class ImplSarnex60917KMBV2 final : public ZoltcamImpl<SarnexMonoV2Constants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;
};
class ImplSarnex60917KPB final : public ZoltcamImpl<SarnexColourConstants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;
};
class ImplSarnex60917KPBV2 final : public ZoltcamImpl<SarnexColourV2Constants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;
};

}   // namespace zv::models

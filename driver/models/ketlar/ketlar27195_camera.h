// The seven Ketlar cameras on the camera object: the camera template with each model's constants over its
// transport CommUsbKetlar27195. Winelib code.
#pragma once

#include "driver/core/camera/zoltcam_impl.h"
#include "driver/models/ketlar/ketlar_board.h"
#include "driver/models/ketlar/ketlar_models.h"

namespace zv::models {

// What the seven share: two preview sizes (the second binned), no still sizes, speed levels 0..4, the family's
// exposure range. None of them corrects the sensor's colours: the matrix and the multipliers are reported as
// zeros, and the camera applies the neutral ones.
struct Ketlar27195Constants {
  static constexpr unsigned PreviewCount = zv::models::ketlar::kKetlarResolutionCount, StillCount = 0,
                            MaxSpeed = zv::models::ketlar::kKetlarMaxSpeed;
  static constexpr ResolutionEntry kResolutions[] = {{1280, 960, 1, 1}, {640, 480, 2, 1}};
  static constexpr unsigned kMaxFrameRate[] = {zv::models::ketlar::KetlarMaxFrameRateOf(0), zv::models::ketlar::KetlarMaxFrameRateOf(1)};
  static constexpr float kPixelWidth = 3.75f, kPixelHeight = 3.75f;
  static constexpr uint32_t kExpoMin = zv::models::ketlar::kKetlarMinExposureUs, kExpoMax = zv::models::ketlar::kKetlarMaxExposureUs,
                            kExpoDefault = zv::models::ketlar::kKetlarDefaultExposureUs;
  static constexpr double kColorMatrix[9] = {};
  static constexpr unsigned kWbMultipliers[3] = {};
};

inline constexpr char16_t kDuskroverPilotc[] = u"DuskroverPilotc";
inline constexpr char16_t kDuskroverVLm[] = u"DuskroverVLm";
inline constexpr char16_t kDuskroverPilotm[] = u"DuskroverPilotm";

// One model's constants: its product name (the settings key) and, from its row of the model list, its gain range.
// The third-generation boards (KPBV3, KMAV3, KMBV3) take their mode's stored exposure time at every stream start.
template <int Row, const char16_t* Name>
struct KetlarModelConstants : Ketlar27195Constants {
  static constexpr const zv::models::ketlar::KetlarModel& kModel = zv::models::ketlar::kKetlarModels[Row];
  static constexpr const char16_t* kProductName = Name;
  static constexpr uint16_t kGainMin = static_cast<uint16_t>(kModel.gain_min),
                            kGainMax = static_cast<uint16_t>(kModel.gain_max),
                            kGainDefault = static_cast<uint16_t>(kModel.gain_default);
  static constexpr bool kModeTimeAtOpen = kModel.board == zv::models::ketlar::KetlarBoardKind::kKPBV3 ||
                                          kModel.board == zv::models::ketlar::KetlarBoardKind::kKMAV3 ||
                                          kModel.board == zv::models::ketlar::KetlarBoardKind::kKMBV3;
};

template <int Row, const char16_t* Name>
class ImplKetlar27195 final : public ZoltcamImpl<KetlarModelConstants<Row, Name>> {
 public:
  using ZoltcamImpl<KetlarModelConstants<Row, Name>>::ZoltcamImpl;

  // The model's create function: a camera over the device `cameraId`, which must open; null otherwise.
  static void* Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                      const ModelDescriptor* descriptor);
};

// The model list's rows, in its order.
using ImplKetlar27195KPB = ImplKetlar27195<0, kDuskroverPilotc>;
using ImplKetlar27195KPBV2 = ImplKetlar27195<1, kDuskroverPilotc>;
using ImplKetlar27195KPBV3 = ImplKetlar27195<2, kDuskroverPilotc>;
using ImplKetlar27195KMA = ImplKetlar27195<3, kDuskroverVLm>;
using ImplKetlar27195KMAV3 = ImplKetlar27195<4, kDuskroverVLm>;
using ImplKetlar27195KMB = ImplKetlar27195<5, kDuskroverPilotm>;
using ImplKetlar27195KMBV3 = ImplKetlar27195<6, kDuskroverPilotm>;

}   // namespace zv::models

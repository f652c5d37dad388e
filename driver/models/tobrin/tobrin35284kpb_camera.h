// ImplTobrin35284KPB: the Tobrin camera on the camera object, the camera template with the model's constants
// over its transport CommUsbTobrin35284kpb; its exposure range depends on the preview size. Winelib code.
#pragma once

#include <array>
#include <cstdint>

#include "driver/core/camera/zoltcam_impl.h"
#include "driver/models/tobrin/tobrin_board.h"

namespace zv::models {

struct Tobrin35284KPBConstants {
  static constexpr char16_t kProductName[] = u"DuskroverPlanet3c";
  static constexpr unsigned PreviewCount = zv::models::tobrin::kTobrinResolutionCount,
                            StillCount = zv::models::tobrin::kTobrinResolutionCount,
                            MaxSpeed = zv::models::tobrin::kTobrinMaxSpeed;
  // With nothing stored the camera previews 1024 x 768 and takes stills at the full size.
  static constexpr unsigned kDefaultPreviewIndex = 1, kDefaultStillIndex = 0;
  static constexpr ResolutionEntry kResolutions[] = {{2048, 1536, 1, 1}, {1024, 768, 2, 1}, {684, 512, 3, 1}};
  static constexpr unsigned kMaxFrameRate[] = {zv::models::tobrin::TobrinMaxFrameRateOf(0), zv::models::tobrin::TobrinMaxFrameRateOf(1),
                                               zv::models::tobrin::TobrinMaxFrameRateOf(2)};
  static constexpr float kPixelWidth = 2.5f, kPixelHeight = 2.5f;
  static constexpr uint32_t kExpoMin = zv::models::tobrin::kTobrinMinExposureUs,
                            kExpoMax = zv::models::tobrin::TobrinExposureRange(0).max,
                            kExpoDefault = zv::models::tobrin::kTobrinDefaultExposureUs;
  static constexpr uint16_t kGainMin = zv::models::tobrin::kTobrinMinGain, kGainMax = zv::models::tobrin::kTobrinMaxGain,
                            kGainDefault = zv::models::tobrin::kTobrinDefaultGain;
  static constexpr double kColorMatrix[9] = {1.277592,  -0.365244, 0.087652,  -0.20856, 1.316861,
                                             -0.108301, -0.02804,  -0.556305, 1.584345};
  static constexpr unsigned kWbMultipliers[3] = {zv::models::tobrin::kTobrinWhiteBalanceBase[0],
                                                 zv::models::tobrin::kTobrinWhiteBalanceBase[1],
                                                 zv::models::tobrin::kTobrinWhiteBalanceBase[2]};
  // The sensor's raw samples go through the board's tone table before demosaicing (option 9, on by default).
  static constexpr const std::array<uint8_t, 256>* kRawToneTable = &zv::models::tobrin::kTobrinToneTable;
};

class ImplTobrin35284KPB final : public ZoltcamImpl<Tobrin35284KPBConstants> {
 public:
  using ZoltcamImpl::ZoltcamImpl;

  // 244 us up to 8 s at the full size, 2.7 s at the binned ones; default 94 ms.
  HRESULT STDMETHODCALLTYPE get_ExpTimeRange(unsigned* min, unsigned* max, unsigned* def) override {
    unsigned index = 0;
    get_eSize(&index);
    const zv::models::tobrin::TobrinRange range = zv::models::tobrin::TobrinExposureRange(index);
    if (min) *min = range.min;
    if (max) *max = range.max;
    if (def) *def = range.def;
    return S_OK;
  }

  // The model's create function: a camera over the device `cameraId`, which must open; null otherwise.
  static void* Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                      const ModelDescriptor* descriptor);
};

}   // namespace zv::models

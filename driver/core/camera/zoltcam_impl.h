// `ZoltcamImpl`: the camera object of one model. A model instantiates the template with a class of its
// constants (resolution table, counts, pixel size, exposure and gain ranges, colour constants, and
// optionally kDefaultPreviewIndex, kDefaultStillIndex, kRawToneTable and kModeTimeAtOpen) and hands it
// its transport. Everything else is the camera object's core, ZoltcamCore (zoltcam_core.h), compiled
// once for every model: the template only turns the constants into the core's ModelConstants record.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "driver/core/camera/zoltcam_core.h"

namespace zoltcam_model {

// The sizes a camera starts on with nothing stored: the model's kDefaultPreviewIndex and
// kDefaultStillIndex where it names them, else the first.
template <typename Model>
constexpr unsigned DefaultPreviewIndex() {
  if constexpr (requires { Model::kDefaultPreviewIndex; }) {
    static_assert(Model::kDefaultPreviewIndex < Model::PreviewCount);
    return Model::kDefaultPreviewIndex;
  }
  return 0;
}
template <typename Model>
constexpr unsigned DefaultStillIndex() {
  if constexpr (requires { Model::kDefaultStillIndex; }) {
    static_assert(Model::kDefaultStillIndex < Model::StillCount);
    return Model::kDefaultStillIndex;
  }
  return 0;
}
template <typename Model>
constexpr bool ModeTimeAtOpen() {
  if constexpr (requires { Model::kModeTimeAtOpen; }) return Model::kModeTimeAtOpen;
  return false;
}

// A model's raw tone table (kRawToneTable, 256 entries) as the 8-bit processor takes it: every raw sample
// goes through it before demosaicing while the processor's raw-table stage (option 9) is on. Made on first
// use (the model's table is a run-time constant); no function for models without one.
template <typename Model>
const uint16_t* RawToneTable8() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = (*Model::kRawToneTable)[i];
    return t;
  }();
  return table.data();
}
template <typename Model>
constexpr RawToneTableFunction RawToneTableOf() {
  if constexpr (requires { Model::kRawToneTable; }) return &RawToneTable8<Model>;
  return nullptr;
}

// A model without sensor colour correction reports zeros (kColorMatrix, kWbMultipliers); its processor
// gets the neutral values whatever options 13 and 14 say.
template <typename Model>
inline constexpr ModelConstants kConstants = {
    Model::kProductName,
    Model::PreviewCount,
    Model::StillCount,
    Model::MaxSpeed,
    Model::kResolutions,
    Model::kMaxFrameRate,
    Model::kPixelWidth,
    Model::kPixelHeight,
    Model::kExpoMin,
    Model::kExpoMax,
    Model::kExpoDefault,
    Model::kGainMin,
    Model::kGainMax,
    Model::kGainDefault,
    Model::kColorMatrix,
    Model::kWbMultipliers,
    std::any_of(std::begin(Model::kColorMatrix), std::end(Model::kColorMatrix), [](double v) { return v != 0; }),
    Model::kWbMultipliers[0] && Model::kWbMultipliers[1] && Model::kWbMultipliers[2],
    DefaultPreviewIndex<Model>(),
    DefaultStillIndex<Model>(),
    RawToneTableOf<Model>(),
    ModeTimeAtOpen<Model>(),
};

}   // namespace zoltcam_model

template <typename Model>
class ZoltcamImpl : public ZoltcamCore {
 public:
  // `registryBase` (may be empty) is the parent of the model's settings key.
  ZoltcamImpl(const ModelDescriptor* descriptor, const std::u16string& registryBase, bool tempTintMode,
              std::unique_ptr<CameraTransport> transport)
      : ZoltcamCore(zoltcam_model::kConstants<Model>, descriptor, registryBase, tempTintMode, std::move(transport)) {}

  // The create function of a model: null without a transport or when memory runs out.
  static ZoltcamImplBase* Create(const ModelDescriptor* descriptor, const std::u16string& registryBase,
                                 bool tempTintMode, std::unique_ptr<CameraTransport> transport) {
    if (!descriptor || !transport) return nullptr;
    try {
      return new ZoltcamImpl(descriptor, registryBase, tempTintMode, std::move(transport));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
};

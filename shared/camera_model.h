// The model descriptor: what a camera model is and can do. The driver fills one per product variant
// when it loads; the application copies it whole through IZoltcamInternalInternal::get_ModelInfo, so
// the 152-byte layout is a contract between the two deliverables.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  MODELFLAG_CMOS = 0x1,
  MODELFLAG_SPEEDRESTART = 0x2,   // a speed change restarts a running stream
  MODELFLAG_CCD = 0x4,
  MODELFLAG_REAPPLY_ROI = 0x8,
  MODELFLAG_MONO = 0x10,
  MODELFLAG_BINSKIP = 0x20,
  MODELFLAG_USB30 = 0x40,
  MODELFLAG_COOLER = 0x80,
  MODELFLAG_USB20 = 0x100,
  MODELFLAG_ST4 = 0x200,
  MODELFLAG_TEMPERATURE = 0x400,
  MODELFLAG_BITDEPTH10 = 0x1000,
  MODELFLAG_BITDEPTH12 = 0x2000,
  MODELFLAG_BITDEPTH14 = 0x4000,
  MODELFLAG_BITDEPTH16 = 0x8000,
  MODELFLAG_BITDEPTH_MASK = 0xF000,
  MODELFLAG_FAN = 0x10000,
  MODELFLAG_TEC = 0x20000,
  MODELFLAG_OPTIONS_IN_FPGA = 0x40000,
  MODELFLAG_TRIGGER_SOFTWARE = 0x80000,
  MODELFLAG_TRIGGER_EXTERNAL = 0x100000,
  MODELFLAG_TRIGGER_SINGLE = 0x200000,
  MODELFLAG_TRIGGER_MASK = 0x180000,
};

constexpr unsigned kMaxModelResolutions = 16;

struct ModelResolution {
  uint32_t width;
  uint32_t height;
};

struct alignas(8) ModelDescriptor {
  const char16_t* productName;   // wide product name, static text of the driver
  uint32_t flags;                // MODELFLAG_ bits
  uint32_t maxSpeed;             // speed levels are 0 .. maxSpeed
  uint32_t previewResolutionCount;
  uint32_t stillResolutionCount;   // still sizes are the first stillResolutionCount pairs
  ModelResolution resolutions[kMaxModelResolutions];
};

static_assert(sizeof(char16_t*) == 8, "the descriptor layout is the 64-bit one");
static_assert(sizeof(ModelDescriptor) == 152);
static_assert(offsetof(ModelDescriptor, flags) == 8);
static_assert(offsetof(ModelDescriptor, maxSpeed) == 12);
static_assert(offsetof(ModelDescriptor, previewResolutionCount) == 16);
static_assert(offsetof(ModelDescriptor, stillResolutionCount) == 20);
static_assert(offsetof(ModelDescriptor, resolutions) == 24);

// Highest sensor bit depth: the first bit-depth flag in the order 10, 12, 14, 16; 8 without one.
constexpr int ModelMaxBitDepth(uint32_t flags) {
  if (flags & MODELFLAG_BITDEPTH10) return 10;
  if (flags & MODELFLAG_BITDEPTH12) return 12;
  if (flags & MODELFLAG_BITDEPTH14) return 14;
  if (flags & MODELFLAG_BITDEPTH16) return 16;
  return 8;
}

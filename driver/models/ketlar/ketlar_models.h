// The seven Ketlar cameras: four monochrome and three colour models on the Ketlar boards. Their ranges, flags,
// registry values and the answers that differ by model as data and pure functions; the camera object binds them.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/models/ketlar/ketlar_board.h"

namespace zv::models::ketlar {

inline constexpr uint32_t kKetlarFlagCmos = 0x1;
inline constexpr uint32_t kKetlarFlagReapplyRoi = 0x8;
inline constexpr uint32_t kKetlarFlagMono = 0x10;
inline constexpr uint32_t kKetlarFlagSt4 = 0x200;
inline constexpr uint32_t kKetlarFlagBitDepth12 = 0x2000;
inline constexpr uint32_t kKetlarFlagTriggerSoftware = 0x80000;
inline constexpr uint32_t kKetlarFlagTriggerSingle = 0x200000;

struct KetlarModel {
  const char* class_name;
  KetlarBoardKind board;
  uint16_t product_ids[3];   // unused slots are 0
  const char* product_name;
  uint32_t flags;
  uint32_t frame_buffer_bytes;
  uint32_t gain_min, gain_max, gain_default;   // percent
  uint32_t max_bit_depth;
  bool mono;
};

inline constexpr KetlarModel kKetlarModels[] = {
    {"ImplKetlar27195KPB",
     KetlarBoardKind::kKPB,
     {0xB122, 0, 0},
     "DuskroverPilotc",
     0x209,
     0x12C700,
     100,
     600,
     100,
     8,
     false},
    {"ImplKetlar27195KPBV2",
     KetlarBoardKind::kKPBV2,
     {0xB123, 0, 0},
     "DuskroverPilotc",
     0x2209,
     0x258E00,
     100,
     1000,
     100,
     12,
     false},
    {"ImplKetlar27195KPBV3",
     KetlarBoardKind::kKPBV3,
     {0xB133, 0xD133, 0},
     "DuskroverPilotc",
     0x282209,
     0x258E00,
     100,
     1000,
     100,
     12,
     false},
    {"ImplKetlar27195KMA",
     KetlarBoardKind::kKMA,
     {0xB121, 0, 0},
     "DuskroverVLm",
     0x2219,
     0x258E00,
     100,
     1000,
     100,
     12,
     true},
    {"ImplKetlar27195KMAV3",
     KetlarBoardKind::kKMAV3,
     {0xB135, 0, 0},
     "DuskroverVLm",
     0x282219,
     0x258E00,
     100,
     1000,
     100,
     12,
     true},
    {"ImplKetlar27195KMB",
     KetlarBoardKind::kKMB,
     {0xB124, 0, 0},
     "DuskroverPilotm",
     0x2219,
     0x258E00,
     100,
     1000,
     100,
     12,
     true},
    {"ImplKetlar27195KMBV3",
     KetlarBoardKind::kKMBV3,
     {0xB134, 0, 0},
     "DuskroverPilotm",
     0x282219,
     0x258E00,
     100,
     1000,
     100,
     12,
     true},
};

const KetlarModel* FindKetlarModel(uint16_t product_id);

// Registry values under the camera key (registry base, backslash, product name).
inline constexpr const char* kKetlarFrameRateValue = "FrameRate";
inline constexpr const char* kKetlarPreviewSizeValue = "PreviewSize";
inline constexpr const char* kKetlarVideoModeTimeValue = "VideoModeTime";
inline constexpr const char* kKetlarTriggerModeTimeValue = "TriggerModeTime";

inline constexpr uint32_t kKetlarResolutionCount = 2;
inline constexpr uint32_t kKetlarTriggerModeExposureUs = 5000000;
inline constexpr uint32_t kKetlarAutoExposureLimitUs = 350000;
inline constexpr uint32_t kKetlarAutoGainLimit = 500;

struct KetlarRange {
  uint32_t min, max, def;
};
inline constexpr KetlarRange KetlarExposureRange() {
  return {kKetlarMinExposureUs, kKetlarMaxExposureUs, kKetlarDefaultExposureUs};
}
inline constexpr KetlarRange KetlarGainRange(const KetlarModel& m) {
  return {m.gain_min, m.gain_max, m.gain_default};
}
inline constexpr uint32_t KetlarAutoGainLimit(const KetlarModel& m) {
  return kKetlarAutoGainLimit < m.gain_max ? kKetlarAutoGainLimit : m.gain_max;
}

// A stored DWORD (nullopt when the key, the value, its type or its size is wrong) to the speed level 0..4.
inline constexpr uint16_t KetlarSpeedFromRegistry(std::optional<uint32_t> dword) {
  return dword ? static_cast<uint16_t>(*dword > kKetlarMaxSpeed ? kKetlarMaxSpeed : *dword) : kKetlarMaxSpeed;
}
inline constexpr uint32_t KetlarPreviewSizeFromRegistry(std::optional<uint32_t> dword) {
  return dword ? (*dword > 1 ? 1 : *dword) : 0;
}

inline constexpr uint32_t KetlarMaxFrameRateOf(uint32_t index) {
  return index == 1 ? 38 : 19;
}

struct KetlarRawFormat {
  char fourcc[5];
  uint32_t bits;
};
// Monochrome "YYYY"; colour boards start every frame on the "GBRG" phase. 12 bits only where the board has them.
KetlarRawFormat GetKetlarRawFormat(const KetlarModel& m, bool high_bit_depth);

// Option 11: video (0) and software (1) trigger; the external trigger is not available on these cameras.
inline constexpr bool KetlarAcceptsTriggerMode(uint32_t mode) {
  return mode <= 1;
}
inline constexpr bool KetlarHasBoardTrigger(const KetlarModel& m) {
  return (m.flags & kKetlarFlagTriggerSingle) != 0;
}
// Board trigger: only 0 or 1 frames per request.
inline constexpr bool KetlarTriggerCountValid(uint32_t count) {
  return count <= 1;
}

// Gain accepted by put_ExpoAGain.
inline constexpr bool KetlarGainValid(const KetlarModel& m, uint32_t percent) {
  return percent >= m.gain_min && percent <= m.gain_max;
}

}   // namespace zv::models::ketlar

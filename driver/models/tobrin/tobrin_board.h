// The Tobrin colour board (Sony sensor with 8-bit register numbers) and its one camera model: resolutions that are
// also still sizes, register programming of read-out mode, line length, exposure and gain, the still switch with
// its two reads and the standby step, expressed as requests into a BoardRequestSink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "driver/core/transport/board_requests.h"

namespace zv::models::tobrin {

inline constexpr uint16_t kTobrinProductId = 0xF312;
inline constexpr const char* kTobrinProductName = "DuskroverPlanet3c";
inline constexpr uint32_t kTobrinFrameBufferBytes = 0x300A00;
inline constexpr uint32_t kTobrinTransferBytes = 0x40000;
inline constexpr uint32_t kTobrinPacketLines = 128;
inline constexpr uint32_t kTobrinFrameWaitMs = 12000;

inline constexpr uint8_t kTobrinWriteRequest = 11;   // "bFX2WriteSony": index 0x1000 + register
inline constexpr uint16_t kTobrinRegisterBase = 0x1000;
inline constexpr uint16_t kTobrinModeSelector = 0x2000;   // "bFX2WriteSonyMode"
inline constexpr uint8_t kRunStateRequest = 1;
inline constexpr uint16_t kRunStateIndex = 15;
inline constexpr uint8_t kTobrinWriteOk = 8;

inline constexpr uint32_t kTobrinResolutionCount = 3;
inline constexpr uint32_t kTobrinMinExposureUs = 244;
inline constexpr uint32_t kTobrinDefaultExposureUs = 94000;
inline constexpr uint32_t kTobrinTriggerModeExposureUs = 5000000;
inline constexpr uint32_t kTobrinMinGain = 100, kTobrinMaxGain = 400, kTobrinDefaultGain = 100;
inline constexpr uint32_t kTobrinAutoExposureLimitUs = 350000;
inline constexpr uint32_t kTobrinAutoGainLimit = 400;
inline constexpr uint16_t kTobrinMaxSpeed = 2;
inline constexpr uint32_t kTobrinMaxLines = 0x1FFFF;
inline constexpr uint32_t kTobrinLongLineLength = 4095;
inline constexpr uint32_t kTobrinMinFrameLength = 1608;
inline constexpr uint32_t kTobrinStillReads = 2;   // the first frame after the switch is discarded

// The defect table stored in the camera holds one list per resolution; older tables (version 2, two lists) do not
// fit this board and are ignored.
inline constexpr uint16_t kTobrinDefectTableVersion = 3;
inline constexpr uint32_t kTobrinDefectLists = 3;
inline constexpr bool TobrinDefectTableUsable(uint16_t version) {
  return version == kTobrinDefectTableVersion;
}

struct TobrinResolution {
  uint32_t width, height;
  uint32_t num, den;          // size ratio to the full resolution
  uint32_t bin;               // k
  uint32_t clock_tenths;      // f in tenths: clocks per microsecond
  uint32_t max_exposure_us;   // minimum 244, default 94,000
  uint32_t max_frame_rate;
  uint8_t readout_mode, reg2, reg4;
};

inline constexpr TobrinResolution kTobrinResolutions[kTobrinResolutionCount] = {
    {2048, 1536, 1, 1, 1, 480, 8000000, 13, 0, 0, 18},
    {1024, 768, 2, 1, 2, 480, 2700000, 33, 1, 18, 9},
    {684, 512, 3, 1, 3, 213, 2700000, 45, 2, 36, 9},
};

extern const std::array<uint16_t, 81> kTobrinGainTable;
extern const std::array<uint8_t, 256> kTobrinToneTable;
extern const std::array<double, 9> kTobrinColorMatrix;
inline constexpr uint32_t kTobrinWhiteBalanceBase[3] = {230, 252, 255};

// Registry values under the sub-key of the product name.
inline constexpr const char* kTobrinFrameRateValue = "FrameRate";
inline constexpr const char* kTobrinPreviewSizeValue = "PreviewSize";
inline constexpr const char* kTobrinStillSizeValue = "StillSize";

// A stored DWORD (nullopt when missing or not a 4-byte REG_DWORD): below 3 taken, otherwise 2.
inline constexpr uint16_t TobrinSpeedFromRegistry(std::optional<uint32_t> dword) {
  return dword && *dword < 3 ? static_cast<uint16_t>(*dword) : 2;
}
// Missing: preview 1, still 0; 3 or more: 2.
inline constexpr uint32_t TobrinSizeFromRegistry(std::optional<uint32_t> dword, uint32_t missing) {
  return dword ? (*dword < 3 ? *dword : 2) : missing;
}

struct TobrinRange {
  uint32_t min, max, def;
};
inline constexpr TobrinRange TobrinExposureRange(uint32_t preview_index) {
  return {kTobrinMinExposureUs, preview_index == 0 ? 8000000u : 2700000u, kTobrinDefaultExposureUs};
}
inline constexpr TobrinRange TobrinGainRange() {
  return {kTobrinMinGain, kTobrinMaxGain, kTobrinDefaultGain};
}
inline constexpr uint32_t TobrinMaxFrameRateOf(uint32_t index) {
  return index == 0 ? 13 : index == 1 ? 33 : 45;
}
// Pixel size in micrometres (both axes); false for an index above 2.
bool TobrinPixelSize(uint32_t index, double* size);
// Raw output: always 8 bits; FourCC by Bayer phase (0 "GBRG", 1 "RGGB", 2 "BGGR", 3 "GRBG").
const char* TobrinRawFourcc(uint32_t bayer_phase);
inline constexpr uint32_t kTobrinRawBits = 8;
// Base factors of the white balance (option 14) and the sensor colour matrix (option 13); identity when off.
std::array<uint32_t, 3> TobrinWhiteBalanceBase(bool option14);
std::array<double, 9> TobrinSensorColorMatrix(bool option13);

// Line length of a speed level (registers 7 and 8).
uint32_t TobrinLineLength(uint32_t speed);

struct TobrinGainCode {
  uint16_t analog;   // 10 bits
  uint8_t digital_steps;
};
TobrinGainCode TobrinGain(uint32_t percent);

inline size_t TobrinFrameBytes(uint32_t index) {
  const TobrinResolution& r = kTobrinResolutions[index < kTobrinResolutionCount ? index : kTobrinResolutionCount - 1];
  return size_t{r.width} * r.height;
}
inline uint32_t TobrinPacketBytes(uint32_t index) {
  return kTobrinResolutions[index < kTobrinResolutionCount ? index : kTobrinResolutionCount - 1].width *
         kTobrinPacketLines;
}

enum class TobrinReadResult : uint8_t { kFrame, kNoFrame, kFailed, kStopped };

// The frame reader the still capture drives (the transport's read loop in the camera).
class TobrinFrameSource {
 public:
  virtual ~TobrinFrameSource() = default;
  virtual TobrinReadResult ReadFrame(uint8_t* buffer, size_t bytes) = 0;
  virtual bool StopRequested() = 0;
};

class TobrinBoard {
 public:
  TobrinBoard(BoardRequestSink& sink, uint16_t speed) : sink_(sink), speed_(speed) {}

  bool WriteSensorRegister(uint8_t reg, uint8_t value);
  bool WriteSonyMode(uint8_t mode);
  // The three run-state requests (1, 0, 1) that end the device start-up; true when all were accepted.
  bool SendStartupRunStates();

  void SetReadoutMode();
  void WriteLineLength(uint32_t speed);
  uint32_t ExposureToLines(uint32_t us, uint32_t index);
  void WriteExpoTime(uint32_t us);
  void WriteGain(uint32_t percent);
  // The sensor start; always 1.
  int StartSensor(uint32_t exposure_us);
  // Makes the index current and starts the sensor; the device must be ready.
  int PrepareStream(uint32_t index, uint32_t exposure_us);
  // Returns the exposure written with keepBrightness, or nothing when the index was already current.
  std::optional<uint32_t> SwitchResolution(uint32_t index, bool keep_brightness, uint32_t exposure_us);
  void ReturnToPreview(uint32_t preview_index, uint32_t exposure_us);
  // Switches to the still size, reads the still twice into `buffer` (the second reading is the still) and goes
  // back to the preview resolution, also when the reads fail.
  TobrinReadResult CaptureStill(uint32_t still_index, uint32_t preview_index, uint32_t exposure_us,
                                TobrinFrameSource& source, uint8_t* buffer, size_t buffer_bytes);
  // Speed change while streaming: only the line length is written.
  void SetSpeed(uint16_t level);
  // Standby before the device is closed.
  void Standby() { WriteSensorRegister(13, 1); }

  uint32_t resolution() const { return resolution_; }
  uint16_t speed() const { return speed_; }
  uint32_t line_length() const { return line_length_; }
  uint32_t line_length_written() const { return line_length_written_; }

 private:
  BoardRequestSink& sink_;
  uint32_t resolution_ = 1;
  uint16_t speed_;
  uint32_t line_length_ = 3732;
  uint32_t line_length_written_ = 3732;
};

}   // namespace zv::models::tobrin

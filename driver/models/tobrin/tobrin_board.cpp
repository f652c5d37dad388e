/*
 * Turns resolution, speed, exposure and gain into sensor register writes sent through the request
 * sink. Exposure is expressed in sensor lines, so a sequence has to set resolution_ and the line
 * length before it writes the exposure time. line_length_ holds the length chosen by speed, while
 * line_length_written_ tracks what was last sent, which differs during very long exposures. A
 * still capture switches resolution with scaled exposure, reads, then restores the preview
 * settings.
 */
#include "driver/models/tobrin/tobrin_board.h"

#include <algorithm>

namespace zv::models::tobrin {

// Indexed by the gain step 0 to 80; the last entry, 959, is also the analog code for every higher
// step in TobrinGain.
const std::array<uint16_t, 81> kTobrinGainTable = {
    0,   35,  68,  101, 132, 162, 192, 220, 247, 274, 299, 324, 347, 370, 393, 414, 435, 455, 474, 493, 511,
    528, 545, 561, 577, 592, 607, 621, 635, 648, 661, 673, 685, 696, 708, 718, 729, 739, 748, 758, 767, 776,
    784, 792, 800, 808, 815, 822, 829, 836, 842, 848, 854, 860, 865, 871, 876, 881, 886, 891, 895, 899, 904,
    908, 912, 916, 919, 923, 926, 930, 933, 936, 939, 942, 945, 947, 950, 952, 955, 957, 959,
};

const std::array<uint8_t, 256> kTobrinToneTable = {
    0,   0,   1,   1,   2,   2,   4,   5,   6,   8,   9,   10,  11,  12,  13,  14,  15,  17,  18,  19,  20,  21,
    22,  23,  24,  25,  26,  27,  28,  29,  31,  32,  33,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,
    46,  47,  48,  49,  51,  52,  53,  54,  56,  57,  58,  59,  60,  61,  62,  63,  64,  64,  65,  66,  67,  68,
    69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,
    92,  93,  94,  95,  96,  97,  98,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 129, 130, 131, 132, 133, 134, 135,
    136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 150, 151, 152, 153, 154, 155, 156,
    157, 158, 158, 159, 160, 161, 162, 163, 164, 165, 165, 166, 167, 168, 169, 170, 171, 172, 173, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219,
    220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241,
    242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};

// Taken as three rows of three, each row sums to 1, so equal channel values come out unchanged.
const std::array<double, 9> kTobrinColorMatrix = {1.277592,  -0.365244, 0.087652,  -0.20856, 1.316861,
                                                  -0.108301, -0.02804,  -0.556305, 1.584345};

// Scales 2.5 by the size ratio, giving 2.5, 5 and 7.5 for indexes 0, 1 and 2. On false, *size is
// left untouched.
bool TobrinPixelSize(uint32_t index, double* size) {
  if (index >= kTobrinResolutionCount) return false;
  *size = 2.5 * kTobrinResolutions[index].num / kTobrinResolutions[index].den;
  return true;
}

const char* TobrinRawFourcc(uint32_t bayer_phase) {
  static const char* const kNames[4] = {"GBRG", "RGGB", "BGGR", "GRBG"};
  // The mask keeps the lookup inside the four names: phase 5 reads entry 1.
  return kNames[bayer_phase & 3];
}

std::array<uint32_t, 3> TobrinWhiteBalanceBase(bool option14) {
  if (!option14) return {256, 256, 256};
  return {kTobrinWhiteBalanceBase[0], kTobrinWhiteBalanceBase[1], kTobrinWhiteBalanceBase[2]};
}

std::array<double, 9> TobrinSensorColorMatrix(bool option13) {
  if (!option13) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  return kTobrinColorMatrix;
}

// Level 0 and unknown levels share the longest of the three lengths.
uint32_t TobrinLineLength(uint32_t speed) {
  switch (speed) {
    case 1: return 2986;
    case 2: return 2488;
    default: return 3732;
  }
}

TobrinGainCode TobrinGain(uint32_t percent) {
  // The cap keeps the multiplication within 32 bits. 100 percent gives x = 130, step 10 and analog
  // code 299; 400 percent gives x = 520, step 140, so analog 959 plus 60 digital steps. Low
  // percentages would make the step negative and are held at 0.
  const int32_t x = static_cast<int32_t>(std::min<uint32_t>(percent, 100000) * 13 / 10);
  const int32_t step = std::max((x - 100) / 3, 0);
  if (step <= 80) return {kTobrinGainTable[step], 0};
  return {959, static_cast<uint8_t>(std::min(step - 80, 255))};
}

bool TobrinBoard::WriteSensorRegister(uint8_t reg, uint8_t value) {
  // Starting from 0 means a status that the sink never fills in counts as failure, since success
  // needs 8.
  uint8_t status = 0;
  const BoardRequest r{kTobrinWriteRequest, true, true, value, static_cast<uint16_t>(kTobrinRegisterBase + reg), 1};
  return sink_.Send(r, &status) && status == kTobrinWriteOk;
}

bool TobrinBoard::WriteSonyMode(uint8_t mode) {
  uint8_t status = 0;
  return sink_.Send({kTobrinWriteRequest, true, true, mode, kTobrinModeSelector, 1}, &status) &&
         status == kTobrinWriteOk;
}

bool TobrinBoard::SendStartupRunStates() {
  bool ok = true;
  // Send stands before ok in the condition so that a refused request does not keep the later ones
  // from being sent.
  for (uint16_t v : {1, 0, 1}) ok = sink_.Send({kRunStateRequest, false, false, v, kRunStateIndex, 0}, nullptr) && ok;
  return ok;
}

void TobrinBoard::SetReadoutMode() {
  if (resolution_ >= kTobrinResolutionCount) return;
  const TobrinResolution& r = kTobrinResolutions[resolution_];
  WriteSonyMode(r.readout_mode);
  sink_.Wait(10);
  WriteSensorRegister(2, r.reg2);
  WriteSensorRegister(4, r.reg4);
}

// Sends the low byte, then the high byte: 3732 is 0x0E94, so 0x94 and 0x0E. Both stored lengths
// are updated, which also ends a long line left by an earlier exposure.
void TobrinBoard::WriteLineLength(uint32_t speed) {
  const uint32_t l = TobrinLineLength(speed);
  WriteSensorRegister(7, static_cast<uint8_t>(l));
  WriteSensorRegister(8, static_cast<uint8_t>(l >> 8));
  line_length_ = l;
  line_length_written_ = l;
}

// Converts a time to lines of the current length. At index 1, 94000 us gives 4513424 clocks, times
// 4 for bin 2 is 18053696, and divided by 3732 that is 4837 lines. As a side effect it may rewrite
// the line length registers.
uint32_t TobrinBoard::ExposureToLines(uint32_t us, uint32_t index) {
  const TobrinResolution& r = kTobrinResolutions[std::min(index, kTobrinResolutionCount - 1)];
  // This clamp also keeps n within 32 bits; the largest value, at index 1, is 518405696.
  const uint32_t t = std::clamp(us, kTobrinMinExposureUs, index == 0 ? 8000000u : 2700000u);
  // f is 48.0 or 21.3 clocks per microsecond; in tenths the truncation is exact.
  const uint32_t clocks = static_cast<uint32_t>(uint64_t{t} * r.clock_tenths / 10 + 1424);
  const uint32_t n = r.bin * r.bin * clocks;
  uint32_t l = line_length_;
  uint32_t lines = n / l;
  // A count above 17 bits needs longer lines: 8000000 us at index 0 with length 2488 would be
  // 154341 lines, but 4095 brings it to 93773.
  if (lines > kTobrinMaxLines) {
    l = kTobrinLongLineLength;
    lines = n / l;
  }
  // line_length_ itself stays unchanged, so the next shorter exposure finds a mismatch here and
  // writes the normal length back.
  if (l != line_length_written_) {
    WriteSensorRegister(7, static_cast<uint8_t>(l));
    WriteSensorRegister(8, static_cast<uint8_t>(l >> 8));
    line_length_written_ = l;
  }
  return lines;
}

void TobrinBoard::WriteExpoTime(uint32_t us) {
  const uint32_t lines = ExposureToLines(us, resolution_);
  uint32_t frame_length, shutter;
  // The frame never gets shorter than 1608 lines; shorter exposures are set by the shutter offset
  // instead. At index 1 with length 3732, 244 us is 14 lines, so the shutter becomes 1594. From
  // 1608 lines up, the frame length itself carries the exposure.
  if (lines < kTobrinMinFrameLength) {
    frame_length = kTobrinMinFrameLength;
    shutter = kTobrinMinFrameLength - lines;
  } else {
    frame_length = std::min(lines, kTobrinMaxLines);
    shutter = 0;
  }
  WriteSensorRegister(9, static_cast<uint8_t>(frame_length));
  WriteSensorRegister(10, static_cast<uint8_t>(frame_length >> 8));
  // Frame length can reach 0x1FFFF, so its 17th bit goes into a third register.
  WriteSensorRegister(11, static_cast<uint8_t>((frame_length >> 16) & 1));
  WriteSensorRegister(12, static_cast<uint8_t>(shutter));
  WriteSensorRegister(13, static_cast<uint8_t>(shutter >> 8));
}

void TobrinBoard::WriteGain(uint32_t percent) {
  const TobrinGainCode g = TobrinGain(percent);
  WriteSensorRegister(5, static_cast<uint8_t>(g.analog));
  // Carries the top two of the ten analog bits: 959 is 0x3BF, split into 0xBF and 3.
  WriteSensorRegister(6, static_cast<uint8_t>((g.analog >> 8) & 3));
  WriteSensorRegister(97, g.digital_steps);
}

int TobrinBoard::StartSensor(uint32_t exposure_us) {
  WriteSensorRegister(45, 0);
  WriteSensorRegister(1, 0);
  WriteSensorRegister(3, 0);
  WriteSensorRegister(37, 70);
  SetReadoutMode();
  // Must precede the exposure write, which divides by the length stored here.
  WriteLineLength(speed_);
  WriteExpoTime(exposure_us);
  WriteSensorRegister(38, 0);
  WriteSensorRegister(40, 0);
  WriteSensorRegister(41, 193);
  WriteSensorRegister(31, 0);
  WriteSensorRegister(0, 68);
  sink_.Wait(200);
  WriteSensorRegister(45, 0);
  return 1;
}

int TobrinBoard::PrepareStream(uint32_t index, uint32_t exposure_us) {
  // Set before the start, because both the read-out mode and the exposure conversion look up
  // resolution_.
  resolution_ = std::min(index, kTobrinResolutionCount - 1);
  return StartSensor(exposure_us);
}

std::optional<uint32_t> TobrinBoard::SwitchResolution(uint32_t index, bool keep_brightness, uint32_t exposure_us) {
  index = std::min(index, kTobrinResolutionCount - 1);
  if (index == resolution_) return std::nullopt;
  sink_.Wait(10);
  // Taken before resolution_ changes. Index plus one equals the bin factor of each table entry, so
  // its square is the old binning area.
  const uint64_t old_factor = uint64_t{resolution_ + 1} * (resolution_ + 1);
  resolution_ = index;
  uint32_t written = exposure_us;
  if (keep_brightness) {
    // Kept brightness uses the level 0 length whatever the current speed; ReturnToPreview puts the
    // speed's own length back.
    WriteLineLength(0);
    // Going from index 1 to 0 turns 94000 us into 4 * 94000 / 1 = 376000. A result beyond the new
    // resolution's range is still clamped in ExposureToLines.
    written = static_cast<uint32_t>(old_factor * exposure_us / (uint64_t{index + 1} * (index + 1)));
    sink_.Wait(5);
  } else {
    WriteLineLength(speed_);
  }
  WriteExpoTime(written);
  SetReadoutMode();
  sink_.Wait(5);
  return written;
}

// Unlike SwitchResolution, this writes everything even if the index is already current, and takes
// the exposure unscaled.
void TobrinBoard::ReturnToPreview(uint32_t preview_index, uint32_t exposure_us) {
  sink_.Wait(10);
  resolution_ = std::min(preview_index, kTobrinResolutionCount - 1);
  WriteLineLength(speed_);
  WriteExpoTime(exposure_us);
  SetReadoutMode();
  sink_.Wait(5);
}

TobrinReadResult TobrinBoard::CaptureStill(uint32_t still_index, uint32_t preview_index, uint32_t exposure_us,
                                           TobrinFrameSource& source, uint8_t* buffer, size_t buffer_bytes) {
  still_index = std::min(still_index, kTobrinResolutionCount - 1);
  const size_t bytes = TobrinFrameBytes(still_index);
  // Checked before the switch, so a missing or short buffer leaves the sensor settings as they
  // were.
  if (buffer == nullptr || buffer_bytes < bytes) return TobrinReadResult::kFailed;
  SwitchResolution(still_index, true, exposure_us);
  TobrinReadResult result = TobrinReadResult::kFrame;
  for (uint32_t read = 0; read < kTobrinStillReads && result == TobrinReadResult::kFrame; ++read) {
    // An empty read is retried without counting as one of the two; a stop request is looked at
    // only after such a read.
    for (;;) {
      result = source.ReadFrame(buffer, bytes);
      if (result != TobrinReadResult::kNoFrame) break;
      if (source.StopRequested()) {
        result = TobrinReadResult::kStopped;
        break;
      }
    }
  }
  // With equal preview and still sizes there is nothing to switch back.
  if (std::min(preview_index, kTobrinResolutionCount - 1) != resolution_) ReturnToPreview(preview_index, exposure_us);
  return result;
}

void TobrinBoard::SetSpeed(uint16_t level) {
  // Kept because later sensor starts, plain switches and the return to preview take their line
  // length from speed_.
  speed_ = level;
  WriteLineLength(level);
}

}   // namespace zv::models::tobrin

// The file information block that travels with an image, and the capture information inside it.
//
// ImageFileInfo is 632 bytes: the image-codec library fills and reads bytes 0-607, the application
// adds the TFT variant, the TFT JPEG quality, the save-with-calibration flag and the pixel size.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct CaptureInfo {          // at byte 28 of ImageFileInfo
  uint8_t valid;              // 0: no capture information
  uint8_t codec_options[2];   // bytes 29 and 30 are save options of the codec, not capture data
  uint8_t reserved;
  int32_t exposure_numerator;   // exposure in seconds = numerator / denominator
  int32_t exposure_denominator;
  char time[24];    // "%Y:%m:%d %H:%M:%S", NUL-terminated
  char model[32];   // camera model, NUL-terminated ANSI text
};

struct ImageFileInfo {
  int32_t format_id;       // 0
  int32_t save_flags;      // 4
  uint8_t save_option8;    // 8
  uint8_t save_option9;    // 9
  uint8_t preview;         // 10: set by the caller when opening for a preview or thumbnail
  uint8_t jpeg_quality;    // 11
  uint8_t save_option12;   // 12
  uint8_t save_option13;   // 13
  uint8_t save_option14;   // 14
  uint8_t reserved15[13];
  CaptureInfo capture;             // 28
  char16_t error_text[256];        // 96: the codec's wide error text after a failure
  int32_t tft_variant;             // 608: 0 plain, 1 bzip2, 2 JPEG
  int32_t tft_jpeg_quality;        // 612
  int32_t save_with_calibration;   // 616
  int32_t reserved620;
  double pixels_per_metre;   // 624
};

// The capture information alone, to hand it on without the rest of the block; the model name is last.
struct PackedCaptureInfo {
  uint8_t valid;
  int32_t exposure_numerator;
  int32_t exposure_denominator;
  char time[24];
  char model[32];
};
#pragma pack(pop)

static_assert(sizeof(CaptureInfo) == 68);
static_assert(sizeof(ImageFileInfo) == 632);
static_assert(offsetof(ImageFileInfo, capture) == 28);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, exposure_numerator) == 32);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, exposure_denominator) == 36);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, time) == 40);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, model) == 64);
static_assert(offsetof(ImageFileInfo, error_text) == 96);
static_assert(offsetof(ImageFileInfo, tft_variant) == 608);
static_assert(offsetof(ImageFileInfo, tft_jpeg_quality) == 612);
static_assert(offsetof(ImageFileInfo, save_with_calibration) == 616);
static_assert(offsetof(ImageFileInfo, pixels_per_metre) == 624);
static_assert(sizeof(PackedCaptureInfo) == 65);

// Copies the flag, the exposure, the capture time and the model name (never the codec's bytes 29 and
// 30); 0 and nothing copied when the source holds no capture information (or either block is null).
int capture_info_copy(ImageFileInfo* dst, const ImageFileInfo* src);
int capture_info_pack(PackedCaptureInfo* dst, const ImageFileInfo* src);
// Nothing for a null source or a flag of 0.
void capture_info_unpack(ImageFileInfo* dst, const PackedCaptureInfo* src);

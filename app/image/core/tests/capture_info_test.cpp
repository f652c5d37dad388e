/*
 * Checks how capture data moves from one ImageFileInfo to another, directly or through a
 * PackedCaptureInfo. Each test starts from the filled block that captured() returns and changes
 * what it needs. The last test pins byte positions inside ImageFileInfo, so a moved or resized
 * field shows up there.
 */
#include "app/image/core/capture_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ImageFileInfo captured() {
  ImageFileInfo info{};
  info.capture.valid = 1;
  info.capture.codec_options[0] = 0x11;
  info.capture.codec_options[1] = 0x22;
  info.capture.exposure_numerator = 1;
  info.capture.exposure_denominator = 250;
  std::strcpy(info.capture.time, "2016:03:03 14:05:09");
  std::strcpy(info.capture.model, "scope cam 3");
  return info;
}

TEST(CaptureInfo, CopyTakesCaptureFieldsButNotTheCodecBytes) {
  const ImageFileInfo src = captured();
  ImageFileInfo dst{};
  // Differs from the 0x11 in the source, so a copy that took the codec bytes along would be
  // noticed.
  dst.capture.codec_options[0] = 0x77;
  dst.format_id = 5;
  EXPECT_NE(capture_info_copy(&dst, &src), 0);
  EXPECT_EQ(dst.capture.valid, 1);
  EXPECT_EQ(dst.capture.exposure_denominator, 250);
  EXPECT_STREQ(dst.capture.time, "2016:03:03 14:05:09");
  EXPECT_STREQ(dst.capture.model, "scope cam 3");
  EXPECT_EQ(dst.capture.codec_options[0], 0x77);
  EXPECT_EQ(dst.format_id, 5);
}

TEST(CaptureInfo, NothingHappensWithoutTheValidFlag) {
  ImageFileInfo src = captured();
  // The other fields stay filled, so the flag alone must be what stops the copy and the pack.
  src.capture.valid = 0;
  ImageFileInfo dst{};
  EXPECT_EQ(capture_info_copy(&dst, &src), 0);
  PackedCaptureInfo packed{};
  EXPECT_EQ(capture_info_pack(&packed, &src), 0);
  EXPECT_EQ(int32_t{packed.exposure_denominator}, 0);   // a copy: the packed field is unaligned
  capture_info_unpack(&dst, &packed);                   // flag 0
  // A null packed block must be accepted and change nothing.
  capture_info_unpack(&dst, nullptr);
  EXPECT_EQ(dst.capture.exposure_denominator, 0);
}

TEST(CaptureInfo, PackAndUnpackRoundTripAndTerminateTexts) {
  ImageFileInfo src = captured();
  std::memset(src.capture.model, 'x', sizeof src.capture.model);   // no NUL in the field
  PackedCaptureInfo packed{};
  EXPECT_NE(capture_info_pack(&packed, &src), 0);
  EXPECT_EQ(int32_t{packed.exposure_numerator}, 1);
  // The packed text has to end after 31 characters even though the source field has no terminator
  // to copy.
  EXPECT_EQ(std::strlen(packed.model), 31u);
  ImageFileInfo back{};
  capture_info_unpack(&back, &packed);
  EXPECT_EQ(back.capture.valid, 1);
  EXPECT_EQ(back.capture.exposure_denominator, 250);
  EXPECT_STREQ(back.capture.time, "2016:03:03 14:05:09");
  EXPECT_EQ(std::strlen(back.capture.model), 31u);
}

TEST(CaptureInfo, ByteOffsetsOfTheBlock) {
  ImageFileInfo info = captured();
  info.tft_variant = 2;
  info.pixels_per_metre = 4.0e6;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
  // Values are fetched by memcpy from fixed offsets, not through the members, so the test sees the
  // real layout: the denominator 250 must lie at byte 36.
  int32_t v;
  std::memcpy(&v, bytes + 36, 4);
  EXPECT_EQ(v, 250);
  // The valid flag is a single byte here, with the codec bytes directly behind it.
  EXPECT_EQ(bytes[28], 1);
  EXPECT_EQ(bytes[29], 0x11);
  EXPECT_EQ(std::memcmp(bytes + 40, "2016:", 5), 0);
  EXPECT_EQ(std::memcmp(bytes + 64, "scope", 5), 0);
  std::memcpy(&v, bytes + 608, 4);
  EXPECT_EQ(v, 2);
  double d;
  std::memcpy(&d, bytes + 624, 8);
  // Exact comparison works because 4.0e6 is a whole number that a double holds without rounding.
  EXPECT_EQ(d, 4.0e6);
}

}   // namespace

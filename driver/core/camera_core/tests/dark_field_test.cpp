/*
 * Tests dark-frame correction on a tiny 6 x 4 image: capturing and averaging frames, subtracting
 * the result, repairing hot pixels, and saving and loading it as a BMP. Images handed in as frames
 * have padded 20-byte rows, while the dark frame itself is packed at 18 bytes a row, so the tests
 * compute offsets differently for the two. In-memory byte streams stand in for files.
 */
#include "driver/core/camera_core/dark_field.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kW = 6, kH = 4;   // rows of 18 bytes padded to 20

std::vector<uint8_t> Image(uint8_t value) {
  return std::vector<uint8_t>(imgproc_row_stride(kW) * kH, value);
}

struct Calls {
  std::vector<std::pair<int, int>> progress;
  int results = 0;
};
// A non-null image marks the finished result; a call without one is a progress report of frames
// done and frames wanted.
void Record(void* ctx, int a, int b, const uint8_t* image, int, int) {
  auto* calls = static_cast<Calls*>(ctx);
  if (image)
    ++calls->results;
  else
    calls->progress.push_back({a, b});
}

struct VectorSink : IDfcBaseImpl::ByteSink {
  std::vector<uint8_t> bytes;
  size_t write(const void* data, size_t size) override {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return size;
  }
};
// Returns fewer bytes than asked at the end of the data, which is how the truncated BMP shows
// itself.
struct VectorSource : IDfcBaseImpl::ByteSource {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  size_t read(void* data, size_t size) override {
    const size_t n = std::min(size, bytes.size() - pos);
    std::memcpy(data, bytes.data() + pos, n);
    pos += n;
    return n;
  }
};

TEST(DarkField, CaptureAveragesFramesAndReportsProgress) {
  IDfcBaseImpl dfc(kW, kH);
  Calls calls;
  ASSERT_EQ(dfc.BeginCapture(3, &Record, &calls), 1);
  for (uint8_t v : {10, 20, 31}) {
    auto frame = Image(v);
    EXPECT_EQ(dfc.AccumulateFrame(frame.data(), kW, kH), 0);
    EXPECT_EQ(frame[0], v) << "frames of a capture are not corrected";
  }
  // The third frame completes the capture and arrives as the result, so no {3, 3} progress is
  // expected.
  EXPECT_EQ(calls.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
  EXPECT_EQ(calls.results, 1);
  int w, h;
  // Detaching hands the frame over, which is why the object is no longer valid below.
  const auto dark = dfc.DetachDarkFrame(&w, &h);
  ASSERT_EQ(dark.size(), size_t(kW * 3 * kH));
  EXPECT_EQ(dark[0], 20);   // 61 / 3
  EXPECT_FALSE(dfc.IsValid());
}

TEST(DarkField, SecondCaptureFinishesTheFirstWithItsFrames) {
  IDfcBaseImpl dfc(kW, kH);
  Calls calls;
  ASSERT_EQ(dfc.BeginCapture(10, &Record, &calls), 1);
  auto frame = Image(8);
  dfc.AccumulateFrame(frame.data(), kW, kH);
  // The second call returns 0 because it ends the running capture, here with 1 frame of 10,
  // instead of starting another.
  EXPECT_EQ(dfc.BeginCapture(10, &Record, &calls), 0);
  EXPECT_TRUE(dfc.IsValid());
  EXPECT_EQ(calls.results, 1);
  EXPECT_EQ(IDfcBaseImpl(0, 0).BeginCapture(5, nullptr, nullptr), 0);
}

TEST(DarkField, ManyFramesDoNotOverflowTheSums) {
  IDfcBaseImpl dfc(kW, kH);
  // 400 x 255 = 102000 does not fit in 16 bits, so sums that narrow would give a wrong average.
  dfc.BeginCapture(400, nullptr, nullptr);
  auto frame = Image(255);
  for (int i = 0; i < 400; ++i) dfc.AccumulateFrame(frame.data(), kW, kH);
  int w, h;
  EXPECT_EQ(dfc.DetachDarkFrame(&w, &h)[5], 255);
}

TEST(DarkField, SubtractsAndRepairsHotPixels) {
  IDfcBaseImpl dfc(kW, kH);
  std::vector<uint8_t> dark(kW * 3 * kH, 5);
  // The dark frame has no row padding: 2 x 18 + 9 = byte 45. The pixel is off the border, so it
  // has all four neighbours.
  uint8_t* hot = dark.data() + 2 * kW * 3 + 3 * 3;   // pixel (3, 2)
  hot[0] = hot[1] = hot[2] = 200;
  ASSERT_TRUE(dfc.SetDarkFrame(dark, kW, kH));
  EXPECT_EQ(dfc.HotPixels(), (std::vector<int32_t>{3, 2}));
  auto image = Image(100);
  const size_t stride = imgproc_row_stride(kW);
  image[1 * stride + 3 * 3] = 50;   // above the hot pixel, blue
  ASSERT_FALSE(dfc.ready_for(kW, kH)) << "correction is off until enabled";
  dfc.SetEnabled(true);
  ASSERT_TRUE(dfc.ready_for(kW, kH));
  dfc.apply(image.data(), kW, kH);
  EXPECT_EQ(image[0], 95);
  // The hot pixel takes the mean of its four neighbours after subtraction. The one above is 50 - 5
  // = 45, so blue becomes 330 >> 2 = 82, while green stays at 95.
  EXPECT_EQ(image[2 * stride + 9], (45 + 95 + 95 + 95) >> 2);
  EXPECT_EQ(image[2 * stride + 10], 95);
  auto other = Image(100);
  dfc.Subtract(other.data(), kW - 1, kH);   // another size: untouched
  EXPECT_EQ(other[0], 100);
}

TEST(DarkField, BrightDarkFrameHasNoHotPixelsButIsStillSubtracted) {
  IDfcBaseImpl dfc(kW, kH);
  // Interior luma 198 over 8 of the 24 pixels: a mean of 66, above the hot-pixel bound of 64.
  std::vector<uint8_t> dark(kW * 3 * kH, 200);
  ASSERT_TRUE(dfc.SetDarkFrame(dark, kW, kH));
  EXPECT_TRUE(dfc.HotPixels().empty());
  dfc.SetEnabled(true);
  auto image = Image(250);
  dfc.Subtract(image.data(), kW, kH);
  EXPECT_EQ(image[0], 50);
}

TEST(DarkField, BmpRoundTripAndRefusals) {
  IDfcBaseImpl dfc(kW, kH);
  std::vector<uint8_t> dark(kW * 3 * kH);
  // Varying bytes make swapped channels or flipped rows show up in the round trip.
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = static_cast<uint8_t>(i * 7);
  VectorSink none;
  EXPECT_EQ(dfc.ExportBmp(none), IDfcBaseImpl::FileResult::kNoDarkFrame);
  ASSERT_TRUE(dfc.SetDarkFrame(dark, kW, kH));
  VectorSink sink;
  ASSERT_EQ(dfc.ExportBmp(sink), IDfcBaseImpl::FileResult::kOk);
  // 54 header bytes and four padded rows of 20 make 134.
  ASSERT_EQ(sink.bytes.size(), 54u + 20u * kH);

  IDfcBaseImpl loaded(kW, kH);
  VectorSource source;
  source.bytes = sink.bytes;
  ASSERT_EQ(loaded.ImportBmp(source), IDfcBaseImpl::FileResult::kOk);
  int w, h;
  EXPECT_EQ(loaded.DetachDarkFrame(&w, &h), dark);

  // Overwrites four bytes, little-endian, in a copy of the good file. In a BMP header the width is
  // at offset 18 and the height at 22, where a negative height means rows stored top-down.
  auto patch = [&](size_t at, uint32_t v) {
    auto b = sink.bytes;
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    return b;
  };
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
      {"top-down", patch(22, static_cast<uint32_t>(-kH))},
      {"other size", patch(18, kW + 1)},
      {"huge claim", patch(18, 0x7FFFFFFF)},
      {"truncated rows", std::vector<uint8_t>(sink.bytes.begin(), sink.bytes.end() - 1)},
      {"not BM", patch(0, 0)},
  };
  for (const auto& [what, bytes] : bad) {
    VectorSource s;
    s.bytes = bytes;
    // The import goes into an object that already holds a dark frame, to show that a refused file
    // does not replace it.
    EXPECT_EQ(dfc.ImportBmp(s), IDfcBaseImpl::FileResult::kFail) << what;
    EXPECT_TRUE(dfc.IsValid()) << what << ": the old frame stays";
  }
}

TEST(DarkField, ResizeDropsEverything) {
  IDfcBaseImpl dfc(kW, kH);
  dfc.SetDarkFrame(std::vector<uint8_t>(kW * 3 * kH, 1), kW, kH);
  dfc.SetEnabled(true);
  dfc.Resize(kW, kH);
  EXPECT_TRUE(dfc.IsValid()) << "same size keeps the frame";
  // A real size change drops the frame and also switches correction off.
  dfc.Resize(8, 8);
  EXPECT_FALSE(dfc.Enabled());
  EXPECT_FALSE(dfc.IsValid());
}

}   // namespace

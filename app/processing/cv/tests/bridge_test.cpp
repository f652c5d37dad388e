/*
 * Checks the bridge between packed DIB blocks and OpenCV matrices in both directions, along with
 * its raw-buffer, allocator and OpenCL helpers. Matrix row r corresponds to stored row r, with no
 * flip. DIB rows are padded to multiples of four bytes, so odd widths show whether stride and
 * padding are respected. Some tests lay out a block by hand to place the colour table and pixels
 * exactly. The allocator hook and the OpenCL switch are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"

namespace {

struct DibDeleter {
  void operator()(PackedDib* d) const { dib_free(d); }
};
using DibPtr = std::unique_ptr<PackedDib, DibDeleter>;

// Fills padding too, with values that differ between neighbouring bytes and rows: row 0 starts 1,
// 8, 15 and row 1 starts at 32. A shifted or swapped row therefore fails the comparison.
void FillPattern(PackedDib* dib) {
  const size_t stride = dib_stride(dib->biWidth, dib->biBitCount);
  uint8_t* bits = dib_bits(dib);
  for (int r = 0; r < dib->biHeight; ++r)
    for (size_t i = 0; i < stride; ++i) bits[stride * r + i] = uint8_t(r * 31 + i * 7 + 1);
}

TEST(MatBridge, OddWidthRoundTripKeepsRowsAndPadding) {
  DibPtr src(dib_create(5, 3, 24));
  FillPattern(src.get());
  const cv::Mat m = MatFromDib(src.get());
  ASSERT_EQ(m.rows, 3);
  ASSERT_EQ(m.cols, 5);
  ASSERT_EQ(m.type(), CV_8UC3);
  // Five pixels take 15 bytes, padded to a stride of 16; only the 15 are compared.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(m.ptr(r), dib_bits(src.get()) + 16 * r, 15), 0);

  DibPtr out(MatToDib(m, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->biSize, 40u);
  EXPECT_EQ(out->biWidth, 5);
  EXPECT_EQ(out->biHeight, 3);
  EXPECT_EQ(out->biBitCount, 24);
  EXPECT_EQ(out->biSizeImage, 48u);
  EXPECT_EQ(out->biClrUsed, 0u);
  EXPECT_EQ(dib_block_size(out.get()), 40u + 48u);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(dib_bits(out.get()) + 16 * r, dib_bits(src.get()) + 16 * r, 15), 0);
}

TEST(MatBridge, PixelSizeComesFromTheSourceOnly) {
  DibPtr src(dib_create(4, 4, 24));
  src->biXPelsPerMeter = src->biYPelsPerMeter = 3937;
  const cv::Mat m = MatFromDib(src.get());
  DibPtr with(MatToDib(m, src.get())), without(MatToDib(m, nullptr));
  EXPECT_EQ(with->biXPelsPerMeter, 3937);
  EXPECT_EQ(with->biYPelsPerMeter, 3937);
  EXPECT_EQ(without->biXPelsPerMeter, 0);
  EXPECT_EQ(without->biYPelsPerMeter, 0);
}

TEST(MatBridge, EightBitExpandsThroughItsOwnTable) {
  DibPtr grey(dib_create(3, 2, 8, true));
  // Byte 1 of the first stored row is the pixel at row 0, column 1.
  dib_bits(grey.get())[1] = 77;
  cv::Mat m = MatFromDib(grey.get());
  EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(77, 77, 77));

  DibPtr false_colour(dib_create(3, 2, 8, false));
  // The table's fourth byte, 99 here, has no place in a three-channel matrix.
  dib_colors(false_colour.get())[5] = {10, 20, 30, 99};
  dib_bits(false_colour.get())[2] = 5;
  m = MatFromDib(false_colour.get());
  EXPECT_EQ(m.at<cv::Vec3b>(0, 2), cv::Vec3b(10, 20, 30));
}

TEST(MatBridge, ShortTableIsSizedFromClrUsedAndNeverOverread) {
  // Two table entries: the pixels start right behind them; an index past the table reads as black.
  const size_t stride = dib_stride(4, 8);
  // Header of 40 bytes, two table entries of 4 bytes each, then one row, which puts the pixels at
  // offset 48.
  auto* dib = static_cast<PackedDib*>(dib_calloc(40 + 8 + stride));
  DibPtr hold(dib);
  *dib = {40, 4, 1, 1, 8, kBiRgb, uint32_t(stride), 0, 0, 2, 0};
  dib_colors(dib)[1] = {1, 2, 3, 0};
  uint8_t* bits = reinterpret_cast<uint8_t*>(dib) + 48;
  bits[0] = 1;
  bits[1] = 200;
  const cv::Mat m = MatFromDib(dib);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
  const cv::Mat view = DibPixelView(dib);
  // Equal addresses prove that the view uses the block's own pixels instead of a copy.
  EXPECT_EQ(view.data, bits);
}

TEST(MatBridge, TwentyFourBitColourTableMovesThePixels) {
  const size_t stride = dib_stride(2, 24);
  auto* dib = static_cast<PackedDib*>(dib_calloc(40 + 12 + stride));
  DibPtr hold(dib);
  *dib = {40, 2, 1, 1, 24, kBiRgb, uint32_t(stride), 0, 0, 3, 0};
  // Three table entries take 12 bytes even though 24-bit pixels don't use them, so the pixels
  // begin at 40 + 12 = 52. Byte 5 is the third channel of the second pixel.
  uint8_t* bits = reinterpret_cast<uint8_t*>(dib) + 52;
  bits[0] = 9;
  bits[5] = 8;
  const cv::Mat m = MatFromDib(dib);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.at<cv::Vec3b>(0, 0)[0], 9);
  EXPECT_EQ(m.at<cv::Vec3b>(0, 1)[2], 8);
}

TEST(MatBridge, UnusableImagesGiveEmptyMatrices) {
  DibPtr four(dib_create(8, 8, 4)), one(dib_create(8, 8, 1)), wide(dib_create(8, 8, 32));
  EXPECT_TRUE(MatFromDib(nullptr).empty());
  EXPECT_TRUE(MatFromDib(four.get()).empty());
  EXPECT_TRUE(MatFromDib(one.get()).empty());
  EXPECT_TRUE(MatFromDib(wide.get()).empty());
  EXPECT_TRUE(DibPixelView(four.get()).empty());

  // One header field is spoiled at a time and then restored, so each refusal has a single cause.
  // The last check, with all fields restored, shows that the block itself was usable.
  DibPtr lying(dib_create(8, 8, 24));
  lying->biHeight = 100000;   // the header claims more rows than the block holds
  EXPECT_TRUE(MatFromDib(lying.get()).empty());
  EXPECT_TRUE(DibPixelView(lying.get()).empty());
  lying->biHeight = 8;
  lying->biCompression = kBiRle8;
  EXPECT_TRUE(MatFromDib(lying.get()).empty());
  lying->biCompression = kBiRgb;
  lying->biClrUsed = 20000;   // a colour table far longer than the block
  EXPECT_TRUE(MatFromDib(lying.get()).empty());
  lying->biClrUsed = 0;
  EXPECT_FALSE(MatFromDib(lying.get()).empty());

  EXPECT_TRUE(MatFromPixels(nullptr, 4, 4).empty());
  uint8_t px[48] = {};
  EXPECT_TRUE(MatFromPixels(px, 0, 4).empty());
}

TEST(MatBridge, PixelsRoundTripThroughRawBuffers) {
  std::vector<uint8_t> buffer(dib_stride(5, 24) * 3);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i);
  const cv::Mat m = MatFromPixels(buffer.data(), 5, 3);
  // The filler 0xee differs from the source's padding bytes 15, 31 and 47, so copied padding would
  // be noticed.
  std::vector<uint8_t> back(buffer.size(), 0xee);
  MatToPixels(m, back.data());
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(std::memcmp(back.data() + 16 * r, buffer.data() + 16 * r, 15), 0);
    EXPECT_EQ(back[size_t(16 * r + 15)], 0xee);   // padding never written
  }
  MatToPixels(cv::Mat(), back.data());   // nothing to copy
}

TEST(MatBridge, AllocationHookFailureGivesNull) {
  struct : DibAllocator {
    void* Allocate(size_t) override { return nullptr; }
  } failing;
  SetDibAllocator(&failing);
  EXPECT_EQ(MatToDib(cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(1)), nullptr), nullptr);
  // The hook is global, so it must be removed before the next checks; these then return null
  // because of the matrix, not the allocator.
  SetDibAllocator(nullptr);
  EXPECT_EQ(MatToDib(cv::Mat(), nullptr), nullptr);
  EXPECT_EQ(MatToDib(cv::Mat(2, 2, CV_8UC1), nullptr), nullptr);
}

TEST(MatBridge, OpenClSwitchAppliesToEveryThread) {
  EXPECT_NE(GetOpenClDeviceName(), nullptr);
  SetOpenClEnabled(false);
  // Starts as true so that only the worker's own answer can make the check pass; join ensures it
  // is written before it is read.
  bool worker_uses = true;
  std::thread([&] { worker_uses = UseOpenClOnThisThread(); }).join();
  EXPECT_FALSE(worker_uses);
  EXPECT_FALSE(UseOpenClOnThisThread());
}

}   // namespace

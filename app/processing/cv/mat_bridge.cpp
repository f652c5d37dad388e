/*
 * Moves pixels between packed images, padded raw buffers and OpenCV matrices, either as deep
 * copies or as headers over the caller's memory. Packed images pass one usability check before
 * their pixels are read, and new images take their block from the allocator in force. The OpenCL
 * setting is one value shared by the process, which each thread must apply to its own library
 * switch before it runs OpenCV work.
 */
#include "app/processing/cv/mat_bridge.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <opencv2/core/ocl.hpp>
#include <string>

#include "app/processing/cv/processing.h"

namespace {
DibAllocator* g_dib_allocator = nullptr;
}   // namespace

void SetDibAllocator(DibAllocator* allocator) {
  g_dib_allocator = allocator;
}

void* AllocateDib(size_t bytes) {
  return g_dib_allocator != nullptr ? g_dib_allocator->Allocate(bytes) : dib_alloc(bytes);
}

namespace {

// Atomic because worker threads read it while another thread may change it.
std::atomic<bool> g_opencl_setting{false};

size_t PixelRowSize(int width) {
  return dib_stride(width, 24);
}

}   // namespace

bool DibIsUsable(const PackedDib* dib) {
  if (dib == nullptr || dib->biSize != kDibInfoHeaderSize) return false;
  if (dib->biWidth <= 0 || dib->biHeight <= 0 || dib->biCompression != kBiRgb) return false;
  if (dib->biBitCount != 24 && dib->biBitCount != 8) return false;
  // No 8-bit image has more than 256 entries, and a 24-bit image's optional table is never longer.
  if (dib->biClrUsed > 256) return false;
  const size_t stride = dib_stride(dib->biWidth, dib->biBitCount);
  // Dividing the limit by the stride tests for overflow without performing the multiplication that
  // could overflow.
  if (stride == 0 || static_cast<size_t>(dib->biHeight) > std::numeric_limits<size_t>::max() / stride) return false;
  const size_t need = dib->biSize + dib_palette_size(dib) + stride * static_cast<size_t>(dib->biHeight);
  const size_t have = dib_block_size(dib);   // 0 for a block the allocator did not make
  return have == 0 || need <= have;
}

cv::Mat MatFromDib(const PackedDib* dib) {
  if (!DibIsUsable(dib)) return {};
  const int w = dib->biWidth, h = dib->biHeight;
  cv::Mat m(h, w, CV_8UC3);
  const size_t stride = dib_stride(w, dib->biBitCount);
  const uint8_t* bits = dib_bits(dib);
  if (dib->biBitCount == 24) {
    // The matrix rows are packed while the stored rows are padded, so the copy goes row by row and
    // leaves the padding behind.
    for (int r = 0; r < h; ++r) std::memcpy(m.ptr(r), bits + stride * r, size_t(w) * 3);
    return m;
  }
  // 8-bit: the table has dib_num_colors entries; a full 256-entry lookup with black past its end.
  uint8_t lut[256][3] = {};
  const DibRgbQuad* table = dib_colors(dib);
  const unsigned entries = dib_num_colors(dib);
  for (unsigned i = 0; i < entries && i < 256; ++i) {
    lut[i][0] = table[i].rgbBlue;
    lut[i][1] = table[i].rgbGreen;
    lut[i][2] = table[i].rgbRed;
  }
  for (int r = 0; r < h; ++r) {
    const uint8_t* src = bits + stride * r;
    uint8_t* dst = m.ptr(r);
    for (int c = 0; c < w; ++c, dst += 3) std::memcpy(dst, lut[src[c]], 3);
  }
  return m;
}

cv::Mat MatFromPixels(const uint8_t* buffer, int width, int height) {
  if (buffer == nullptr || width <= 0 || height <= 0) return {};
  const size_t stride = PixelRowSize(width);
  cv::Mat m(height, width, CV_8UC3);
  for (int r = 0; r < height; ++r) std::memcpy(m.ptr(r), buffer + stride * r, size_t(width) * 3);
  return m;
}

cv::Mat PixelsView(const uint8_t* buffer, int width, int height) {
  if (buffer == nullptr || width <= 0 || height <= 0) return {};
  // The header neither copies nor owns the pixels, so the buffer must outlive it. The cast only
  // satisfies the constructor; writing through the view would change the caller's const data.
  return cv::Mat(height, width, CV_8UC3, const_cast<uint8_t*>(buffer), PixelRowSize(width));
}

void MatToPixels(const cv::Mat& matrix, uint8_t* buffer) {
  if (matrix.empty() || buffer == nullptr) return;
  const size_t bytes = size_t(matrix.cols) * matrix.elemSize();
  // Rounds the row up to a multiple of 4 bytes: 5 pixels of 3 bytes make 15 bytes, (120 + 31) / 32
  // is 4, and the stride is 16.
  const size_t stride = (bytes * 8 + 31) / 32 * 4;
  for (int r = 0; r < matrix.rows; ++r) std::memcpy(buffer + stride * r, matrix.ptr(r), bytes);
}

PackedDib* MatToDib(const cv::Mat& matrix, const PackedDib* source) {
  if (matrix.empty() || matrix.type() != CV_8UC3) return nullptr;
  const size_t stride = PixelRowSize(matrix.cols);
  const size_t image = stride * size_t(matrix.rows);
  // Keeps header plus pixels within 32 bits, so the narrowing cast into biSizeImage below loses
  // nothing.
  if (image > std::numeric_limits<uint32_t>::max() - kDibInfoHeaderSize) return nullptr;
  auto* dib = static_cast<PackedDib*>(AllocateDib(kDibInfoHeaderSize + image));
  if (dib == nullptr) return nullptr;
  std::memset(dib, 0, sizeof *dib);
  dib->biSize = kDibInfoHeaderSize;
  dib->biWidth = matrix.cols;
  dib->biHeight = matrix.rows;
  dib->biPlanes = 1;
  dib->biBitCount = 24;
  dib->biCompression = kBiRgb;
  dib->biSizeImage = static_cast<uint32_t>(image);
  if (source != nullptr) {
    dib->biXPelsPerMeter = source->biXPelsPerMeter;
    dib->biYPelsPerMeter = source->biYPelsPerMeter;
  }
  // The new image has no colour table, so its pixels start directly after the header.
  MatToPixels(matrix, reinterpret_cast<uint8_t*>(dib) + kDibInfoHeaderSize);
  return dib;
}

cv::Mat DibPixelView(PackedDib* dib) {
  if (!DibIsUsable(dib)) return {};
  const int type = dib->biBitCount == 24 ? CV_8UC3 : CV_8UC1;
  return cv::Mat(dib->biHeight, dib->biWidth, type, dib_bits(dib), dib_stride(dib->biWidth, dib->biBitCount));
}

void SetOpenClEnabled(bool on) {
  g_opencl_setting.store(on);
  // This reaches the calling thread only; other threads pick up the new value at their next
  // UseOpenClOnThisThread call.
  UseOpenClOnThisThread();
}

bool OpenClEnabled() {
  return g_opencl_setting.load();
}

bool UseOpenClOnThisThread() {
  try {
    // The setting is tested first, so the OpenCL runtime is not even looked for while the setting
    // is off.
    const bool on = g_opencl_setting.load() && cv::ocl::haveOpenCL();
    cv::ocl::setUseOpenCL(on);
    return cv::ocl::useOpenCL();
  } catch (const cv::Exception&) {
    return false;
  }
}

const char* GetOpenClDeviceName() {
  // The device name comes back by value; keep one copy for the whole run.
  static std::once_flag once;
  static std::string name;
  // The name is written once and never changed afterwards, which keeps the returned pointer valid.
  // Library errors are caught inside the callable, so a failed query counts as done and is not
  // repeated.
  std::call_once(once, [] {
    try {
      if (cv::ocl::haveOpenCL()) name = cv::ocl::Device::getDefault().name();
    } catch (const cv::Exception&) {
      name.clear();
    }
  });
  return name.c_str();
}

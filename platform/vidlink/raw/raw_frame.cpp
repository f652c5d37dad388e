#include "platform/vidlink/raw/raw_frame.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

namespace vidlink {

bool IsRawLayout(uint32_t fourcc) {
  for (uint32_t known : {RawFourcc("RGGB"), RawFourcc("GRBG"), RawFourcc("GBRG"), RawFourcc("BGGR"), RawFourcc("YYYY")})
    if (fourcc == known) return true;
  return false;
}

namespace {

// The camera names a mosaic by its 2 x 2 cell read column by column from memory row 0 (phase 0, memory
// rows "G R" / "B G", is "GBRG"); OpenCV names it by the second row's second and third pixels of the
// same memory rows. So "GBRG" is OpenCV's GB layout, "GRBG" its GR one, and the two symmetric layouts
// read alike either way.
int BayerCode(uint32_t fourcc) {
  if (fourcc == RawFourcc("RGGB")) return cv::COLOR_BayerBG2BGR;
  if (fourcc == RawFourcc("GRBG")) return cv::COLOR_BayerGR2BGR;
  if (fourcc == RawFourcc("GBRG")) return cv::COLOR_BayerGB2BGR;
  if (fourcc == RawFourcc("BGGR")) return cv::COLOR_BayerRG2BGR;
  return -1;
}

}   // namespace

bool RawToShownPicture(const uint8_t* samples, int width, int height, int sample_bytes, int significant_bits,
                       uint32_t fourcc, uint8_t* rows24) {
  if (samples == nullptr || rows24 == nullptr || width < 2 || height < 2 || (sample_bytes != 1 && sample_bytes != 2) ||
      !IsRawLayout(fourcc))
    return false;
  cv::Mat bytes;
  if (sample_bytes == 1) {
    bytes = cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(samples));
  } else {
    const int bits = significant_bits < 8 ? 8 : significant_bits > 16 ? 16 : significant_bits;
    cv::Mat(height, width, CV_16UC1, const_cast<uint8_t*>(samples)).convertTo(bytes, CV_8U, 1.0 / (1 << (bits - 8)));
  }
  cv::Mat bgr;
  const int code = BayerCode(fourcc);
  if (code < 0)
    cv::cvtColor(bytes, bgr, cv::COLOR_GRAY2BGR);
  else
    cv::cvtColor(bytes, bgr, code);
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  for (int y = 0; y < height; ++y)
    std::memcpy(rows24 + stride * static_cast<size_t>(y), bgr.ptr(y), static_cast<size_t>(width) * 3);
  return true;
}

}   // namespace vidlink

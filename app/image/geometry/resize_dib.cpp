/*
 * Wraps the pixels of two packed images as OpenCV matrices, without copying, and resizes one into
 * the other, turning the library's exceptions into a return code.
 */
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/image/geometry/resize.h"

int ResizeDibTo(const PackedDib* source, PackedDib* destination) {
  DibLayout src, dst;
  if (!dib_layout(source, &src) || !dib_layout(destination, &dst) || !src.info || !dst.info) return -1;
  if (src.bits != 24 && src.bits != 32) return 0;
  if (dst.bits != src.bits) return -1;
  const int type = src.bits == 24 ? CV_8UC3 : CV_8UC4;
  try {
    const cv::Mat in(src.height, src.width, type, src.pixels, src.stride);
    cv::Mat out(dst.height, dst.width, type, dst.pixels, dst.stride);
    const bool shrinking = int64_t{src.width} * src.height >= int64_t{dst.width} * dst.height;
    // `out` already has the requested size and type, so the library writes straight into the
    // destination's pixels rather than allocating new ones.
    cv::resize(in, out, out.size(), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
  } catch (const cv::Exception&) {
    return -1;
  }
  return 0;
}

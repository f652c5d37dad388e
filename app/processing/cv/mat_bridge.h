// Conversions between packed images, raw 24-bit pixel buffers and OpenCV matrices. Internal to the
// processing library: this header brings in OpenCV.
//
// Matrices keep the stored (bottom-up) row order of the image. Only 24-bit images and 8-bit images
// with a colour table of at most 256 entries are read; every read stays inside the image's block.
#pragma once

#include <opencv2/core.hpp>

#include "app/image/core/dib.h"

// True for an uncompressed 24-bit or 8-bit image with an info header whose colour table and rows lie
// inside its block (when the block records its size).
bool DibIsUsable(const PackedDib* dib);

// Deep copy as CV_8UC3; 8-bit indices are expanded through the colour table (indices past the table
// give black). Empty for a null or unusable image.
cv::Mat MatFromDib(const PackedDib* dib);
// Deep copy of a raw 24-bit buffer; empty for a null buffer or a size of zero or less.
cv::Mat MatFromPixels(const uint8_t* buffer, int width, int height);
// Matrix header over a raw 24-bit buffer's own pixels, for reading only; empty as MatFromPixels.
cv::Mat PixelsView(const uint8_t* buffer, int width, int height);
// Copies each matrix row to buffer + r x padded row size; an empty matrix copies nothing.
void MatToPixels(const cv::Mat& matrix, uint8_t* buffer);
// New 24-bit image of a CV_8UC3 matrix from AllocateDib, with source's pixel size when given; null for
// an empty matrix, another type, or no memory.
PackedDib* MatToDib(const cv::Mat& matrix, const PackedDib* source);
// Matrix header over the image's own pixels (CV_8UC3 for 24-bit, CV_8UC1 over the index rows of an
// 8-bit image); empty for an unusable image.
cv::Mat DibPixelView(PackedDib* dib);

// Applies the "Opencl" setting to the calling thread and returns whether OpenCL is in use.
bool UseOpenClOnThisThread();

// Runs filter(input, output) from a copy of an image's own pixels into them. The copy is a UMat while
// OpenCL is in use on this thread, so that the library may run the filter on the device.
template <class Filter>
void FilterPixelsInPlace(PackedDib* image, Filter&& filter) {
  const bool ocl = UseOpenClOnThisThread();
  cv::Mat view = DibPixelView(image);
  if (view.empty()) return;
  if (ocl) {
    cv::UMat input;
    view.copyTo(input);
    filter(input, view);
  } else {
    filter(view.clone(), view);
  }
}

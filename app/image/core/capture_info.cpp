/*
 * Moves the capture flag, exposure, time and model between an image's file information and a
 * packed block, using one field-by-field template for all three directions.
 */
#include "app/image/core/capture_info.h"

#include <cstring>

namespace {

// Texts are copied up to their NUL and always end with one, whatever the source held.
template <size_t N>
void copy_text(char (&dst)[N], const char (&src)[N]) {
  // Stopping at N - 1 leaves room for the NUL: an 8-byte source without one yields 7 characters
  // and a zero. Clearing the tail also removes leftovers of a longer text.
  const size_t n = strnlen(src, N - 1);
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, N - n);
}

template <typename Dst, typename Src>
void copy_fields(Dst& dst, const Src& src) {
  dst.valid = src.valid;
  dst.exposure_numerator = src.exposure_numerator;
  dst.exposure_denominator = src.exposure_denominator;
  copy_text(dst.time, src.time);
  copy_text(dst.model, src.model);
}

}   // namespace

int capture_info_copy(ImageFileInfo* dst, const ImageFileInfo* src) {
  if (dst == nullptr || src == nullptr || src->capture.valid == 0) return 0;
  copy_fields(dst->capture, src->capture);
  return 1;
}

int capture_info_pack(PackedCaptureInfo* dst, const ImageFileInfo* src) {
  if (dst == nullptr || src == nullptr || src->capture.valid == 0) return 0;
  copy_fields(*dst, src->capture);
  return 1;
}

void capture_info_unpack(ImageFileInfo* dst, const PackedCaptureInfo* src) {
  if (dst == nullptr || src == nullptr || src->valid == 0) return;
  copy_fields(dst->capture, *src);
}

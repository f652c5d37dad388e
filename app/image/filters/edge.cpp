/*
 * Computes edge images in place with the Sobel and Roberts operators, and maps the kind numbers of
 * two dispatchers to convolution, rank and equalisation routines. Both operators read from a copy
 * of the pixels while they write to the image, since neighbours that were already overwritten
 * would spoil the later results. Pixels without a full neighbourhood then receive the result next
 * to them. Both return 1 also for an image they leave alone, and 0 for a null image or when the
 * copy cannot be made.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/image/filters/enhance.h"
#include "app/image/filters/kernal.h"
#include "app/image/filters/pixels.h"

using zv::filters::PixelRows;

namespace {

// The gradient magnitude sqrt(a^2 + b^2) truncated and limited to 255. Sums from 255^2 on give 255;
// below it the single-precision root of the exact integer sum truncates to the integer root (the
// root of (k + 1)^2 - 1 stays 1 / 2(k + 1) below k + 1, far more than half a unit in its last place),
// so the bytes are those of a double-precision root, and the loop can take four or eight at a time.
inline uint8_t magnitude(int a, int b) {
  // The largest Sobel sum, 2 * 1020^2 = 2080800, fits an int. Differences of 10 and 20 give 500
  // and so 22; 300 and 40 give 91600, which is capped at 65025 and so 255.
  const int n = std::min(a * a + b * b, 255 * 255);
  return static_cast<uint8_t>(static_cast<int>(std::sqrt(static_cast<float>(n))));
}

// One row of the Sobel magnitude from the rows below, at and above it (Bpp bytes per pixel).
template <int Bpp>
void sobel_row(const uint8_t* below, const uint8_t* here, const uint8_t* above, uint8_t* out, size_t row_bytes) {
  // The index counts bytes, and i - Bpp and i + Bpp are the same channel of the neighbouring
  // pixels. The first and last pixel are left to the caller, which must ensure a width of at least
  // 3.
  for (size_t i = Bpp; i < row_bytes - Bpp; ++i) {
    // The weights on each side add up to 4: a step from 10 on the left to 20 on the right gives gx
    // = 40 and gy = 0, so the result is 40.
    const int gx =
        2 * (here[i + Bpp] - here[i - Bpp]) + below[i + Bpp] + above[i + Bpp] - below[i - Bpp] - above[i - Bpp];
    const int gy = 2 * (below[i] - above[i]) + below[i - Bpp] + below[i + Bpp] - above[i - Bpp] - above[i + Bpp];
    out[i] = magnitude(gx, gy);
  }
}

// Kernels are found by name, so the strings in the dispatchers are lookup keys and not mere
// labels.
int convolve_named(PackedDib* dib, const char16_t* name, int passes, int strength) {
  return pd_convolve_kernal(dib, pd_find_builtin_kernal(name), passes, strength);
}

}   // namespace

int pd_edge_sobel(PackedDib* dib) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  // Other depths, and images without an inner pixel, are left as they are.
  if ((img.bit_count != 8 && img.bit_count != 24) || img.width < 3 || img.height < 3) return 1;
  zv::filters::Scratch copy = zv::filters::scratch_copy(img.bits, img.bytes());
  if (!copy) return 0;
  const int bpp = img.bytes_per_pixel();
  const size_t stride = img.stride, row_bytes = static_cast<size_t>(img.width) * bpp;
  for (int r = 1; r <= img.height - 2; ++r) {
    // Row r - 1 counts as the row below, because a DIB stores its rows from the bottom up.
    const uint8_t* below = copy.get() + stride * (r - 1);
    const uint8_t* here = below + stride;
    const uint8_t* above = here + stride;
    uint8_t* out = img.row(r);
    if (bpp == 1) {
      sobel_row<1>(below, here, above, out, row_bytes);
    } else {
      sobel_row<3>(below, here, above, out, row_bytes);
    }
    // The outer pixels of the row take the result of their inner neighbour. row_bytes leaves out
    // the padding, so the padding bytes stay as they were.
    std::memcpy(out + row_bytes - bpp, out + row_bytes - 2 * bpp, bpp);
    std::memcpy(out, out + bpp, bpp);
  }
  // Done after the loop, since these rows copy finished neighbours, including their filled end
  // pixels.
  std::memcpy(img.row(img.height - 1), img.row(img.height - 2), row_bytes);
  std::memcpy(img.row(0), img.row(1), row_bytes);
  return 1;
}

int pd_edge_roberts(PackedDib* dib) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  // The operator looks at cells of 2 x 2 pixels, so two rows and two columns are enough here.
  if ((img.bit_count != 8 && img.bit_count != 24) || img.width < 2 || img.height < 2) return 1;
  zv::filters::Scratch copy = zv::filters::scratch_copy(img.bits, img.bytes());
  if (!copy) return 0;
  const int bpp = img.bytes_per_pixel();
  const size_t stride = img.stride, row_bytes = static_cast<size_t>(img.width) * bpp;
  for (int r = img.height - 1; r >= 1; --r) {
    const uint8_t* here = copy.get() + stride * r;
    const uint8_t* below = here - stride;
    uint8_t* out = img.row(r);
    // The two differences run along the diagonals of the cell. With here = 60, 20 and below = 50,
    // 20 they are 50 - 20 = 30 and 60 - 20 = 40, which gives 50.
    for (size_t i = 0; i < row_bytes - bpp; ++i) out[i] = magnitude(below[i] - here[i + bpp], here[i] - below[i + bpp]);
    std::memcpy(out + row_bytes - bpp, out + row_bytes - 2 * bpp, bpp);
  }
  // Row 0 has no row below it and repeats the result of row 1.
  std::memcpy(img.row(0), img.row(1), row_bytes);
  return 1;
}

int pd_edge_filter(PackedDib* dib, int size_index, int passes, int strength, int kind) {
  static const char16_t* const laplace[] = {u"laplace 3x3", u"laplace 5x5", u"laplace 7x7"};
  static const char16_t* const horz[] = {u"horzedge 3x3", u"horzedge 5x5", u"horzedge 7x7"};
  static const char16_t* const vert[] = {u"vertedge 3x3", u"vertedge 5x5", u"vertedge 7x7"};
  // Tested only by the kinds that index a table; Sobel, Roberts and sculpt accept any size_index.
  const bool sized = size_index >= 0 && size_index <= 2;
  switch (kind) {
    case 0: return pd_edge_sobel(dib);
    case 1: return pd_edge_roberts(dib);
    case 2: return convolve_named(dib, u"sculpt ", passes, strength);
    case 3: return sized ? convolve_named(dib, laplace[size_index], passes, strength) : 0;
    case 5: return sized ? convolve_named(dib, horz[size_index], passes, strength) : 0;
    case 6: return sized ? convolve_named(dib, vert[size_index], passes, strength) : 0;
    default: return 0;   // 4 "Variance" has no operation
  }
}

int pd_enhance_filter(PackedDib* dib, int size_index, int passes, int strength, int window_size, int rank, int kind,
                      int local, int mode) {
  static const char16_t* const lopass[] = {u"lopass 3x3", u"lopass 5x5", u"lopass 7x7"};
  static const char16_t* const hipass[] = {u"hipass 3x3", u"hipass 5x5", u"hipass 7x7"};
  static const char16_t* const higauss[] = {u"higauss 5x5", u"higauss 7x7", u"higauss 9x9"};
  static const char16_t* const unsharp[] = {u"unsharp 3x3", u"unsharp 5x5", u"unsharp 7x7"};
  static int (*const whole[])(PackedDib*) = {pd_equalize_linear, pd_equalize_exp, pd_equalize_log, pd_equalize_bestfit};
  static int (*const tiled[])(PackedDib*, int) = {pd_local_equalize_linear, pd_local_equalize_exp,
                                                  pd_local_equalize_log, pd_local_equalize_bestfit};
  const bool sized = size_index >= 0 && size_index <= 2;
  // Handled before the size test because equalisation is chosen by mode and does not use
  // size_index. Both tables list the modes in the same order, so one index serves either;
  // window_size counts only when local is non-zero.
  if (kind == 4) {
    if (mode < 0 || mode > 3) return 0;
    return local ? tiled[mode](dib, window_size) : whole[mode](dib);
  }
  // After this test the default branch below can only be kind 8, the rank filter.
  if (kind == 6 || kind < 0 || kind > 8 || !sized) return 0;   // 6 "Flatten" has no operation
  switch (kind) {
    case 0: return convolve_named(dib, lopass[size_index], passes, strength);
    case 1: return convolve_named(dib, hipass[size_index], passes, strength);
    case 2: return pd_convolve_kernal(dib, pd_gauss_kernal(size_index), passes, strength);
    case 3: return convolve_named(dib, higauss[size_index], passes, strength);
    case 5: return convolve_named(dib, unsharp[size_index], passes, strength);
    // Size indexes 0, 1 and 2 become windows of 3, 5 and 7. The median is the rank filter fixed at
    // 50 percent, so the rank argument is ignored here.
    case 7: return pd_rank_filter(dib, 3 + 2 * size_index, passes, 50);
    default: return pd_rank_filter(dib, 3 + 2 * size_index, passes, rank);
  }
}

// Border fill, bilinear demosaic, grey expansion, depth reduction and integer resampling.
#include <climits>
#include <cstring>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc_internal.h"

namespace zv::pipeline {
namespace {

// sum / count for the counts of a 3 x 3 neighbourhood without a divide (0 for no neighbours).
inline int mean(int sum, int count) {
  switch (count) {
    case 0: return 0;
    case 1: return sum;
    case 2: return sum >> 1;
    // Multiplying by 0xAAAAAAAB and shifting right by 33 gives the exact truncated third of a
    // non-negative 32-bit sum: 8 gives 2 and 9 gives 3. The product needs 64 bits, hence the cast
    // before the multiplication.
    case 3: return static_cast<int>(static_cast<uint64_t>(sum) * 0xAAAAAAABull >> 33);
    case 4: return sum >> 2;
    default: return sum / count;
  }
}

}   // namespace

// Computes the three colours of one pixel at any position, corners included. The pixel keeps its
// raw sample for its own colour; the other two are truncated means of the like-coloured
// neighbours. In a top-left corner that is red, green averages two samples and blue takes the
// single diagonal one.
template <typename T>
void border_pixel(uint32_t phase, const T* raw, int w, int h, int m, int x, int y, T px[3]) {
  const auto& classes = kBayerClass[phase & 3];
  int sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
  // The neighbourhood is cut at the image edges rather than mirrored, so no sample outside raw is
  // read and the counts vary with the position.
  const int xa = std::max(x - 1, 0), xb = std::min(x + 1, w - 1);
  for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
    const T* r = raw + static_cast<size_t>(ny) * w;
    const uint8_t* cls = classes[ny & 1];
    for (int nx = xa; nx <= xb; ++nx) {
      if (nx == x && ny == y) continue;
      sum[cls[nx & 1]] += r[nx];
      ++count[cls[nx & 1]];
    }
  }
  const int own = classes[y & 1][x & 1];
  // Sums are never negative, so integer division truncates as the mean's conversion does.
  for (int c = 0; c < 3; ++c)
    px[c] = c == own ? raw[static_cast<size_t>(y) * w + x] : clamp_sample<T>(mean(sum[c], count[c]), m);
}
template void border_pixel(uint32_t, const uint8_t*, int, int, int, int, int, uint8_t[3]);
template void border_pixel(uint32_t, const uint16_t*, int, int, int, int, int, uint16_t[3]);

namespace {

// Fills the two-pixel frame that the interior loops leave out. Rows are limited to y0 up to but
// excluding y1, so a caller can work in chunks; with sides false, the rows between the top two and
// the bottom two get nothing here.
template <typename T>
void border_fill(uint32_t phase, const T* raw, T* out, int w, int h, int m, int y0 = 0, int y1 = INT_MAX,
                 bool sides = true) {
  // The integer halving turns away sizes below 4, since 3 / 2 is 1; out is then left as it was.
  if (std::min(w, h) / 2 < 2) return;
  const size_t stride = imgproc_row_stride(w);
  auto fill = [&](int x, int y) {
    border_pixel(phase, raw, w, h, m, x, y, out + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x));
  };
  y0 = std::max(y0, 0), y1 = std::min(y1, h);
  const bool rows_done = fast_border_rows(phase, raw, out, w, h, m, y0, y1);
  for (int y = y0; y < y1; ++y) {
    if (y < 2 || y >= h - 2) {
      // Once the fast form has done the rows, just their first and last pixels remain to be filled
      // here.
      if (rows_done)
        fill(0, y), fill(w - 1, y);
      else
        for (int x = 0; x < w; ++x) fill(x, y);
    } else if (sides) {
      fill(0, y), fill(1, y), fill(w - 2, y), fill(w - 1, y);
    }
  }
}

// One interior row: pixels alternate between a green site and a red/blue site. `hc` is the colour
// left and right of the row's green sites; the red/blue sites of the row carry hc, and their diagonal
// neighbours carry vc, the colour above and below the greens.
template <typename T>
inline void green_site(const T* up, const T* row, const T* down, T* px, int x, int hc, int vc) {
  // Green is the mean of the site's own sample and the green one up and to the left, so it can
  // differ from the raw value: 100 and 103 give 101.
  px[kGreen] = static_cast<T>((row[x] + up[x - 1]) >> 1);
  px[hc] = static_cast<T>((row[x - 1] + row[x + 1]) >> 1);
  px[vc] = static_cast<T>((up[x] + down[x]) >> 1);
}
template <typename T>
inline void colour_site(const T* up, const T* row, const T* down, T* px, int x, int hc, int vc) {
  px[hc] = row[x];
  px[kGreen] = static_cast<T>((row[x - 1] + row[x + 1] + up[x] + down[x]) >> 2);
  px[vc] = static_cast<T>((up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]) >> 2);
}

template <typename T, int HC>
void bilinear_row(const T* up, const T* row, const T* down, T* out, int w, bool green_even) {
  // Subtracting from 2 swaps red and blue, which relies on these classes being 0 and 2 with green
  // at 1.
  constexpr int VC = 2 - HC;
  int x = 2;
  if (green_even) {
    // Taking two sites per turn keeps the colour test out of the loop. For w = 7 the interior is
    // columns 2 to 4: the loop does 2 and 3, and the line after it does 4.
    for (; x + 1 < w - 2; x += 2) {
      green_site(up, row, down, out + 3 * x, x, HC, VC);
      colour_site(up, row, down, out + 3 * x + 3, x + 1, HC, VC);
    }
    if (x < w - 2) green_site(up, row, down, out + 3 * x, x, HC, VC);
  } else {
    for (; x + 1 < w - 2; x += 2) {
      colour_site(up, row, down, out + 3 * x, x, HC, VC);
      green_site(up, row, down, out + 3 * x + 3, x + 1, HC, VC);
    }
    if (x < w - 2) colour_site(up, row, down, out + 3 * x, x, HC, VC);
  }
}

}   // namespace

// Interpolates the interior rows from y0 up to but excluding y1, clipped to rows 2 to h - 3. The
// scalar loop reads raw alone and writes no border columns, so an image may be done in separate
// row ranges and in any order relative to the border fill.
template <typename T>
void bilinear_rows(uint32_t phase, int w, int h, const T* raw, T* out, int bit_depth, int y0, int y1) {
  if (std::min(w, h) / 2 < 2) return;
  if (fast_bilinear_rows<T>(nullptr, phase, w, h, raw, out, bit_depth, y0, y1)) return;
  const size_t stride = imgproc_row_stride(w);
  for (int y = std::max(y0, 2); y < std::min(y1, h - 2); ++y) {
    const T* row = raw + static_cast<size_t>(y) * w;
    const bool green_even = bayer_class(phase, 0, y) == kGreen;
    // Green sits on one column parity of the row, so the row's red or blue is looked up in the
    // first column of the other parity.
    const int row_colour = bayer_class(phase, green_even ? 1 : 0, y);
    T* o = out + static_cast<size_t>(y) * stride;
    if (row_colour == kRed)
      bilinear_row<T, kRed>(row - w, row, row + w, o, w, green_even);
    else
      bilinear_row<T, kBlue>(row - w, row, row + w, o, w, green_even);
  }
}
template void bilinear_rows(uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int);

template <typename T>
void border_fill_rows(uint32_t phase, const T* raw, T* out, int w, int h, int bit_depth, int y0, int y1, bool sides) {
  border_fill(phase, raw, out, w, h, sample_max(bit_depth, sizeof(T) == 2), y0, y1, sides);
}
template void border_fill_rows(uint32_t, const uint8_t*, uint8_t*, int, int, int, int, int, bool);
template void border_fill_rows(uint32_t, const uint16_t*, uint16_t*, int, int, int, int, int, bool);
template void bilinear_rows(uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int);

namespace {

// The vector rows form their side columns themselves, so the fill leaves them out when those run.
template <typename T>
void bilinear(uint32_t phase, int w, int h, const T* raw, T* out, int bit_depth) {
  border_fill(phase, raw, out, w, h, sample_max(bit_depth, sizeof(T) == 2), 0, INT_MAX, !fast_paths_enabled());
  // Images larger than the cache are written past it (the pipeline's chunks, which read their rows
  // back while they are cached, never are).
  const bool past_cache = imgproc_row_stride(w) * h * sizeof(T) > kCachedImageBytes;
  if (fast_bilinear_rows<T>(nullptr, phase, w, h, raw, out, bit_depth, 0, h, past_cache)) return;
  bilinear_rows(phase, w, h, raw, out, bit_depth, 0, h);
}

}   // namespace

}   // namespace zv::pipeline

using namespace zv::pipeline;

void imgproc_demosaic_border8(uint32_t phase, const uint8_t* raw, uint8_t* out, int w, int h, int bit_depth) {
  border_fill(phase, raw, out, w, h, sample_max(bit_depth, false));
}
void imgproc_demosaic_border16(uint32_t phase, const uint16_t* raw, uint16_t* out, int w, int h, int bit_depth) {
  border_fill(phase, raw, out, w, h, sample_max(bit_depth, true));
}
void imgproc_demosaic_bilinear8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* out, int bit_depth) {
  bilinear(phase, w, h, raw, out, bit_depth);
}
void imgproc_demosaic_bilinear16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* out, int bit_depth) {
  bilinear(phase, w, h, raw, out, bit_depth);
}

namespace {
template <typename T>
void expand_grey(int w, int h, const T* raw, T* out) {
  const size_t stride = imgproc_row_stride(w);
  for (int y = 0; y < h; ++y) {
    const T* src = raw + static_cast<size_t>(y) * w;
    T* dst = out + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
  }
}
}   // namespace

// A callback set in the context replaces the built-in expansion completely and gets the context's
// bit depth. A null context or an unset callback leads to the plain copy into three channels.
void imgproc_expand_grey8(ImgProcContext* ctx, int w, int h, const uint8_t* raw, uint8_t* out) {
  if (ctx && ctx->demosaic_callback) {
    ctx->demosaic_callback(0x59595959u, w, h, raw, out, ctx->bit_depth, ctx->demosaic_user);
    return;
  }
  expand_grey(w, h, raw, out);
}
void imgproc_expand_grey16(ImgProcContext* ctx, int w, int h, const uint16_t* raw, uint16_t* out) {
  if (ctx && ctx->demosaic_callback) {
    ctx->demosaic_callback(0x59595959u, w, h, raw, out, ctx->bit_depth, ctx->demosaic_user);
    return;
  }
  expand_grey(w, h, raw, out);
}

// Keeps the top eight bits: at 12 bits the shift is 4 and 4095 becomes 255. Depths of 8 or less
// are not shifted. When working in place the loop must run upwards, because byte j lies in word j
// / 2, which has been read by then.
void imgproc_reduce_depth(const uint16_t* in, uint8_t* out, size_t count, int bit_depth) {
  const int shift = std::max(bit_depth - 8, 0);
  if (fast_reduce_depth(in, out, count, shift)) return;
  // In place is safe: each output byte lies at or before the word it comes from.
  for (size_t j = 0; j < count; ++j) out[j] = static_cast<uint8_t>(in[j] >> shift);
}

// Scales work into out, both holding three-channel 8-bit rows. Equal sizes return at once with out
// untouched. When the width shrinks and the height grows, work is also used as scratch and its
// contents are lost.
void imgproc_resample(int out_width, int out_height, int proc_width, int proc_height, uint8_t* out, uint8_t* work) {
  if (out_width == proc_width && out_height == proc_height) return;
  if (out_width <= 0 || out_height <= 0 || proc_width <= 0 || proc_height <= 0) return;
  const size_t out_stride = imgproc_row_stride(out_width);
  if (out_width > proc_width || out_height < proc_height) {
    // Wider or lower output: the averaging resampler has no rule for it; take the nearest pixel.
    const size_t in_stride = imgproc_row_stride(proc_width);
    for (int y = 0; y < out_height; ++y) {
      // The 64-bit product keeps large sizes from overflowing. Rounding down stays inside the
      // source: for 4 rows stretched to 6, row 5 reads 5 * 4 / 6 = 3.
      const uint8_t* src = work + static_cast<size_t>(int64_t{y} * proc_height / out_height) * in_stride;
      uint8_t* dst = out + y * out_stride;
      for (int x = 0; x < out_width; ++x) {
        const uint8_t* s = src + 3 * static_cast<size_t>(int64_t{x} * proc_width / out_width);
        dst[3 * x] = s[0], dst[3 * x + 1] = s[1], dst[3 * x + 2] = s[2];
      }
    }
    return;
  }
  if (out_width < proc_width) {
    // Each output pixel averages k whole source pixels, and the columns left over are split
    // between both sides. From 10 to 4 columns, k is 2 and first is 1, so columns 1 to 8 are used
    // while 0 and 9 are dropped.
    const int k = proc_width / out_width;
    const int first = (proc_width % out_width) / 2;
    const size_t in_stride = imgproc_row_stride(proc_width);
    for (int y = 0; y < proc_height; ++y) {
      const uint8_t* src = work + y * in_stride + 3 * static_cast<size_t>(first);
      uint8_t* dst = out + y * out_stride;
      for (int x = 0; x < out_width; ++x, src += 3 * k) {
        int b = 0, g = 0, r = 0;
        for (int i = 0; i < k; ++i) b += src[3 * i], g += src[3 * i + 1], r += src[3 * i + 2];
        dst[3 * x] = static_cast<uint8_t>(b / k);
        dst[3 * x + 1] = static_cast<uint8_t>(g / k);
        dst[3 * x + 2] = static_cast<uint8_t>(r / k);
      }
    }
    if (out_height == proc_height) return;
    // The vertical step reads its source from work at the output's stride, so the narrowed rows go
    // back there first. With equal widths this is not needed, as both strides agree.
    std::memcpy(work, out, out_stride * proc_height);
  }
  // Vertical expansion, as wide as the output. The last interpolated rows have no following source
  // row; they reuse the last one.
  const int f = out_height / proc_height;
  for (int i = out_height - 1; i >= 0; --i) {
    const int c = std::min(i / f, proc_height - 1);
    const int next = std::min(c + 1, proc_height - 1);
    const uint8_t* a = work + c * out_stride;
    const uint8_t* b = work + next * out_stride;
    uint8_t* dst = out + i * out_stride;
    // Rows at multiples of f are copies, and the ones between get the plain mean of two source
    // rows, not a graded blend. For 3 rows stretched to 7, f is 2: row 1 mixes source rows 0 and
    // 1, while rows 4, 5 and 6 all show source row 2.
    if (i % f == 0) {
      std::memcpy(dst, a, out_stride);
    } else {
      for (size_t j = 0; j < 3 * static_cast<size_t>(out_width); ++j) dst[j] = static_cast<uint8_t>((a[j] + b[j]) >> 1);
    }
  }
}

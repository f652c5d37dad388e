/*
 * Morphology worked in place on packed images: flat erosion and dilation at 8 or 24 bits, and
 * weighted grey operations, gradient, percentage threshold, distance transform and thinning for
 * 8-bit images. The flat operations go through one template pass that keeps a small ring of
 * original rows, while the grey ones read from a full copy of the pixels. Opening, closing and
 * gradient are built by chaining these, and the distance transform and thinning start from the
 * threshold. The last two functions turn operation numbers into calls. Zero means a refused
 * argument or a failed step; nonzero includes the cases where there was nothing to do.
 */
#include "app/image/filters/morphology.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/image/core/palette.h"
#include "app/image/filters/pixels.h"

using zv::filters::PixelRows;

namespace {

// ---- Flat erosion and dilation ----

// One pass of the flat operation, in place. Erosion takes the minimum over the points inside the
// image and writes it unless it stayed 255; dilation the maximum, written unless it stayed 0. Rows are
// done bottom to top; the original values of the rows already written that a later row still reads
// are kept in a ring of saved rows, so no copy of the whole image is needed.
template <bool kErode>
class FlatPass {
 public:
  // Expects at least one point, since the bounds are meaningless without one. Keeps references to
  // the image description and the points, so both must outlive the pass.
  FlatPass(const PixelRows& img, const KernalPoint* points, int count) : img_(img), points_(points), count_(count) {
    for (int i = 0; i < count; ++i) {
      min_x_ = std::min<int64_t>(min_x_, points[i].x), max_x_ = std::max<int64_t>(max_x_, points[i].x);
      min_y_ = std::min<int64_t>(min_y_, points[i].y), max_y_ = std::max<int64_t>(max_y_, points[i].y);
      has_anchor_ = has_anchor_ || (points[i].x == 0 && points[i].y == 0);
    }
    // A row reads down to r + min_y_, so the ring needs that many rows plus the current one: a
    // lowest offset of -2 gives 3 rows. Positive offsets need no saving, because the rows above
    // are still unwritten.
    ring_rows_ = static_cast<int>(std::min<int64_t>(img.height, 1 - std::min<int64_t>(min_y_, 0)));
    // A full rectangle of points is the same as its column extremes followed by its row extremes.
    int64_t distinct = 0;
    // The search for duplicates is quadratic, hence the limit of 1024 points. Above it distinct
    // stays 0, which can never equal the area of the bounds, so the general path is taken.
    for (int i = 0; i < count && count <= 1024; ++i) {
      bool seen = false;
      for (int j = 0; j < i && !seen; ++j) seen = points[j].x == points[i].x && points[j].y == points[i].y;
      distinct += !seen;
    }
    // Counting distinct points keeps a repeated offset from hiding a hole: nine entries with one
    // duplicate cover 8 cells of a 3x3 box and do not qualify.
    rectangle_ = distinct == (max_x_ - min_x_ + 1) * (max_y_ - min_y_ + 1) && distinct <= 1024;
  }

  // Must succeed before run is called. The buffers do not depend on the pass number, so one
  // allocation serves repeated runs.
  bool allocate() {
    const size_t row_bytes = static_cast<size_t>(img_.width) * img_.bytes_per_pixel();
    ring_ = zv::filters::scratch(static_cast<size_t>(ring_rows_) * row_bytes);
    columns_ = zv::filters::scratch(row_bytes);
    acc_ = zv::filters::scratch(row_bytes);
    return ring_ && columns_ && acc_;
  }

  void run() {
    const size_t row_bytes = static_cast<size_t>(img_.width) * img_.bytes_per_pixel();
    for (int r = 0; r < img_.height; ++r) {
      // The row has to be saved before do_row writes it, since its own pixels and those of later
      // rows read the originals from the ring.
      std::memcpy(saved(r), img_.row(r), row_bytes);
      do_row(r);
    }
  }

 private:
  // The neutral value of pick: combining it with any byte gives that byte back, so it also marks
  // that nothing changed the extreme.
  static constexpr uint8_t kStart = kErode ? 255 : 0;
  static uint8_t pick(uint8_t a, uint8_t b) { return kErode ? (a < b ? a : b) : (a < b ? b : a); }

  // Rows share slots modulo the ring size. With 3 rows, row 5 takes slot 2 from row 2, which is no
  // longer needed because row 5 reads no lower than row 3.
  uint8_t* saved(int64_t q) const {
    return ring_.get() + static_cast<size_t>(q % ring_rows_) * static_cast<size_t>(img_.width) * img_.bytes_per_pixel();
  }
  // Original values of row q while row r is being written.
  const uint8_t* source(int64_t q, int r) const { return q <= r ? saved(q) : img_.row(static_cast<int>(q)); }

  // The slow path, testing each point against the image bounds and skipping those outside.
  // Channels are handled independently, so a 24-bit result may mix bytes from different
  // neighbours.
  void edge_pixel(int c, int r) const {
    const int bpp = img_.bytes_per_pixel();
    uint8_t* out = img_.row(r) + static_cast<size_t>(c) * bpp;
    for (int ch = 0; ch < bpp; ++ch) {
      uint8_t m = kStart;
      for (int i = 0; i < count_; ++i) {
        const int64_t x = c + int64_t{points_[i].x}, y = r + int64_t{points_[i].y};
        if (x < 0 || x >= img_.width || y < 0 || y >= img_.height) continue;
        m = pick(m, source(y, r)[x * bpp + ch]);
      }
      // Nothing beat the start value, or no point was inside, so the pixel keeps its original
      // byte.
      if (m != kStart) out[ch] = m;
    }
  }

  void do_row(int r) {
    const int bpp = img_.bytes_per_pixel();
    // Inner block: every point of every pixel in it lies inside the image.
    const int64_t c0 = -min_x_, c1 = img_.width - 1 - max_x_, r0 = -min_y_, r1 = img_.height - 1 - max_y_;
    // No column or not this row lets the whole element fit, so the row is done pixel by pixel.
    // Offsets -2 to 2 on a width of 4 give c0 = 2 and c1 = 1, an empty block.
    if (c0 > c1 || r < r0 || r > r1) {
      for (int c = 0; c < img_.width; ++c) edge_pixel(c, r);
      return;
    }
    for (int c = 0; c < c0; ++c) edge_pixel(c, r);
    for (int64_t c = c1 + 1; c < img_.width; ++c) edge_pixel(static_cast<int>(c), r);
    const size_t begin = static_cast<size_t>(c0) * bpp, n = static_cast<size_t>(c1 - c0 + 1) * bpp;
    // The extreme is gathered outside the image row because the final step may still need the old
    // pixel. The separate buffers also make the no-overlap promise to the compiler true, which
    // lets the byte loops be vectorised.
    uint8_t* __restrict a = acc_.get();
    if (rectangle_) {
      const size_t row_bytes = static_cast<size_t>(img_.width) * bpp;
      uint8_t* __restrict col = columns_.get();
      // Column extremes are taken over the full row, not just the inner block, because the
      // horizontal step reads up to the element's width beyond it.
      std::memcpy(col, source(r + min_y_, r), row_bytes);
      for (int64_t y = min_y_ + 1; y <= max_y_; ++y) {
        const uint8_t* __restrict s = source(r + y, r);
        for (size_t j = 0; j < row_bytes; ++j) col[j] = pick(col[j], s[j]);
      }
      const uint8_t* first = col + begin + min_x_ * bpp;
      std::memcpy(a, first, n);
      // Each further column offset folds in a shifted view of the column extremes. A 3x3 element
      // thus costs 2 + 2 picks per byte after the initial copies, instead of 9.
      for (int64_t x = min_x_ + 1; x <= max_x_; ++x) {
        const uint8_t* __restrict s = col + begin + x * bpp;
        for (size_t j = 0; j < n; ++j) a[j] = pick(a[j], s[j]);
      }
    } else {
      // For an arbitrary shape each point contributes one shifted row, so the inner loop runs
      // along bytes and needs no bounds tests.
      std::fill(a, a + n, kStart);
      for (int i = 0; i < count_; ++i) {
        const uint8_t* __restrict s = source(r + int64_t{points_[i].y}, r) + begin + ptrdiff_t{points_[i].x} * bpp;
        for (size_t j = 0; j < n; ++j) a[j] = pick(a[j], s[j]);
      }
    }
    uint8_t* out = img_.row(r) + begin;
    if (has_anchor_) {
      // The pixel itself takes part: an extreme that stayed at its start is the pixel's own value.
      std::memcpy(out, a, n);
    } else {
      // Without the anchor, an accumulator still at its start says nothing about the pixel, so the
      // old byte stays, matching edge_pixel.
      for (size_t j = 0; j < n; ++j) out[j] = a[j] == kStart ? out[j] : a[j];
    }
  }

  const PixelRows& img_;
  const KernalPoint* points_;
  int count_;
  // Bounds start inverted so that the first point replaces both ends.
  int64_t min_x_ = INT64_MAX, max_x_ = INT64_MIN, min_y_ = INT64_MAX, max_y_ = INT64_MIN;
  bool has_anchor_ = false, rectangle_ = false;
  int ring_rows_ = 1;
  zv::filters::Scratch ring_, columns_, acc_;
};

// Returns 0 for a null image, a depth other than the one asked for, or a failed allocation. An
// empty element, no passes or an empty image counts as success and changes nothing. Further passes
// work on the result of the previous one.
template <bool kErode>
int flat(PackedDib* dib, int depth, const KernalPoint* points, int count, int passes) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != depth) return 0;
  if (points == nullptr || count <= 0 || passes <= 0 || img.bytes() == 0 || img.width == 0) return 1;
  FlatPass<kErode> pass(img, points, count);
  if (!pass.allocate()) return 0;
  for (int i = 0; i < passes; ++i) pass.run();
  return 1;
}

// Runs all passes of the first operation before any of the second: opening with 2 passes is erode,
// erode, dilate, dilate, not two openings in a row.
int open_close(PackedDib* dib, int depth, const KERNAL* k, int passes, bool open) {
  if (k == nullptr) return 0;
  const int first =
      open ? flat<true>(dib, depth, k->points, k->count, passes) : flat<false>(dib, depth, k->points, k->count, passes);
  if (!first) return 0;
  return open ? flat<false>(dib, depth, k->points, k->count, passes)
              : flat<true>(dib, depth, k->points, k->count, passes);
}

// ---- Grey operations, thresholds ----

// An 8-bit image whose table does not hold 256 entries compares the red of its entries and writes
// back the entry nearest to the grey of a result.
struct GreyValues {
  // False for 256 entries and also for no table at all; then pixel values are used directly as
  // greys, and quads stays empty.
  bool short_table = false;
  std::vector<DibRgbQuad> quads;
  uint8_t value[256] = {};

  explicit GreyValues(const PixelRows& img) {
    short_table = img.table_entries != 0 && img.table_entries != 256;
    for (int i = 0; i < 256; ++i) value[i] = static_cast<uint8_t>(i);
    if (!short_table) return;
    quads.resize(img.table_entries);
    for (unsigned i = 0; i < img.table_entries; ++i) {
      img.entry(i, quads[i].rgbBlue, quads[i].rgbGreen, quads[i].rgbRed);
      quads[i].rgbReserved = 0;
    }
    for (int i = 0; i < 256; ++i) {
      uint8_t b, g, r;
      img.entry(i, b, g, r);
      value[i] = r;
    }
  }
  // The way back from a grey to a pixel value. For a short table the result is an index into it,
  // so it must not be compared as a brightness.
  uint8_t index_of(uint8_t grey) const {
    if (!short_table) return grey;
    return static_cast<uint8_t>(
        dib_nearest_palette_index(quads.data(), static_cast<unsigned>(quads.size()), grey, grey, grey));
  }
};

// Weighted erosion takes the minimum of value minus weight, dilation the maximum of value plus
// weight. The arrays are parallel: weights[i] belongs to points[i]. Missing arrays or no points
// leave the image as it is and return 1.
template <bool kErode>
int grey_op(PackedDib* dib, const KernalPoint* points, const int32_t* weights, int count) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != 8) return 0;
  if (points == nullptr || weights == nullptr || count <= 0) return 1;
  // Offsets may point to either side in both directions, so neighbours already overwritten would
  // be read without a full copy.
  zv::filters::Scratch copy = zv::filters::scratch_copy(img.bits, img.bytes());
  if (!copy) return 0;
  const GreyValues grey(img);
  uint8_t to_index[256];
  // Worked out once for the 256 possible greys, so that the palette search is not repeated per
  // pixel.
  for (int v = 0; v < 256; ++v) to_index[v] = grey.index_of(static_cast<uint8_t>(v));
  for (int r = 0; r < img.height; ++r) {
    uint8_t* out = img.row(r);
    for (int c = 0; c < img.width; ++c) {
      bool any = false;
      uint8_t m = kErode ? 255 : 0;
      for (int i = 0; i < count; ++i) {
        // Erosion looks at (c + x, r + y), dilation at the mirrored point (c - x, r - y).
        const int64_t x = kErode ? c + int64_t{points[i].x} : c - int64_t{points[i].x};
        const int64_t y = kErode ? r + int64_t{points[i].y} : r - int64_t{points[i].y};
        if (x < 0 || x >= img.width || y < 0 || y >= img.height) continue;
        const uint8_t v = grey.value[copy[img.stride * y + x]];
        const auto w = static_cast<uint8_t>(weights[i]);
        // Results wrap modulo 256 and are not clamped: 250 + 10 gives 4. A negative weight still
        // works through the wrap, as -1 is held as 255 and 100 + 255 gives 99.
        const auto candidate = static_cast<uint8_t>(kErode ? v - w : v + w);   // 8-bit arithmetic
        m = !any ? candidate : kErode ? std::min(m, candidate) : std::max(m, candidate);
        any = true;
      }
      if (any) out[c] = to_index[m];   // a pixel that no point reaches keeps its value
    }
  }
  return 1;
}

}   // namespace

int pd_erode8(PackedDib* dib, const KernalPoint* p, int count, int passes) {
  return flat<true>(dib, 8, p, count, passes);
}
int pd_dilate8(PackedDib* dib, const KernalPoint* p, int count, int passes) {
  return flat<false>(dib, 8, p, count, passes);
}
int pd_erode24(PackedDib* dib, const KernalPoint* p, int count, int passes) {
  return flat<true>(dib, 24, p, count, passes);
}
int pd_dilate24(PackedDib* dib, const KernalPoint* p, int count, int passes) {
  return flat<false>(dib, 24, p, count, passes);
}
int pd_open8(PackedDib* dib, const KERNAL* k, int passes) {
  return open_close(dib, 8, k, passes, true);
}
int pd_close8(PackedDib* dib, const KERNAL* k, int passes) {
  return open_close(dib, 8, k, passes, false);
}
int pd_open24(PackedDib* dib, const KERNAL* k, int passes) {
  return open_close(dib, 24, k, passes, true);
}
int pd_close24(PackedDib* dib, const KERNAL* k, int passes) {
  return open_close(dib, 24, k, passes, false);
}

int pd_gray_erode(PackedDib* dib, const KernalPoint* p, const int32_t* w, int count) {
  return grey_op<true>(dib, p, w, count);
}
int pd_gray_dilate(PackedDib* dib, const KernalPoint* p, const int32_t* w, int count) {
  return grey_op<false>(dib, p, w, count);
}

// Dilates the image itself, erodes a duplicate, and leaves the difference in the image. The
// duplicate must be taken before the dilation, which overwrites the source.
int pd_morph_gradient(PackedDib* dib, const KERNAL* kernel) {
  if (dib == nullptr || kernel == nullptr || dib_bit_count(dib) != 8) return 0;
  PackedDib* eroded = dib_duplicate(dib);
  if (eroded == nullptr) {
    const size_t total = dib_total_size(dib);
    if (total == 0 || (eroded = static_cast<PackedDib*>(dib_alloc(total))) == nullptr) return 0;
    std::memcpy(eroded, dib, total);
  }
  int ok = pd_gray_dilate(dib, kernel->points, kernel->weights, kernel->count) &&
           pd_gray_erode(eroded, kernel->points, kernel->weights, kernel->count);
  if (ok) {
    const PixelRows a = zv::filters::pixel_rows(dib), b = zv::filters::pixel_rows(eroded);
    for (int r = 0; r < a.height; ++r) {
      uint8_t* p = a.row(r);
      const uint8_t* q = b.row(r);
      // The difference stops at 0, since wrapped grey results can leave the eroded value above the
      // dilated one.
      for (int c = 0; c < a.width; ++c) p[c] = static_cast<uint8_t>(p[c] > q[c] ? p[c] - q[c] : 0);
    }
  }
  // Reached on success and failure alike, as the duplicate belongs to this function.
  dib_free(eroded);
  return ok;
}

int pd_threshold_percent(PackedDib* dib, int threshold) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != 8) return 0;
  const GreyValues grey(img);
  uint8_t t, high = 255, low = 0;
  if (!grey.short_table) {
    // A threshold of 50 gives t = 127; the comparison below is strict, so 127 turns low and 128
    // high.
    t = static_cast<uint8_t>(threshold * 255 / 100);
  } else {
    uint8_t hi = 0, lo = 255;
    for (const auto& q : grey.quads) hi = std::max(hi, q.rgbRed), lo = std::min(lo, q.rgbRed);
    t = static_cast<uint8_t>(threshold * (hi - lo) / 100);
    high = grey.index_of(hi);
    low = grey.index_of(lo);
  }
  uint8_t lut[256];
  // The decision is made on the grey behind a pixel value but stores a pixel value, so one lookup
  // per pixel is enough.
  for (int v = 0; v < 256; ++v) lut[v] = grey.value[v] > t ? high : low;
  for (int r = 0; r < img.height; ++r) {
    uint8_t* p = img.row(r);
    for (int c = 0; c < img.width; ++c) p[c] = lut[p[c]];
  }
  return 1;
}

// Thresholds first, then finds distances in two steps: along the rows to the nearest background
// pixel, then down the columns by combining squared row distances. Background stays 0.
int pd_distance_transform(PackedDib* dib, int threshold) {
  if (!pd_threshold_percent(dib, threshold)) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  const int w = img.width, h = img.height;
  if (w == 0 || h == 0) return 1;
  // The run counters start here instead of at 0, so the left and right borders act like background
  // lying s pixels further out. With a width of 100, s is 10 and a set pixel in the first column
  // counts 11.
  const int s = static_cast<int>(std::floor(std::sqrt(static_cast<double>(w))));
  for (int r = 0; r < h; ++r) {
    uint8_t* p = img.row(r);
    int counter = s;
    for (int c = 0; c < w; ++c) {
      counter = p[c] == 255 ? counter + 1 : 0;
      p[c] = static_cast<uint8_t>(std::min(counter, 255));
    }
    counter = s;
    for (int c = w - 1; c >= 0; --c) {
      // The row now holds left-to-right counts, so set pixels are recognised by being nonzero. The
      // smaller of the two counts is kept.
      counter = p[c] != 0 ? counter + 1 : 0;
      p[c] = static_cast<uint8_t>(std::min<int>(p[c], std::min(counter, 255)));
    }
  }
  std::vector<int> g;
  try {
    g.resize(h);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int c = 0; c < w; ++c) {
    // Squares are copied out first because the column is overwritten with scaled results while
    // later rows still need the originals.
    for (int r = 0; r < h; ++r) g[r] = img.row(r)[c] * img.row(r)[c];
    for (int r = 0; r < h; ++r) {
      int v = g[r];
      if (v == 0) continue;
      // A row k away costs at least k * k, so offsets beyond the root of the current value cannot
      // lower it. For 25 it is enough to look 5 rows up and down.
      const int reach = static_cast<int>(std::floor(std::sqrt(static_cast<double>(v))));
      for (int k = -reach; k <= reach; ++k)
        if (r + k >= 0 && r + k < h) v = std::min(v, k * k + g[r + k]);
      // Distances are rounded down and multiplied by 10 for visibility: 3 becomes 30, and 26 or
      // more is held at 255.
      img.row(r)[c] =
          static_cast<uint8_t>(std::min(255, static_cast<int>(std::floor(std::sqrt(static_cast<double>(v)))) * 10));
    }
  }
  return 1;
}

// Peels object pixels off in repeated sweeps until a sweep removes none. The image is inverted for
// the work, so the object is 0 there, and inverted back at the end.
int pd_thin(PackedDib* dib, int threshold) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != 8) return 0;
  const int w = img.width, h = img.height;
  auto invert = [&] {
    for (int r = 0; r < h; ++r) {
      uint8_t* p = img.row(r);
      for (int c = 0; c < w; ++c) p[c] = static_cast<uint8_t>(255 - p[c]);
    }
  };
  // Allocated before the first inversion, so a failure leaves the image untouched.
  zv::filters::Scratch copy = zv::filters::scratch(img.bytes());
  if (!copy) return 0;
  invert();
  pd_threshold_percent(dib, threshold);
  // b(x, y) of the scratch copy: 1 for the object (0), x to the right, y upwards on screen.
  auto b = [&](int c, int r) { return copy[img.stride * r + c] == 0 ? 1 : 0; };
  // 0-to-1 changes around (c, r) in the order N, NW, W, SW, S, SE, E, NE, N.
  auto changes = [&](int c, int r) {
    // The north neighbour stands at both ends to close the circle. A pixel inside a horizontal
    // line has only W and E set, which gives 2 changes.
    const int ring[9] = {b(c, r + 1),     b(c - 1, r + 1), b(c - 1, r),     b(c - 1, r - 1), b(c, r - 1),
                         b(c + 1, r - 1), b(c + 1, r),     b(c + 1, r + 1), b(c, r + 1)};
    int n = 0;
    for (int i = 0; i < 8; ++i) n += ring[i] == 0 && ring[i + 1] == 1;
    return n;
  };
  for (bool deleted = true; deleted;) {
    deleted = false;
    // Tests read this snapshot while deletions go to the image, so the outcome of a sweep does not
    // depend on scan order.
    std::memcpy(copy.get(), img.bits, img.bytes());
    // The two outermost rows and columns are skipped because changes is also called for the upper
    // and left neighbours, which reaches two pixels away.
    for (int r = 2; r <= h - 3; ++r)
      for (int c = 2; c <= w - 3; ++c) {
        if (copy[img.stride * r + c] == 255) continue;
        const int n = b(c, r + 1), e = b(c + 1, r), s = b(c, r - 1), west = b(c - 1, r);
        const int neighbours = n + e + s + west + b(c - 1, r + 1) + b(c + 1, r + 1) + b(c - 1, r - 1) + b(c + 1, r - 1);
        // Fewer than 2 neighbours means a line end or a lone pixel, more than 6 an interior one;
        // both stay.
        if (neighbours < 2 || neighbours > 6) continue;
        // Exactly one change means the neighbours form a single run, so removing the pixel does
        // not split them.
        if (changes(c, r) != 1) continue;
        // This and the next test keep strokes two pixels thick from losing both sides in the same
        // sweep, since all deletions are judged on the same snapshot.
        if (n * e * west != 0 && changes(c, r + 1) == 1) continue;
        if (n * west * s != 0 && changes(c - 1, r) == 1) continue;
        img.row(r)[c] = 255;
        deleted = true;
      }
  }
  invert();
  return 1;
}

// Operations 0 to 3 are erode, dilate, open and close; other numbers return 0.
int pd_morphology_kernal(PackedDib* dib, int bit_count, int operation, const KERNAL* kernel, int passes) {
  if (dib == nullptr || kernel == nullptr || (bit_count != 8 && bit_count != 24)) return 0;
  // The flat operations address pixels at the depth given: it must be the image's own.
  if (dib_bit_count(dib) != bit_count) return 0;
  switch (operation) {
    case 0: return flat<true>(dib, bit_count, kernel->points, kernel->count, passes);
    case 1: return flat<false>(dib, bit_count, kernel->points, kernel->count, passes);
    case 2: return open_close(dib, bit_count, kernel, passes, true);
    case 3: return open_close(dib, bit_count, kernel, passes, false);
    default: return 0;
  }
}

// Which arguments matter depends on the operation: element for 0 to 3, size_index for 4 to 6,
// strength for 4 and 5, threshold for 7 and 8. The gradient ignores passes.
int pd_morphology(PackedDib* dib, int bit_count, int passes, int strength, int element, int size_index, int operation,
                  int threshold) {
  // These strings are lookup keys matched exactly against the built-in table, so their spelling,
  // "Colomn" included, has to agree with it.
  static const char16_t* const elements[] = {u"Square 2x2", u"Row 3x1",    u"Colomn 1x3",  u"Cross 3x3",
                                             u"Circle 5x5", u"Circle 7x7", u"Circle 11x11"};
  static const char16_t* const tophat[] = {u"tophat 3x3", u"tophat 5x5", u"tophat 7x7"};
  static const char16_t* const well[] = {u"well 3x3", u"well 5x5", u"well 7x7"};
  static const char16_t* const square[] = {u"Square 3x3", u"Square 5x5", u"Square 7x7"};
  if (dib == nullptr || (bit_count != 8 && bit_count != 24) || dib_bit_count(dib) != bit_count) return 0;
  const bool sized = size_index >= 0 && size_index <= 2;
  if (operation >= 0 && operation <= 3) {
    if (element < 0 || element > 6) return 0;
    return pd_morphology_kernal(dib, bit_count, operation, pd_find_builtin_kernal(elements[element]), passes);
  }
  switch (operation) {
    case 4: return sized ? pd_convolve_kernal(dib, pd_find_builtin_kernal(tophat[size_index]), passes, strength) : 0;
    case 5: return sized ? pd_convolve_kernal(dib, pd_find_builtin_kernal(well[size_index]), passes, strength) : 0;
    case 6:
      if (!sized || bit_count != 8) return 0;
      return pd_morph_gradient(dib, pd_find_builtin_kernal(square[size_index]));
    case 7: return bit_count == 8 ? pd_distance_transform(dib, threshold) : 0;
    case 8: return bit_count == 8 ? pd_thin(dib, threshold) : 0;
    // Reports success for 8-bit images without touching them.
    case 9: return bit_count == 8 ? 1 : 0;   // "Watershed" has no operation
    default: return 0;
  }
}

// Demosaic methods 1 (VNG), 2 (edge-directed) and 3 (homogeneity with median), YCbCr and the flips.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc_internal.h"

namespace zv::pipeline {
namespace {

// A view of raw centred on one pixel. Offsets are written once for the north or north-east
// direction, and K turns them by quarter turns at compile time to serve the other directions. The
// gradients and estimates reach two samples away, so the centre must lie at least two pixels
// inside the image.
template <typename T>
struct Window {
  const T* p;
  int w;
  template <int K>
  int at(int dr, int dc) const {
    return p[rot_r(K, dr, dc) * w + rot_c(K, dr, dc)];
  }
};

// The two overloads let the templates below pick the 8-bit or 16-bit border fill by sample type.
inline void border(uint32_t phase, const uint8_t* raw, uint8_t* out, int w, int h, int bit_depth) {
  imgproc_demosaic_border8(phase, raw, out, w, h, bit_depth);
}
inline void border(uint32_t phase, const uint16_t* raw, uint16_t* out, int w, int h, int bit_depth) {
  imgproc_demosaic_border16(phase, raw, out, w, h, bit_depth);
}

inline int ad(int a, int b) {
  return std::abs(a - b);
}

// Gradient along an axis (N rotated by K); the same raw pattern at every site.
template <int K, typename T>
inline int grad_axis(const Window<T>& q) {
  // Before rotation, the two samples of a pair share a column and lie two rows apart, so they have
  // the same colour and a flat area gives 0. The centre column counts fully and the side columns
  // by half.
  return ad(q.template at<K>(-1, 0), q.template at<K>(1, 0)) + ad(q.template at<K>(-2, 0), q.template at<K>(0, 0)) +
         ad(q.template at<K>(-1, -1), q.template at<K>(1, -1)) / 2 +
         ad(q.template at<K>(-1, 1), q.template at<K>(1, 1)) / 2 +
         ad(q.template at<K>(-2, -1), q.template at<K>(0, -1)) / 2 +
         ad(q.template at<K>(-2, 1), q.template at<K>(0, 1)) / 2;
}

// Diagonal gradient (NE rotated by K) at a red or blue site: the half terms are green pairs one
// diagonal step apart.
template <int K, typename T>
inline int grad_diag_rb(const Window<T>& q) {
  // Two full and four half terms give the same total weight as grad_axis, which lets one threshold
  // judge the axis and diagonal directions together.
  return ad(q.template at<K>(-1, 1), q.template at<K>(1, -1)) + ad(q.template at<K>(-2, 2), q.template at<K>(0, 0)) +
         ad(q.template at<K>(-1, 0), q.template at<K>(0, -1)) / 2 +
         ad(q.template at<K>(0, 1), q.template at<K>(1, 0)) / 2 +
         ad(q.template at<K>(-2, 1), q.template at<K>(-1, 0)) / 2 +
         ad(q.template at<K>(-1, 2), q.template at<K>(0, 1)) / 2;
}

// Diagonal gradient at a green site: red and blue pairs two diagonal steps apart.
template <int K, typename T>
inline int grad_diag_g(const Window<T>& q) {
  // The weights match grad_axis here too. The two full terms compare greens, because the diagonal
  // neighbours of a green site are green.
  return ad(q.template at<K>(-1, 1), q.template at<K>(1, -1)) + ad(q.template at<K>(-2, 2), q.template at<K>(0, 0)) +
         ad(q.template at<K>(-2, 1), q.template at<K>(0, -1)) / 2 +
         ad(q.template at<K>(-1, 2), q.template at<K>(1, 0)) / 2 +
         ad(q.template at<K>(-1, 0), q.template at<K>(1, -2)) / 2 +
         ad(q.template at<K>(0, 1), q.template at<K>(2, -1)) / 2;
}

// Running totals over the directions that pass the threshold. The three sums share n, so a
// difference of two sums divided by n is the mean colour difference over those directions.
struct Sums {
  int a = 0, b = 0, c = 0;   // red/blue site: green, third, own; green site: green, hc, vc
  int n = 0;
};

// Adds one axis direction's estimate at a red or blue site: the adjacent green, the mean of the
// two third-colour samples beside it, and the mean of the site's own colour at distances 0 and 2.
// The last serves as the reference that the other two are compared with.
template <int K, typename T>
inline void est_axis_rb(const Window<T>& q, Sums& s) {
  s.a += q.template at<K>(-1, 0);
  s.b += (q.template at<K>(-1, -1) + q.template at<K>(-1, 1)) / 2;
  s.c += (q.template at<K>(-2, 0) + q.template at<K>(0, 0)) / 2;
  ++s.n;
}
template <int K, typename T>
inline void est_diag_rb(const Window<T>& q, Sums& s) {
  // These four greens surround the diagonal neighbour at (-1, 1), so their mean estimates green at
  // the same spot where the third colour is sampled directly.
  s.a += (q.template at<K>(-1, 0) + q.template at<K>(0, 1) + q.template at<K>(-1, 2) + q.template at<K>(-2, 1)) / 4;
  s.b += q.template at<K>(-1, 1);
  s.c += (q.template at<K>(-2, 2) + q.template at<K>(0, 0)) / 2;
  ++s.n;
}
// At a green site the colour adjacent along the axis is vc for N/S and hc for E/W.
template <int K, typename T>
inline void est_axis_g(const Window<T>& q, Sums& s) {
  // The adjacent sample has one missing colour and the four in quad have the other. Which is which
  // depends on the direction's parity, so an even K adds adj to c and an odd K adds it to b.
  const int adj = q.template at<K>(-1, 0);
  const int quad =
      (q.template at<K>(-2, -1) + q.template at<K>(-2, 1) + q.template at<K>(0, -1) + q.template at<K>(0, 1)) / 4;
  s.a += (q.template at<K>(-2, 0) + q.template at<K>(0, 0)) / 2;
  if (K % 2 == 0) {
    s.c += adj, s.b += quad;
  } else {
    s.b += adj, s.c += quad;
  }
  ++s.n;
}
template <int K, typename T>
inline void est_diag_g(const Window<T>& q, Sums& s) {
  // The diagonal neighbour at (-1, 1) is green itself, and its own four neighbours supply red and
  // blue. A quarter turn exchanges rows and columns, hence the swapped sums for odd K.
  const int along_row = (q.template at<K>(-2, 1) + q.template at<K>(0, 1)) / 2;   // colour of (0, 1) rotated
  const int along_col = (q.template at<K>(-1, 0) + q.template at<K>(-1, 2)) / 2;
  s.a += q.template at<K>(-1, 1);
  if (K % 2 == 0) {
    s.b += along_row, s.c += along_col;
  } else {
    s.c += along_row, s.b += along_col;
  }
  ++s.n;
}

// Sets the limit for accepting a direction at one and a half times the smallest gradient plus half
// the spread: with lo = 10 and hi = 50 it is 20 + 15 = 35. Gradients are not negative, so the
// limit is at least lo and the smoothest direction passes. That keeps Sums::n at 1 or more for the
// divisions in vng_rows.
inline int vng_threshold(const int g[8]) {
  int lo = g[0], hi = g[0];
  for (int i = 1; i < 8; ++i) lo = std::min(lo, g[i]), hi = std::max(hi, g[i]);
  return (hi - lo) / 2 + (3 * lo) / 2;
}

}   // namespace

// Fills the interior pixels of rows y0 up to but excluding y1 by averaging colour differences over
// the smooth directions. The scalar loop takes its input from raw alone, so row ranges can be
// processed separately. It leaves the two-pixel frame to the border fill.
template <typename T>
void vng_rows(uint32_t phase, int w, int h, const T* raw, T* out, int bit_depth, int y0, int y1) {
  if (std::min(w, h) / 2 < 2) return;
  if (fast_vng_rows<T>(nullptr, phase, w, h, raw, out, bit_depth, y0, y1)) return;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  const size_t stride = imgproc_row_stride(w);
  for (int y = std::max(y0, 2); y < std::min(y1, h - 2); ++y) {
    const bool first_green = bayer_class(phase, 0, y) == kGreen;
    const int row_colour = bayer_class(phase, first_green ? 1 : 0, y);   // hc of this row's greens
    const int other = 2 - row_colour;
    T* orow = out + static_cast<size_t>(y) * stride;
    for (int x = 2; x < w - 2; ++x) {
      const Window<T> q{raw + static_cast<size_t>(y) * w + x, w};
      const int c0 = q.p[0];
      T* px = orow + 3 * x;
      // Sites alternate along a row, so comparing the column's parity with that of the first
      // column replaces a pattern lookup per pixel.
      const bool green = ((x & 1) == 0) == first_green;
      int g[8];
      Sums s;
      if (green) {
        g[0] = grad_axis<0>(q), g[1] = grad_axis<1>(q), g[2] = grad_axis<2>(q), g[3] = grad_axis<3>(q);
        g[4] = grad_diag_g<0>(q), g[5] = grad_diag_g<1>(q), g[6] = grad_diag_g<2>(q), g[7] = grad_diag_g<3>(q);
        const int t = vng_threshold(g);
        // The comparison includes equality, which a flat area needs: there the eight gradients and
        // the threshold are all 0, and the eight directions are accepted.
        if (g[0] <= t) est_axis_g<0>(q, s);
        if (g[1] <= t) est_axis_g<1>(q, s);
        if (g[2] <= t) est_axis_g<2>(q, s);
        if (g[3] <= t) est_axis_g<3>(q, s);
        if (g[4] <= t) est_diag_g<0>(q, s);
        if (g[5] <= t) est_diag_g<1>(q, s);
        if (g[6] <= t) est_diag_g<2>(q, s);
        if (g[7] <= t) est_diag_g<3>(q, s);
        px[kGreen] = static_cast<T>(c0);
        // The mean colour difference is added to the raw green. With c0 = 100, sums of 180 for hc
        // and 210 for green, and two directions, the result is 100 + (180 - 210) / 2 = 85.
        // Differences can overshoot the sample range, hence the clamp.
        px[row_colour] = clamp_sample<T>(c0 + (s.b - s.a) / s.n, m);
        px[other] = clamp_sample<T>(c0 + (s.c - s.a) / s.n, m);
      } else {
        g[0] = grad_axis<0>(q), g[1] = grad_axis<1>(q), g[2] = grad_axis<2>(q), g[3] = grad_axis<3>(q);
        g[4] = grad_diag_rb<0>(q), g[5] = grad_diag_rb<1>(q), g[6] = grad_diag_rb<2>(q), g[7] = grad_diag_rb<3>(q);
        const int t = vng_threshold(g);
        if (g[0] <= t) est_axis_rb<0>(q, s);
        if (g[1] <= t) est_axis_rb<1>(q, s);
        if (g[2] <= t) est_axis_rb<2>(q, s);
        if (g[3] <= t) est_axis_rb<3>(q, s);
        if (g[4] <= t) est_diag_rb<0>(q, s);
        if (g[5] <= t) est_diag_rb<1>(q, s);
        if (g[6] <= t) est_diag_rb<2>(q, s);
        if (g[7] <= t) est_diag_rb<3>(q, s);
        px[row_colour] = static_cast<T>(c0);
        // Here the known sample is red or blue, so the reference to subtract is c, the sum for the
        // site's own colour, instead of a.
        px[kGreen] = clamp_sample<T>(c0 + (s.a - s.c) / s.n, m);
        px[other] = clamp_sample<T>(c0 + (s.b - s.c) / s.n, m);
      }
    }
  }
}
template void vng_rows(uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int);
template void vng_rows(uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int);

namespace {
// Runs the whole image: the border fill writes the frame and vng_rows the interior. Images below 4
// pixels in either direction are left unwritten by both.
template <typename T>
void vng(uint32_t phase, int w, int h, const T* raw, T* out, int bit_depth) {
  border(phase, raw, out, w, h, bit_depth);
  vng_rows(phase, w, h, raw, out, bit_depth, 0, h);
}
}   // namespace
}   // namespace zv::pipeline

namespace zv::pipeline {
namespace {

// Colour X at a pixel of green G from neighbours 1 and 2, guided by their greens.
inline int green_guided(int g, int g1, int g2, int x1, int x2) {
  // With g strictly between its neighbours, the colour is placed at the same fraction of the way
  // as the green. For g = 60, g1 = 40, g2 = 80, x1 = 10 and x2 = 30 that is 10 + 20 * 20 / 40 =
  // 20. The strict comparisons also rule out g1 == g2, so the divisor is not zero.
  if ((g1 < g && g < g2) || (g2 < g && g < g1)) {
    // Samples of up to 15 bits keep the product within 32 bits, where division is much cheaper.
    const int64_t p = static_cast<int64_t>(g - g1) * (x2 - x1);
    if (p > INT32_MIN && p < INT32_MAX) return x1 + static_cast<int32_t>(p) / (g2 - g1);
    return x1 + static_cast<int>(p / (g2 - g1));
  }
  // At a green peak, dip or plateau there is no such fraction. The plain mean is used, shifted by
  // how far g stands out: g = 90 between two greens of 80, with colours 10 and 30, gives 20 + 20 /
  // 4 = 25.
  return ((x1 + x2) >> 1) + (2 * g - g1 - g2) / 4;
}

// Interpolates green over the whole interior first and then derives red and blue from it. The
// border fill has to come before both, because the colour pass at the interior's edge reads the
// greens of the neighbouring frame pixels.
template <typename T>
void edge(uint32_t phase, int w, int h, const T* raw, T* out, int bit_depth) {
  border(phase, raw, out, w, h, bit_depth);
  if (std::min(w, h) / 2 < 2) return;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  if (fast_edge_rows<T>(nullptr, phase, w, h, raw, out, bit_depth, 0, h)) return;
  const size_t stride = imgproc_row_stride(w);
  // Step 2: green everywhere in the interior (raw at green sites, edge-directed at red/blue sites).
  for (int y = 2; y < h - 2; ++y) {
    const T* r = raw + static_cast<size_t>(y) * w;
    T* o = out + static_cast<size_t>(y) * stride;
    for (int x = 2; x < w - 2; ++x) {
      const int own = bayer_class(phase, x, y);
      if (own == kGreen) {
        o[3 * x + kGreen] = r[x];
        continue;
      }
      const int c = r[x], gn = r[x - w], gs = r[x + w], gw = r[x - 1], ge = r[x + 1];
      const int cn2 = r[x - 2 * w], cs2 = r[x + 2 * w], cw2 = r[x - 2], ce2 = r[x + 2];
      // Each direction combines the change of the own colour over two pixels, counted twice, with
      // the change of green across the site. Opposite directions share the green term, so the own
      // colour alone decides between them.
      const int dn = 2 * ad(cn2, c) + ad(gn, gs), de = ad(gw, ge) + 2 * ad(ce2, c);
      const int dw = ad(gw, ge) + 2 * ad(cw2, c), ds = 2 * ad(cs2, c) + ad(gn, gs);
      int g;
      const int best = std::min(std::min(dn, de), std::min(dw, ds));
      // The order of the tests settles ties: north, then east, west and south.
      if (dn == best) {
        // The nearer green gets three quarters and the opposite one a quarter, corrected by the
        // own colour's slope. With gn = 100, gs = 80, c = 60 and cn2 = 64 this is (300 + 60 + 80 -
        // 64) / 4 = 94.
        g = (3 * gn + c + gs - cn2) / 4;
      } else if (de == best) {
        g = (3 * ge + gw + c - ce2) / 4;
      } else if (dw == best) {
        g = (3 * gw + ge + c - cw2) / 4;
      } else {
        g = (3 * gs + c + gn - cs2) / 4;
      }
      o[3 * x + own] = r[x];
      o[3 * x + kGreen] = clamp_sample<T>(g, m);
    }
  }
  // Steps 4 and 5: the missing colours, guided by the greens.
  for (int y = 2; y < h - 2; ++y) {
    const T* r = raw + static_cast<size_t>(y) * w;
    T* o = out + static_cast<size_t>(y) * stride;
    // The greens of the rows above and below come from the finished first pass or from the border
    // fill. This pass does not write green, so its results do not depend on the order in which
    // pixels are visited.
    const T* on = o - stride;
    const T* os = o + stride;
    for (int x = 2; x < w - 2; ++x) {
      const int own = bayer_class(phase, x, y);
      const int g = o[3 * x + kGreen];
      if (own == kGreen) {
        const int hc = bayer_class(phase, x + 1, y), vc = 2 - hc;
        // A green site takes one missing colour from its left and right neighbours and the other
        // from above and below, each time with the greens of those same two neighbours as guide.
        o[3 * x + hc] =
            clamp_sample<T>(green_guided(g, o[3 * (x - 1) + kGreen], o[3 * (x + 1) + kGreen], r[x - 1], r[x + 1]), m);
        o[3 * x + vc] = clamp_sample<T>(green_guided(g, on[3 * x + kGreen], os[3 * x + kGreen], r[x - w], r[x + w]), m);
        continue;
      }
      const int third = 2 - own;
      const int c = r[x];
      const int c_nw = r[x - 2 * w - 2], c_se = r[x + 2 * w + 2], c_ne = r[x - 2 * w + 2], c_sw = r[x + 2 * w - 2];
      const int x_nw = r[x - w - 1], x_se = r[x + w + 1], x_ne = r[x - w + 1], x_sw = r[x + w - 1];
      const int g_nw = on[3 * (x - 1) + kGreen], g_se = os[3 * (x + 1) + kGreen];
      const int g_ne = on[3 * (x + 1) + kGreen], g_sw = os[3 * (x - 1) + kGreen];
      // d1 measures the change along the north-west to south-east diagonal and d2 along the other
      // one, using the own colour, the third colour and the interpolated greens. The third colour
      // is then taken along the calmer diagonal, and a tie goes to north-east to south-west.
      const int d1 = ad(c_nw, c) + ad(c, c_se) + ad(x_nw, x_se) + ad(g, g_se) + ad(g_nw, g);
      const int d2 = ad(c, c_sw) + ad(c_ne, c) + ad(x_ne, x_sw) + ad(g, g_sw) + ad(g_ne, g);
      const int v = d1 < d2 ? green_guided(g, g_nw, g_se, x_nw, x_se) : green_guided(g, g_ne, g_sw, x_ne, x_sw);
      o[3 * x + third] = clamp_sample<T>(v, m);
    }
  }
}

// Converts one pixel to limited-range YCbCr at the sample depth given by m. The chroma weights add
// up to zero, so greys land on the chroma midpoint apart from rounding. Fractions are cut off by
// the cast and the results are then limited to 0 to m.
template <typename T>
void rgb_to_ycbcr(int r, int g, int b, int* y, int* cb, int* cr, int m) {
  // Scales the 8-bit offsets to the depth: m = 255 gives 1, and m = 4095 gives 16, which puts the
  // luminance offset at 256 and the chroma midpoint at 2048.
  const int k = m / 255;
  const double yy = 0.2567882352941176 * r + 0.5041294117647058 * g + 0.09790588235294118 * b + 16 * k;
  const double cbb = 0.4392156862745098 * b - 0.2909921568627451 * g - 0.1482235294117647 * r + 128 * k;
  const double crr = 0.4392156862745098 * r - 0.36778823529411764 * g - 0.07142745098039215 * b + 128 * k;
  *y = std::clamp(static_cast<int>(yy), 0, m);
  *cb = std::clamp(static_cast<int>(cbb), 0, m);
  *cr = std::clamp(static_cast<int>(crr), 0, m);
}

// Method 3, step 1: the horizontal and vertical candidates of the interior (the border keeps what
// the images hold).
template <typename T>
void directional_interp(uint32_t phase, int w, int h, const T* raw, T* cand_h, T* cand_v, int bit_depth) {
  if (std::min(w, h) / 2 < 2) return;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  const size_t stride = imgproc_row_stride(w);
  const int W = w;
  T* cand[2] = {cand_h, cand_v};
  for (int d = 0; d < 2; ++d) {
    // The distance in raw between neighbours along the candidate's direction: one sample for the
    // horizontal candidate and one row of w samples for the vertical one. Just the green
    // interpolation depends on it.
    const int step = d == 0 ? 1 : W;
    for (int y = 2; y < h - 2; ++y) {
      const T* r = raw + static_cast<size_t>(y) * W;
      T* o = cand[d] + y * stride;
      for (int x = 2; x < w - 2; ++x) {
        if (bayer_class(phase, x, y) == kGreen) {
          o[3 * x + kGreen] = r[x];
          continue;
        }
        // One sum over a common divisor: dividing each term separately loses up to two steps and
        // would darken a flat frame.
        const int v = (2 * r[x - step] + 2 * r[x + step] + 2 * r[x] - r[x - 2 * step] - r[x + 2 * step]) / 4;
        o[3 * x + kGreen] = clamp_sample<T>(v, m);
      }
    }
    // Red and blue need the greens of the row below as well, so this pass starts after the
    // candidate's green pass is complete. At the interior's edge it also reads greens of the
    // frame, which the caller must have filled in both candidates beforehand.
    for (int y = 2; y < h - 2; ++y) {
      const T* r = raw + static_cast<size_t>(y) * W;
      T* o = cand[d] + y * stride;
      const T* on = o - stride;
      const T* os = o + stride;
      for (int x = 2; x < w - 2; ++x) {
        const int own = bayer_class(phase, x, y);
        const int g = o[3 * x + kGreen];
        if (own == kGreen) {
          const int hc = bayer_class(phase, x + 1, y), vc = 2 - hc;
          // Adds the mean difference between colour and green at the two neighbours to this
          // pixel's green. The raw samples are the same for both candidates; their greens are what
          // makes the results differ.
          const int xh = g + (r[x - 1] - o[3 * (x - 1) + kGreen]) / 2 + (r[x + 1] - o[3 * (x + 1) + kGreen]) / 2;
          const int xv = g + (r[x - W] - on[3 * x + kGreen]) / 2 + (r[x + W] - os[3 * x + kGreen]) / 2;
          o[3 * x + hc] = clamp_sample<T>(xh, m);
          o[3 * x + vc] = clamp_sample<T>(xv, m);
        } else {
          const int third = 2 - own;
          // At a red or blue site the third colour lies on the four diagonals, and each
          // contributes a quarter of its difference from green. The quarters are truncated one by
          // one.
          const int v = g + (r[x - W + 1] - on[3 * (x + 1) + kGreen]) / 4 +
                        (r[x - W - 1] - on[3 * (x - 1) + kGreen]) / 4 + (r[x + W + 1] - os[3 * (x + 1) + kGreen]) / 4 +
                        (r[x + W - 1] - os[3 * (x - 1) + kGreen]) / 4;
          o[3 * x + own] = r[x];
          o[3 * x + third] = clamp_sample<T>(v, m);
        }
      }
    }
  }
}

// Step 2: the YCbCr form of a whole image (Y, Cb, Cr in the blue, green, red places).
template <typename T>
void ycbcr_image(int w, int h, const T* rgb, T* ycc, int bit_depth) {
  // The frame is converted too, since the threshold and count steps compare the outermost interior
  // pixels with neighbours in it.
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  const size_t stride = imgproc_row_stride(w);
  for (int y = 0; y < h; ++y) {
    const T* s = rgb + y * stride;
    T* o = ycc + y * stride;
    for (int x = 0; x < w; ++x) {
      int yy, cb, cr;
      rgb_to_ycbcr<T>(s[3 * x + kRed], s[3 * x + kGreen], s[3 * x + kBlue], &yy, &cb, &cr, m);
      o[3 * x] = static_cast<T>(yy), o[3 * x + 1] = static_cast<T>(cb), o[3 * x + 2] = static_cast<T>(cr);
    }
  }
}

// Squared distance in the chroma plane, leaving luminance out. Two 16-bit differences squared and
// added can reach about 8.6 billion, so the arithmetic is done in 64 bits.
template <typename T>
inline int64_t chroma_distance2(const T* a, const T* b) {
  const int64_t cb = a[1] - b[1], cr = a[2] - b[2];
  return cb * cb + cr * cr;
}

// Step 3: the luminance and chroma thresholds of the interior pixels (maps of w x h elements).
template <typename T>
void homogeneity_thresholds(int w, int h, const T* ycc_h, const T* ycc_v, int32_t* ey, int32_t* ec) {
  if (std::min(w, h) / 2 < 2) return;
  const size_t stride = imgproc_row_stride(w);
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      const T* h0 = ycc_h + y * stride + 3 * static_cast<size_t>(x);
      const T* v0 = ycc_v + y * stride + 3 * static_cast<size_t>(x);
      // The horizontal candidate is measured against its left and right neighbours and the
      // vertical one against those above and below, so each is judged along its own direction.
      const T *hw = h0 - 3, *he = h0 + 3, *vn = v0 - stride, *vs = v0 + stride;
      const int eyh = std::max(ad(hw[0], h0[0]), ad(he[0], h0[0]));
      const int eyv = std::max(ad(vn[0], v0[0]), ad(vs[0], v0[0]));
      const int64_t ech = std::max(chroma_distance2(hw, h0), chroma_distance2(he, h0));
      const int64_t ecv = std::max(chroma_distance2(vn, v0), chroma_distance2(vs, v0));
      const size_t i = static_cast<size_t>(y) * w + x;
      // Within a candidate the larger of the two differences counts; between the candidates the
      // smaller one becomes the limit, so the calmer direction sets how much variation is
      // tolerated. Border entries of the maps are not written.
      ey[i] = std::min(eyh, eyv);
      // The root is truncated, and homogeneity_maps squares it again: a squared distance of 50 is
      // stored as 7 and later compared as 49.
      ec[i] = static_cast<int32_t>(std::sqrt(static_cast<double>(std::min(ech, ecv))));
    }
  }
}

// Step 4: the homogeneity counts of the interior in five passes: below, right, self, left, above.
template <typename T>
void homogeneity_maps(int w, int h, const T* ycc_h, const T* ycc_v, const int32_t* ey, const int32_t* ec,
                      int32_t* hom_h, int32_t* hom_v) {
  // The maps are cleared in full, frame included. The frame entries then stay 0, and
  // homogeneity_choice relies on that when its 3 x 3 sums reach one pixel into the frame.
  const size_t pixels = static_cast<size_t>(w) * h;
  std::memset(hom_h, 0, pixels * sizeof(int32_t));
  std::memset(hom_v, 0, pixels * sizeof(int32_t));
  if (std::min(w, h) / 2 < 2) return;
  const size_t stride = imgproc_row_stride(w);
  const T* ycc[2] = {ycc_h, ycc_v};
  int32_t* hom[2] = {hom_h, hom_v};
  const int pass_dx[5] = {0, 1, 0, -1, 0};
  const int pass_dy[5] = {1, 0, 0, 0, -1};
  for (int pass = 0; pass < 5; ++pass) {
    // The neighbour's distance in samples of a three-channel image; it is signed because two of
    // the passes look backwards.
    const ptrdiff_t offset = pass_dy[pass] * static_cast<ptrdiff_t>(stride) + 3 * pass_dx[pass];
    for (int y = 2; y < h - 2; ++y) {
      for (int x = 2; x < w - 2; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (pass == 2) {
          hom[0][i] += 1;
          hom[1][i] += hom[0][i];
          continue;
        }
        const int64_t ec2 = static_cast<int64_t>(ec[i]) * ec[i];
        for (int d = 0; d < 2; ++d) {
          const T* c = ycc[d] + y * stride + 3 * static_cast<size_t>(x);
          const T* n = c + offset;
          // A neighbour counts as alike when luminance and chroma are both within the pixel's
          // limits. The same two limits apply to both candidates.
          if (ad(n[0], c[0]) <= ey[i] && chroma_distance2(n, c) <= ec2) hom[d][i] += 1;
        }
      }
    }
  }
}

// Steps 5 and 6: the 3 x 3 sums of the counts, and per interior pixel the candidate with the
// larger sum (the vertical one on a tie) into the output. The more homogeneous candidate is the one
// interpolated along the local edge; taking the less homogeneous one would pick the candidate
// interpolated across every straight edge and leave a two-pixel checkerboard along it.
template <typename T>
void homogeneity_choice(int w, int h, const T* cand_h, const T* cand_v, const int32_t* hom_h, const int32_t* hom_v,
                        int32_t* sum_h, int32_t* sum_v, T* out) {
  if (std::min(w, h) / 2 < 2) return;
  const size_t stride = imgproc_row_stride(w);
  const int32_t* hom[2] = {hom_h, hom_v};
  int32_t* sum[2] = {sum_h, sum_v};
  const T* cand[2] = {cand_h, cand_v};
  for (int y = 2; y < h - 2; ++y) {
    T* o = out + y * stride;
    for (int x = 2; x < w - 2; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // The sums of both candidates must be ready before the choice below, which copies the three
      // colours together from one candidate so that a pixel does not mix the two.
      for (int d = 0; d < 2; ++d) {
        int s = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) s += hom[d][i + static_cast<ptrdiff_t>(dy) * w + dx];
        sum[d][i] = s;
      }
      const T* src = cand[sum[1][i] >= sum[0][i] ? 1 : 0] + y * stride + 3 * static_cast<size_t>(x);
      o[3 * x] = src[0], o[3 * x + 1] = src[1], o[3 * x + 2] = src[2];
    }
  }
}

// The mean of the middle two of eight values, through a sorting network (19 exchanges, no branches).
inline int middle_of_eight(const int* v) {
  int a0 = v[0], a1 = v[1], a2 = v[2], a3 = v[3], a4 = v[4], a5 = v[5], a6 = v[6], a7 = v[7];
  // After an exchange lo holds the smaller value and hi the larger. The minimum is kept in l
  // first, because computing the maximum still needs the old lo.
  auto exchange = [](int& lo, int& hi) {
    const int l = std::min(lo, hi);
    hi = std::max(lo, hi), lo = l;
  };
  exchange(a0, a2), exchange(a1, a3), exchange(a4, a6), exchange(a5, a7);
  exchange(a0, a4), exchange(a1, a5), exchange(a2, a6), exchange(a3, a7);
  exchange(a0, a1), exchange(a2, a3), exchange(a4, a5), exchange(a6, a7);
  exchange(a2, a4), exchange(a3, a5);
  exchange(a1, a4), exchange(a3, a6);
  exchange(a1, a2), exchange(a3, a4), exchange(a5, a6);
  (void)a0, (void)a7;
  // The network leaves the fourth and fifth smallest values here: the inputs 1 to 8 give (4 + 5) /
  // 2 = 4. Colour differences may be negative, and the division truncates towards zero: -3 and 0
  // give -1.
  return (a3 + a4) / 2;
}
// The mean of the middle two of four: their sum less the smallest and the largest.
inline int middle_of_four(const int* v) {
  // For 3, 9, 5 and 20 the sum 37 less 3 and 20 leaves 14, and half of that is 7, the mean of 5
  // and 9. No sorting is needed, and equal values work the same way.
  const int lo = std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
  const int hi = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
  return (v[0] + v[1] + v[2] + v[3] - lo - hi) / 2;
}

// Step 7: median refinement of the interior in place, in raster order, so the pixels above and to
// the left are read with their refined values.
template <typename T>
void median_refine(int w, int h, T* image, int bit_depth) {
  if (std::min(w, h) / 2 < 2) return;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  if (fast_median_refine(w, h, image, m)) return;
  const size_t stride = imgproc_row_stride(w);
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      int rg[8], bg[8], n = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const T* q = image + (y + dy) * stride + 3 * static_cast<size_t>(x + dx);
          // Red and blue are smoothed as differences from green, since these vary less than the
          // colours themselves across an edge in brightness.
          rg[n] = q[kRed] - q[kGreen], bg[n] = q[kBlue] - q[kGreen], ++n;
        }
      }
      T* p = image + y * stride + 3 * static_cast<size_t>(x);
      // Red and blue are built on the pixel's green as it was before refinement; the new green is
      // then derived from them, so this order matters.
      const int red = std::clamp(p[kGreen] + middle_of_eight(rg), 0, m);
      const int blue = std::clamp(p[kGreen] + middle_of_eight(bg), 0, m);
      int gr[4], gb[4];
      const T* nb[4] = {p - stride, p - 3, p + 3, p + stride};
      for (int k = 0; k < 4; ++k) gr[k] = nb[k][kGreen] - nb[k][kRed], gb[k] = nb[k][kGreen] - nb[k][kBlue];
      // Two estimates of green are averaged, one from the new red and one from the new blue. With
      // red 120 and a middle difference of -18, and blue 90 with 12, both give 102. The pixel is
      // stored after this, once the old values are no longer needed.
      const int green = std::clamp(((middle_of_four(gr) + red) + (middle_of_four(gb) + blue)) / 2, 0, m);
      p[kRed] = static_cast<T>(red), p[kBlue] = static_cast<T>(blue), p[kGreen] = static_cast<T>(green);
    }
  }
}

// A median feed that hands the rows it has made final to the context's `homog_rows_final` after
// each advance.
template <typename T>
struct HandingFeed final : FastMedianFeed<T> {
  // The wrapped feed does the actual refinement and is owned here, so it lives as long as this
  // object. The calls other than advance are passed on to it unchanged.
  std::unique_ptr<FastMedianFeed<T>> feed;
  void (*rows_final)(void*, int, int);
  void* user;
  // The number of rows reported so far. It is the start of the next range, so the ranges handed
  // over follow each other without gaps or overlap.
  int handed = 0;
  // The callback and its user pointer are copied at construction. The callback is not tested again
  // before use, so the context must have it set, as homogeneity checks beforehand.
  HandingFeed(std::unique_ptr<FastMedianFeed<T>> f, const ImgProcContext* ctx)
      : feed(std::move(f)), rows_final(ctx->homog_rows_final), user(ctx->homog_rows_user) {}
  void advance(int ready) override {
    // The inner feed has to advance first, because its final row count can lag behind ready. If no
    // further row became final, the callback is not invoked.
    feed->advance(ready);
    const int done = feed->final_rows();
    if (done > handed) rows_final(user, handed, done), handed = done;
  }
  bool takes_planes() override { return feed->takes_planes(); }
  void row_planes(int y, int16_t* planes[3]) override { feed->row_planes(y, planes); }
  bool takes_dword_planes() override { return feed->takes_dword_planes(); }
  void row_dword_planes(int y, int32_t* planes[3]) override { feed->row_dword_planes(y, planes); }
  void end_planes() override { feed->end_planes(); }
  int final_rows() override { return feed->final_rows(); }
};

// Runs method 3 from raw to refined output. It tries the vector form without work images, then the
// vector form with them, and finally the scalar steps one after another. The context must not be
// null, and images must point to at least four vectors, which are kept for later calls.
template <typename T>
void homogeneity(ImgProcContext* ctx, std::vector<T>* images, int w, int h, const T* raw, T* out) {
  const uint32_t phase = ctx->bayer_phase;
  const int bit_depth = ctx->bit_depth;
  // The border rows; the vector forms fill the side columns of the other rows as they reach them.
  border_fill_rows(phase, raw, out, w, h, bit_depth, 0, h, false);
  if (std::min(w, h) / 2 < 2) return;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  // The median refinement follows the vector forms' rows while they are in the cache.
  std::unique_ptr<FastMedianFeed<T>> median = fast_median_feed(w, h, out, m);
  // The handing wrapper is added just when there is both a vector feed to wrap and a callback to
  // tell.
  if (median && ctx->homog_rows_final) median = std::make_unique<HandingFeed<T>>(std::move(median), ctx);
  // This form passes null for the work images and so leaves them unfilled. It is skipped when the
  // context asks for them through homog_work_images.
  if (!ctx->homog_work_images && fast_homogeneity<T>(phase, w, h, raw, nullptr, nullptr, nullptr, out, m, median.get()))
    return;
  const size_t image_size = imgproc_row_stride(w) * h;
  const size_t pixels = static_cast<size_t>(w) * h;
  // Work images, kept in the processor and reused: candidates H and V, their YCbCr forms, and six
  // per-pixel maps (thresholds eY and eC, homogeneity counts and their 3 x 3 sums). The maps are
  // 32-bit: the chroma threshold of 8-bit data reaches 360 and would not fit a byte.
  for (int i = 0; i < 4; ++i)
    if (images[i].size() < image_size) images[i].assign(image_size, 0);
  // Buffers grow but do not shrink here, so after a larger image they hold more than pixels
  // elements. Use w and h for the extent, not the vector sizes.
  for (auto& map : ctx->homog_maps)
    if (map.size() < pixels) map.assign(pixels, 0);
  T* cand[2] = {images[0].data(), images[1].data()};   // 0 horizontal, 1 vertical
  T* ycc[2] = {images[2].data(), images[3].data()};
  int32_t* ey = ctx->homog_maps[0].data();
  int32_t* ec = ctx->homog_maps[1].data();
  int32_t* hom[2] = {ctx->homog_maps[2].data(), ctx->homog_maps[3].data()};
  int32_t* sum[2] = {ctx->homog_maps[4].data(), ctx->homog_maps[5].data()};

  // The same maps in the order of homog_maps: two thresholds, two counts, two sums. The vector
  // form receives them by position, so the order must be kept.
  int32_t* const maps[6] = {ey, ec, hom[0], hom[1], sum[0], sum[1]};
  if (fast_homogeneity(phase, w, h, raw, cand, ycc, maps, out, m, median.get())) return;
  // The first border call left out the side columns of the middle rows. The scalar steps read
  // them, so they are filled now, before out is copied into the candidates.
  border_fill_rows(phase, raw, out, w, h, bit_depth, 2, h - 2, true);
  // The candidates start from the border fill, which they keep.
  std::memcpy(cand[0], out, image_size * sizeof(T));
  std::memcpy(cand[1], out, image_size * sizeof(T));
  // From here each step consumes what the one before it produced, so the calls cannot be
  // reordered. The refinement comes last because it works in place on the chosen colours.
  directional_interp(phase, w, h, raw, cand[0], cand[1], bit_depth);
  ycbcr_image(w, h, cand[0], ycc[0], bit_depth);
  ycbcr_image(w, h, cand[1], ycc[1], bit_depth);
  homogeneity_thresholds(w, h, ycc[0], ycc[1], ey, ec);
  homogeneity_maps(w, h, ycc[0], ycc[1], ey, ec, hom[0], hom[1]);
  homogeneity_choice(w, h, cand[0], cand[1], hom[0], hom[1], sum[0], sum[1], out);
  median_refine(w, h, out, bit_depth);
}

// Swaps whole pixels from both ends towards the middle, keeping the channel order within a pixel.
// For w = 5 the pairs are 0 with 4 and 1 with 3, and column 2 stays. Padding at the end of a row
// is not touched.
template <typename T>
void mirror_horizontal(int w, int h, T* image) {
  const size_t stride = imgproc_row_stride(w);
  for (int y = 0; y < h; ++y) {
    T* row = image + y * stride;
    for (int i = 0; i < w / 2; ++i) {
      T* a = row + 3 * i;
      T* b = row + 3 * (w - 1 - i);
      std::swap(a[0], b[0]), std::swap(a[1], b[1]), std::swap(a[2], b[2]);
    }
  }
}

// Exchanges rows from the top and the bottom through one scratch row. With an odd height the
// middle row stays in place. Full strides are copied, so the buffer must hold the last row's
// padding as well.
template <typename T>
void flip_vertical(int w, int h, T* image) {
  const size_t stride = imgproc_row_stride(w);
  std::vector<T> scratch(stride);
  for (int i = 0; i < h / 2; ++i) {
    T* a = image + i * stride;
    T* b = image + (h - 1 - i) * stride;
    std::memcpy(scratch.data(), a, stride * sizeof(T));
    std::memcpy(a, b, stride * sizeof(T));
    std::memcpy(b, scratch.data(), stride * sizeof(T));
  }
}

}   // namespace
}   // namespace zv::pipeline

using namespace zv::pipeline;

void imgproc_demosaic_vng8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* out, int bit_depth) {
  vng(phase, w, h, raw, out, bit_depth);
}
void imgproc_demosaic_vng16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* out, int bit_depth) {
  vng(phase, w, h, raw, out, bit_depth);
}
void imgproc_demosaic_edge8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* out, int bit_depth) {
  edge(phase, w, h, raw, out, bit_depth);
}
void imgproc_demosaic_edge16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* out, int bit_depth) {
  edge(phase, w, h, raw, out, bit_depth);
}
// The context supplies the phase, the bit depth and the reusable work images; without one the call
// returns and out stays unwritten. The 8-bit and 16-bit forms keep separate images but share the
// maps.
void imgproc_demosaic_homogeneity8(ImgProcContext* ctx, int w, int h, const uint8_t* raw, uint8_t* out) {
  if (ctx) homogeneity(ctx, ctx->homog_images8, w, h, raw, out);
}
void imgproc_demosaic_homogeneity16(ImgProcContext* ctx, int w, int h, const uint16_t* raw, uint16_t* out) {
  if (ctx) homogeneity(ctx, ctx->homog_images16, w, h, raw, out);
}
// This and the following entry points expose the single steps of method 3 on the caller's buffers.
// Both candidates must already hold the border fill, as only the interior is written.
void imgproc_directional_interp8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* cand_h, uint8_t* cand_v,
                                 int bit_depth) {
  directional_interp(phase, w, h, raw, cand_h, cand_v, bit_depth);
}
void imgproc_directional_interp16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* cand_h, uint16_t* cand_v,
                                  int bit_depth) {
  directional_interp(phase, w, h, raw, cand_h, cand_v, bit_depth);
}
void imgproc_ycbcr_image8(int w, int h, const uint8_t* rgb, uint8_t* ycc, int bit_depth) {
  ycbcr_image(w, h, rgb, ycc, bit_depth);
}
void imgproc_ycbcr_image16(int w, int h, const uint16_t* rgb, uint16_t* ycc, int bit_depth) {
  ycbcr_image(w, h, rgb, ycc, bit_depth);
}
// The maps need w * h elements. Just the interior entries are written, so the frame keeps whatever
// the caller had there.
void imgproc_homogeneity_thresholds8(int w, int h, const uint8_t* ycc_h, const uint8_t* ycc_v, int32_t* ey,
                                     int32_t* ec) {
  homogeneity_thresholds(w, h, ycc_h, ycc_v, ey, ec);
}
void imgproc_homogeneity_thresholds16(int w, int h, const uint16_t* ycc_h, const uint16_t* ycc_v, int32_t* ey,
                                      int32_t* ec) {
  homogeneity_thresholds(w, h, ycc_h, ycc_v, ey, ec);
}
void imgproc_homogeneity_maps8(int w, int h, const uint8_t* ycc_h, const uint8_t* ycc_v, const int32_t* ey,
                               const int32_t* ec, int32_t* hom_h, int32_t* hom_v) {
  homogeneity_maps(w, h, ycc_h, ycc_v, ey, ec, hom_h, hom_v);
}
void imgproc_homogeneity_maps16(int w, int h, const uint16_t* ycc_h, const uint16_t* ycc_v, const int32_t* ey,
                                const int32_t* ec, int32_t* hom_h, int32_t* hom_v) {
  homogeneity_maps(w, h, ycc_h, ycc_v, ey, ec, hom_h, hom_v);
}
// Refines the image in place. A pixel's result depends on neighbours refined before it, so
// splitting the image into parts and refining them separately would change the values along the
// seams.
void imgproc_median_refine8(int w, int h, uint8_t* image, int bit_depth) {
  median_refine(w, h, image, bit_depth);
}
void imgproc_median_refine16(int w, int h, uint16_t* image, int bit_depth) {
  median_refine(w, h, image, bit_depth);
}
void imgproc_rgb_to_ycbcr8(int r, int g, int b, int* y, int* cb, int* cr, int bit_depth) {
  rgb_to_ycbcr<uint8_t>(r, g, b, y, cb, cr, sample_max(bit_depth, false));
}
void imgproc_rgb_to_ycbcr16(int r, int g, int b, int* y, int* cb, int* cr, int bit_depth) {
  rgb_to_ycbcr<uint16_t>(r, g, b, y, cb, cr, sample_max(bit_depth, true));
}
void imgproc_mirror_horizontal8(int w, int h, uint8_t* image) {
  mirror_horizontal(w, h, image);
}
void imgproc_mirror_horizontal16(int w, int h, uint16_t* image) {
  mirror_horizontal(w, h, image);
}
void imgproc_flip_vertical8(int w, int h, uint8_t* image) {
  flip_vertical(w, h, image);
}
void imgproc_flip_vertical16(int w, int h, uint16_t* image) {
  flip_vertical(w, h, image);
}

// Frame alignment of the fusion engine: coarse-to-fine search for shift and scale (and optionally a
// rotation) between neighbouring frames by sums of squared colour differences on halved copies, then a
// warp of every frame onto the last one.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/focus/engine/edf_engine.h"

namespace {

// Measures each frame against its predecessor, then chains these pair results backwards from the
// last frame and resamples the earlier frames with the sums. BuildAlignPyramid supplies the halved
// copies and SearchPair descends through them, using PairCost to compare candidates. The rotating
// variant repeats that whole search for each trial angle and picks the angle by RotationCost. No
// frame is rewritten until all pairs have been measured, so the costs come from unwarped pixels.
// Planes 540 to 542 and kPlaneWork serve as scratch space. The loops poll Running, so a cancel can
// leave the work half done.
constexpr int64_t kCostOut = int64_t(1) << 60;
// Used for converting to hundredths of a degree and back again, so the rounding of this constant
// cancels out as long as both directions share it.
constexpr double kTwoPi = 6.28318;
// Size of the level arrays the callers keep on the stack, so the pyramid loop must stop at it.
constexpr int kMaxAlignLevels = 24;

// Channels 0 to 2 are the colours; the top byte of a cell holds flags and is not a colour.
inline int32_t chan(uint32_t c, int k) {
  return int32_t((c >> (8 * k)) & 255);
}

inline int64_t CellCost(uint32_t a, uint32_t b) {
  int64_t s = 0;
  for (int k = 0; k < 3; ++k) {
    const int32_t d = chan(a, k) - chan(b, k);
    // The integer division ignores small noise: a difference of 3 gives 9 / 16 = 0, a difference
    // of 4 gives 1. The largest, 255, gives 4064 per channel.
    s += d * d / 16;
  }
  return s;
}

}   // namespace

// Returns the number of levels. Level 0 is the caller's plane itself, not a copy; the smaller ones
// are packed one after another in store and need less than a third of a plane. A 1024 x 768 plane
// gives six levels, down to 32 x 24.
int EdfEngine::BuildAlignPyramid(const uint32_t* level0, uint32_t* store, int* lw, int* lh, const uint32_t** lp) {
  lw[0] = pw_, lh[0] = ph_, lp[0] = level0;
  int n = 1;
  uint32_t* next = store;
  while (n < kMaxAlignLevels && lw[n - 1] > 32 && lh[n - 1] > 32) {
    const int w = lw[n - 1] / 2, h = lh[n - 1] / 2, fw = lw[n - 1];
    const uint32_t* fine = lp[n - 1];
    uint32_t* out = next;
    Sweep(0, h, [&](int y) {
      // Each output row reads two fine rows. With an odd size the last fine row or column is left
      // out.
      const uint32_t* a = fine + int64_t(2 * y) * fw;
      const uint32_t* b = a + fw;
      uint32_t* o = out + int64_t(y) * w;
      for (int x = 0; x < w; ++x) {
        uint32_t v = 0;
        for (int k = 0; k < 3; ++k) {
          const int32_t s = chan(a[2 * x], k) + chan(a[2 * x + 1], k) + chan(b[2 * x], k) + chan(b[2 * x + 1], k);
          // Adding 2 rounds to nearest: 10, 10, 11 and 11 sum to 42 and give 11. The flag byte is
          // not carried over, so it is zero in the halved levels.
          v |= uint32_t((s + 2) / 4) << (8 * k);
        }
        o[x] = v;
      }
    });
    lw[n] = w, lh[n] = h, lp[n] = out;
    next += int64_t(w) * h;
    ++n;
  }
  return n;
}

// Compares b at grid point (x, y) with a at the point reached by undoing the shift and then
// dividing by the scale about the centre.
int64_t EdfEngine::PairCost(const uint32_t* a, const uint32_t* b, int n, int h, int dx, int dy, float scale) {
  const float inv = 1.0f / scale;
  // Shifts beyond an eighth of the level or scales beyond about 5 percent get a cost that no real
  // sum reaches, so the search turns back by itself.
  if (std::abs(dx) > n / 8 || std::abs(dy) > h / 8 || inv > 1.05f || inv < 0.95f) return kCostOut;
  const int xlo = (n - n / 32) / 16, xhi = (n - n / 32) * 15 / 16;
  const int ylo = h / 16, yhi = h * 15 / 16;
  // Keeps the work bounded on large levels: 4000 cells are sampled every 4th, while anything below
  // 3000 uses every 2nd.
  const int xstep = std::max(n / 1000, 2), ystep = std::max(h / 1000, 2);
  std::vector<int> cols;
  for (int x = n / 32; x < n - n / 32; x += xstep) {
    const int m = int(float((x - dx) - n / 2) / scale + float(n / 2) + 0.5f);
    // Clamping repeats border cells instead of dropping samples, so every candidate sums the same
    // number of cells and the costs stay comparable.
    cols.push_back(std::clamp(m, xlo, xhi));
  }
  std::vector<int> rows;
  for (int y = h / 32; y < h - h / 32; y += ystep) rows.push_back(y);
  // One slot per stripe, four at most. Slots of stripes that do not run stay zero, and integer
  // sums make the total independent of the split.
  std::vector<int64_t> sums(4, 0);
  const int first_col = n / 32;
  RunStripes(static_cast<int>(rows.size()), [&](int i, int count) {
    int64_t s = 0;
    // Stripes take interleaved rows: with two stripes, one handles rows 0, 2, 4 and the other 1,
    // 3, 5 of the list.
    for (size_t r = size_t(i); r < rows.size(); r += size_t(count)) {
      const int y = rows[r];
      const int my = std::clamp(int(float((y - dy) - h / 2) / scale + float(h / 2) + 0.5f), ylo, yhi);
      const uint32_t* ra = a + int64_t(my) * n;
      const uint32_t* rb = b + int64_t(y) * n;
      int x = first_col;
      for (size_t c = 0; c < cols.size(); ++c, x += xstep) s += CellCost(ra[cols[c]], rb[x]);
    }
    sums[size_t(i)] = s;
  });
  return sums[0] + sums[1] + sums[2] + sums[3];
}

// Like PairCost at full size, but sampled inside a disc, since RotateInto fills the corners with
// pixels wrapped from the opposite side.
int64_t EdfEngine::RotationCost(const uint32_t* a, const uint32_t* b, int dx, int dy, float scale) {
  const int n = pw_, h = ph_;
  const float inv = 1.0f / scale;
  if (std::abs(dx) > n / 8 || std::abs(dy) > h / 8 || inv > 1.05f || inv < 0.95f) return kCostOut;
  const int cx = n / 2 - n / 32, cy = h / 2 - h / 32;
  // For 1024 x 768 the disc has centre (480, 360) and radius 312. The rotation centre (512, 384)
  // is 40 away, so no sampled point lies more than 352 from it, inside the half height of 384.
  const int r = (h < n ? h / 2 - h / 32 : n / 2 - n / 32) - std::min(n, h) / 16;
  const int xstep = std::max(n / 1000, 2), ystep = std::max(h / 1000, 2);
  std::vector<int> rows;
  for (int y = cy - r; y < cy + r; y += ystep) rows.push_back(y);
  std::vector<int64_t> sums(4, 0);
  RunStripes(static_cast<int>(rows.size()), [&](int i, int count) {
    int64_t s = 0;
    for (size_t k = size_t(i); k < rows.size(); k += size_t(count)) {
      const int y = rows[k];
      const int my = std::clamp(int(float((y - dy) - h / 2) / scale + float(h / 2) + 0.5f), 2, (cy + r) * 17 / 16);
      for (int x = cx - r; x < cx + r; x += xstep) {
        if (int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy) > int64_t(r) * r) continue;
        const int mx = std::clamp(int(float((x - dx) - n / 2) / scale + float(n / 2) + 0.5f), 2, (cx + r) * 17 / 16);
        // The clamps above come from the disc rather than the frame size, so these minimums keep
        // the index within the plane.
        s += CellCost(a[int64_t(std::min(my, h - 1)) * n + std::min(mx, n - 1)], b[int64_t(y) * n + x]);
      }
    }
    sums[size_t(i)] = s;
  });
  return sums[0] + sums[1] + sums[2] + sums[3];
}

// Finds the shift and scale that bring la onto lb, starting from identity at the coarsest level. A
// cancel leaves the values reached so far.
void EdfEngine::SearchPair(const uint32_t* const* la, const uint32_t* const* lb, const int* lw, const int* lh,
                           int levels, int& dx, int& dy, float& scale) {
  dx = dy = 0;
  scale = 1.0f;
  for (int l = levels - 1; l >= 0 && Running(); --l) {
    const int n = lw[l], h = lh[l];
    const auto cost = [&](int x, int y, float s) { return PairCost(la[l], lb[l], n, h, x, y, s); };
    // Alternates between shift and scale at one level until a scale pass changes nothing.
    for (;;) {
      int64_t best = cost(dx, dy, scale);
      for (bool changed = true; changed && Running();) {
        changed = false;
        for (int axis = 0; axis < 2; ++axis) {
          int bx = dx, by = dy;
          for (int d : {-1, 1}) {
            const int tx = axis == 0 ? dx + d : dx, ty = axis == 0 ? dy : dy + d;
            const int64_t c = cost(tx, ty, scale);
            // Only a strictly lower cost is accepted, so the descent cannot circle among equal
            // positions.
            if (c < best) best = c, bx = tx, by = ty;
          }
          if (bx != dx || by != dy) dx = bx, dy = by, changed = true;
        }
      }
      // The finest level refines the shift only; the scale stays as the coarser levels left it.
      if (l == 0 || !Running()) break;
      const int m = std::max(n, h);
      // One step lengthens the longer side by two cells, one at each end: for 64 cells q is 2 / 64
      // = 0.03125.
      const float q = float(m + 2) / float(m) - 1.0f;
      const float start = scale;
      // Scans upwards and moves on from each improvement. Equal costs are stepped over so a flat
      // stretch does not end the scan, and a worse one does.
      for (float s = scale + q;;) {
        const int64_t c = cost(dx, dy, s);
        if (c < best) {
          best = c, scale = s, s = scale + q;
        } else if (c == best) {
          s += q;
        } else {
          break;
        }
      }
      // The downward scan starts again from the scale before the upward one and goes on while the
      // cost does not rise. It replaces the result only if it beats the best found so far.
      int64_t prev = cost(dx, dy, start);
      for (float s = start - q;; s -= q) {
        const int64_t c = cost(dx, dy, s);
        if (c > prev) break;
        if (c < best) best = c, scale = s;
        prev = c;
      }
      // A new scale can move the best shift, so the shift search is repeated at this level.
      if (scale != start) continue;
      break;
    }
    if (l > 0) {
      // The shift is in cells of the current level. The integer ratio is 2 even for odd sizes, 65
      // / 32 for example, so a shift of 3 becomes 6.
      dx *= lw[l - 1] / lw[l];
      dy *= lh[l - 1] / lh[l];
    }
  }
}

void EdfEngine::WarpShiftScale(int m, double t, double u, double v) {
  // The frame is rewritten in place, so its old pixels are read from a copy.
  CopyPlane(m, 542);
  const uint32_t* src = Need(542);
  uint32_t* dst = Need(m);
  const int64_t cells = int64_t(pw_) * ph_;
  // Marks the whole plane as margin first; the loop below then overwrites just the image area.
  std::fill(dst, dst + cells, kEdfFlagMargin << 24);
  struct Tap {
    int whole, frac;
    bool limited;
  };
  // Splits a source position into a cell and a fraction in 1/2048 steps: 100.25 becomes 100 and
  // 512. The callers end the range one cell early so that the right or lower neighbour still lies
  // in the image.
  const auto tap = [](double X, int lo, int hi) {
    int whole = int(X);
    bool limited = false;
    if (whole < lo) whole = lo, limited = true;
    if (whole > hi) whole = hi, limited = true;
    const int frac = std::clamp(int((X - whole) * 2048), 0, 2048);
    return Tap{whole, frac, limited};
  };
  std::vector<Tap> cols(static_cast<size_t>(pw_));
  for (int x = 0; x < pw_; ++x) cols[size_t(x)] = tap(((x - t) - pw_ / 2) * v + pw_ / 2, margin_, margin_ + width_ - 2);
  Sweep(margin_, margin_ + height_, [&](int y) {
    const Tap row = tap(((y - u) - ph_ / 2) * v + ph_ / 2, margin_, margin_ + height_ - 2);
    const uint32_t* r0 = src + int64_t(row.whole) * pw_;
    const uint32_t* r1 = r0 + pw_;
    uint32_t* out = dst + int64_t(y) * pw_;
    const int64_t rf = row.frac;
    for (int x = margin_; x < margin_ + width_; ++x) {
      const Tap& c = cols[size_t(x)];
      const int64_t f = c.frac;
      const int64_t w00 = (2048 - f) * (2048 - rf), w10 = f * (2048 - rf), w01 = (2048 - f) * rf, w11 = f * rf;
      const uint32_t a = r0[c.whole], b = r0[c.whole + 1], d = r1[c.whole], e = r1[c.whole + 1];
      uint32_t cell = 0;
      for (int k = 0; k < 3; ++k) {
        // The four weights add up to 2048 x 2048 = 4194304, so this division restores the 0..255
        // range.
        const int64_t s = (w00 * chan(a, k) + w10 * chan(b, k) + w01 * chan(d, k) + w11 * chan(e, k)) / 4194304;
        cell |= uint32_t(std::min<int64_t>(s, 255)) << (8 * k);
      }
      // A flag on any of the four source cells carries over, and a position that had to be limited
      // is marked as margin.
      uint32_t flag = ((a | b | d | e) >> 24) & 255;
      if (row.limited || c.limited) flag |= kEdfFlagMargin;
      out[x] = cell | (flag << 24);
    }
  });
  ReleasePlane(542);
  ReleaseWrittenPlane(m);
  MirrorMargins(m);
}

void EdfEngine::AlignFrames() {
  if (frames_ < 2) return;
  align_dx.assign(size_t(frames_), 0);
  align_dy.assign(size_t(frames_), 0);
  align_scale.assign(size_t(frames_), 1.0f);
  align_angle.assign(size_t(frames_), 0.0);
  int lw[2][kMaxAlignLevels], lh[2][kMaxAlignLevels];
  const uint32_t* lp[2][kMaxAlignLevels];
  int levels = BuildAlignPyramid(Need(0), Need(540), lw[0], lh[0], lp[0]);
  // The two pyramid stores take turns: the later frame of one pair becomes the earlier frame of
  // the next, so each pyramid is built only once.
  int cur = 0;
  for (int k = 1; k < frames_; ++k) {
    if (!Running()) return;
    const int other = 1 - cur;
    levels = BuildAlignPyramid(Need(k), Need(540 + other), lw[other], lh[other], lp[other]);
    SearchPair(lp[other], lp[cur], lw[other], lh[other], levels, align_dx[size_t(k)], align_dy[size_t(k)],
               align_scale[size_t(k)]);
    ReleasePlane(k);
    ReleasePlane(540 + cur);
    cur = other;
  }
  ReleasePlane(0);
  ReleasePlane(540 + cur);
  double t = 0, u = 0, v = 1;
  // Adds up the pair results from the end. With three frames and dx of 2 for frame 1 and 3 for
  // frame 2, frame 1 gets t = -3 and frame 0 gets t = -5. The last frame is the target and is not
  // warped.
  for (int m = frames_ - 2; m >= 0 && Running(); --m) {
    t -= align_dx[size_t(m + 1)];
    u -= align_dy[size_t(m + 1)];
    v *= align_scale[size_t(m + 1)];
    // A frame that already fits is left alone, which avoids blurring it by resampling.
    if (t == 0 && u == 0 && v > 0.9999 && v < 1.0001) continue;
    WarpShiftScale(m, t, u, v);
  }
  // Also reaches the last frame and those skipped above, which did not go through WarpShiftScale.
  for (int f = 0; f < frames_; ++f) MirrorMargins(f);
}

// Nearest-cell rotation about the centre in fixed point, quick enough to repeat for each trial
// angle. Cells that fall outside are taken from the opposite side.
void EdfEngine::RotateInto(const uint32_t* src, uint32_t* dst, double theta) {
  const int64_t c = int64_t(std::cos(theta) * 2048), s = int64_t(std::sin(theta) * 2048);
  const int W = pw_, H = ph_;
  // The second modulo handles negative indices: -1 with n = 8 becomes 7.
  const auto wrap = [](int64_t i, int n) { return int((i % n + n) % n); };
  Sweep(0, W, [&](int x) {
    const int64_t ax = 2 * (x - W / 2) + 1;
    for (int y = 0; y < H; ++y) {
      const int64_t ay = 2 * (y - H / 2) + 1;
      // Coordinates are doubled and offset by one to address cell centres, hence the shift by 12
      // for an 11-bit factor. At angle 0, three rows below the centre gives 7 * 2048 + 1024 =
      // 15360, which shifts down to 3, so the picture is copied unchanged.
      const int64_t R = ay * c - ax * s + 1024, C = ax * c + ay * s + 1024;
      const int sy = wrap(H + H / 2 + (R >> 12), H), sx = wrap(W + W / 2 + (C >> 12), W);
      dst[int64_t(y) * W + x] = src[int64_t(sy) * W + sx];
    }
  });
}

// angle is in hundredths of a degree and scale10000 in ten-thousandths. Each target cell is mapped
// back into the source and blended from four neighbours.
void EdfEngine::WarpRotated(int f, double dx, double dy, int cx, int cy, int scale10000, int angle) {
  CopyPlane(f, kPlaneWork);
  const uint32_t* src = Need(kPlaneWork);
  uint32_t* dst = Need(f);
  const double phi = (36000 - angle) * kTwoPi / 36000;
  // The caller passes the reciprocal of the accumulated scale, so this turns it back, apart from
  // the cut to four decimals: 1.02 arrives as 9803 and becomes about 1.0201.
  const double k = 1.0 / (scale10000 / 10000.0);
  const double sn = std::sin(phi), cs = std::cos(phi);
  const int W = pw_, H = ph_;
  Sweep(0, W, [&](int x) {
    for (int y = 0; y < H; ++y) {
      const double a = (x - cx) * k, b = (y - cy) * k;
      double X = b * sn + a * cs + cx - dx, Y = b * cs - a * sn + cy - dy;
      bool wrapped = false;
      while (X < 0) X += W, wrapped = true;
      while (X >= W) X -= W, wrapped = true;
      while (Y < 0) Y += H, wrapped = true;
      while (Y >= H) Y -= H, wrapped = true;
      const int x0 = std::min(int(X), W - 1), y0 = std::min(int(Y), H - 1);
      const int x1 = (x0 + 1) % W, y1 = (y0 + 1) % H;
      const double fx = X - x0, fy = Y - y0;
      const uint32_t p00 = src[int64_t(y0) * W + x0], p10 = src[int64_t(y0) * W + x1];
      const uint32_t p01 = src[int64_t(y1) * W + x0], p11 = src[int64_t(y1) * W + x1];
      uint32_t cell = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const double v = (chan(p00, ch) * (1 - fx) + chan(p10, ch) * fx) * (1 - fy) +
                         (chan(p01, ch) * (1 - fx) + chan(p11, ch) * fx) * fy;
        cell |= uint32_t(std::clamp(v, 0.0, 255.0)) << (8 * ch);
      }
      // A wrapped position shows content from the opposite edge, so the cell is marked as margin
      // whatever flags its sources had.
      const uint32_t flag = wrapped ? kEdfFlagMargin : (((p00 | p10 | p01 | p11) >> 24) & 255);
      dst[int64_t(y) * W + x] = cell | (flag << 24);
    }
  });
  ReleasePlane(kPlaneWork);
  ReleaseWrittenPlane(f);
}

void EdfEngine::AlignFramesRotating(int32_t limit) {
  if (frames_ < 2) return;
  align_dx.assign(size_t(frames_), 0);
  align_dy.assign(size_t(frames_), 0);
  align_scale.assign(size_t(frames_), 1.0f);
  align_angle.assign(size_t(frames_), 0.0);
  int lwb[kMaxAlignLevels], lhb[kMaxAlignLevels], lwr[kMaxAlignLevels], lhr[kMaxAlignLevels];
  const uint32_t *lpb[kMaxAlignLevels], *lpr[kMaxAlignLevels];
  for (int k = 1; k < frames_; ++k) {
    if (!Running()) return;
    // The earlier frame's pyramid is rebuilt from the unrotated frame for every pair.
    const uint32_t* before = Need(k - 1);
    BuildAlignPyramid(before, Need(kPlaneWork), lwb, lhb, lpb);
    const uint32_t* frame = Need(k);
    uint32_t* rotated = Need(542);
    uint32_t* rotated_store = Need(541);
    struct Eval {
      int64_t cost;
      int dx, dy;
      float scale;
    };
    // Judges one angle by rotating the untouched frame, searching shift and scale again from
    // scratch and costing the result on the disc. Each call is therefore a full pair search.
    const auto eval = [&](double angle) {
      RotateInto(frame, rotated, angle);
      const int levels = BuildAlignPyramid(rotated, rotated_store, lwr, lhr, lpr);
      Eval e{};
      SearchPair(lpr, lpb, lwr, lhr, levels, e.dx, e.dy, e.scale);
      e.cost = RotationCost(rotated, before, e.dx, e.dy, e.scale);
      return e;
    };
    // limit sets the first step, not a bound on the angle: 50 starts with half a degree, and w may
    // still move further.
    double w = 0, D = std::max(1, limit) * kTwoPi / 36000;
    Eval centre = eval(w);
    bool centre_known = true;
    // The cap ends a search that keeps moving without meeting either of the stop tests below.
    for (int guard = 0; guard < 200 && Running(); ++guard) {
      if (!centre_known) centre = eval(w), centre_known = true;
      const Eval left = eval(w - D), right = eval(w + D);
      const double cl = double(left.cost), cr = double(right.cost), cc = double(centre.cost);
      bool old_best = true;
      if (left.cost < centre.cost && left.cost <= right.cost) {
        centre = left, w -= D, old_best = false;
      } else if (right.cost < centre.cost) {
        centre = right, w += D, old_best = false;
      }
      const double cb = double(centre.cost);
      // The vertex of a parabola through the three costs refines the angle; a zero denominator
      // means there is no curvature to use. With costs 120, 90 and 100 it is 20 * (D / 2) / 40, a
      // move of D / 4 towards the cheaper side.
      if (cl + cr != 2 * cb) {
        const double vertex = (cl - cr) * (D / 2) / (cr + cl - 2 * cb) + w;
        if (std::abs(vertex - w) < D / 2 && vertex != w) {
          // centre still describes the old angle after this move, so it has to be evaluated again
          // before it is used.
          w = vertex, centre_known = false;
          D /= 2;
        }
      }
      if (old_best) D /= 2;
      // Stops once the step is below a thousandth of a degree.
      if (D * 360000 / kTwoPi < 1) break;
      // Also stops when both neighbours lie within a tenth of a percent of the centre cost, where
      // smaller steps would tell little.
      if (std::abs(cl - cc) <= cc / 1000 && std::abs(cr - cc) <= cc / 1000) break;
    }
    // The loop can end straight after a vertex move, so the shift and scale are measured again to
    // belong to the stored angle.
    if (!centre_known) centre = eval(w);
    align_dx[size_t(k)] = centre.dx;
    align_dy[size_t(k)] = centre.dy;
    align_scale[size_t(k)] = centre.scale;
    align_angle[size_t(k)] = w;
    for (int id : {k - 1, int(kPlaneWork), k, 542, 541}) ReleasePlane(id);
  }
  double t = 0, u = 0, s = 1, phi = 0;
  for (int m = frames_ - 2; m >= 0 && Running(); --m) {
    t -= align_dx[size_t(m + 1)];
    u -= align_dy[size_t(m + 1)];
    s *= align_scale[size_t(m + 1)];
    phi -= align_angle[size_t(m + 1)];
    // WarpRotated subtracts the angle from 36000 again, so the two subtractions cancel: phi = 0.02
    // is 114 hundredths, is passed as 35886 and is used as 114. Unlike AlignFrames, this loop has
    // no shortcut for frames that already fit.
    WarpRotated(m, t, u, pw_ / 2, ph_ / 2, int(1.0 / s * 10000), 36000 - int(phi * 36000 / kTwoPi));
  }
  for (int f = 0; f < frames_; ++f) MirrorMargins(f);
}

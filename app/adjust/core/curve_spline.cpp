/*
 * Fits a uniform cubic B-spline through the given points and walks it as a chain of whole-number
 * samples. FitCurveSpline checks the input, drops repeated neighbours and sends one point to a
 * single sample, two to Line and more to Spline. Spline turns each span into one cubic per
 * coordinate, splits it where the faster axis changes, and asks Solver for the parameter at each
 * whole step along that axis. Samples go straight into one static buffer, so a fit overwrites the
 * previous one; the published count stays 0 until a fit has succeeded.
 */
#include "app/adjust/core/curve_spline.h"

#include <algorithm>
#include <cmath>

namespace {

CurvePoint g_samples[kCurveMaxSamples];
int g_sample_count = 0;

constexpr double kTiny = 1e-11;
// Lies past the end of the parameter range 0..1, so a search that finds nothing ends the walk of a
// piece by the same test as a crossing beyond it.
constexpr double kNoRoot = 2.0;
constexpr double kTwoPiThird = 2.0943951023931953;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kThird = 0.3333333333333333;

// Result codes of the inner steps.
enum Code { kDone = 0, kBufferFull = 1, kUnsolvable = 2 };

// Coordinates the fit takes: far beyond the editor's 0..255, and small enough that no sample of a
// curve through them leaves the range of an int.
constexpr int32_t kMaxCoordinate = 1 << 20;

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. The limits come before the
// cast because converting a double outside the range of int is undefined.
int Round(double v) {
  const double r = std::floor(v + 0.5);
  if (!(r > -1e9)) return -1000000000;   // also NaN: a sample far outside, never undefined
  if (r > 1e9) return 1000000000;
  return static_cast<int>(r);
}
int Sign(double v) {
  return v > 0 ? 1 : -1;
}

struct Vec {
  double x, y;
};

// The samples being written; every append is checked against the buffer's end.
struct Raster {
  int n = 0;
  int code = kDone;
  bool Append(int x, int y) {
    if (n >= kCurveMaxSamples) {
      code = kBufferFull;
      return false;
    }
    g_samples[n++] = {x, y};
    return true;
  }
  // Needs at least one sample; Line and Spline append their start point before they call it.
  const CurvePoint& Last() const { return g_samples[n - 1]; }
};

// Steps one pixel at a time along the longer axis and adds the slope to the other. From (0,0) to
// (4,2) the slope is 0.5 and the samples are (0,0), (1,1), (2,1), (3,2), (4,2). p and q must
// differ: with both differences zero the second branch would divide zero by zero and step away
// from q.x.
bool Line(Raster& out, CurvePoint p, CurvePoint q) {
  if (!out.Append(p.x, p.y)) return false;
  const int dx = q.x - p.x, dy = q.y - p.y;
  if (std::abs(dy) > std::abs(dx)) {
    double x = p.x;
    int y = p.y;
    const double step = static_cast<double>(dx) / std::abs(dy);
    while (y != q.y) {
      x += step;
      const int m = Round(x);
      const CurvePoint last = out.Last();
      if (std::abs(m - last.x) > 1 && !out.Append(m < last.x ? m + 1 : m - 1, last.y)) return false;
      y += Sign(dy);
      if (!out.Append(m, y)) return false;
    }
    // The summed steps carry rounding errors and may end beside the target, so the exact end point
    // is added when it was missed.
    if (out.Last().x != q.x && !out.Append(q.x, q.y)) return false;
  } else {
    double y = p.y;
    int x = p.x;
    int k = p.y;
    const double step = static_cast<double>(dy) / std::abs(dx);
    do {
      y += step;
      k = Round(y);
      const CurvePoint last = out.Last();
      if (std::abs(k - last.y) > 1 && !out.Append(last.x, k < last.y ? k + 1 : k - 1)) return false;
      x += Sign(dx);
      if (!out.Append(x, k)) return false;
    } while (x != q.x);
    if (k != q.y && !out.Append(q.x, q.y)) return false;
  }
  return true;
}

// Control points P[0..n+1] of the spline through D[0..n-1] (one coordinate), by elimination of the
// tridiagonal system from the first row down and back substitution.
void ControlPoints(const double* d, int n, double* p) {
  // After elimination row i reads P[i] + c[i] P[i+1] = r[i]. For D = 0, 1, 4 this gives c[2] = 0.2
  // and r[2] = 1.4, and the result is P = 2/3, -1/3, 2/3, 11/3, 26/3.
  double c[kCurveMaxPoints + 2], r[kCurveMaxPoints + 2];
  // Row 1: P1 - P2 = D0 - D1.
  c[1] = -1.0;
  r[1] = d[0] - d[1];
  for (int i = 2; i <= n - 1; ++i) {   // P[i-1] + 4 P[i] + P[i+1] = 6 D[i-1]
    const double denom = 4.0 - c[i - 1];
    c[i] = 1.0 / denom;
    r[i] = (6.0 * d[i - 1] - r[i - 1]) / denom;
  }
  // Row n: -P[n-1] + P[n] = D[n-1] - D[n-2].
  const double denom = 1.0 + c[n - 1];
  // With n = 2 the divisor would be 1 - 1 = 0, which is why two points take the straight line
  // instead; n must be at least 3.
  p[n] = (d[n - 1] - d[n - 2] + r[n - 1]) / denom;
  for (int i = n - 1; i >= 1; --i) p[i] = r[i] - c[i] * p[i + 1];
  // The outer control points follow from P[0] + 4 P[1] + P[2] = 6 D[0] and its mirror image, so
  // the curve starts and ends exactly on the data.
  p[0] = 6.0 * d[0] - 4.0 * p[1] - p[2];
  p[n + 1] = 6.0 * d[n - 1] - 4.0 * p[n] - p[n - 1];
}

// Roots of a t^2 + 2 b t + c strictly inside (0, 1).
int QuadRoots(double a, double b, double c, double* roots) {
  int found = 0;
  auto keep = [&](double t) {
    if (t > 0.0 && t < 1.0) roots[found++] = t;
  };
  if (std::fabs(a) > kTiny) {
    const double e = b * b - a * c;
    if (e >= 0) {
      const double q = b >= 0 ? -(b + std::sqrt(e)) : std::sqrt(e) - b;
      keep(q / a);
      // With b and c both zero this is 0 / 0; the NaN fails the comparisons in keep and is
      // dropped.
      keep(c / q);
    } else if (e > -kTiny) {
      keep(-b / a);
    }
  } else if (std::fabs(b) > kTiny) {
    keep(c / (-2.0 * b));
  }
  return found;
}

// pow gives NaN for a negative base with a fractional exponent, so the root is taken of the size
// and the sign put back.
double Cbrt(double v) {
  const double r = std::pow(std::fabs(v), kThird);
  return v < 0 ? -r : r;
}

// Finds the parameters at which a3 t^3 + a2 t^2 + a1 t + a0 reaches a value, in closed form.
struct Solver {
  enum Kind { kNone, kCubic, kQuadratic, kLinear } kind = kNone;
  double e = 0, p = 0, p3 = 0, q0 = 0, k = 0, R = 0, Q = 0, u = 0;

  bool Prepare(double a3, double a2, double a1, double a0) {
    if (std::fabs(a3) > kTiny) {
      kind = kCubic;
      e = a2 / (3.0 * a3);
      p = (a1 - e * a2) / (3.0 * a3);
      p3 = p * p * p;
      q0 = ((0.5 * a1 - e * a2 / 3.0) * e - 0.5 * a0) / a3;
      k = 0.5 / a3;
      if (p < 0) {
        R = 2.0 * std::sqrt(-p);
        Q = std::sqrt(-p3);
      }
    } else if (std::fabs(a2) > kTiny) {
      kind = kQuadratic;
      u = a1 / (-2.0 * a2);
      k = 1.0 / a2;
      q0 = u * u - a0 / a2;
    } else if (std::fabs(a1) > kTiny) {
      kind = kLinear;
      k = 1.0 / a1;
      q0 = -a0 / a1;
    } else {
      kind = kNone;
      return false;
    }
    return true;
  }

  // The smallest root above l for the prepared value w (capped at 2).
  double Smallest(double w, double l) const {
    double best = kNoRoot;
    // The comparison with l is strict, so the crossing just used is not found again when the
    // search goes on from it.
    auto consider = [&](double t) {
      if (t > l && t < best) best = t;
    };
    switch (kind) {
      case kCubic: {
        // The shift by e removes the square term and leaves z^3 + 3 p z = 2 w. For t^3 = 0.125, w
        // is 0.0625 and D is w squared, so the root is Cbrt(0.125) + Cbrt(0) = 0.5.
        const double D = w * w + p3;
        if (D < 0) {
          // Three real roots. D < 0 implies p < 0, so R and Q have been set, and |w| < Q keeps the
          // argument of acos within -1..1.
          const double g = std::acos(w / Q) / 3.0;
          for (double angle : {g, g + kTwoPiThird, g + 2 * kTwoPiThird}) {
            if (angle > kPi) angle = kTwoPi - angle;
            consider(R * std::cos(angle) - e);
          }
        } else if (D > 0) {
          const double sq = std::sqrt(D);
          consider(Cbrt(w + sq) + Cbrt(w - sq) - e);
        } else {
          const double z = -Cbrt(w);
          consider(z - e);
          consider(-2.0 * z - e);
        }
        break;
      }
      case kQuadratic:
        if (w > -kTiny) {
          // A w slightly below zero is taken as zero, so a value that just touches the parabola's
          // peak still counts as reached.
          const double sq = w > 0 ? std::sqrt(w) : 0.0;
          consider(u + sq);
          consider(u - sq);
        }
        break;
      case kLinear: consider(w); break;
      case kNone: break;
    }
    return best;
  }
};

struct Poly {
  double a3, a2, a1, a0;
  double At(double t) const { return ((a3 * t + a2) * t + a1) * t + a0; }
  double Slope(double t) const { return (3.0 * a3 * t + 2.0 * a2) * t + a1; }
};

// Span j runs from D[j] at t = 0 to D[j+1] at t = 1. The last sample carries over from span to
// span, which keeps the chain connected. n must be at least 3 for ControlPoints.
bool Spline(Raster& out, const Vec* d, int n) {
  double px[kCurveMaxPoints + 2], py[kCurveMaxPoints + 2], dx[kCurveMaxPoints], dy[kCurveMaxPoints];
  for (int i = 0; i < n; ++i) dx[i] = d[i].x, dy[i] = d[i].y;
  ControlPoints(dx, n, px);
  ControlPoints(dy, n, py);
  if (!out.Append(Round((4 * px[1] + px[0] + px[2]) / 6), Round((4 * py[1] + py[0] + py[2]) / 6))) return false;

  for (int j = 0; j <= n - 2; ++j) {
    // The B-spline basis written as powers of t. The control points of 0, 1, 4 give a3 = 0, a2 =
    // 1, a1 = 0, a0 = 0 for the first span, which is t^2.
    auto coefficients = [j](const double* c) {
      const double A = c[j], B = c[j + 1], C = c[j + 2], E = c[j + 3];
      return Poly{((B - C) * 3 + (E - A)) / 6, (A - 2 * B + C) * 0.5, (C - A) * 0.5, (4 * B + A + C) / 6};
    };
    const Poly x = coefficients(px), y = coefficients(py);
    double breaks[5];
    // The two slopes are equal in size where their sum or their difference is zero. Between such
    // parameters one axis stays the faster, so it can be stepped pixel by pixel. Two roots from
    // each call and the closing 1.0 fill the five places at most.
    int nb = QuadRoots(3 * (x.a3 + y.a3), x.a2 + y.a2, x.a1 + y.a1, breaks);
    nb += QuadRoots(3 * (y.a3 - x.a3), y.a2 - x.a2, y.a1 - x.a1, breaks + nb);
    const bool has_breaks = nb > 0;
    breaks[nb++] = 1.0;
    for (int i = 1; i < nb; ++i)   // at most five parameters: sorted by insertion
      for (int k = i; k > 0 && breaks[k - 1] > breaks[k]; --k) std::swap(breaks[k - 1], breaks[k]);

    auto along_y = [&](double lo, double hi) {
      const double m = (lo + hi) * 0.5;
      return std::fabs(y.Slope(m)) >= std::fabs(x.Slope(m));
    };
    const bool first_y = along_y(0.0, breaks[0]);
    Solver sx, sy;
    // Prepare fails for a constant coordinate. Without breaks just the faster axis is solved, so a
    // vertical or horizontal span passes as long as the other solver is left alone.
    if ((has_breaks || !first_y) && !sx.Prepare(x.a3, x.a2, x.a1, x.a0)) {
      out.code = kUnsolvable;
      return false;
    }
    if ((has_breaks || first_y) && !sy.Prepare(y.a3, y.a2, y.a1, y.a0)) {
      out.code = kUnsolvable;
      return false;
    }

    double l = 0.0, lo = 0.0;
    for (int b = 0; b < nb; ++b) {
      const double h = breaks[b];
      const bool major_y = along_y(lo, h);
      const Poly& major = major_y ? y : x;
      const Poly& minor = major_y ? x : y;
      const Solver& solver = major_y ? sy : sx;
      const double mid = (lo + h) * 0.5;
      // One direction holds for the whole piece: the larger slope can be zero only where both are,
      // and such a parameter is itself a break.
      const int dir = major.Slope(mid) > 0 ? 1 : -1;
      const CurvePoint cur = out.Last();
      int target = (major_y ? cur.y : cur.x) + dir;
      double w = target * solver.k + solver.q0;
      for (;;) {
        const double r = solver.Smallest(w, l);
        if (r > h) break;
        const int k = Round(minor.At(r));
        const CurvePoint now = out.Last();
        const int cur_major = major_y ? now.y : now.x, cur_minor = major_y ? now.x : now.y;
        // The first step of a piece may move the slower axis by two. From 5 to k = 7, a sample at
        // 6 on the old major position closes the gap.
        if (std::abs(k - cur_minor) > 1) {
          const int gap = cur_minor > k ? k + 1 : k - 1;
          if (!(major_y ? out.Append(gap, cur_major) : out.Append(cur_major, gap))) return false;
        }
        if (!(major_y ? out.Append(k, target) : out.Append(target, k))) return false;
        l = r;
        target += dir;
        w += dir * solver.k;
      }
      lo = h;
    }
    // At t = 1 each cubic is the sum of its coefficients, the next data point. Its crossing can be
    // missed by rounding, so the point is added here unless the chain already ends on it.
    const int X = Round(x.a0 + x.a1 + x.a2 + x.a3), Y = Round(y.a0 + y.a1 + y.a2 + y.a3);
    CurvePoint cur = out.Last();
    if (cur.x != X || cur.y != Y) {
      if (std::abs(cur.x - X) > 1) {
        if (!out.Append(cur.x > X ? X + 1 : X - 1, cur.y)) return false;
        cur = out.Last();
      }
      if (std::abs(cur.y - Y) > 1 && !out.Append(cur.x, cur.y > Y ? Y + 1 : Y - 1)) return false;
      if (!out.Append(X, Y)) return false;
    }
  }
  return true;
}

}   // namespace

bool FitCurveSpline(const CurvePoint* points, int count) {
  // Cleared first, so each failing return below leaves a count of 0.
  g_sample_count = 0;
  if (points == nullptr || count < 1 || count > kCurveMaxPoints) return false;
  Vec kept[kCurveMaxPoints];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (std::abs(points[i].x) > kMaxCoordinate || std::abs(points[i].y) > kMaxCoordinate) return false;
    const Vec v{static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
    // Only the last kept point is compared, so a point that returns later in the list stays.
    if (n > 0 && kept[n - 1].x == v.x && kept[n - 1].y == v.y) continue;
    kept[n++] = v;
  }
  Raster out;
  bool ok;
  if (n == 1) {
    ok = out.Append(points[0].x, points[0].y);
  } else if (n == 2) {
    ok = Line(out, {static_cast<int32_t>(kept[0].x), static_cast<int32_t>(kept[0].y)},
              {static_cast<int32_t>(kept[1].x), static_cast<int32_t>(kept[1].y)});
  } else {
    ok = Spline(out, kept, n);
  }
  if (!ok || out.code != kDone) return false;
  g_sample_count = out.n;
  return true;
}

// Not null even after a failed fit, when the buffer may hold samples of the abandoned attempt; the
// count alone tells how many may be read.
const CurvePoint* CurveSplineSamples() {
  return g_samples;
}
int CurveSplineSampleCount() {
  return g_sample_count;
}

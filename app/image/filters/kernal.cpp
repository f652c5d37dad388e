#include "app/image/filters/kernal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/image/filters/pixels.h"

using zv::filters::clamp_byte;
using zv::filters::PixelRows;

namespace {

size_t name_length(const char16_t* name) {
  size_t n = 0;
  if (name != nullptr)
    while (name[n] != 0) ++n;
  return n;
}

// ---- The built-in table ----

struct KernalStore {
  std::u16string name;
  std::vector<KernalPoint> points;
  std::vector<int32_t> weights;
  KERNAL record{};
};

// Cell (column, row) of the grid counted from its top-left corner; a weight, or nothing for no point.
using CellFn = std::function<std::optional<int32_t>(int, int)>;

KernalStore make(const char16_t* name, int width, int height, int ax, int ay, int bias, const CellFn& cell) {
  KernalStore s;
  s.name = name;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      if (auto w = cell(col, row)) {
        s.points.push_back({col - ax, ay - row});
        s.weights.push_back(*w);
      }
  s.record = {width, height, ax, ay, static_cast<int32_t>(s.points.size()), bias, nullptr, nullptr, nullptr};
  return s;
}

// An N x N kernel anchored at its centre.
KernalStore square(const char16_t* name, int n, const CellFn& cell) {
  return make(name, n, n, (n - 1) / 2, (n - 1) / 2, 0, cell);
}

// A kernel written as rows from the top separated by "/", "." for a cell without a point.
KernalStore grid(const char16_t* name, int n, const char* text, int bias = 0) {
  std::vector<std::vector<std::optional<int32_t>>> rows(1);
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    if (token == "/")
      rows.emplace_back();
    else if (token == ".")
      rows.back().emplace_back();
    else
      rows.back().emplace_back(std::stoi(token));
  }
  KernalStore k = square(name, n, [&](int c, int r) { return rows[r][c]; });
  k.record.bias = bias;
  return k;
}

// Distance of a cell from the nearest border of an N x N grid, per axis.
int edge(int v, int n) {
  return v < n - 1 - v ? v : n - 1 - v;
}
bool in_circle5(int c, int r) {
  return !(edge(c, 5) == 0 && edge(r, 5) == 0);
}
bool in_circle7(int c, int r) {
  return edge(c, 7) + edge(r, 7) > 1;
}
bool in_circle11(int c, int r) {
  static const int half[11] = {2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2};
  return std::abs(c - 5) <= half[r];
}
bool in_circle(int n, int c, int r) {
  switch (n) {
    case 5: return in_circle5(c, r);
    case 7: return in_circle7(c, r);
    case 11: return in_circle11(c, r);
    default: return true;
  }
}
bool inner3(int n, int c, int r) {
  return std::abs(c - n / 2) <= 1 && std::abs(r - n / 2) <= 1;
}
bool edge_neighbour(int n, int c, int r) {
  return std::abs(c - n / 2) + std::abs(r - n / 2) == 1;
}

std::optional<int32_t> point0(bool present) {
  return present ? std::optional<int32_t>(0) : std::nullopt;
}

// A centre-weighted kernel over a circle shape: the centre, an inner ring (the four edge neighbours
// at 5x5, the rest of the inner 3 x 3 block at 7x7) and the outer cells.
KernalStore ringed(const char16_t* name, int n, int outer, int inner, int centre) {
  return square(name, n, [=](int c, int r) -> std::optional<int32_t> {
    if (!in_circle(n, c, r)) return std::nullopt;
    if (c == n / 2 && r == n / 2) return centre;
    const bool in = n == 5 ? edge_neighbour(n, c, r) : n == 7 ? inner3(n, c, r) : false;
    return in ? inner : outer;
  });
}

KernalStore centred(const char16_t* name, int n, bool circle, int outer, int centre) {
  return square(name, n, [=](int c, int r) -> std::optional<int32_t> {
    if (circle && !in_circle(n, c, r)) return std::nullopt;
    return (c == n / 2 && r == n / 2) ? centre : outer;
  });
}

KernalStore horzedge(const char16_t* name, int n) {
  return square(name, n, [=](int, int r) -> std::optional<int32_t> {
    if (r == n / 2) return std::nullopt;
    return r < n / 2 ? -1 : 1;
  });
}
KernalStore vertedge(const char16_t* name, int n) {
  return square(name, n, [=](int c, int) -> std::optional<int32_t> {
    if (c == n / 2) return std::nullopt;
    return c < n / 2 ? -1 : 1;
  });
}
KernalStore lopass_full(const char16_t* name, int n) {
  return square(name, n, [](int, int) { return std::optional<int32_t>(1); });
}
KernalStore lopass_ring3(const char16_t* name) {
  return square(name, 3, [](int c, int r) -> std::optional<int32_t> {
    if (c == 1 && r == 1) return std::nullopt;
    return 1;
  });
}
KernalStore element(const char16_t* name, int n, const std::function<bool(int, int)>& in) {
  return square(name, n, [&](int c, int r) { return point0(in(c, r)); });
}
KernalStore row_element(const char16_t* name, int n) {
  return make(name, n, 1, n / 2, 0, 0, [](int, int) { return std::optional<int32_t>(0); });
}

struct BuiltinTable {
  std::vector<KernalStore> kernels;   // 45 of the table, then gauss 3x3, 5x5, 7x7

  BuiltinTable() {
    auto full = [](int, int) { return true; };
    auto& k = kernels;
    k.push_back(element(u"Circle 3x3", 3, full));
    k.push_back(element(u"Circle 5x5", 5, in_circle5));
    k.push_back(element(u"Circle 7x7", 7, in_circle7));
    k.push_back(element(u"Circle 11x11", 11, in_circle11));
    k.push_back(make(u"Colomn 1x3", 1, 3, 0, 1, 0, [](int, int) { return std::optional<int32_t>(0); }));
    k.push_back(element(u"Cross 3x3", 3, [](int c, int r) { return c == 1 || r == 1; }));
    k.push_back(centred(u"hipass 3x3", 3, false, -1, 9));
    k.push_back(centred(u"hipass 5x5", 5, true, -1, 21));
    k.push_back(centred(u"hipass 7x7", 7, true, -1, 37));
    k.push_back(grid(u"higauss 5x5", 5, ". -1 -1 -1 . / -1 . 2 . -1 / -1 2 5 2 -1 / -1 . 2 . -1 / . -1 -1 -1 ."));
    k.push_back(grid(u"higauss 7x7", 7,
                     ". . -1 -1 -1 . . / . -1 -1 . -1 -1 . / -1 -1 2 4 2 -1 -1 / -1 . 4 10 4 . -1 / "
                     "-1 -1 2 4 2 -1 -1 / . -1 -1 . -1 -1 . / . . -1 -1 -1 . ."));
    k.push_back(grid(u"higauss 9x9", 9,
                     "-1 . -1 -3 -4 -3 -1 . -1 / . -2 -7 -8 -7 -8 -7 -2 . / -1 -7 -5 3 7 3 -5 -7 -1 / "
                     "-3 -8 3 19 27 19 3 -8 -3 / -4 -7 7 27 42 27 7 -7 -4 / -3 -8 3 19 27 19 3 -8 -3 / "
                     "-1 -7 -5 3 7 3 -5 -7 -1 / . -2 -7 -8 -7 -8 -7 -2 . / -1 . -1 -3 -4 -3 -1 . -1"));
    k.push_back(grid(u"horzedge 3x3", 3, "-1 -2 -1 / . . . / 1 2 1"));
    k.push_back(horzedge(u"horzedge 5x5", 5));
    k.push_back(horzedge(u"horzedge 7x7", 7));
    k.push_back(centred(u"laplace 3x3", 3, false, -1, 8));
    k.push_back(grid(u"laplace 5x5", 5, ". -1 -1 -1 . / -1 . 1 . -1 / -1 1 8 1 -1 / -1 . 1 . -1 / . -1 -1 -1 ."));
    k.push_back(centred(u"laplace 7x7", 7, false, -1, 48));
    k.push_back(lopass_ring3(u"lopass 3x3"));
    k.push_back(lopass_full(u"lopass 5x5", 5));
    k.push_back(lopass_full(u"lopass 7x7", 7));
    k.push_back(element(u"Ring 3x3", 3, [](int c, int r) { return !(c == 1 && r == 1); }));
    k.push_back(element(u"Ring 5x5", 5,
                        [](int c, int r) { return in_circle5(c, r) && !(std::abs(c - 2) + std::abs(r - 2) <= 1); }));
    k.push_back(element(u"Ring 7x7", 7, [](int c, int r) { return in_circle7(c, r) && !inner3(7, c, r); }));
    k.push_back(row_element(u"Row 3x1", 3));
    k.push_back(row_element(u"Row 5x1", 5));
    k.push_back(row_element(u"Row 7x1", 7));
    k.push_back(grid(u"sculpt ", 3, "-1 . . / . . . / . . 1", 128));
    k.push_back(make(u"Square 2x2", 2, 2, 0, 0, 0, [](int, int) { return std::optional<int32_t>(0); }));
    k.push_back(element(u"Square 3x3", 3, full));
    k.push_back(element(u"Square 5x5", 5, full));
    k.push_back(element(u"Square 7x7", 7, full));
    k.push_back(centred(u"tophat 3x3", 3, false, -1, 8));
    k.push_back(ringed(u"tophat 5x5", 5, -1, 3, 4));
    k.push_back(ringed(u"tophat 7x7", 7, -1, 3, 4));
    k.push_back(centred(u"unsharp 3x3", 3, false, -1, 17));
    k.push_back(centred(u"unsharp 5x5", 5, false, -1, 49));
    k.push_back(centred(u"unsharp 7x7", 7, false, -1, 97));
    k.push_back(lopass_ring3(u"variance 3x3"));
    k.push_back(grid(u"vertedge 3x3", 3, "-1 . 1 / -2 . 2 / -1 . 1"));
    k.push_back(vertedge(u"vertedge 5x5", 5));
    k.push_back(vertedge(u"vertedge 7x7", 7));
    k.push_back(centred(u"well 3x3", 3, false, 1, -8));
    k.push_back(ringed(u"well 5x5", 5, 1, -3, -4));
    k.push_back(ringed(u"well 7x7", 7, 1, -3, -4));
    k.push_back(grid(u"gauss 3x3", 3, "1 2 1 / 2 4 2 / 1 2 1"));
    k.push_back(grid(u"gauss 5x5", 5, "1 1 2 1 1 / 1 2 4 2 1 / 2 4 8 4 2 / 1 2 4 2 1 / 1 1 2 1 1"));
    k.push_back(grid(u"gauss 7x7", 7,
                     "1 1 2 2 2 1 1 / 1 2 2 4 2 2 1 / 2 2 4 8 4 2 2 / 2 4 8 16 8 4 2 / 2 2 4 8 4 2 2 / "
                     "1 2 2 4 2 2 1 / 1 1 2 2 2 1 1"));
    // The stores no longer move: point the records at their arrays.
    for (auto& s : kernels) {
      s.record.points = s.points.data();
      s.record.weights = s.weights.data();
      s.record.name = s.name.data();
    }
  }
};

const BuiltinTable& builtin_table() {
  static const BuiltinTable table;
  return table;
}

// ---- Convolution ----

constexpr size_t kConvChunk = 1024;   // columns of accumulators kept in the first-level cache

// v / sum, blended with the centre value by strength, biased and limited. |v| and every numerator
// stay below 2^24 on this path, so single-precision quotients truncate to the exact integer ones.
template <typename Acc>
[[gnu::always_inline]] inline void finish(const Acc* a, const uint8_t* centre, uint8_t* out, size_t n, int32_t sum,
                                          int strength, int bias) {
  const float fsum = static_cast<float>(sum);
  const bool blend = strength != 10;
  for (size_t i = 0; i < n; ++i) {
    int32_t v = a[i];
    if (sum != 0) v = static_cast<int32_t>(static_cast<float>(v) / fsum);
    if (blend) {
      const int32_t b = centre[i];
      v = b + static_cast<int32_t>(static_cast<float>(strength * (v - b)) / 10.0f);
    }
    v += bias;
    out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// One pass: reads `src` (a copy of the rows), writes the computed positions of `dst`. Acc is the
// accumulator: int16_t when no sum can leave its range, int32_t when none can leave 2^24, else int64_t.
template <typename Acc>
void convolve_pass(const uint8_t* src, uint8_t* dst, const PixelRows& img, const KERNAL& k, int strength, Acc* acc) {
  const int bpp = img.bytes_per_pixel();
  const size_t stride = img.stride;
  const int first_col = k.anchorX, last_col = img.width - k.width + k.anchorX;
  const size_t begin = static_cast<size_t>(first_col) * bpp;
  const size_t total = static_cast<size_t>(last_col - first_col + 1) * bpp;
  int64_t sum64 = 0;
  for (int i = 0; i < k.count; ++i) sum64 += k.weights[i];
  const int r_hi = img.height - 1 - k.anchorY, r_lo = k.height - 1 - k.anchorY;
  for (int r = r_hi; r >= r_lo; --r) {
    for (size_t x0 = 0; x0 < total; x0 += kConvChunk) {
      const size_t n = std::min(kConvChunk, total - x0);
      const uint8_t* centre = src + stride * r + begin + x0;
      uint8_t* out = dst + stride * r + begin + x0;
      std::fill(acc, acc + n, Acc{0});
      for (int p = 0; p < k.count; ++p) {
        const Acc w = static_cast<Acc>(k.weights[p]);
        if (w == 0) continue;
        const uint8_t* __restrict s =
            centre + static_cast<ptrdiff_t>(stride) * k.points[p].y + static_cast<ptrdiff_t>(k.points[p].x) * bpp;
        Acc* __restrict a = acc;
        for (size_t i = 0; i < n; ++i) a[i] = static_cast<Acc>(a[i] + w * s[i]);
      }
      if constexpr (sizeof(Acc) < 8) {
        finish(acc, centre, out, n, static_cast<int32_t>(sum64), strength, k.bias);
      } else {
        for (size_t i = 0; i < n; ++i) {
          int64_t v = acc[i];
          if (sum64 != 0) v /= sum64;
          if (strength != 10) {
            const int64_t b = centre[i];
            v = b + static_cast<int64_t>(strength) * (v - b) / 10;
          }
          out[i] = clamp_byte(v + k.bias);
        }
      }
    }
  }
}

// ---- Separable convolution ----
// A kernel whose grid rows are multiples of a few row patterns is the sum, over the patterns, of a
// row pass with the pattern followed by a column pass with the pattern's multipliers. Both passes
// are integer sums, so the totals are the direct sums' own. The sums are kept in 16 bits, wrapping:
// when every total of the kernel lies within a range of 2^16 values, the wrapped total identifies the
// true one, however far the partial sums wander.

struct Tap {
  ptrdiff_t offset;   // bytes from the centre
  int32_t weight;
};

// A term of a folded row pattern: a weight times the centre sample (pair -1) or times the sum of the
// two samples `pairs[pair]` bytes left and right of it.
struct FoldedTap {
  int pair;
  int32_t weight;
};

struct Separable {
  std::vector<std::vector<Tap>> patterns;   // row taps of each pattern
  std::vector<std::vector<Tap>> columns;    // for each pattern: stored-row offset (in rows) and multiplier
  // When every pattern is mirror-symmetric about the centre (the Gauss kernels), the sums of the
  // sample pairs at equal distances are made once per row and shared by all patterns.
  std::vector<ptrdiff_t> pairs;                 // byte distances of the pairs, each > 0
  std::vector<std::vector<FoldedTap>> folded;   // each pattern over those sums; empty when not folded
  int up = 0, down = 0;                         // rows above and below the centre that the kernel reaches
  int32_t lowest = 0;                           // the least total any neighbourhood can give
};

int32_t gcd(int32_t a, int32_t b) {
  while (b != 0) {
    const int32_t t = a % b;
    a = b;
    b = t;
  }
  return a < 0 ? -a : a;
}

// Folds the patterns over shared pair sums when all are mirror-symmetric and that saves work (the
// pair sums cost one addition each per sample, every pattern then one term per distance).
void fold(Separable* sep) {
  std::vector<ptrdiff_t> pairs;
  std::vector<std::vector<FoldedTap>> folded;
  size_t plain_terms = 0, folded_terms = 0;
  for (const std::vector<Tap>& taps : sep->patterns) {
    plain_terms += taps.size();
    std::vector<FoldedTap> f;
    for (const Tap& t : taps) {
      if (t.offset < 0) {
        const auto mirror = std::find_if(taps.begin(), taps.end(), [&](const Tap& m) { return m.offset == -t.offset; });
        if (mirror == taps.end() || mirror->weight != t.weight) return;   // not symmetric
        continue;
      }
      if (t.offset == 0) {
        f.push_back({-1, t.weight});
        continue;
      }
      if (std::none_of(taps.begin(), taps.end(), [&](const Tap& m) { return m.offset == -t.offset; })) return;
      auto at = std::find(pairs.begin(), pairs.end(), t.offset);
      if (at == pairs.end()) at = pairs.insert(pairs.end(), t.offset);
      f.push_back({static_cast<int>(at - pairs.begin()), t.weight});
    }
    folded_terms += f.size();
    folded.push_back(std::move(f));
  }
  if (pairs.empty() || folded_terms + pairs.size() >= plain_terms) return;
  sep->pairs = std::move(pairs);
  sep->folded = std::move(folded);
}

// The decomposition, or false when the kernel has no few enough patterns to gain from it or its
// totals do not fit the 16-bit sums.
bool separate(const KERNAL& k, int bpp, Separable* out) {
  const int w = k.width, h = k.height;
  if (static_cast<int64_t>(w) * h > 4096) return false;
  std::vector<int64_t> grid(static_cast<size_t>(w) * h, 0);
  int64_t positive = 0, negative = 0;
  int points = 0;
  for (int i = 0; i < k.count; ++i) {
    if (k.weights[i] == 0) continue;
    const int row = k.anchorY - k.points[i].y, col = k.points[i].x + k.anchorX;
    grid[static_cast<size_t>(row) * w + col] += k.weights[i];
  }
  for (int64_t v : grid) {
    if (v > 0) positive += v;
    if (v < 0) negative -= v;
    points += v != 0;
  }
  if (points == 0 || 255 * (positive + negative) >= 65536) return false;
  Separable sep;
  sep.lowest = static_cast<int32_t>(-255 * negative);
  std::vector<std::vector<int32_t>> normal;   // each pattern reduced by its common factor, first entry positive
  int cost = 0;
  for (int row = 0; row < h; ++row) {
    const int64_t* cells = &grid[static_cast<size_t>(row) * w];
    int32_t g = 0, first = 0;
    for (int col = 0; col < w; ++col) {
      if (cells[col] == 0) continue;
      if (first == 0) first = static_cast<int32_t>(cells[col]);
      g = gcd(g, static_cast<int32_t>(cells[col]));
    }
    if (g == 0) continue;
    const int32_t factor = first < 0 ? -g : g;
    std::vector<int32_t> pattern(static_cast<size_t>(w));
    for (int col = 0; col < w; ++col) pattern[static_cast<size_t>(col)] = static_cast<int32_t>(cells[col] / factor);
    size_t j = 0;
    while (j < normal.size() && normal[j] != pattern) ++j;
    if (j == normal.size()) {
      normal.push_back(pattern);
      sep.patterns.emplace_back();
      sep.columns.emplace_back();
      for (int col = 0; col < w; ++col)
        if (pattern[static_cast<size_t>(col)] != 0) {
          sep.patterns.back().push_back(
              {static_cast<ptrdiff_t>(col - k.anchorX) * bpp, pattern[static_cast<size_t>(col)]});
          ++cost;
        }
    }
    sep.columns[j].push_back({k.anchorY - row, factor});
    ++cost;
  }
  if (cost >= points) return false;
  fold(&sep);
  sep.up = k.anchorY;
  sep.down = k.height - 1 - k.anchorY;
  *out = std::move(sep);
  return true;
}

// One pass of a separable kernel in place: the row sums of each source row are made before that row
// is overwritten and kept in a ring of the kernel's height, so no copy of the image is needed.
struct SeparablePass {
  const Separable& sep;
  const PixelRows& img;
  const KERNAL& k;
  int strength;
  int32_t sum;
  uint16_t* ring;        // patterns x height rows of `total` sums
  int32_t* totals;       // kConvChunk
  uint16_t* pair_rows;   // pairs rows of `total` pair sums (folded patterns only)
};

// v[i] += m x h[i], and out[i] (+)= m x p[i], in wrapping 16-bit sums; a weight of 1 only adds.
template <typename In>
[[gnu::always_inline]] inline void add_scaled(uint16_t* __restrict v, const In* __restrict h, uint16_t m, size_t n) {
  if (m == 1) {
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>(v[i] + h[i]);
  } else {
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>(v[i] + unsigned{m} * h[i]);
  }
}
template <typename In>
[[gnu::always_inline]] inline void set_scaled(uint16_t* __restrict out, const In* __restrict p, uint16_t m, size_t n) {
  if (m == 1) {
    for (size_t i = 0; i < n; ++i) out[i] = p[i];
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(unsigned{m} * p[i]);
  }
}

// finish() for the wrapped 16-bit totals: each total is the one value of its class modulo 2^16 at
// or above `lowest`. Full strength without a blend, the usual case, has a loop of its own.
[[gnu::always_inline]] inline void finish_wrapped(const uint16_t* acc, int32_t lowest, uint8_t* line, size_t n,
                                                  int32_t sum, int strength, int bias, int32_t* totals) {
  const uint16_t low = static_cast<uint16_t>(lowest);
  if (strength == 10 && sum != 0) {
    const float fsum = static_cast<float>(sum);
    for (size_t i = 0; i < n; ++i) {
      const int32_t t = static_cast<int32_t>(static_cast<uint16_t>(acc[i] - low)) + lowest;
      const int32_t v = static_cast<int32_t>(static_cast<float>(t) / fsum) + bias;
      line[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) totals[i] = static_cast<int32_t>(static_cast<uint16_t>(acc[i] - low)) + lowest;
  finish(totals, line, line, n, sum, strength, bias);
}

[[gnu::always_inline]] inline void separable_pass_body(const SeparablePass& a) {
  const int bpp = a.img.bytes_per_pixel();
  const int first_col = a.k.anchorX, last_col = a.img.width - a.k.width + a.k.anchorX;
  const size_t begin = static_cast<size_t>(first_col) * bpp;
  const size_t total = static_cast<size_t>(last_col - first_col + 1) * bpp;
  const int height = a.k.height;
  const size_t patterns = a.sep.patterns.size();
  // The lambdas are inlined so that they take the instruction set of the form they are part of.
  auto ring_row = [&](size_t j, int source_row) __attribute__((always_inline)) {
    return a.ring + (j * static_cast<size_t>(height) + static_cast<size_t>(source_row % height)) * total;
  };
  auto row_sums = [&](int s) __attribute__((always_inline)) {
    const uint8_t* src = a.img.row(s) + begin;
    if (!a.sep.folded.empty()) {
      for (size_t p = 0; p < a.sep.pairs.size(); ++p) {
        uint16_t* __restrict out = a.pair_rows + p * total;
        const uint8_t* __restrict left = src - a.sep.pairs[p];
        const uint8_t* __restrict right = src + a.sep.pairs[p];
        for (size_t i = 0; i < total; ++i) out[i] = static_cast<uint16_t>(left[i] + right[i]);
      }
      for (size_t j = 0; j < patterns; ++j) {
        uint16_t* out = ring_row(j, s);
        bool first = true;
        for (const FoldedTap& t : a.sep.folded[j]) {
          const auto m = static_cast<uint16_t>(t.weight);
          if (t.pair < 0) {
            if (first)
              set_scaled(out, src, m, total);
            else
              add_scaled(out, src, m, total);
          } else {
            const uint16_t* sums = a.pair_rows + static_cast<size_t>(t.pair) * total;
            if (first)
              set_scaled(out, sums, m, total);
            else
              add_scaled(out, sums, m, total);
          }
          first = false;
        }
      }
      return;
    }
    for (size_t j = 0; j < patterns; ++j) {
      uint16_t* out = ring_row(j, s);
      const std::vector<Tap>& taps = a.sep.patterns[j];
      set_scaled(out, src + taps[0].offset, static_cast<uint16_t>(taps[0].weight), total);
      for (size_t t = 1; t < taps.size(); ++t)
        add_scaled(out, src + taps[t].offset, static_cast<uint16_t>(taps[t].weight), total);
    }
  };
  const int r_hi = a.img.height - 1 - a.sep.up, r_lo = a.sep.down;
  for (int s = r_hi + a.sep.up; s > r_hi - a.sep.down; --s) row_sums(s);
  alignas(16) uint16_t acc[kConvChunk];
  for (int r = r_hi; r >= r_lo; --r) {
    row_sums(r - a.sep.down);   // the lowest row this output needs; every higher one is in the ring
    uint8_t* line = a.img.row(r) + begin;
    for (size_t x0 = 0; x0 < total; x0 += kConvChunk) {
      const size_t n = std::min(kConvChunk, total - x0);
      std::fill(acc, acc + n, uint16_t{0});
      for (size_t j = 0; j < patterns; ++j) {
        for (const Tap& c : a.sep.columns[j])
          add_scaled(acc, ring_row(j, r + static_cast<int>(c.offset)) + x0, static_cast<uint16_t>(c.weight), n);
      }
      finish_wrapped(acc, a.sep.lowest, line + x0, n, a.sum, a.strength, a.k.bias, a.totals);
    }
  }
}

// ---- The 7x7 Gauss kernel ----
// Its grid is A x A + P x P + 4 (e x T + T x e) (column pattern times row pattern) with A = 1 1 2 2 2 1 1,
// P = 0 1 0 2 0 1 0, T = 0 0 1 1 1 0 0 and e the centre alone: the column patterns are summed first,
// over the seven rows at once, then the row patterns over those sums, each vector of lanes in
// registers. All sums are integers below 2^16 (255 x 140), so the totals are the direct sums'.

constexpr int kGauss7[7][7] = {{1, 1, 2, 2, 2, 1, 1},  {1, 2, 2, 4, 2, 2, 1}, {2, 2, 4, 8, 4, 2, 2},
                               {2, 4, 8, 16, 8, 4, 2}, {2, 2, 4, 8, 4, 2, 2}, {1, 2, 2, 4, 2, 2, 1},
                               {1, 1, 2, 2, 2, 1, 1}};

// The 3x3 and 5x5 Gauss kernels take the same road: 3x3 is A x A with A = 1 2 1; 5x5 is U x R - V x S with
// U = 1 1 2 1 1 (the column pattern), R = 1 2 4 2 1, V = 1 0 0 0 1 and S = 0 1 2 1 0. The subtraction
// wraps in the 16-bit lanes like any other step, and the totals (at most 255 x 52) are the direct sums'.
constexpr int kGauss3[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
constexpr int kGauss5[5][5] = {{1, 1, 2, 1, 1}, {1, 2, 4, 2, 1}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}, {1, 1, 2, 1, 1}};

// Whether the kernel's grid is that of the n x n Gauss kernel `g`, anchored at its centre, without a
// bias.
template <int N>
bool is_gauss(const KERNAL& k, const int (&g)[N][N]) {
  constexpr int a = N / 2;
  if (k.width != N || k.height != N || k.anchorX != a || k.anchorY != a || k.bias != 0) return false;
  int64_t grid[N][N] = {};
  for (int i = 0; i < k.count; ++i) {
    const int row = k.anchorY - k.points[i].y, col = k.points[i].x + k.anchorX;
    grid[row][col] += k.weights[i];
  }
  for (int row = 0; row < N; ++row)
    for (int col = 0; col < N; ++col)
      if (grid[row][col] != g[row][col]) return false;
  return true;
}

// The Gauss kernel's size (3, 5 or 7) when the kernel is one of them, else 0.
int gauss_size(const KERNAL& k) {
  return is_gauss(k, kGauss3) ? 3 : is_gauss(k, kGauss5) ? 5 : is_gauss(k, kGauss7) ? 7 : 0;
}

// The helpers below pass vectors by value but are always inlined into the form of their instruction
// set, so the calling convention the compiler warns about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

template <int Bytes>
struct WordVector;
template <>
struct WordVector<16> {
  typedef uint16_t Words __attribute__((vector_size(16)));
  typedef uint8_t Narrow __attribute__((vector_size(8)));
};
template <>
struct WordVector<32> {
  typedef uint16_t Words __attribute__((vector_size(32)));
  typedef uint8_t Narrow __attribute__((vector_size(16)));
};
template <>
struct WordVector<64> {
  typedef uint16_t Words __attribute__((vector_size(64)));
  typedef uint8_t Narrow __attribute__((vector_size(32)));
};

// Work space of one pass: copies of the seven source rows the output row reads (the pass writes the
// image in place) and the column sums of one chunk, each padded so that whole vectors may read and
// write past the last lane used.
struct Gauss7Work {
  static constexpr size_t kPad = 128;
  size_t row_bytes = 0;
  std::vector<uint8_t> rows;    // 7 x row_bytes
  std::vector<uint16_t> sums;   // column sums A, P and T of a chunk and its margins
  std::vector<uint16_t> acc;    // the totals of one chunk
  bool allocate(size_t stride, int bpp) {
    row_bytes = stride + kPad;
    try {
      rows.assign(7 * row_bytes, 0);
      sums.assign(3 * (kConvChunk + 6 * static_cast<size_t>(bpp) + kPad), 0);
      acc.assign(kConvChunk + kPad, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
};

// Whether finish_wrapped's single-precision quotient at full strength, truncated, is the integer
// quotient t / sum for every total t a Gauss kernel with that sum gives (0 .. 255 x sum): then the
// quotients may be taken in integer lanes.
constexpr bool truncated_quotients_are_exact(int32_t sum) {
  for (int32_t t = 0; t <= 255 * sum; ++t)
    if (static_cast<int32_t>(static_cast<float>(t) / static_cast<float>(sum)) != t / sum) return false;
  return true;
}

template <int Bytes, int N>
[[gnu::always_inline]] inline void gauss_pass_body(const PixelRows& img, int strength, int32_t* finish_totals,
                                                   Gauss7Work& work) {
  using Words = typename WordVector<Bytes>::Words;
  using Narrow = typename WordVector<Bytes>::Narrow;
  constexpr size_t kLanes = Bytes / 2;
  auto widen = [](const uint8_t* p) __attribute__((always_inline)) {
    Narrow n;
    std::memcpy(&n, p, sizeof n);
    return __builtin_convertvector(n, Words);
  };
  auto load = [](const uint16_t* p) __attribute__((always_inline)) {
    Words v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  auto store = [](uint16_t * p, Words v) __attribute__((always_inline)) {
    std::memcpy(p, &v, sizeof v);
  };

  constexpr int a = N / 2;   // rows and columns on each side of the centre
  constexpr int32_t kSum = N == 3 ? 16 : N == 5 ? 52 : 140;
  static_assert(truncated_quotients_are_exact(kSum));
  const bool direct = strength == 10;
  const size_t b = static_cast<size_t>(img.bytes_per_pixel());
  const size_t begin = a * b, total = static_cast<size_t>(img.width - 2 * a) * b;
  const size_t margin = a * b, span = kConvChunk + 2 * margin + Gauss7Work::kPad;
  uint16_t* const sum_a = work.sums.data();
  uint16_t* const sum_p = sum_a + span;
  uint16_t* const sum_t = sum_p + span;
  auto copy_of = [&](int source_row) __attribute__((always_inline)) {
    return work.rows.data() + static_cast<size_t>(source_row % N) * work.row_bytes;
  };
  auto keep = [&](int source_row) __attribute__((always_inline)) {
    std::memcpy(copy_of(source_row), img.row(source_row), img.stride);
  };
  const int r_hi = img.height - 1 - a, r_lo = a;
  for (int s = r_hi + a; s > r_hi - a; --s) keep(s);
  for (int r = r_hi; r >= r_lo; --r) {
    keep(r - a);   // the lowest row this output reads; the higher ones are kept already
    const uint8_t* up3 = N == 7 ? copy_of(r + 3) : nullptr;
    const uint8_t* up2 = N >= 5 ? copy_of(r + 2) : nullptr;
    const uint8_t* up1 = copy_of(r + 1);
    const uint8_t* mid = copy_of(r);
    const uint8_t* dn1 = copy_of(r - 1);
    const uint8_t* dn2 = N >= 5 ? copy_of(r - 2) : nullptr;
    const uint8_t* dn3 = N == 7 ? copy_of(r - 3) : nullptr;
    uint8_t* line = img.row(r) + begin;
    for (size_t x0 = 0; x0 < total; x0 += kConvChunk) {
      const size_t n = std::min(kConvChunk, total - x0);
      // Column sums from byte x0 of the row (the margin left of the first output) on.
      const size_t first = begin + x0 - margin, count = n + 2 * margin;
      for (size_t i = 0; i < count; i += kLanes) {
        const size_t at = first + i;
        const Words c = widen(mid + at);
        const Words q1 = widen(up1 + at) + widen(dn1 + at);
        if constexpr (N == 3) {
          store(sum_a + i, q1 + c + c);
        } else if constexpr (N == 5) {
          const Words q2 = widen(up2 + at) + widen(dn2 + at);
          store(sum_a + i, q2 + q1 + c + c);
          store(sum_p + i, q2);
        } else {
          const Words q2 = widen(up2 + at) + widen(dn2 + at);
          const Words q3 = widen(up3 + at) + widen(dn3 + at);
          const Words t = q1 + c;
          store(sum_t + i, t);
          store(sum_a + i, q3 + q2 + t + t);
          store(sum_p + i, q2 + c + c);
        }
      }
      // Row patterns over the column sums: element i of the chunk is element i + margin of the sums.
      uint16_t* acc = work.acc.data();
      const uint8_t* centre = mid + begin + x0;
      uint8_t* out = line + x0;
      // At full strength each total goes straight to its quotient (truncated_quotients_are_exact), the
      // last vector of the chunk through a copy so that nothing past the chunk is written.
      auto put = [&](size_t i, Words total) __attribute__((always_inline)) {
        if (!direct) {
          store(acc + i, total);
          return;
        }
        const Narrow q = __builtin_convertvector(total / static_cast<uint16_t>(kSum), Narrow);
        if (i + kLanes <= n)
          std::memcpy(out + i, &q, sizeof q);
        else
          std::memcpy(out + i, &q, n - i);
      };
      for (size_t i = 0; i < n; i += kLanes) {
        const uint16_t* s_a = sum_a + margin + i;
        const uint16_t* s_p = sum_p + margin + i;
        if constexpr (N == 3) {
          const Words a0 = load(s_a);
          put(i, load(s_a - b) + load(s_a + b) + a0 + a0);
        } else if constexpr (N == 5) {
          const Words a1 = load(s_a - b) + load(s_a + b);
          const Words a0 = load(s_a);
          const Words row_u = load(s_a - 2 * b) + load(s_a + 2 * b) + a1 + a1 + ((a0 + a0) + (a0 + a0));
          const Words p0 = load(s_p);
          const Words row_v = load(s_p - b) + load(s_p + b) + p0 + p0;
          put(i, row_u - row_v);
        } else {
          const Words a0 = load(s_a) + load(s_a - b) + load(s_a + b);
          const Words row_a = load(s_a - 3 * b) + load(s_a + 3 * b) + load(s_a - 2 * b) + load(s_a + 2 * b) + a0 + a0;
          const Words row_p = load(s_p - 2 * b) + load(s_p + 2 * b) + load(s_p) + load(s_p);
          const Words row_t = widen(centre + i - b) + widen(centre + i) + widen(centre + i + b);
          const Words cross = row_t + load(sum_t + margin + i);
          put(i, row_a + row_p + (cross << 2));
        }
      }
      if (!direct) finish_wrapped(acc, 0, line + x0, n, kSum, strength, 0, finish_totals);
    }
  }
}

std::atomic<int> vector_limit{512};

#if defined(__x86_64__) && defined(__GNUC__)
// The 512-bit forms hold 32 sums a register; the compiler is told to prefer that width, since by
// default it keeps to 256-bit registers even where the processor has wider ones (clang says so with
// an attribute of its own).
#if defined(__clang__)
#define ZV_AVX512_WIDE __attribute__((target("avx512f,avx512bw"), min_vector_width(512)))
#else
#define ZV_AVX512_WIDE __attribute__((target("avx512f,avx512bw,prefer-vector-width=512")))
#endif
ZV_AVX512_WIDE void separable_pass_avx512(const SeparablePass& a) {
  separable_pass_body(a);
}
__attribute__((target("avx2"))) void separable_pass_avx2(const SeparablePass& a) {
  separable_pass_body(a);
}
template <int N>
ZV_AVX512_WIDE void gauss_pass_avx512(const PixelRows& img, int strength, int32_t* totals, Gauss7Work& work) {
  gauss_pass_body<64, N>(img, strength, totals, work);
}
template <int N>
__attribute__((target("avx2"))) void gauss_pass_avx2(const PixelRows& img, int strength, int32_t* totals,
                                                     Gauss7Work& work) {
  gauss_pass_body<32, N>(img, strength, totals, work);
}
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && vector_limit.load(std::memory_order_relaxed) >= 256;
}
bool has_avx512() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return yes && vector_limit.load(std::memory_order_relaxed) >= 512;
}
#endif

void separable_pass(const SeparablePass& a) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx512()) {
    separable_pass_avx512(a);
    return;
  }
  if (has_avx2()) {
    separable_pass_avx2(a);
    return;
  }
#endif
  separable_pass_body(a);
}

template <int N>
void gauss_pass(const PixelRows& img, int strength, int32_t* totals, Gauss7Work& work) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx512()) {
    gauss_pass_avx512<N>(img, strength, totals, work);
    return;
  }
  if (has_avx2()) {
    gauss_pass_avx2<N>(img, strength, totals, work);
    return;
  }
#endif
  gauss_pass_body<16, N>(img, strength, totals, work);
}

}   // namespace

void pd_convolve_vector_limit(int bits) {
  vector_limit.store(bits, std::memory_order_relaxed);
}

KERNAL* pd_kernal_create(int32_t width, int32_t height, int32_t anchorX, int32_t anchorY, int32_t count, int32_t bias,
                         const char16_t* name) {
  auto* k = static_cast<KERNAL*>(std::malloc(sizeof(KERNAL)));
  if (k == nullptr) return nullptr;
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  *k = {width, height, anchorX, anchorY, static_cast<int32_t>(n), bias, nullptr, nullptr, nullptr};
  try {
    k->points = new KernalPoint[n];
    k->weights = new int32_t[n];
    const size_t len = name_length(name);
    k->name = new char16_t[len + 1];
    if (len != 0) std::memcpy(k->name, name, len * sizeof(char16_t));
    k->name[len] = 0;
  } catch (...) {
    pd_kernal_free(k);
    throw;
  }
  return k;
}

KERNAL* pd_kernal_copy(const KERNAL* kernel) {
  if (kernel == nullptr) return nullptr;
  KERNAL* k = pd_kernal_create(kernel->width, kernel->height, kernel->anchorX, kernel->anchorY, kernel->count,
                               kernel->bias, kernel->name);
  if (k == nullptr) return nullptr;
  if (k->count != 0) {
    std::memcpy(k->points, kernel->points, sizeof(KernalPoint) * k->count);
    std::memcpy(k->weights, kernel->weights, sizeof(int32_t) * k->count);
  }
  return k;
}

void pd_kernal_free(KERNAL* kernel) {
  if (kernel == nullptr) return;
  delete[] kernel->points;
  delete[] kernel->weights;
  delete[] kernel->name;
  std::free(kernel);
}

const KERNAL* pd_builtin_kernal(int index) {
  if (index < 0 || index >= kBuiltinKernalCount) return nullptr;
  return &builtin_table().kernels[index].record;
}

const KERNAL* pd_gauss_kernal(int size_index) {
  if (size_index < 0 || size_index > 2) return nullptr;
  return &builtin_table().kernels[kBuiltinKernalCount + size_index].record;
}

const KERNAL* pd_find_builtin_kernal(const char16_t* name) {
  if (name == nullptr) return nullptr;
  for (const auto& s : builtin_table().kernels)
    if (s.name == name) return &s.record;
  return nullptr;
}

int pd_convolve_kernal(PackedDib* dib, const KERNAL* kernel, int passes, int strength) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != 8 && img.bit_count != 24) return 1;
  if (kernel == nullptr || passes <= 0 || img.stride == 0 || img.height == 0) return 1;
  const KERNAL& k = *kernel;
  // A kernel whose points leave its own grid would read outside the image: refuse it.
  for (int i = 0; i < k.count; ++i) {
    const KernalPoint p = k.points[i];
    if (p.x < -k.anchorX || p.x > k.width - 1 - k.anchorX || p.y < -(k.height - 1 - k.anchorY) || p.y > k.anchorY)
      return 0;
  }
  if (k.width < 1 || k.height < 1 || img.width < k.width || img.height < k.height) return 1;

  int64_t bound = 0;
  for (int i = 0; i < k.count; ++i) bound += 255 * std::abs(static_cast<int64_t>(k.weights[i]));
  const bool usual_strength = strength >= 0 && strength <= 10;
  // The single-precision finish stays exact while every numerator is below 2^24.
  const int kind = !usual_strength || (bound + 255) * 11 >= (int64_t{1} << 24) ? 2 : bound < 32768 ? 0 : 1;
  if (const int size = kind != 2 ? gauss_size(k) : 0; size != 0) {
    Gauss7Work work;
    std::vector<int32_t> totals;
    if (!work.allocate(img.stride, img.bytes_per_pixel())) return 0;
    try {
      totals.resize(kConvChunk);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    for (int p = 0; p < passes; ++p) {
      if (size == 3)
        gauss_pass<3>(img, strength, totals.data(), work);
      else if (size == 5)
        gauss_pass<5>(img, strength, totals.data(), work);
      else
        gauss_pass<7>(img, strength, totals.data(), work);
    }
    return 1;
  }
  Separable sep;
  if (kind != 2 && separate(k, img.bytes_per_pixel(), &sep)) {
    const size_t total = static_cast<size_t>(img.width - k.width + 1) * img.bytes_per_pixel();
    std::vector<uint16_t> ring, pair_rows;
    std::vector<int32_t> totals;
    try {
      ring.resize(sep.patterns.size() * static_cast<size_t>(k.height) * total);
      pair_rows.resize(sep.pairs.size() * total);
      totals.resize(kConvChunk);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    int64_t sum64 = 0;
    for (int i = 0; i < k.count; ++i) sum64 += k.weights[i];
    const SeparablePass pass{
        sep, img, k, strength, static_cast<int32_t>(sum64), ring.data(), totals.data(), pair_rows.data()};
    for (int p = 0; p < passes; ++p) separable_pass(pass);
    return 1;
  }
  alignas(16) int16_t acc16[kConvChunk];
  alignas(16) int32_t acc32[kConvChunk];
  alignas(16) int64_t acc64[kConvChunk];
  zv::filters::Scratch work = zv::filters::scratch(img.bytes());
  if (!work) return 0;
  // Each pass reads a copy of the rows left by the previous one and writes the image, whose
  // positions that the kernel does not reach already hold their values.
  for (int pass = 0; pass < passes; ++pass) {
    std::memcpy(work.get(), img.bits, img.bytes());
    switch (kind) {
      case 0: convolve_pass(work.get(), img.bits, img, k, strength, acc16); break;
      case 1: convolve_pass(work.get(), img.bits, img, k, strength, acc32); break;
      default: convolve_pass(work.get(), img.bits, img, k, strength, acc64);
    }
  }
  return 1;
}

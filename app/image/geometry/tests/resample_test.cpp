#include "app/image/geometry/resample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/image/core/palette.h"
#include "app/image/core/tests/dib_test_util.h"

namespace {

TEST(CubicWeight, KernelValues) {
  const std::pair<float, float> cases[] = {{0.0f, 1.0f},    {1.0f, 0.0f}, {0.5f, 0.625f}, {-0.5f, 0.625f},
                                           {1.5f, -0.125f}, {2.0f, 0.0f}, {3.0f, 0.0f}};
  for (auto [d, w] : cases) EXPECT_FLOAT_EQ(pd_cubic_weight(d), w) << d;
}

// A one-row 24-bit source with grey values 0, 40, 80, 120 and a one-pixel destination.
struct Fixture {
  DibPtr src{make_rgb(4, 1, {0x000000, 0x282828, 0x505050, 0x787878})};
  DibPtr dst{make_rgb(1, 1, {0x123456})};
  uint8_t out() const { return dib_bits(dst.get())[0]; }
  void scale(float sx, int mode) {
    pd_scale_sample(sx, 0.0f, static_cast<int>(sx), 0, 0, 0, dib_bits(src.get()), 1, 4, dib_stride(4, 24),
                    dib_bits(dst.get()), dib_stride(1, 24), nullptr, src.get(), mode);
  }
};

TEST(ScaleSample, BilinearAtTheLastColumnUsesTheLastTwo) {
  Fixture f;
  f.scale(3.5f, 1);   // base moves to column 2, fraction 0.5 stays: (80 + 120) / 2
  EXPECT_EQ(f.out(), 100);
  f.scale(1.25f, 1);
  EXPECT_EQ(f.out(), 50);
}

TEST(ScaleSample, BicubicAtTheFirstColumnRepeatsTheEdge) {
  Fixture f;
  f.scale(0.0f, 2);   // columns 0, 0, 1, 2 with weights 0, 1, 0, 0
  EXPECT_EQ(f.out(), 0);
  f.scale(1.0f, 2);
  EXPECT_EQ(f.out(), 40);
  f.scale(0.5f, 2);   // -0.125 x 0 + 0.625 x 0 + 0.625 x 40 - 0.125 x 80 = 15
  EXPECT_EQ(f.out(), 15);
}

TEST(ScaleSample, OtherModesWriteNothing) {
  Fixture f;
  f.scale(1.0f, 0);
  f.scale(1.0f, 3);
  EXPECT_EQ(rgb_at(f.dst.get(), 0, 0), 0x123456u);
}

TEST(ScaleSample, OnePixelSourcesRepeatTheirPixel) {
  DibPtr src(make_rgb(1, 1, {0x405060}));
  DibPtr dst(make_rgb(1, 1, {0}));
  for (int mode : {1, 2}) {
    pd_scale_sample(0.5f, 0.5f, 0, 0, 0, 0, dib_bits(src.get()), 1, 1, 4, dib_bits(dst.get()), 4, nullptr, src.get(),
                    mode);
    EXPECT_EQ(rgb_at(dst.get(), 0, 0), 0x405060u);
  }
}

TEST(RotateSample, AngleZeroReproducesTheImage) {
  const int w = 5, h = 4;
  std::vector<uint32_t> colours;
  for (int i = 0; i < w * h; ++i) colours.push_back(static_cast<uint32_t>(i * 0x0b0d07));
  DibPtr src(make_rgb(w, h, colours));
  for (int mode : {0, 1}) {
    DibPtr dst(dib_create(w, h, 24));
    const size_t stride = dib_stride(w, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pd_rotate_sample(1.0f, 0.0f, nullptr, src.get(), x, y, mode, dib_bits(src.get()), h, w, stride,
                         dib_bits(dst.get()), h, w, stride);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Bilinear moves its base inside: the last column and the top row repeat their neighbours.
        const int sx = mode == 0 && x == w - 1 ? w - 2 : x, sy = mode == 0 && y == 0 ? 1 : y;
        EXPECT_EQ(rgb_at(dst.get(), x, y), colours[static_cast<size_t>(sy * w + sx)]) << mode << " " << x << "," << y;
      }
    }
  }
}

TEST(RotateSample, OutsideTheSourceNothingIsWritten) {
  DibPtr src(make_rgb(2, 2, {1, 2, 3, 4}));
  DibPtr dst(make_rgb(8, 8, std::vector<uint32_t>(64, 0xabcdef)));
  const float c = 1.0f, s = 0.0f;
  pd_rotate_sample(c, s, nullptr, src.get(), 0, 0, 0, dib_bits(src.get()), 2, 2, dib_stride(2, 24), dib_bits(dst.get()),
                   8, 8, dib_stride(8, 24));
  EXPECT_EQ(rgb_at(dst.get(), 0, 7), 0xabcdefu);
}

// The cached lookup gives the index of the entry-by-entry search (first of equal entries), for full
// and short tables with repeated colours, every colour asked twice (once from the cache).
TEST(LookupPalette, NearestIsTheFirstOfTheClosestEntries) {
  uint32_t seed = 3;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (unsigned count : {256u, 16u, 2u, 1u, 37u}) {
    LookupPalette palette;
    palette.count = count;
    for (unsigned i = 0; i < 256; ++i) {
      const uint32_t v = next();
      palette.entries[i] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
      if (i % 4 == 3) palette.entries[i] = palette.entries[i / 2];
    }
    palette.reset_cache();
    for (int round = 0; round < 2; ++round) {
      uint32_t colour_seed = 11;
      for (int k = 0; k < 3000; ++k) {
        colour_seed = colour_seed * 1664525u + 1013904223u;
        const uint8_t r = static_cast<uint8_t>(colour_seed >> 8), g = static_cast<uint8_t>(colour_seed >> 16),
                      b = static_cast<uint8_t>(colour_seed >> 24);
        ASSERT_EQ(palette.nearest(r, g, b), dib_nearest_palette_index(palette.entries, count, r, g, b))
            << count << " entries, colour " << int{r} << "," << int{g} << "," << int{b};
      }
    }
  }
}

// The four kinds of table the lookup tests use: a 3-3-2 cube with a repeated entry, entries clustered
// in 120..135, random entries, and random short tables of 16 and of 2 entries.
LookupPalette TestPalette(int kind, uint32_t& seed) {
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  LookupPalette palette;
  palette.count = kind == 2 ? 16 : kind == 3 ? 2 : 256;
  for (unsigned i = 0; i < 256; ++i) {
    const uint32_t v = next();
    if (kind == 0) {
      palette.entries[i] = {uint8_t((i & 3) * 85), uint8_t((i >> 2 & 7) * 36), uint8_t((i >> 5) * 36), 0};
      if (i == 200) palette.entries[i] = palette.entries[17];
    } else if (kind == 1) {
      palette.entries[i] = {uint8_t(120 + v % 16), uint8_t(120 + (v >> 4) % 16), uint8_t(120 + (v >> 8) % 16), 0};
    } else {
      palette.entries[i] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0};
    }
  }
  palette.reset_cache();
  return palette;
}

// Every colour of a lattice through the cell corners (0, 7, 8, ... 255 on each channel and some in
// between) gets the index of the entry-by-entry search, for tables whose cells have one candidate, a
// few, or so many that the cells run out of room (all entries in a small cluster), looked up from
// four threads at once through copies that share the cells.
TEST(LookupPalette, EveryCellGivesTheSearchesIndex) {
  std::vector<uint8_t> levels;
  for (int v = 0; v < 256; v += 8) levels.insert(levels.end(), {uint8_t(v), uint8_t(v + 3), uint8_t(v + 7)});
  uint32_t seed = 5;
  for (int kind = 0; kind < 4; ++kind) {
    LookupPalette palette = TestPalette(kind, seed);
    std::atomic<int> wrong{0};
    auto sweep = [&](LookupPalette own, size_t start) {
      for (size_t a = 0; a < levels.size(); ++a) {
        const uint8_t r = levels[(a + start) % levels.size()];
        for (uint8_t g : levels)
          for (uint8_t b : levels)
            if (own.nearest(r, g, b) != dib_nearest_palette_index(own.entries, own.count, r, g, b)) ++wrong;
      }
    };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) threads.emplace_back(sweep, palette, t * 24);
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0) << "table kind " << kind;
  }
}

// The answers of a whole cell at once are the entry-by-entry search's for every colour of the cell,
// for tables whose cells have one candidate, a few, or so many that the cells run out of room.
TEST(LookupPalette, AWholeCellAtOnceGivesTheSearchesIndices) {
  uint32_t seed = 9;
  for (int kind = 0; kind < 4; ++kind) {
    LookupPalette palette = TestPalette(kind, seed);
    int wrong = 0, singles = 0;
    for (unsigned cell = kind; cell < 32768; cell += 23) {
      uint8_t got[512];
      const bool one = palette.nearest_cell(cell, got);
      singles += one;
      for (unsigned q = 0; q < 512; ++q) {
        const auto r = static_cast<uint8_t>((cell >> 10) << 3 | q >> 6),
                   g = static_cast<uint8_t>((cell >> 5 & 31) << 3 | (q >> 3 & 7)),
                   b = static_cast<uint8_t>((cell & 31) << 3 | (q & 7));
        wrong += (one ? got[0] : got[q]) != dib_nearest_palette_index(palette.entries, palette.count, r, g, b);
      }
    }
    EXPECT_EQ(wrong, 0) << "table kind " << kind;
    if (kind == 0) {
      EXPECT_GT(singles, 0);
    }
  }
}

TEST(LookupPalette, TakesOnlyTheTablesEntries) {
  DibPtr dib(make_indexed(8, 1, 1, {0}));
  dib->biClrUsed = 3;
  LookupPalette palette;
  ASSERT_TRUE(pd_lookup_palette(dib.get(), &palette));
  EXPECT_EQ(palette.count, 3u);
  EXPECT_EQ(palette.nearest(250, 250, 250), 2u);   // the best of the three, not entry 250
  DibPtr rgb(make_rgb(1, 1, {0}));
  EXPECT_FALSE(pd_lookup_palette(rgb.get(), &palette));
  EXPECT_FALSE(pd_lookup_palette(nullptr, &palette));
}

// A run of colours looked up at once gives each colour's own lookup: runs of every length, runs that
// cross the groups the lookup takes at once, colours that come back after others, alternations, and
// lengths that leave a part group.
TEST(LookupPalette, ManyColoursAtOnceGiveEachColoursIndex) {
  std::vector<unsigned> indices(256);
  for (unsigned i = 0; i < 256; ++i) indices[i] = i;
  DibPtr dib(make_indexed(8, 256, 1, indices));
  DibRgbQuad* table = dib_colors(dib.get());
  uint32_t seed = 3;
  for (unsigned i = 0; i < 256; ++i) {
    seed = seed * 1664525u + 1013904223u;
    table[i] = {static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24), 0};
  }
  LookupPalette palette;
  ASSERT_TRUE(pd_lookup_palette(dib.get(), &palette));
  std::vector<uint32_t> colours;
  for (int run = 1; colours.size() < 400; run = run % 21 + 1) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t c = colours.size() % 5 == 0 && !colours.empty() ? colours[colours.size() / 2] : seed >> 8;
    colours.insert(colours.end(), static_cast<size_t>(run), c);
  }
  for (int k = 0; k < 60; ++k) colours.push_back(colours[k % 2 == 0 || k % 7 == 3 ? 0 : 1]);   // A B A B A A B
  for (size_t n : {colours.size(), size_t{16}, size_t{15}, size_t{37}, size_t{0}}) {
    std::vector<uint8_t> got(n + 1, 0xee);
    palette.nearest_many(colours.data(), static_cast<int>(n), got.data());
    for (size_t k = 0; k < n; ++k)
      ASSERT_EQ(got[k], palette.nearest(static_cast<uint8_t>(colours[k] >> 16), static_cast<uint8_t>(colours[k] >> 8),
                                        static_cast<uint8_t>(colours[k])))
          << "colour " << k << " of " << n;
    EXPECT_EQ(got[n], 0xee) << "nothing written beyond the " << n << " colours";
  }
}

}   // namespace

#include <cmath>

#include "app/image/geometry/geometry.h"

namespace {

// The rotation written out plainly from its definition, to check the whole-image loop against.
uint32_t reference_bilinear(const PackedDib* src, float c, float s, int x, int y, int dw, int dh) {
  const int sw = src->biWidth, sh = src->biHeight;
  const int dx = x - dw / 2, dy = dh / 2 - y;
  const float sx = c * dx + s * dy + sw / 2;
  const float sy = sh / 2 - (c * dy - s * dx);
  if (!(sx > -1.0f && sx < sw && sy > -1.0f && sy < sh)) return 0xffffffu;
  int m = static_cast<int>(sx), t = static_cast<int>(sy);
  const float fx = sx - m, fy = sy - t;
  if (m >= sw - 2) m = sw - 2;
  if (t >= sh - 2) t = sh - 2;
  const uint8_t* r0 = dib_bits(src) + dib_stride(sw, 24) * t;
  const uint8_t* r1 = r0 + dib_stride(sw, 24);
  uint32_t out = 0;
  for (int k = 2; k >= 0; --k) {
    const float v = (1 - fx) * (1 - fy) * r0[3 * m + k] + fx * (1 - fy) * r0[3 * m + 3 + k] +
                    (1 - fx) * fy * r1[3 * m + k] + fx * fy * r1[3 * m + 3 + k];
    out = out << 8 | static_cast<uint8_t>(std::min(std::max(v + 1e-3f, 0.0f), 255.0f));
  }
  return out;
}

TEST(RotateSample, WholeImageLoopMatchesTheDefinitionAndTheSampler) {
  const int w = 97, h = 61;
  std::vector<uint32_t> colours;
  uint32_t seed = 7;
  for (int i = 0; i < w * h; ++i) colours.push_back((seed = seed * 1664525u + 1013904223u) >> 8);
  DibPtr src(make_rgb(w, h, colours));
  for (float angle : {17.0f, 123.0f, -40.0f}) {
    PackedDib* dib = dib_duplicate(src.get());
    ASSERT_EQ(pd_rotate(&dib, angle, 0), 1);
    DibPtr owned(dib);
    const float radians = static_cast<float>(angle / 180.0 * 3.141592653589793);
    const float c = std::cos(radians), s = std::sin(radians);
    const int dw = dib->biWidth, dh = dib->biHeight;
    DibPtr sampled(dib_create(dw, dh, 24));
    std::memset(dib_bits(sampled.get()), 0xff, dib_stride(dw, 24) * dh);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        pd_rotate_sample(c, s, nullptr, src.get(), x, y, 0, dib_bits(src.get()), h, w, dib_stride(w, 24),
                         dib_bits(sampled.get()), dh, dw, dib_stride(dw, 24));
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        const uint8_t* p = dib_bits(dib) + dib_stride(dw, 24) * y + 3 * x;
        const uint32_t got = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        ASSERT_EQ(got, reference_bilinear(src.get(), c, s, x, y, dw, dh)) << angle << " at " << x << "," << y;
        const uint8_t* q = dib_bits(sampled.get()) + dib_stride(dw, 24) * y + 3 * x;
        ASSERT_EQ(std::memcmp(p, q, 3), 0) << angle << " at " << x << "," << y;
      }
    }
  }
}

}   // namespace

namespace {

// A picture of flat blocks, ramps and noise: random table colours (some repeated, so equal colours
// meet the first-entry rule) at 1, 4 and 8 bits, random colours at 24 bits. `entries` below the full
// table leaves a short colour table.
PackedDib* mixed_picture(uint16_t bits, int w, int h, uint32_t seed, unsigned entries = 0) {
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  PackedDib* dib = dib_create(w, h, bits);
  const unsigned full = bits == 24 ? 0 : 1u << bits;
  if (full != 0) {
    DibRgbQuad* table = dib_colors(dib);
    for (unsigned i = 0; i < full; ++i) {
      const uint32_t v = next();
      table[i] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
      if (i > 2 && i % 5 == 0) table[i] = table[i - 3];
    }
    if (entries != 0) dib->biClrUsed = entries;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool noisy = (x / 7 + y / 5) % 3 == 0;
      const uint32_t v = noisy ? next() : static_cast<uint32_t>((x / 6) * 0x0b0d11 + (y / 4) * 0x130305);
      if (full != 0) {
        set_index(dib, x, y, v % (entries != 0 ? std::min(entries, full) + 1 : full));
      } else {
        uint8_t* p = dib_row(dib, h - 1 - y) + 3 * x;
        p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
      }
    }
  }
  return dib;
}

size_t rows_bytes(const PackedDib* dib) {
  return dib_stride(dib->biWidth, dib->biBitCount) * static_cast<size_t>(dib->biHeight);
}

// The sampler's rotation of `src` by `angle`, called for every pixel of a dw x dh picture of the
// source's depth: what every whole-image rotation loop must give.
DibPtr SamplerRotation(PackedDib* src, const LookupPalette& palette, float angle, int quality, int dw, int dh) {
  const int w = src->biWidth, h = src->biHeight, bits = src->biBitCount;
  const float radians = static_cast<float>(angle / 180.0 * 3.141592653589793);
  DibPtr expected(dib_create(dw, dh, bits));
  std::memset(dib_bits(expected.get()), 0xff, rows_bytes(expected.get()));
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x)
      pd_rotate_sample(std::cos(radians), std::sin(radians), &palette, src, x, y, quality, dib_bits(src), h, w,
                       dib_stride(w, bits), dib_bits(expected.get()), dh, dw, dib_stride(dw, bits));
  return expected;
}

// The whole-image loops of pd_scale and pd_rotate give exactly the pixels that calling the samplers
// for every destination pixel gives, at every depth and quality that uses them, for shrinking,
// growing, odd and one-pixel sizes, flat and noisy areas and short colour tables, with each width of
// vectors the loops can use.
TEST(WholeImageLoops, MatchTheSamplersAtEveryDepthAndQuality) {
  struct Shape {
    int w, h;
  };
  const Shape sources[] = {{37, 23}, {64, 48}, {1, 9}, {2, 2}, {5, 1}};
  // {74, 46} doubles the first source: every other position falls on a source pixel (one weighted tap).
  // {150, 30} grows every source by more than the vector loops take at once, several times over.
  const Shape scaled[] = {{18, 11}, {55, 40}, {96, 64}, {32, 24}, {1, 1}, {3, 70}, {74, 46}, {150, 30}};
  for (int vectors : {512, 256, 128}) {
    pd_geometry_vector_limit(vectors);
    SCOPED_TRACE(vectors);
    for (uint16_t bits : {1, 4, 8, 24}) {
      for (unsigned entries : {0u, 3u}) {
        if (entries != 0 && bits < 4) continue;
        for (const Shape& from : sources) {
          DibPtr src(mixed_picture(bits, from.w, from.h, 11u * bits + from.w + entries, entries));
          LookupPalette palette;
          const bool table = pd_lookup_palette(src.get(), &palette);
          const LookupPalette* p = table ? &palette : nullptr;
          const size_t src_stride = dib_stride(from.w, bits);
          for (int quality : {1, 2}) {
            if (bits == 24 && quality == 2) continue;   // the library resize, not the sampler
            for (const Shape& to : scaled) {
              PackedDib* dib = dib_duplicate(src.get());
              ASSERT_EQ(pd_scale(&dib, to.w, to.h, quality), 1)
                  << bits << " " << entries << " " << from.w << " " << to.w;
              DibPtr owned(dib);
              DibPtr expected(dib_create(to.w, to.h, bits));
              std::memset(dib_bits(expected.get()), 0, rows_bytes(expected.get()));
              const float kx = static_cast<float>(from.w) / static_cast<float>(to.w);
              const float ky = static_cast<float>(from.h) / static_cast<float>(to.h);
              for (int i = 0; i < to.h; ++i) {
                for (int j = 0; j < to.w; ++j) {
                  const float sx = static_cast<float>(j) * kx, sy = static_cast<float>(i) * ky;
                  pd_scale_sample(sx, sy, static_cast<int>(sx), static_cast<int>(sy), j, i, dib_bits(src.get()), from.h,
                                  from.w, src_stride, dib_bits(expected.get()), dib_stride(to.w, bits), p, src.get(),
                                  quality);
                }
              }
              ASSERT_EQ(std::memcmp(dib_bits(dib), dib_bits(expected.get()), rows_bytes(dib)), 0)
                  << "scale " << bits << " bits, " << entries << " entries, quality " << quality << ", " << from.w
                  << "x" << from.h << " to " << to.w << "x" << to.h;
            }
          }
          for (int quality : {0, 1}) {
            for (float angle : {17.0f, 123.0f, -40.0f, 200.5f, 0.3f}) {
              PackedDib* dib = dib_duplicate(src.get());
              ASSERT_EQ(pd_rotate(&dib, angle, quality), 1);
              DibPtr owned(dib);
              const int dw = dib->biWidth, dh = dib->biHeight;
              const float radians = static_cast<float>(angle / 180.0 * 3.141592653589793);
              const float c = std::cos(radians), s = std::sin(radians);
              DibPtr expected(dib_create(dw, dh, bits));
              std::memset(dib_bits(expected.get()), 0xff, rows_bytes(expected.get()));
              for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                  pd_rotate_sample(c, s, p, src.get(), x, y, quality, dib_bits(src.get()), from.h, from.w, src_stride,
                                   dib_bits(expected.get()), dh, dw, dib_stride(dw, bits));
              ASSERT_EQ(std::memcmp(dib_bits(dib), dib_bits(expected.get()), rows_bytes(dib)), 0)
                  << "rotate " << bits << " bits, " << entries << " entries, quality " << quality << ", " << from.w
                  << "x" << from.h << " by " << angle;
            }
          }
        }
      }
    }
  }
  pd_geometry_vector_limit(512);
}

}   // namespace

namespace {

// A grey table image: entry v is grey v, so every index is the truncated interpolated value itself
// and a sum rounded once differently (a fused multiply-add, another order) shows as a changed pixel.
// The pixels are noise over ramps, so the sums' fractions spread over the whole range.
PackedDib* grey_picture(int w, int h, uint32_t seed) {
  PackedDib* dib = dib_create(w, h, 8);
  DibRgbQuad* table = dib_colors(dib);
  for (unsigned i = 0; i < 256; ++i)
    table[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      set_index(dib, x, y, ((x + 2 * y) + (seed >> 26)) & 0xffu);
    }
  return dib;
}

}   // namespace

// Large growths and rotations, where the vector loops do nearly all the work, give the sampler's
// pixels exactly.
TEST(WholeImageLoops, GreyPicturesKeepEverySamplersValue) {
  const int w = 640, h = 403;
  DibPtr src(grey_picture(w, h, 5));
  LookupPalette palette;
  ASSERT_TRUE(pd_lookup_palette(src.get(), &palette));
  for (int vectors : {512, 256}) {
    pd_geometry_vector_limit(vectors);
    for (double factor : {1.5, 2.3}) {
      const int dw = static_cast<int>(w * factor), dh = static_cast<int>(h * factor);
      PackedDib* dib = dib_duplicate(src.get());
      ASSERT_EQ(pd_scale(&dib, dw, dh, 2), 1);
      DibPtr owned(dib);
      DibPtr expected(dib_create(dw, dh, 8));
      std::memset(dib_bits(expected.get()), 0, rows_bytes(expected.get()));
      const float kx = static_cast<float>(w) / static_cast<float>(dw),
                  ky = static_cast<float>(h) / static_cast<float>(dh);
      for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
          const float sx = static_cast<float>(j) * kx, sy = static_cast<float>(i) * ky;
          pd_scale_sample(sx, sy, static_cast<int>(sx), static_cast<int>(sy), j, i, dib_bits(src.get()), h, w,
                          dib_stride(w, 8), dib_bits(expected.get()), dib_stride(dw, 8), &palette, src.get(), 2);
        }
      size_t differ = 0;
      for (size_t k = 0; k < rows_bytes(dib); ++k) differ += dib_bits(dib)[k] != dib_bits(expected.get())[k];
      EXPECT_EQ(differ, 0u) << vectors << "-bit vectors, growth " << factor;
    }
    for (int quality : {0, 1}) {
      for (float angle : {17.0f, -40.0f, 123.4f}) {
        PackedDib* dib = dib_duplicate(src.get());
        ASSERT_EQ(pd_rotate(&dib, angle, quality), 1);
        DibPtr owned(dib);
        const DibPtr expected = SamplerRotation(src.get(), palette, angle, quality, dib->biWidth, dib->biHeight);
        size_t differ = 0;
        for (size_t k = 0; k < rows_bytes(dib); ++k) differ += dib_bits(dib)[k] != dib_bits(expected.get())[k];
        EXPECT_EQ(differ, 0u) << vectors << "-bit vectors, rotation by " << angle << " quality " << quality;
      }
    }
  }
  pd_geometry_vector_limit(512);
}

// 24-bit bilinear scaling of rows long enough for the widest loops (sixteen pixels picked from 128
// bytes of a row) and for their tails: shrinks to a half and to less than the widest loop takes, and
// growths with and without whole-number factors (rows and columns of one weighted tap), at odd
// widths, each vector width giving the sampler's bytes.
TEST(WholeImageLoops, TwentyFourBitBilinearScalingOfLongRowsKeepsTheSamplersBytes) {
  struct Case {
    int w, h, to_w, to_h;
  };
  const Case cases[] = {{301, 7, 150, 5},  {301, 7, 127, 9},  {451, 6, 186, 12}, {451, 6, 677, 11},
                        {250, 5, 500, 10}, {333, 4, 1033, 3}, {97, 8, 145, 8},   {1000, 3, 499, 6}};
  for (int vectors : {512, 256, 128}) {
    pd_geometry_vector_limit(vectors);
    for (const Case& c : cases) {
      DibPtr src(mixed_picture(24, c.w, c.h, 3u * c.w + c.to_w));
      PackedDib* dib = dib_duplicate(src.get());
      ASSERT_EQ(pd_scale(&dib, c.to_w, c.to_h, 1), 1);
      DibPtr owned(dib);
      DibPtr expected(dib_create(c.to_w, c.to_h, 24));
      std::memset(dib_bits(expected.get()), 0, rows_bytes(expected.get()));
      const float kx = static_cast<float>(c.w) / static_cast<float>(c.to_w);
      const float ky = static_cast<float>(c.h) / static_cast<float>(c.to_h);
      for (int i = 0; i < c.to_h; ++i)
        for (int j = 0; j < c.to_w; ++j) {
          const float sx = static_cast<float>(j) * kx, sy = static_cast<float>(i) * ky;
          pd_scale_sample(sx, sy, static_cast<int>(sx), static_cast<int>(sy), j, i, dib_bits(src.get()), c.h, c.w,
                          dib_stride(c.w, 24), dib_bits(expected.get()), dib_stride(c.to_w, 24), nullptr, src.get(), 1);
        }
      EXPECT_EQ(std::memcmp(dib_bits(dib), dib_bits(expected.get()), rows_bytes(dib)), 0)
          << vectors << "-bit vectors, " << c.w << "x" << c.h << " to " << c.to_w << "x" << c.to_h;
    }
  }
  pd_geometry_vector_limit(512);
}

namespace {

// The grey tables whose images the loops resample through their greys: greys that are not their
// indices, repeated greys (the nearest lookup takes the first), a short table (indices past it are
// black), and 4- and 1-bit greys. Each scale and rotation (bilinear and bicubic) at each vector width gives the
// samplers' pixels.
TEST(WholeImageLoops, GreyTablesKeepEverySamplersValue) {
  struct Table {
    const char* name;
    uint16_t bits;
    uint8_t (*grey)(unsigned i);
    unsigned used;   // biClrUsed, 0 for the full table
  };
  const Table tables[] = {
      {"identity", 8, [](unsigned i) { return static_cast<uint8_t>(i); }, 0},
      {"reversed", 8, [](unsigned i) { return static_cast<uint8_t>(255 - i); }, 0},
      {"sixteen steps", 8, [](unsigned i) { return static_cast<uint8_t>(i / 16 * 17); }, 0},
      {"short", 8, [](unsigned i) { return static_cast<uint8_t>(200 - 9 * i); }, 20},
      {"four bits", 4, [](unsigned i) { return static_cast<uint8_t>(i * 17); }, 0},
      {"four bits reversed", 4, [](unsigned i) { return static_cast<uint8_t>(255 - i * 13); }, 0},
      {"one bit", 1, [](unsigned i) { return static_cast<uint8_t>(i * 255); }, 0},
  };
  const int w = 203, h = 61;
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{101, 30}, {304, 91}, {650, 17}, {7, 200}, {203, 122}};
  for (const Table& t : tables) {
    DibPtr src(dib_create(w, h, t.bits));
    const unsigned full = 1u << t.bits;
    DibRgbQuad* table = dib_colors(src.get());
    for (unsigned i = 0; i < full; ++i) table[i] = {t.grey(i), t.grey(i), t.grey(i), 0};
    const unsigned reach = t.used != 0 ? t.used + 3 : full;   // a few indices beyond a short table
    if (t.used != 0) src->biClrUsed = t.used;
    uint32_t seed = 3;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const bool flat = (x / 9 + y / 7) % 3 == 0;
        set_index(src.get(), x, y, (flat ? (x / 9) * 7u : x + 3u * y + (seed >> 27)) % reach);
      }
    LookupPalette palette;
    ASSERT_TRUE(pd_lookup_palette(src.get(), &palette));
    const size_t src_stride = dib_stride(w, t.bits);
    for (int vectors : {512, 256, 128}) {
      pd_geometry_vector_limit(vectors);
      for (int quality : {1, 2}) {
        for (const Size& to : sizes) {
          PackedDib* dib = dib_duplicate(src.get());
          ASSERT_EQ(pd_scale(&dib, to.w, to.h, quality), 1);
          DibPtr owned(dib);
          DibPtr expected(dib_create(to.w, to.h, t.bits));
          std::memset(dib_bits(expected.get()), 0, rows_bytes(expected.get()));
          const float kx = static_cast<float>(w) / static_cast<float>(to.w);
          const float ky = static_cast<float>(h) / static_cast<float>(to.h);
          for (int i = 0; i < to.h; ++i)
            for (int j = 0; j < to.w; ++j) {
              const float sx = static_cast<float>(j) * kx, sy = static_cast<float>(i) * ky;
              pd_scale_sample(sx, sy, static_cast<int>(sx), static_cast<int>(sy), j, i, dib_bits(src.get()), h, w,
                              src_stride, dib_bits(expected.get()), dib_stride(to.w, t.bits), &palette, src.get(),
                              quality);
            }
          ASSERT_EQ(std::memcmp(dib_bits(dib), dib_bits(expected.get()), rows_bytes(dib)), 0)
              << t.name << ", quality " << quality << ", to " << to.w << "x" << to.h << ", vectors " << vectors;
        }
      }
      for (int quality : {0, 1}) {
        for (float angle : {17.0f, -40.0f, 123.4f}) {
          PackedDib* dib = dib_duplicate(src.get());
          ASSERT_EQ(pd_rotate(&dib, angle, quality), 1);
          DibPtr owned(dib);
          const DibPtr expected = SamplerRotation(src.get(), palette, angle, quality, dib->biWidth, dib->biHeight);
          ASSERT_EQ(std::memcmp(dib_bits(dib), dib_bits(expected.get()), rows_bytes(dib)), 0)
              << t.name << ", rotation by " << angle << ", quality " << quality << ", vectors " << vectors;
        }
      }
    }
  }
  pd_geometry_vector_limit(512);
}

}   // namespace

namespace {

// Colour tables whose images the bilinear loops resample through their colours and a map of the
// nearest indices: a 3-3-2 cube with a repeated entry, random colours with repeats (the first of
// equal entries wins), a short table (indices past it are black), 4-bit and 1-bit colours. Growths,
// shrinks (to less than the vector loops take at once), whole-number factors, odd and thin sizes,
// each vector width and both qualities give the samplers' pixels, and so do bilinear rotations.
// Tables that are whole cubes of levels are indexed channel by channel: the 3-3-2 cube itself (with
// colours halfway between two greens or reds, whose nearest is the first), a 4-bit cube counting
// red fastest with halfway colours on every channel, and a short cube of 27 whose levels fall (so
// that its channels are not counted on bytes) with halfway colours on green and red.
TEST(WholeImageLoops, ColourTablesKeepEverySamplersValue) {
  struct Table {
    const char* name;
    uint16_t bits;
    unsigned used;   // biClrUsed, 0 for the full table
  };
  const Table tables[] = {{"cube", 8, 0},         {"random", 8, 0},    {"short", 8, 20},
                          {"four bits", 4, 0},    {"one bit", 1, 0},   {"whole cube", 8, 0},
                          {"tied cube", 4, 0},    {"falling cube", 8, 27}};
  const int w = 203, h = 61;
  struct Size {
    int w, h;
  };
  // {29, 61}: whole-number factors (7 and 1), where each pixel is its base's entry; {1300, 800}
  // (bilinear only) is enough work for several threads, which share the map of indices.
  const Size sizes[] = {{304, 91}, {101, 30}, {650, 17}, {7, 200}, {203, 122}, {45, 20}, {29, 61}, {1300, 800}};
  for (const Table& t : tables) {
    DibPtr src(dib_create(w, h, t.bits));
    const unsigned full = 1u << t.bits;
    DibRgbQuad* table = dib_colors(src.get());
    uint32_t seed = 7u + t.bits + t.used;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (unsigned i = 0; i < full; ++i) {
      const uint32_t v = next();
      table[i] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
      if (std::string(t.name) == "cube")
        table[i] = {uint8_t((i & 3) * 85), uint8_t((i >> 2 & 7) * 36), uint8_t((i >> 5) * 36), 0};
      if (i > 2 && i % 7 == 0) table[i] = table[i - 3];
      const std::string name = t.name;
      if (name == "whole cube")
        table[i] = {uint8_t((i & 3) * 85), uint8_t((i >> 2 & 7) * 36), uint8_t((i >> 5) * 36), 0};
      if (name == "tied cube")
        table[i] = {uint8_t(i >> 3 ? 250 : 10), uint8_t(i >> 2 & 1 ? 200 : 0), uint8_t((i & 3) * 50), 0};
      if (name == "falling cube")
        table[i] = {uint8_t(255 - 127 * (i / 9 % 3)), uint8_t(200 - 100 * (i / 3 % 3)), uint8_t(240 - 110 * (i % 3)), 0};
    }
    if (t.bits == 1) table[0] = {200, 40, 10, 0}, table[1] = {20, 220, 240, 0};
    const unsigned reach = t.used != 0 ? t.used + 3 : full;
    if (t.used != 0) src->biClrUsed = t.used;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool flat = (x / 9 + y / 7) % 3 == 0;
        set_index(src.get(), x, y, (flat ? (x / 9) * 7u : x + 3u * y + (next() >> 19)) % reach);
      }
    LookupPalette palette;
    ASSERT_TRUE(pd_lookup_palette(src.get(), &palette));
    const size_t src_stride = dib_stride(w, t.bits);
    for (int vectors : {512, 256}) {
      pd_geometry_vector_limit(vectors);
      for (int quality : {1, 2}) {
        for (const Size& to : sizes) {
          if (to.w * to.h > 1000000 && quality != 1) continue;
          PackedDib* dib = dib_duplicate(src.get());
          ASSERT_EQ(pd_scale(&dib, to.w, to.h, quality), 1);
          DibPtr owned(dib);
          DibPtr expected(dib_create(to.w, to.h, t.bits));
          std::memset(dib_bits(expected.get()), 0, rows_bytes(expected.get()));
          const float kx = static_cast<float>(w) / static_cast<float>(to.w);
          const float ky = static_cast<float>(h) / static_cast<float>(to.h);
          for (int i = 0; i < to.h; ++i)
            for (int j = 0; j < to.w; ++j) {
              const float sx = static_cast<float>(j) * kx, sy = static_cast<float>(i) * ky;
              pd_scale_sample(sx, sy, static_cast<int>(sx), static_cast<int>(sy), j, i, dib_bits(src.get()), h, w,
                              src_stride, dib_bits(expected.get()), dib_stride(to.w, t.bits), &palette, src.get(),
                              quality);
            }
          ASSERT_EQ(std::memcmp(dib_bits(dib), dib_bits(expected.get()), rows_bytes(dib)), 0)
              << t.name << ", quality " << quality << ", to " << to.w << "x" << to.h << ", vectors " << vectors;
        }
      }
      for (float angle : {17.0f, -40.0f}) {
        PackedDib* dib = dib_duplicate(src.get());
        ASSERT_EQ(pd_rotate(&dib, angle, 0), 1);
        DibPtr owned(dib);
        const DibPtr expected = SamplerRotation(src.get(), palette, angle, 0, dib->biWidth, dib->biHeight);
        ASSERT_EQ(std::memcmp(dib_bits(dib), dib_bits(expected.get()), rows_bytes(dib)), 0)
            << t.name << ", rotation by " << angle << ", vectors " << vectors;
      }
    }
  }
  pd_geometry_vector_limit(512);
}

}   // namespace

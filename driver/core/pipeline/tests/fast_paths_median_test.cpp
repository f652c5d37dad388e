// The median refinement's vector forms against the plain loop on random images: sizes narrower than
// the wavefront's skew and heights that leave a part strip, 8-bit images, 16-bit images of 12, 13,
// 14 (the deepest the 16-bit lanes take, their sums then at the edge of a word) and 16 bits, and
// images with samples above their largest value (in 16-bit images from some row on, so the
// 16-bit-lane form hands over to the 32-bit one part way down).
#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <vector>

#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc.h"

namespace {

using zv::pipeline::FastForm;

struct Case {
  int bit_depth;
  bool sixteen;
  int wild_from;   // rows from here on carry some samples of any 16-bit value (-1: none)
  bool extremes;   // half the samples 0 or the largest value
};
constexpr Case kCases[] = {
    {8, false, -1, false}, {8, false, -1, true},  {12, true, -1, false}, {12, true, -1, true},
    {13, true, -1, true},  {14, true, -1, false}, {14, true, -1, true},  {16, true, -1, false},
    {16, true, -1, true},  {12, true, 40, false}, {12, true, 0, false},  {14, true, 40, true},
};
struct Size {
  int w, h;
};
// The widest is past what 16-bit lanes count.
constexpr Size kSizes[] = {{5, 5}, {6, 9}, {9, 40}, {31, 37}, {64, 36}, {101, 71}, {203, 45}, {16003, 7}};

template <typename T>
std::vector<T> random_image(const Size& s, const Case& c, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t stride = imgproc_row_stride(s.w);
  const uint32_t top = (1u << c.bit_depth) - 1;
  std::vector<T> image(stride * s.h);
  for (size_t i = 0; i < image.size(); ++i) {
    const uint32_t r = rng();
    T& v = image[i];
    if (c.wild_from >= 0 && static_cast<int>(i / stride) >= c.wild_from && r % 8 == 0)
      v = static_cast<T>(rng());
    else if (c.extremes && r % 2 == 0)
      v = static_cast<T>(r % 4 == 0 ? top : 0);
    else
      v = static_cast<T>(rng() % (top + 1));
  }
  return image;
}

template <typename T>
void refine(std::vector<T>& image, const Size& s, int bit_depth) {
  if constexpr (sizeof(T) == 1)
    imgproc_median_refine8(s.w, s.h, image.data(), bit_depth);
  else
    imgproc_median_refine16(s.w, s.h, image.data(), bit_depth);
}

template <typename T>
void compare_forms(const Size& s, const Case& c, uint32_t seed) {
  const std::vector<T> input = random_image<T>(s, c, seed);
  std::vector<T> expected = input;
  zv::pipeline::set_fast_form(FastForm::kPlain);
  refine(expected, s, c.bit_depth);
  for (FastForm f : {FastForm::kAvx2, FastForm::kAvx512}) {
    if (!zv::pipeline::fast_form_supported(f)) continue;
    SCOPED_TRACE(f == FastForm::kAvx2 ? "AVX2" : "AVX-512");
    zv::pipeline::set_fast_form(f);
    std::vector<T> got = input;
    refine(got, s, c.bit_depth);
    EXPECT_EQ(got, expected);
  }
}

TEST(FastMedianRefine, EveryFormGivesThePlainLoopsBytes) {
  uint32_t seed = 1;
  for (const Case& c : kCases) {
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << c.bit_depth << " bits, wild from " << c.wild_from << ", extremes "
                                      << c.extremes << ", " << s.w << "x" << s.h);
      if (c.sixteen)
        compare_forms<uint16_t>(s, c, ++seed);
      else
        compare_forms<uint8_t>(s, c, ++seed);
    }
  }
  zv::pipeline::set_fast_paths_enabled(true);
}

// A feed given its first rows as planes (the image's interior of those rows spoiled, so it must not
// read them), then the rest through the image from some row on, as a stage that hands over part
// way: every form gives the plain loop's bytes. 16-bit images of 12 bits, one with samples of any
// value from the switch on (the 16-bit lanes then hand over to the 32-bit ones), and of 16 bits
// (planes of 32-bit words).
template <typename T>
void planes_then_image(const Size& s, const Case& c, int switch_row, uint32_t seed) {
  const std::vector<T> input = random_image<T>(s, c, seed);
  std::vector<T> expected = input;
  zv::pipeline::set_fast_form(FastForm::kPlain);
  refine(expected, s, c.bit_depth);
  const size_t stride = imgproc_row_stride(s.w);
  const int max = (1 << c.bit_depth) - 1;
  for (FastForm f : {FastForm::kAvx2, FastForm::kAvx512}) {
    if (!zv::pipeline::fast_form_supported(f)) continue;
    SCOPED_TRACE(f == FastForm::kAvx2 ? "AVX2" : "AVX-512");
    zv::pipeline::set_fast_form(f);
    std::vector<T> got = input;
    auto feed = zv::pipeline::fast_median_feed(s.w, s.h, got.data(), max);
    // Images deeper than 14 bits take planes of 32-bit words, the others planes of words.
    const bool dwords = c.bit_depth > 14;
    ASSERT_TRUE(feed && (dwords ? feed->takes_dword_planes() : feed->takes_planes()));
    for (int y = 2; y < s.h - 2; ++y) {
      if (y < switch_row) {
        T* px = got.data() + y * stride;
        auto hand_over = [&](auto* const* p) {
          using E = std::remove_reference_t<decltype(p[0][0])>;
          for (int x = 2; x < s.w - 2; ++x) {
            const int b = px[3 * x], g = px[3 * x + 1], r = px[3 * x + 2];
            p[0][x] = static_cast<E>(g), p[1][x] = static_cast<E>(r - g), p[2][x] = static_cast<E>(b - g);
            px[3 * x] = px[3 * x + 1] = px[3 * x + 2] = static_cast<T>(max / 2);
          }
        };
        if (dwords) {
          int32_t* p[3];
          feed->row_dword_planes(y, p);
          hand_over(p);
        } else {
          int16_t* p[3];
          feed->row_planes(y, p);
          hand_over(p);
        }
      } else if (y == switch_row) {
        feed->end_planes();
      }
      feed->advance(y == s.h - 3 ? s.h : y + 1);
    }
    feed->advance(s.h);
    EXPECT_EQ(got, expected);
  }
}

TEST(FastMedianRefine, RowsHandedOverAsPlanesThenThroughTheImage) {
  const Case kTaken[] = {{8, false, -1, false}, {8, false, -1, true},  {12, true, -1, true},
                         {12, true, 40, false}, {16, true, -1, false}, {16, true, -1, true}};
  uint32_t seed = 100;
  for (const Case& c : kTaken) {
    for (const Size& s : {Size{41, 75}, Size{70, 40}}) {
      // No row handed over, one, part of a strip, strips of both widths and a row past them, all.
      for (int switch_row : {2, 3, 9, 18, 19, 34, 35, 40, s.h - 2}) {
        if (switch_row > s.h - 2 || (c.wild_from >= 0 && switch_row > c.wild_from)) continue;
        SCOPED_TRACE(testing::Message() << c.bit_depth << " bits, wild from " << c.wild_from << ", " << s.w << "x"
                                        << s.h << ", image from row " << switch_row);
        if (c.sixteen)
          planes_then_image<uint16_t>(s, c, switch_row, ++seed);
        else
          planes_then_image<uint8_t>(s, c, switch_row, ++seed);
      }
    }
  }
  zv::pipeline::set_fast_paths_enabled(true);
}

}   // namespace

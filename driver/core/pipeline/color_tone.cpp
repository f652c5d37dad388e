// Colour and tone: hue/saturation times the sensor matrix in fixed point, tone, levels, output curve.
#include <algorithm>
#include <cmath>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc_internal.h"

namespace zv::pipeline {

// True when any setting moves the tone table away from identity.
bool tone_needed(const ImgProcContext* ctx) {
  return ctx->s.contrast != 0 || ctx->s.gamma != 100 || ctx->s.brightness != 0;
}
bool color_needed(const ImgProcContext* ctx) {
  return ctx->s.hue != 0 || ctx->s.saturation != 128;
}
bool levels_neutral(const ImgProcContext* ctx) {
  for (int c = 0; c < 4; ++c)
    if (ctx->s.level_low[c] != 0 || ctx->s.level_high[c] != 255) return false;
  return true;
}

// Combines hue and saturation with the sensor matrix and stores the result as lookup tables. Hue 0
// with saturation 128 gives the identity; saturation 0 makes all three rows 0.299, 0.587, 0.114,
// which is grey. Rows and columns run red, green, blue.
void rebuild_color_matrix(ImgProcContext* ctx) {
  const double a = ctx->s.hue * M_PI / 180, s = ctx->s.saturation / 128.0, c = std::cos(a), n = std::sin(a);
  double(&H)[3][3] = ctx->hs_matrix;
  H[0][0] = 0.299 + 0.701 * s * c + 0.16774 * s * n;
  H[0][1] = 0.587 - 0.587 * s * c + 0.329309 * s * n;
  H[0][2] = 0.114 - 0.114 * s * c - 0.497049 * s * n;
  H[1][0] = 0.299 - 0.299 * s * c - 0.328113 * s * n;
  H[1][1] = 0.587 + 0.413 * s * c + 0.035467 * s * n;
  H[1][2] = 0.114 - 0.114 * s * c + 0.292646 * s * n;
  H[2][0] = 0.299 - 0.299 * s * c + 1.249547 * s * n;
  H[2][1] = 0.587 - 0.587 * s * c - 1.046339 * s * n;
  H[2][2] = 0.114 + 0.886 * s * c - 0.203207 * s * n;
  const int max = ctx->sixteen ? 4095 : 255;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      // H stands on the left, so the sensor matrix acts on the pixel first and hue and saturation
      // act on its result.
      for (int j = 0; j < 3; ++j) v += H[r][j] * ctx->sensor_matrix[j][k];
      // Fixed point with 14 fractional bits: 1.0 becomes 16384. color_adjust() undoes this with >>
      // 14, so the two must change together.
      ctx->color_matrix[r][k] = static_cast<int32_t>(v * 16384);
      auto& t = ctx->matrix_tables[r * 3 + k];
      for (int i = 0; i <= max; ++i) t[i] = i * ctx->color_matrix[r][k];
    }
  }
}

// Builds one table that applies contrast, then brightness, then gamma. Each stage is cut to a
// whole number within 0..m before the next one uses it.
void rebuild_tone(ImgProcContext* ctx) {
  const int m = ctx->max_value();
  const double md = m;
  const int b2 = 2 * ctx->s.brightness;
  const double gexp = ctx->s.gamma / 100.0;
  auto clampd = [&](double v) { return v > md ? m : v < 0 ? 0 : static_cast<int>(v); };
  for (size_t i = 0; i < ctx->tone.size(); ++i) {
    const double di = static_cast<double>(i);
    // With m = 255 and contrast 100, input 128 gives 128 + (128 - 12800) / 255 = 78.
    const int k = clampd(di + (di - ctx->s.contrast * (md + 1) / 2) / md);
    int l;
    // Brightness 64 maps 100 to 100 x 255 / 127 = 200, and -64 maps it to 100 - 50 = 50. The
    // setters limit brightness to 64, so the divisor stays at 127 or more.
    if (b2 > 0)
      l = clampd(k * 255.0 / (255 - b2));
    else
      l = std::clamp(k + (b2 * k) / m, 0, m);
    // Gamma below 100 brightens: at gamma 50, 64 becomes sqrt(64 / 255) x 255 = 127.
    ctx->tone[i] = static_cast<uint16_t>(clampd(std::pow(l / md, gexp) * md));
  }
}

// Level limits are 8-bit values and are scaled to the sample depth, by 16 for 12 bits. With limits
// 20 and 220, 8-bit input 120 gives 100 x 255 / 200 = 127, and 12-bit input 1920 gives 1600 x 255
// / 200 = 2040.
void rebuild_levels(ImgProcContext* ctx) {
  const int m = ctx->max_value();
  const double scale = std::ldexp(1.0, ctx->bit_depth - 8);
  for (int c = 0; c < 4; ++c) {
    int lo = ctx->s.level_low[c], hi = ctx->s.level_high[c];
    if (hi <= lo) lo = 0, hi = 255;   // a record can carry any pair; treat a reversed one as full range
    auto& t = ctx->levels[c];
    for (size_t i = 0; i < t.size(); ++i) {
      const double v = std::max(0.0, static_cast<double>(i) - lo * scale) * 255 / (hi - lo);
      t[i] = static_cast<uint16_t>(v > m ? m : static_cast<int>(v));
    }
  }
}

// Applies matrix and tone in place, by the cheapest route that fits: nothing, the fast path, grey,
// tone only, or the full matrix. Samples are stored blue, green, red, while the luma and matrix
// tables are ordered red first.
template <typename T>
void color_adjust(ImgProcContext* ctx, T* image, int w, int rows, bool grey) {
  const bool tone = tone_needed(ctx), colour = color_needed(ctx);
  const bool matrix = ctx->sensor_matrix_set || colour;
  // Grey output can't leave early, because the three samples still have to be merged.
  if (!grey && !tone && !matrix) return;
  // A true result means the rows are finished; going on would apply the colour stage twice.
  if (!grey && fast_colour_rows(colour_stage(ctx), image, w, rows)) return;
  const int m = ctx->max_value();
  const uint16_t* tn = ctx->tone.data();
  const size_t stride = imgproc_row_stride(w);
  if (grey) {
    const double* lr = ctx->luma[0].data();
    const double* lg = ctx->luma[1].data();
    const double* lb = ctx->luma[2].data();
    // The factor hue and saturation put on a grey pixel. The sine terms cancel, 0.16774 + 0.329309
    // - 0.497049 = 0, so it is 1 apart from rounding.
    const double row0 = ctx->hs_matrix[0][0] + ctx->hs_matrix[0][1] + ctx->hs_matrix[0][2];
    for (int y = 0; y < rows; ++y) {
      T* p = image + y * stride;
      for (int x = 0; x < w; ++x, p += 3) {
        int Y = static_cast<int>(lr[p[2]] + lg[p[1]] + lb[p[0]]);
        if (colour) Y = static_cast<int>(Y * row0);
        // The clamp keeps the tone index inside the table's valid range.
        const T v = static_cast<T>(tn[std::clamp(Y, 0, m)]);
        p[0] = p[1] = p[2] = v;
      }
    }
    return;
  }
  if (!matrix) {
    for (int y = 0; y < rows; ++y) {
      T* p = image + y * stride;
      // One table serves all three colours, so the row is walked as 3 x w samples; the stride
      // skips the padding.
      for (int x = 0; x < 3 * w; ++x) p[x] = static_cast<T>(tn[p[x]]);
    }
    return;
  }
  const int32_t* t[9];
  for (int i = 0; i < 9; ++i) t[i] = ctx->matrix_tables[i].data();
  // Negative coefficients can push a sum below 0 or above m, and the result is used as a tone
  // index, so it must be clipped first.
  auto clip = [m](int32_t v) { return v < 0 ? 0 : (v > m ? m : v); };
  // Identity tone leaves the clamped matrix result as it is.
  for (int y = 0; y < rows; ++y) {
    T* p = image + y * stride;
    for (int x = 0; x < w; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      const int nr = clip((t[0][r] + t[1][g] + t[2][b]) >> 14);
      const int ng = clip((t[3][r] + t[4][g] + t[5][b]) >> 14);
      const int nb = clip((t[6][r] + t[7][g] + t[8][b]) >> 14);
      if (tone) {
        p[0] = static_cast<T>(tn[nb]), p[1] = static_cast<T>(tn[ng]), p[2] = static_cast<T>(tn[nr]);
      } else {
        p[0] = static_cast<T>(nb), p[1] = static_cast<T>(ng), p[2] = static_cast<T>(nr);
      }
    }
  }
}
// The template bodies are in this source file, so other sources can link only to the sample types
// instantiated here.
template void color_adjust(ImgProcContext*, uint8_t*, int, int, bool);
template void color_adjust(ImgProcContext*, uint16_t*, int, int, bool);

// Reads p[2] alone and writes all three samples, so an image whose channels differ loses its blue
// and green.
template <typename T>
void grey_tone(ImgProcContext* ctx, T* image, int w, int rows) {
  const size_t stride = imgproc_row_stride(w);
  const uint16_t* tn = ctx->tone.data();
  for (int y = 0; y < rows; ++y) {
    T* p = image + y * stride;
    for (int x = 0; x < w; ++x, p += 3) p[0] = p[1] = p[2] = static_cast<T>(tn[p[2]]);
  }
}
template void grey_tone(ImgProcContext*, uint8_t*, int, int);
template void grey_tone(ImgProcContext*, uint16_t*, int, int);

// Tables 0, 1 and 2 belong to blue, green and red, and table 3 to luminance. In grey mode the
// pixel is merged first and only table 3 is used.
template <typename T>
void apply_levels(ImgProcContext* ctx, T* image, int w, int rows, bool grey) {
  const size_t stride = imgproc_row_stride(w);
  const int m = ctx->max_value();
  if (grey) {
    const uint16_t* lv = ctx->levels[3].data();
    const double* lr = ctx->luma[0].data();
    const double* lg = ctx->luma[1].data();
    const double* lb = ctx->luma[2].data();
    for (int y = 0; y < rows; ++y) {
      T* p = image + y * stride;
      for (int x = 0; x < w; ++x, p += 3) {
        const int Y = std::min(static_cast<int>(lr[p[2]] + lg[p[1]] + lb[p[0]]), m);
        p[0] = p[1] = p[2] = static_cast<T>(lv[Y]);
      }
    }
    return;
  }
  const uint16_t* lb = ctx->levels[0].data();
  const uint16_t* lg = ctx->levels[1].data();
  const uint16_t* lr = ctx->levels[2].data();
  for (int y = 0; y < rows; ++y) {
    T* p = image + y * stride;
    for (int x = 0; x < w; ++x, p += 3)
      p[0] = static_cast<T>(lb[p[0]]), p[1] = static_cast<T>(lg[p[1]]), p[2] = static_cast<T>(lr[p[2]]);
  }
}
template void apply_levels(ImgProcContext*, uint8_t*, int, int, bool);
template void apply_levels(ImgProcContext*, uint16_t*, int, int, bool);

template <typename T>
void apply_curve(ImgProcContext* ctx, T* image, int w, int rows) {
  const size_t stride = imgproc_row_stride(w);
  // The pointer is used unchecked: output_curve must be set and must cover every sample value in
  // the image.
  const uint16_t* c = ctx->output_curve;
  for (int y = 0; y < rows; ++y) {
    T* p = image + y * stride;
    for (int x = 0; x < 3 * w; ++x) p[x] = static_cast<T>(c[p[x]]);
  }
}
template void apply_curve(ImgProcContext*, uint8_t*, int, int);
template void apply_curve(ImgProcContext*, uint16_t*, int, int);

}   // namespace zv::pipeline

using namespace zv::pipeline;

namespace {
// A monochrome camera reports success and keeps its neutral settings. The clamps come before the
// rebuilds because rebuild_tone() relies on the brightness limit for its divisor.
int put_hue_sat_bright(ImgProcContext* ctx, int32_t hue, int32_t sat, int32_t bright) {
  if (!ctx) return 0;
  if (!ctx->is_color) return 1;
  ctx->s.hue = std::clamp(hue, -180, 180);
  ctx->s.saturation = std::clamp(sat, 0, 255);
  ctx->s.brightness = std::clamp(bright, -64, 64);
  rebuild_color_matrix(ctx);
  rebuild_tone(ctx);
  return 1;
}
int put_contrast_gamma(ImgProcContext* ctx, int32_t contrast, int32_t gamma) {
  if (!ctx) return 0;
  ctx->s.contrast = std::clamp(contrast, -100, 100);
  ctx->s.gamma = std::clamp(gamma, 20, 180);
  rebuild_tone(ctx);
  return 1;
}
// A channel whose low is not below its high falls back to 0 and 255 on its own; the other channels
// keep their values.
int put_levels(ImgProcContext* ctx, const uint8_t low[4], const uint8_t high[4]) {
  if (!ctx || !low || !high) return 0;
  for (int c = 0; c < 4; ++c) {
    const bool ok = low[c] < high[c];
    ctx->s.level_low[c] = ok ? low[c] : 0;
    ctx->s.level_high[c] = ok ? high[c] : 255;
  }
  rebuild_levels(ctx);
  return 1;
}
}   // namespace

int imgproc_put_hue_sat_bright8(ImgProcContext* ctx, int32_t h, int32_t s, int32_t b) {
  return put_hue_sat_bright(ctx, h, s, b);
}
int imgproc_put_hue_sat_bright16(ImgProcContext* ctx, int32_t h, int32_t s, int32_t b) {
  return put_hue_sat_bright(ctx, h, s, b);
}
int imgproc_put_contrast_gamma8(ImgProcContext* ctx, int32_t c, int32_t g) {
  return put_contrast_gamma(ctx, c, g);
}
int imgproc_put_contrast_gamma16(ImgProcContext* ctx, int32_t c, int32_t g) {
  return put_contrast_gamma(ctx, c, g);
}
int imgproc_put_levels8(ImgProcContext* ctx, const uint8_t low[4], const uint8_t high[4]) {
  return put_levels(ctx, low, high);
}
int imgproc_put_levels16(ImgProcContext* ctx, const uint8_t low[4], const uint8_t high[4]) {
  return put_levels(ctx, low, high);
}
// sensor_matrix is multiplied into the lookup tables, so a change to it has no effect on images
// until this runs.
int imgproc_update_color_matrix8(ImgProcContext* ctx) {
  if (!ctx) return 0;
  rebuild_color_matrix(ctx);
  return 1;
}
int imgproc_update_color_matrix16(ImgProcContext* ctx) {
  return imgproc_update_color_matrix8(ctx);
}

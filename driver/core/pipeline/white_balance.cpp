// White balance: temperature/tint and RGB gains, the combined tables and the one-push measurement.
#include <algorithm>
#include <cmath>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc_internal.h"

// Gets the chromaticity x from a polynomial in 1/t, in three temperature pieces, and y from a
// quadratic in x. The point is then taken as XYZ with Y = 1 and multiplied into linear RGB.
// Dividing by the largest component leaves only ratios, with the strongest channel at 1. The
// divisions need t to be non-zero; the callers here keep it within 2000..15000.
void imgproc_planck_rgb(double t, double rgb[3]) {
  double x;
  if (t <= 4000)
    x = 274750000.0 / (t * t * t) - 985980.0 / (t * t) + 1174.44 / t + 0.145986;
  else if (t <= 7000)
    x = 2967800.0 / (t * t) - 4607000000.0 / (t * t * t) + 99.11 / t + 0.244063;
  else
    x = 1901800.0 / (t * t) - 2006400000.0 / (t * t * t) + 247.48 / t + 0.23704;
  const double y = 2.87 * x - 3 * x * x - 0.275;
  const double X = x / y, Z = (1 - x - y) / y;
  const double r = 3.24071 * X - 1.53726 - 0.498571 * Z;
  const double g = -0.969258 * X + 1.87599 + 0.0415557 * Z;
  const double b = 0.0556352 * X - 0.203996 + 1.05707 * Z;
  const double m = std::max({std::max(r, 0.0), g, b});
  rgb[0] = r / m, rgb[1] = g / m, rgb[2] = b / m;
}

namespace {
// A gain is the reciprocal of the light's channel strength in units of 1/256, and tint scales
// green alone in thousandths. At 2000 the blue component is only about 0.023 of red, so red gets
// 256 while blue gets roughly 11,000.
void temp_tint_to_gains_double(int32_t temp, int32_t tint, double out[3]) {
  double rgb[3];
  imgproc_planck_rgb(temp, rgb);
  out[0] = 256 / rgb[0], out[1] = 256 * (tint / 1000.0) / rgb[1], out[2] = 256 / rgb[2];
}
WbGains truncate_gains(const double g[3]) {
  // The clamp comes before the cast because converting a double outside the int32 range is
  // undefined.
  auto t = [](double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); };
  return {t(g[0]), t(g[1]), t(g[2])};
}
}   // namespace

void imgproc_temp_tint_to_gains(int32_t temp, int32_t tint, WbGains* out) {
  if (!out) return;
  // Pins the neutral pair to exactly equal gains without relying on rounding.
  // imgproc_gains_to_temp_tint returns the same pair for equal gains, so neutral survives a round
  // trip.
  if (temp == 6503 && tint == 1000) {
    *out = {256, 256, 256};
    return;
  }
  double g[3];
  // Clamping here also covers callers that pass unchecked values: a temperature of 0 is computed
  // as 2000 and never reaches the divisions by t.
  temp_tint_to_gains_double(std::clamp(temp, 2000, 15000), std::clamp(tint, 200, 2500), g);
  *out = truncate_gains(g);
}

// Inverts the gain formula. Blue against red depends on temperature alone, so that ratio is
// matched first, and what then remains between green and red is the tint. Both output pointers are
// written unchecked.
void imgproc_gains_to_temp_tint(const WbGains& gains, int32_t* temp, int32_t* tint) {
  // Only ratios count, so 128/128/128 is as neutral as 256/256/256.
  if (gains.red == gains.green && gains.green == gains.blue) {
    *temp = 6503, *tint = 1000;
    return;
  }
  // A zero gain stands for an infinitely bright channel; keep the arithmetic finite.
  auto inv = [](int32_t g) { return 256.0 / std::max(g, 1); };
  double c[3] = {inv(gains.red), inv(gains.green), inv(gains.blue)};
  const double lo = std::min({c[0], c[1], c[2]});
  for (double& v : c) v /= lo;
  double low = 2000, high = 15000, trial = 8500, rgb[3];
  // Bisection works because blue over red rises with temperature. The 13000-wide interval falls
  // below 10 after 11 halvings. Ratios beyond the range settle next to 2000 or 15000, so the
  // result does not leave those limits.
  for (;;) {
    imgproc_planck_rgb(trial, rgb);
    if (rgb[2] / rgb[0] > c[2] / c[0])
      high = trial;
    else
      low = trial;
    trial = (low + high) / 2;
    if (high - low <= 10) break;
  }
  *temp = static_cast<int32_t>(trial);
  *tint = static_cast<int32_t>((rgb[1] / rgb[0]) / (c[1] / c[0]) * 1000);
}

namespace zv::pipeline {

namespace {
// Tables for three multipliers; false (tables untouched) when the multipliers are equal.
bool build_tables(const ImgProcContext* ctx, const int64_t p[3], std::vector<uint16_t>* tables) {
  // The tables may still hold older contents after this return, so a caller has to go by the
  // result and not by the tables.
  if (p[0] == p[1] && p[1] == p[2]) return false;
  // Dividing by the smallest multiplier leaves the weakest channel unchanged and only raises the
  // others, so full scale stays full scale in each channel. In 8-bit mode, multipliers 256, 128,
  // 192 turn a sample of 100 into 200, 100, 150, and 255 stays 255 in all three.
  const int64_t m = std::min({p[0], p[1], p[2]});
  const int top = ctx->sixteen ? 4095 : 255;
  for (int c = 0; c < 3; ++c) {
    auto& t = tables[c];
    // A table that has to grow is first filled with its own indices, because the loop below writes
    // only 0..top and own_from relies on the entries above 4095.
    if (t.size() < ctx->table_size()) {
      t.resize(ctx->table_size());
      for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint16_t>(i);
    }
    // A smallest multiplier below 1 cannot be a divisor, so the entries become the identity. One
    // user gain of 0 beside two of 128 takes this path.
    for (int i = 0; i <= top; ++i) t[i] = static_cast<uint16_t>(m < 1 ? i : std::min<int64_t>(i * p[c] / m, top));
  }
  return true;
}
// Every table the white balance applies is built above (or still the identity the context starts
// with): its entries past 4095 (16-bit) hold their own index.
size_t own_from(const ImgProcContext* ctx) {
  return ctx->sixteen ? 4096 : SIZE_MAX;
}
}   // namespace

// Combines the sensor's own gains with the user's by multiplying them, widened to 64 bits first so
// that the product cannot overflow int32. Their common scale cancels in build_tables, and
// wb_table_active records whether the tables have an effect.
void rebuild_wb_tables(ImgProcContext* ctx) {
  const int64_t p[3] = {int64_t{ctx->sensor_wb_gains.red} * ctx->wb_gains.red,
                        int64_t{ctx->sensor_wb_gains.green} * ctx->wb_gains.green,
                        int64_t{ctx->sensor_wb_gains.blue} * ctx->wb_gains.blue};
  ctx->wb_table_active = build_tables(ctx, p, ctx->wb_tables) ? 1 : 0;
}

bool build_gain_tables(const ImgProcContext* ctx, const WbGains& g, std::vector<uint16_t>* tables) {
  const int64_t p[3] = {g.red, g.green, g.blue};
  return build_tables(ctx, p, tables);
}

// Tables in red, green, blue order; the colour class of each pixel picks one. Rows y0 .. y1 - 1.
template <typename T>
void apply_wb_rows(ImgProcContext* ctx, T* raw, int w, int y0, int y1, const std::vector<uint16_t>* tables) {
  const size_t n = ctx->table_size();
  // The fast path gets bare pointers and the length n, so it is tried only when the three tables
  // really hold n entries. If it declines, the plain loop below does the rows.
  if (tables[0].size() >= n && tables[1].size() >= n && tables[2].size() >= n) {
    const uint16_t* const t[3] = {tables[0].data(), tables[1].data(), tables[2].data()};
    if (fast_wb_tables(ctx->bayer_phase, raw, w, y0, y1, t, n, own_from(ctx))) return;
  }
  for (int y = y0; y < y1; ++y) {
    T* row = raw + static_cast<size_t>(y) * w;
    const uint16_t* lut[2];
    // A row of the mosaic alternates between two colours, so two tables serve the whole row. The
    // class is taken from the absolute row y, which lets separate bands of one frame keep the same
    // colour phase.
    for (int k = 0; k < 2; ++k) {
      const int cls = bayer_class(ctx->bayer_phase, k, y);
      lut[k] = tables[cls == kRed ? 0 : cls == kGreen ? 1 : 2].data();
    }
    int x = 0;
    for (; x + 1 < w; x += 2) {
      // The mask keeps the index inside the table, which needs table_size() to be a power of two.
      row[x] = static_cast<T>(lut[0][row[x] & (n - 1)]);
      row[x + 1] = static_cast<T>(lut[1][row[x + 1] & (n - 1)]);
    }
    // With an odd width the last column has an even index and so takes the first table.
    if (x < w) row[x] = static_cast<T>(lut[0][row[x] & (n - 1)]);
  }
}
template void apply_wb_rows(ImgProcContext*, uint8_t*, int, int, int, const std::vector<uint16_t>*);
template void apply_wb_rows(ImgProcContext*, uint16_t*, int, int, int, const std::vector<uint16_t>*);

template <typename T>
void apply_wb_tables(ImgProcContext* ctx, T* raw, int w, int h, const std::vector<uint16_t>* tables) {
  apply_wb_rows(ctx, raw, w, 0, h, tables);
}
template void apply_wb_tables(ImgProcContext*, uint8_t*, int, int, const std::vector<uint16_t>*);
template void apply_wb_tables(ImgProcContext*, uint16_t*, int, int, const std::vector<uint16_t>*);

// Stores only the values of the active mode. Gains go out less 128, the signed form put_wb_gain
// takes, and negative ones wrap in the cast: a gain of 100 is written as -28, that is 0xFFFFFFE4.
void write_wb_to_store(ImgProcContext* ctx) {
  if (!ctx->store) return;
  if (ctx->wb_temp_tint_mode) {
    ctx->store->write_dword("WhiteBalanceTemp", static_cast<uint32_t>(ctx->s.wb_temp));
    ctx->store->write_dword("WhiteBalanceTint", static_cast<uint32_t>(ctx->s.wb_tint));
  } else {
    ctx->store->write_dword("WBGainR", static_cast<uint32_t>(ctx->wb_gains.red - 128));
    ctx->store->write_dword("WBGainG", static_cast<uint32_t>(ctx->wb_gains.green - 128));
    ctx->store->write_dword("WBGainB", static_cast<uint32_t>(ctx->wb_gains.blue - 128));
  }
}

// Averages the raw samples of each colour inside awb_rect and picks the red and blue gains that
// lift their means to green's. The result is kept as temperature and tint or as plain gains,
// depending on the mode, then put into the tables and stored. A rectangle outside the roi, or
// empty after clipping, leaves the settings as they were.
template <typename T>
void one_push(ImgProcContext* ctx, const T* raw, int w, int h, const int32_t* roi) {
  ImgProcRect r = ctx->awb_rect;
  if (roi) {
    // awb_rect is in full-frame coordinates while raw covers only the roi, so the rectangle is
    // shifted: left 100 with a roi starting at 50 becomes 50.
    if (r.left < roi[0] || r.top < roi[1] || r.right > roi[2] || r.bottom > roi[3]) return;
    r.left -= roi[0], r.right -= roi[0], r.top -= roi[1], r.bottom -= roi[1];
  }
  r.left = std::max(r.left, 0), r.right = std::min(r.right, w - 1);
  r.top = std::max(r.top, 0), r.bottom = std::min(r.bottom, h - 1);
  if (r.left >= r.right || r.top >= r.bottom) return;
  double sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
  for (int y = r.top; y < r.bottom; ++y) {
    // The rectangle counts rows from the opposite end to the raw buffer. The flipped row also goes
    // to bayer_class, since the colour belongs to the memory row.
    const int my = h - 1 - y;
    const T* row = raw + static_cast<size_t>(my) * w;
    for (int x = r.left; x < r.right; ++x) {
      const int c = bayer_class(ctx->bayer_phase, x, my);
      sum[c] += row[x], count[c] += 1;
    }
  }
  double mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = count[c] > 0 ? sum[c] / count[c] : 0;
  // A tiny mean avoids dividing by zero and gives a huge gain, which trunc_gain limits to 1e9. If
  // green is zero too, the gain comes out as 0 and the neutral fallback below applies.
  if (mean[kBlue] == 0) mean[kBlue] = 1e-10;
  if (mean[kRed] == 0) mean[kRed] = 1e-10;
  auto trunc_gain = [](double v) { return static_cast<int32_t>(std::clamp(v, -1e9, 1e9)); };
  // Means of 80 red, 100 green and 50 blue give gains of 320, 256 and 512.
  WbGains g{trunc_gain(256 * mean[kGreen] / mean[kRed]), 256, trunc_gain(256 * mean[kGreen] / mean[kBlue])};
  if (g.red <= 0 || g.blue <= 0) g = {256, 256, 256};
  if (ctx->wb_temp_tint_mode) {
    int32_t temp, tint;
    imgproc_gains_to_temp_tint(g, &temp, &tint);
    if (temp >= 2000 && temp <= 15000 && tint >= 200 && tint <= 2500) {
      ctx->s.wb_temp = temp, ctx->s.wb_tint = tint;
      ctx->wb_gains = g;
    } else {
      // Outside the accepted range the gains are recomputed from the clamped pair, so that the
      // settings and the applied gains agree.
      ctx->s.wb_temp = std::clamp(temp, 2000, 15000), ctx->s.wb_tint = std::clamp(tint, 200, 2500);
      double d[3];
      temp_tint_to_gains_double(ctx->s.wb_temp, ctx->s.wb_tint, d);
      ctx->wb_gains = truncate_gains(d);
    }
  } else {
    if (g.red == g.green && g.green == g.blue) {
      g = {128, 128, 128};
    } else {
      // Gain mode scales the largest gain to 128, so 320, 256, 512 become 80, 64, 128. The ratios,
      // and with them the tables, stay the same apart from rounding.
      const int32_t top = std::max({g.red, g.green, g.blue});
      auto scale = [&](int32_t v) { return std::clamp(imgproc_mul_div(128, v, top), 0, 128); };
      g = {scale(g.red), scale(g.green), scale(g.blue)};
    }
    ctx->wb_gains = g;
  }
  rebuild_wb_tables(ctx);
  write_wb_to_store(ctx);
}
template void one_push(ImgProcContext*, const uint8_t*, int, int, const int32_t*);
template void one_push(ImgProcContext*, const uint16_t*, int, int, const int32_t*);

}   // namespace zv::pipeline

using namespace zv::pipeline;

namespace {
// Returns 0 only for a null context; a mono camera accepts the call and changes nothing. The
// settings keep the clamped values, and the gains and tables are derived from those.
int put_temp_tint(ImgProcContext* ctx, int32_t temp, int32_t tint) {
  if (!ctx) return 0;
  if (!ctx->is_color) return 1;
  ctx->s.wb_temp = std::clamp(temp, 2000, 15000);
  ctx->s.wb_tint = std::clamp(tint, 200, 2500);
  imgproc_temp_tint_to_gains(ctx->s.wb_temp, ctx->s.wb_tint, &ctx->wb_gains);
  rebuild_wb_tables(ctx);
  if (ctx->store) {
    ctx->store->write_dword("WhiteBalanceTemp", static_cast<uint32_t>(ctx->s.wb_temp));
    ctx->store->write_dword("WhiteBalanceTint", static_cast<uint32_t>(ctx->s.wb_tint));
  }
  return 1;
}
// Takes offsets of -128..128 and keeps them as multipliers of 0..256, so 0 becomes 128. Mono
// cameras and a null array count as accepted without a change.
int put_wb_gain(ImgProcContext* ctx, const int32_t gains[3]) {
  if (!ctx) return 0;
  if (!ctx->is_color || !gains) return 1;
  ctx->wb_gains = {std::clamp(gains[0], -128, 128) + 128, std::clamp(gains[1], -128, 128) + 128,
                   std::clamp(gains[2], -128, 128) + 128};
  rebuild_wb_tables(ctx);
  if (ctx->store) {
    ctx->store->write_dword("WBGainR", static_cast<uint32_t>(ctx->wb_gains.red - 128));
    ctx->store->write_dword("WBGainG", static_cast<uint32_t>(ctx->wb_gains.green - 128));
    ctx->store->write_dword("WBGainB", static_cast<uint32_t>(ctx->wb_gains.blue - 128));
  }
  return 1;
}
}   // namespace

// The 8-bit and 16-bit entry points share one body because the table depth comes from ctx->sixteen
// and not from the function called.
int imgproc_put_temp_tint8(ImgProcContext* ctx, int32_t temp, int32_t tint) {
  return put_temp_tint(ctx, temp, tint);
}
int imgproc_put_temp_tint16(ImgProcContext* ctx, int32_t temp, int32_t tint) {
  return put_temp_tint(ctx, temp, tint);
}
int imgproc_put_wb_gain8(ImgProcContext* ctx, const int32_t gains[3]) {
  return put_wb_gain(ctx, gains);
}
int imgproc_put_wb_gain16(ImgProcContext* ctx, const int32_t gains[3]) {
  return put_wb_gain(ctx, gains);
}
// Rebuilds from the gains already in the context and writes nothing to the store.
int imgproc_update_wb_lut8(ImgProcContext* ctx) {
  if (!ctx) return 0;
  rebuild_wb_tables(ctx);
  return 1;
}
int imgproc_update_wb_lut16(ImgProcContext* ctx) {
  return imgproc_update_wb_lut8(ctx);
}

/*
 * Shifts one 8-bit colour in the HSI or the HLS model. shift_colour scales the channels to 0..1
 * and the chosen model converts them to hue, saturation and brightness, applies the shifts and
 * writes the bytes back. Hue is in degrees, the other shifts in percent. Their order differs:
 * second is saturation and third intensity in HSI, while second is lightness and third saturation
 * in HLS.
 */
#include "app/image/point/colour_models.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308238;

uint8_t to_byte(double unit) {
  const double v = unit * 255.0 + 0.5;
  // Written as a negation so that NaN also gives 0.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

// Brings an angle into 0..360 with one step, as the models do.
double wrap_once(double h) {
  if (h > 360.0) return h - 360.0;
  if (h < 0.0) return h + 360.0;
  return h;
}

void hsi_shift(const ColourShift& s, double r, double g, double b, uint8_t& ob, uint8_t& og, uint8_t& orr) {
  const double sum = r + g + b;
  const double i = sum / 3.0;
  double sat = i < 1e-5 ? 0.0 : 1.0 - 3.0 * std::min({r, g, b}) / sum;
  double h;
  if (r == g && g == b) {
    sat = 0.0;
    // Grey has no hue; if the shift adds saturation, -1 wraps to 359 and the grey turns reddish.
    h = -1.0;
  } else {
    const double x = ((r - g) + (r - b)) / 2.0 / std::sqrt((r - g) * (r - g) + (r - b) * (g - b));
    // Rounding can push x just outside the range acos accepts.
    const double angle = x > 1.0 ? 0.0 : x < -1.0 ? 3.1415926535 : std::acos(x);
    h = angle * kDegreesPerRadian;
    if (g < b) h = 360.0 - h;
  }
  h += s.hue;
  sat = s.second >= 0.0 ? sat + s.second / 100.0 : sat * (1.0 + s.second / 100.0);
  const double in = std::clamp(i + s.third / 100.0, 0.0, 1.0);
  sat = std::clamp(sat, 0.0, 1.0);
  if (sat == 0.0) {
    ob = og = orr = to_byte(in);
    return;
  }
  h = wrap_once(h);
  const double k = (1.0 - sat) / 3.0;
  auto f = [sat](double deg) {
    return (1.0 + sat * std::cos(deg / kDegreesPerRadian) / std::cos((60.0 - deg) / kDegreesPerRadian)) / 3.0;
  };
  double nr, ng, nb;
  if (h > 0.0 && h <= 120.0) {
    nb = k;
    nr = f(h);
    ng = 1.0 - (nr + nb);
  } else if (h > 120.0 && h <= 240.0) {
    nr = k;
    ng = f(h - 120.0);
    nb = 1.0 - (nr + ng);
  } else {
    // Hue 0 lands here too and gives the same red as 360, since f(-240) and f(120) both equal k.
    ng = k;
    nb = f(h - 240.0);
    nr = 1.0 - (ng + nb);
  }
  const double m = std::max({nr, ng, nb});
  // The fractions sum to 1, so 3 * in restores the intensity; if the largest channel would pass 1,
  // all are scaled down together, which keeps the hue.
  const double scale = 3.0 * in * m > 1.0 ? 1.0 / m : 3.0 * in;
  orr = to_byte(nr * scale);
  og = to_byte(ng * scale);
  ob = to_byte(nb * scale);
}

void hls_shift(const ColourShift& s, double r, double g, double b, uint8_t& ob, uint8_t& og, uint8_t& orr) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2.0;
  double sat, h;
  if (mx == mn) {
    sat = 0.0;
    h = -1.0;
  } else {
    const double d = mx - mn;
    sat = l < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    if (r == mx) {
      h = 60.0 * ((g - b) / d);
    } else if (g == mx) {
      h = 60.0 * (2.0 + (b - r) / d);
    } else {
      h = 60.0 * (4.0 + (r - g) / d);
    }
    if (h < 0.0) h += 360.0;
    if (h > 360.0) h -= 360.0;
  }
  h += s.hue;
  // Lightness is multiplied, so black stays black and 0.5 with +20 becomes 0.6.
  const double nl = std::clamp(l * (1.0 + s.second / 100.0), 0.0, 1.0);
  sat = std::clamp(s.third >= 0.0 ? sat + s.third / 100.0 : sat * (1.0 + s.third / 100.0), 0.0, 1.0);
  if (sat == 0.0) {
    ob = og = orr = to_byte(nl);
    return;
  }
  const double m2 = nl <= 0.5 ? nl * (1.0 + sat) : nl + sat - nl * sat;
  const double m1 = 2.0 * nl - m2;
  auto v = [m1, m2](double deg) {
    deg = wrap_once(deg);
    if (deg < 60.0) return m1 + (m2 - m1) * deg / 60.0;
    if (deg < 180.0) return m2;
    if (deg < 240.0) return m1 + (m2 - m1) * (240.0 - deg) / 60.0;
    return m1;
  };
  orr = to_byte(v(h + 120.0));
  og = to_byte(v(h));
  ob = to_byte(v(h - 120.0));
}

}   // namespace

void shift_colour(const ColourShift& shift, uint8_t& blue, uint8_t& green, uint8_t& red) {
  ColourShift s = shift;
  // Turns -30 into 330, so the shifted hue needs at most one wrap.
  if (s.hue < 0.0) s.hue += 360.0;
  const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  if (s.model == ColourModel::kHsi) {
    hsi_shift(s, r, g, b, blue, green, red);
  } else {
    hls_shift(s, r, g, b, blue, green, red);
  }
}

/*
 * Builds a colour picture by tinting and adding grey images, with brightness, contrast and gamma
 * curves at both source and result level. Offer stores a grey copy of each image, CreateResult
 * allocates the 24-bit target, and Recompose rebuilds that target from the copies through Lay and
 * the two Add functions. The stored copies are not altered by the curves, so a recomposition
 * starts from the original grey values. Changing a setting does not touch the result; Recompose
 * must run afterwards, and it does nothing until CreateResult has succeeded.
 */
#include "app/adjust/core/composite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Truncates rather than rounds, which is why callers add 0.5 first.
uint8_t Clamp255(double v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
uint8_t Luminance(const uint8_t* bgr) {
  return Clamp255(0.587 * bgr[1] + 0.299 * bgr[2] + 0.114 * bgr[0] + 0.5);
}
bool Is24(const DibLayout& lay) {
  return lay.info && lay.bits == 24;
}

// The rows and columns of the result that a source shifted by (sx, sy) reaches.
struct Span {
  int x0, x1, y0, y1;
};
// The upper bounds are exclusive. For width 100, a shift of 10 gives columns 10..99 and a shift of
// -10 gives 0..89; a shift of 120 gives x0 = 120 and x1 = 100, so the loops run zero times.
Span Reach(int w, int h, int sx, int sy) {
  return {std::max(0, sx), std::min(w, w + sx), std::max(0, sy), std::min(h, h + sy)};
}

// Calls pixel(result bytes, grey value) for each overlapping position. Both images must have the
// same size, because Reach uses one width and height for both; with that, x - sx and y - sy stay
// inside the source. A mismatch in size or depth leaves the result as it was.
template <class Pixel>
void ForShifted(PackedDib* result, const PackedDib* grey, int sx, int sy, Pixel pixel) {
  DibLayout r, g;
  if (!dib_layout(result, &r) || !dib_layout(grey, &g) || !Is24(r) || g.bits != 8) return;
  if (r.width != g.width || r.height != g.height) return;
  const Span s = Reach(r.width, r.height, sx, sy);
  for (int y = s.y0; y < s.y1; ++y) {
    uint8_t* out = r.pixels + static_cast<size_t>(y) * r.stride;
    const uint8_t* in = g.pixels + static_cast<size_t>(y - sy) * g.stride;
    for (int x = s.x0; x < s.x1; ++x) pixel(out + x * 3, in[x - sx]);
  }
}

}   // namespace

// Passing this test means that a pixel byte is itself the grey level, so other code here can use
// or change pixels without looking at the table. Table entries are stepped by entry_size, and only
// their first three bytes are compared.
bool IsGrayPaletteDib(const PackedDib* dib) {
  DibLayout lay;
  if (dib == nullptr || !dib_layout(dib, &lay) || lay.bits != 8 || lay.colors != 256) return false;
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t* e = lay.table + i * lay.entry_size;
    if (e[0] != i || e[1] != i || e[2] != i) return false;
  }
  return true;
}

// The caller owns the returned block. No colour table is written here, so the grey table has to
// come from dib_create.
PackedDib* MakeGrayCopy(const PackedDib* dib) {
  DibLayout lay;
  if (dib == nullptr || !dib_layout(dib, &lay)) return nullptr;
  if (IsGrayPaletteDib(dib)) {
    PackedDib* copy = dib_create(lay.width, lay.height, 8);
    if (copy == nullptr) return nullptr;
    const size_t stride = dib_stride(lay.width, 8);
    // Rows are copied one at a time because the source's stride comes from its layout and need not
    // equal that of the new block.
    for (int y = 0; y < lay.height; ++y)
      std::memcpy(dib_bits(copy) + y * stride, lay.pixels + static_cast<size_t>(y) * lay.stride, stride);
    copy->biXPelsPerMeter = lay.info ? dib->biXPelsPerMeter : 0;
    copy->biYPelsPerMeter = lay.info ? dib->biYPelsPerMeter : 0;
    return copy;
  }
  if (lay.bits != 24) return nullptr;
  PackedDib* copy = dib_create(lay.width, lay.height, 8);
  if (copy == nullptr) return nullptr;
  if (lay.info) {
    copy->biXPelsPerMeter = dib->biXPelsPerMeter;
    copy->biYPelsPerMeter = dib->biYPelsPerMeter;
  }
  const size_t stride = dib_stride(lay.width, 8);
  for (int y = 0; y < lay.height; ++y) {
    const uint8_t* in = lay.pixels + static_cast<size_t>(y) * lay.stride;
    uint8_t* out = dib_bits(copy) + y * stride;
    for (int x = 0; x < lay.width; ++x) out[x] = Luminance(in + x * 3);
  }
  return copy;
}

// Works in two stages, a linear stretch and then a power curve, with the first stage rounded to a
// byte before the second. At contrast 75 and neutral brightness e is 48, so level 48 maps to 0 and
// 207 to 255.
void ToneCurveTable(int brightness, int contrast, int gamma, uint8_t table[256]) {
  // Across contrast 0..100 e runs from -96 to 96, so the divisor 255 - 2e stays between 63 and 447
  // and cannot reach zero.
  const double e = (contrast - 50) * 96.0 / 50.0;
  // The exponent is 5 at gamma 0 and 1 at gamma 50, where the curve is a straight line. It stays
  // above zero over 0..100, so black remains black.
  const double g = 0.00062 * gamma * gamma - 0.111 * gamma + 5.0;
  for (int i = 0; i < 256; ++i) {
    const uint8_t first = Clamp255((i + (brightness - 50) * 128.0 / 50.0 - e) * 255.0 / (255.0 - 2 * e) + 0.5);
    table[i] = Clamp255(std::pow(first / 255.0, g) * 255.0 + 0.5);
  }
}

bool ApplyToneCurve(PackedDib* dib, int brightness, int contrast, int gamma) {
  DibLayout lay;
  if (dib == nullptr || !dib_layout(dib, &lay)) return false;
  const bool grey = IsGrayPaletteDib(dib);
  if (!grey && lay.bits != 24) return false;
  uint8_t t[256];
  ToneCurveTable(brightness, contrast, gamma, t);
  // Counts only pixel bytes, which leaves row padding alone. A 24-bit row has three bytes per
  // pixel, and all three channels use the same table.
  const size_t row = grey ? static_cast<size_t>(lay.width) : static_cast<size_t>(lay.width) * 3;
  for (int y = 0; y < lay.height; ++y) {
    uint8_t* p = lay.pixels + static_cast<size_t>(y) * lay.stride;
    for (size_t i = 0; i < row; ++i) p[i] = t[p[i]];
  }
  return true;
}

void GrayHistogram(const PackedDib* dib, int64_t hist[256]) {
  std::fill(hist, hist + 256, 0);
  DibLayout lay;
  if (dib == nullptr || !dib_layout(dib, &lay)) return;
  const bool grey = IsGrayPaletteDib(dib);
  if (!grey && lay.bits != 24) return;
  for (int y = 0; y < lay.height; ++y) {
    const uint8_t* p = lay.pixels + static_cast<size_t>(y) * lay.stride;
    for (int x = 0; x < lay.width; ++x) ++hist[grey ? p[x] : Luminance(p + x * 3)];
  }
}

// Finds the levels at which more than 1 % of the pixels have been passed from each end, then
// inverts the scale factors of ToneCurveTable. Low 40 and high 200 give brightness 7 * 50 / 128 +
// 50 = 52 and contrast 47 * 50 / 96 + 50 = 74. Integer division makes the fit approximate.
ToneValues BestFitValues(const PackedDib* dib) {
  int64_t hist[256];
  GrayHistogram(dib, hist);
  DibLayout lay;
  const int64_t t = dib != nullptr && dib_layout(dib, &lay) ? static_cast<int64_t>(lay.width * 0.01 * lay.height) : 0;
  int low = 0, high = 255;
  int64_t run = 0;
  for (low = 0; low < 255; ++low)
    if ((run += hist[low]) > t) break;
  run = 0;
  for (high = 255; high > 0; --high)
    if ((run += hist[high]) > t) break;
  // A range this narrow would ask for an extreme stretch, so it yields neutral values. An empty
  // histogram also ends here, since its scans finish with low = 255 and high = 0.
  if (high - low <= 9) low = 0, high = 255;
  ToneValues v;
  v.brightness = std::clamp(((255 - high - low) / 2) * 50 / 128 + 50, 0, 100);
  v.contrast = std::clamp(((low - high + 255) / 2) * 50 / 96 + 50, 0, 100);
  v.gamma = 50;
  return v;
}

// Sums saturate per channel: a pixel at 200 that receives 128 becomes 255.
void AddColourSource(PackedDib* result, const PackedDib* grey, uint32_t colour, int sx, int sy) {
  const double c[3] = {static_cast<double>((colour >> 16) & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
                       static_cast<double>(colour & 0xFF)};   // blue, green, red: the pixel's order
  ForShifted(result, grey, sx, sy, [&](uint8_t* px, uint8_t v) {
    for (int k = 0; k < 3; ++k) px[k] = Clamp255(px[k] + c[k] * v / 255.0 + 0.5);
  });
}

void AddBackgroundSource(PackedDib* result, const PackedDib* grey, uint32_t colour, int sx, int sy) {
  const double c[3] = {static_cast<double>((colour >> 16) & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
                       static_cast<double>(colour & 0xFF)};
  const double power = std::log(0.4) / std::log(50.0);
  ForShifted(result, grey, sx, sy, [&](uint8_t* px, uint8_t v) {
    // The darkness is taken once, before any channel is written, so all three channels share one
    // weight.
    const int k = Clamp255(0.299 * px[2] + 0.587 * px[1] + 0.114 * px[0] + 0.5);
    double weight;
    // The weight is 1 up to level 9, falls to about 0.81 at level 24, and from level 25 runs from
    // 0.02 down to 0 at white.
    if (k <= 9)
      weight = 1.0;
    else if (k <= 24)
      weight = std::pow(k / 10.0, power);
    else
      weight = (255 - k) * 0.02 / 230.0;
    for (int i = 0; i < 3; ++i) px[i] = Clamp255(c[i] * v * weight / 255.0 + px[i] + 0.5);
  });
}

// Leaves in_composite, the name and the image alone; StartAnew clears the membership itself.
void CompositeSource::ResetLook() {
  brightness = contrast = gamma = 50;
  colour = 0xFFFFFF;
  dx = dy = 0;
  background = false;
  visible = true;
}

void CompositeModel::Clear() {
  dib_free(result);
  result = nullptr;
  // CompositeSource has no destructor, so the images must be freed before the vector is cleared.
  for (CompositeSource& s : sources) dib_free(s.image);
  sources.clear();
  all_brightness = all_contrast = all_gamma = 50;
  all_dx = all_dy = 0;
  fitting_ = false;
  width_ = height_ = 0;
}

bool CompositeModel::Offer(const std::u16string& title, const PackedDib* image) {
  DibLayout lay;
  if (title.empty() || image == nullptr || !dib_layout(image, &lay)) return false;
  if (!sources.empty() && (lay.width != width_ || lay.height != height_)) return false;
  PackedDib* grey = MakeGrayCopy(image);
  if (grey == nullptr) return false;
  // The size is fixed only once the copy exists, so a failed first offer does not bind later ones.
  if (sources.empty()) width_ = lay.width, height_ = lay.height;
  CompositeSource s;
  s.id = static_cast<int>(sources.size());
  const size_t slash = title.find_last_of(u'\\');
  // Keeps what follows the last backslash, at most 260 characters; a title ending in a backslash
  // gives an empty name.
  s.name = (slash == std::u16string::npos ? title : title.substr(slash + 1)).substr(0, 260);
  s.image = grey;
  sources.push_back(std::move(s));
  return true;
}

bool CompositeModel::CreateResult(int32_t x_ppm, int32_t y_ppm) {
  // The old result goes first, so after a failure result is null and Recompose returns at once.
  dib_free(result);
  result = nullptr;
  if (sources.empty()) return false;
  result = dib_create(width_, height_, 24);
  if (result == nullptr) return false;
  result->biXPelsPerMeter = x_ppm;
  result->biYPelsPerMeter = y_ppm;
  return true;
}

// Hidden sources count too, although Recompose skips them.
int CompositeModel::InCompositeCount() const {
  return static_cast<int>(std::count_if(sources.begin(), sources.end(), [](const auto& s) { return s.in_composite; }));
}

void CompositeModel::Lay(const CompositeSource& s, bool background) {
  const PackedDib* image = s.image;
  PackedDib* adjusted = nullptr;
  if (!fitting_ && (s.brightness != 50 || s.contrast != 50 || s.gamma != 50)) {
    // The curve is applied to a duplicate, because running it on the stored image would compound
    // with every recomposition.
    adjusted = dib_duplicate(s.image);
    if (adjusted == nullptr) return;   // left out this time
    ApplyToneCurve(adjusted, s.brightness, s.contrast, s.gamma);
    image = adjusted;
  }
  if (background)
    AddBackgroundSource(result, image, s.colour, s.dx + all_dx, s.dy + all_dy);
  else
    AddColourSource(result, image, s.colour, s.dx + all_dx, s.dy + all_dy);
  dib_free(adjusted);
}

void CompositeModel::Recompose() {
  DibLayout lay;
  if (result == nullptr || !dib_layout(result, &lay)) return;
  std::memset(lay.pixels, 0, lay.stride * static_cast<size_t>(lay.height));
  for (const CompositeSource& s : sources)
    if (s.in_composite && s.visible && !s.background) Lay(s, false);
  // Backgrounds need a second pass because their weight depends on how dark the finished colour
  // sum is. Only the first visible one in list order is laid in.
  for (const CompositeSource& s : sources)
    if (s.in_composite && s.visible && s.background) {
      Lay(s, true);
      break;
    }
  // The global curve comes last, since applying it earlier would change the darkness that the
  // background weights are read from.
  if (!fitting_ && (all_brightness != 50 || all_contrast != 50 || all_gamma != 50))
    ApplyToneCurve(result, all_brightness, all_contrast, all_gamma);
}

// Only stores new values; the caller has to recompose to see them. Without a result the global
// values become neutral.
void CompositeModel::BestFit(int source) {
  if (source >= 0) {
    if (static_cast<size_t>(source) >= sources.size()) return;
    CompositeSource& s = sources[static_cast<size_t>(source)];
    const ToneValues v = BestFitValues(s.image);
    s.brightness = v.brightness, s.contrast = v.contrast, s.gamma = v.gamma;
    return;
  }
  // While this flag is set, Recompose skips source and global curves, so the fit measures the
  // plain sum. The result keeps that unadjusted picture until the next Recompose.
  fitting_ = true;
  Recompose();
  const ToneValues v = BestFitValues(result);
  fitting_ = false;
  all_brightness = v.brightness, all_contrast = v.contrast, all_gamma = v.gamma;
}

// The sources and their images stay in the model, ready to be chosen again.
void CompositeModel::StartAnew() {
  for (CompositeSource& s : sources) {
    s.in_composite = false;
    s.ResetLook();
  }
  all_brightness = all_contrast = all_gamma = 50;
  all_dx = all_dy = 0;
  DibLayout lay;
  if (result != nullptr && dib_layout(result, &lay))
    std::memset(lay.pixels, 0, lay.stride * static_cast<size_t>(lay.height));
}

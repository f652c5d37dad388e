// The colour composite: grey sources, each tinted with a colour of its own, shifted into register and
// adjusted in brightness, contrast and gamma, added into a 24-bit result; one source may be laid in as
// a background that shows only where the picture is dark. The model owns a grey copy of every source,
// so the windows that offered them can change or close while it is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"

constexpr int kCompositeMaxColours = 8;

// 8 bits per pixel with all 256 table entries red = green = blue = their index.
bool IsGrayPaletteDib(const PackedDib* dib);
// A new 8-bit identity-grey block of the same size: the luminance of a 24-bit image, a copy of an
// identity-grey one; null for any other image or when memory runs out.
PackedDib* MakeGrayCopy(const PackedDib* dib);
// The curve for brightness, contrast and gamma (0..100, 50 neutral).
void ToneCurveTable(int brightness, int contrast, int gamma, uint8_t table[256]);
// Applies the curve to an identity-grey 8-bit or a 24-bit image; false (unchanged) for other images.
bool ApplyToneCurve(PackedDib* dib, int brightness, int contrast, int gamma);
// 256 bins of an identity-grey image's values or a 24-bit image's luminance; empty for others.
void GrayHistogram(const PackedDib* dib, int64_t hist[256]);
struct ToneValues {
  int brightness = 50, contrast = 50, gamma = 50;
};
// The values whose curve stretches the 1 %-trimmed range of the histogram onto 0..255.
ToneValues BestFitValues(const PackedDib* dib);
// Adds v x colour / 255 of each source pixel to the result pixel it lands on after the shift.
void AddColourSource(PackedDib* result, const PackedDib* grey, uint32_t colour, int shift_x, int shift_y);
// Lays the source in weighted by the darkness of the result pixel.
void AddBackgroundSource(PackedDib* result, const PackedDib* grey, uint32_t colour, int shift_x, int shift_y);

struct CompositeSource {
  int id = 0;
  std::u16string name;
  PackedDib* image = nullptr;   // the model's own identity-grey copy
  int brightness = 50, contrast = 50, gamma = 50;
  bool in_composite = false;
  uint32_t colour = 0xFFFFFF;   // 0x00BBGGRR
  int dx = 0, dy = 0;
  bool background = false;
  bool visible = true;
  void ResetLook();   // values 50, white, no shift, no background, visible
};

class CompositeModel {
 public:
  CompositeModel() = default;
  CompositeModel(const CompositeModel&) = delete;
  CompositeModel& operator=(const CompositeModel&) = delete;
  ~CompositeModel() { Clear(); }

  // Frees the result and the copies and forgets the sources.
  void Clear();
  // Offers a source: the first sets the size, later ones of another size (and images that are neither
  // identity grey nor 24-bit, or whose copy fails) are passed over. True when it was taken.
  bool Offer(const std::u16string& title, const PackedDib* image);
  // The black 24-bit result of the sources' size; false when there is no source or no memory.
  bool CreateResult(int32_t x_pels_per_metre, int32_t y_pels_per_metre);

  // Recomposes the result from the sources in the composite (see the class comment).
  void Recompose();
  // Best Fit: for the source (its unadjusted image), or with source < 0 for the global values (the
  // unadjusted composite).
  void BestFit(int source);
  // Every source leaves the composite; global values back to their start; the result black.
  void StartAnew();

  std::vector<CompositeSource> sources;
  PackedDib* result = nullptr;
  int all_brightness = 50, all_contrast = 50, all_gamma = 50;
  int all_dx = 0, all_dy = 0;
  int InCompositeCount() const;

 private:
  void Lay(const CompositeSource& s, bool background);
  bool fitting_ = false;
  int32_t width_ = 0, height_ = 0;
};

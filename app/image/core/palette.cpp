/*
 * Scans a colour table for the entry closest to a given colour, stopping early at an exact match.
 */
#include "app/image/core/palette.h"

unsigned dib_nearest_palette_index(const DibRgbQuad* table, unsigned count, uint8_t red, uint8_t green, uint8_t blue) {
  unsigned best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry always
  // replaces it.
  int best_distance = 1 << 30;
  for (unsigned i = 0; i < count; ++i) {
    const int dr = table[i].rgbRed - red, dg = table[i].rgbGreen - green, db = table[i].rgbBlue - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return best;
}

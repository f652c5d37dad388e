// Colour-table services that GDI offers on Win32, in portable form.
#pragma once

#include <cstdint>

#include "app/image/core/dib.h"

// Index of the table entry nearest to (red, green, blue) by squared RGB distance; the first of equal
// entries wins, as GDI's nearest-palette lookup does. 0 for an empty table.
unsigned dib_nearest_palette_index(const DibRgbQuad* table, unsigned count, uint8_t red, uint8_t green, uint8_t blue);

// Colour depth conversion: palette images raised to 24 bits by expanding their table, any image
// lowered to 1, 4 or 8 bits with a self-organising colour network trained on a sample of its pixels.
#pragma once

#include "app/image/core/dib.h"

// bits: 1, 4, 8 or 24. 1 with the new block stored through pdib; 0 for a null image, the same depth,
// an unsupported source or target depth (nothing changed), or an allocation failure.
int pd_color_quantize(PackedDib** pdib, int bits);

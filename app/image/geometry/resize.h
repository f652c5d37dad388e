// Library-based resize of packed images; OpenCV stays inside the implementation.
#pragma once

#include "app/image/core/dib.h"

// Resamples the whole 24- or 32-bit source into the destination, whose header already holds the target
// size and the same bit count: area interpolation when the pixel count does not grow, bicubic
// otherwise. 0 on success or when nothing was done (another bit count); -1 when the library raised its
// error, for null or unusable blocks, or for bit counts that differ.
int ResizeDibTo(const PackedDib* source, PackedDib* destination);

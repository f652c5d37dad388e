// Copying a queued image out to a caller who pulls it, in the bits per pixel the caller asked for.
// Queued images are 24-bit (or 48-bit) rows padded to 4 bytes, or raw sensor samples.
#pragma once

#include <cstddef>
#include <cstdint>

struct PulledImage {
  const uint8_t* data;
  int width, height;
  bool raw;         // raw sensor samples instead of RGB
  bool highDepth;   // raw samples of 2 bytes
};

// Bytes the copy needs; 0 when `bits` is not accepted (8, 24 or 32 for 24-bit output, 48 for 48-bit
// output; any value for raw images).
size_t PulledImageSize(const PulledImage& image, int bits, bool rgb48);
// Copies into `out` (of PulledImageSize bytes). Grey output takes the first byte on a monochrome
// camera and the luma of the three bytes on a colour one. False when `bits` is not accepted.
bool CopyPulledImage(const PulledImage& image, int bits, bool rgb48, bool mono, uint8_t* out);

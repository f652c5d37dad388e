// Operations that read the distribution of values first: the channel histogram, manual and automatic
// ranges, automatic levels and contrast, the automatic threshold and the conversion to 1 bit.
// All accept 1, 4, 8 (through the colour table) and 24 bits (through the pixels) and refuse others.
#pragma once

#include "app/image/core/dib.h"

enum : int { kHistRed = 1, kHistGreen = 2, kHistBlue = 3, kHistLuminance = 4 };

// Counts every pixel into hist[256] by the channel (luminance (30 R + 59 G + 11 B) / 100).
int dib_histogram(const PackedDib* dib, int* hist, int channel);
// Stretches every colour value from low..high to 0..255; low == high first raises *high by one.
int pd_range(PackedDib* dib, unsigned* low, unsigned* high);
// Stretches with common bounds found at 0.5 % and 99.5 % and returns them.
int pd_auto_range(PackedDib* dib, int* low, int* high);
// Stretches each channel by its own bounds found at the given fractions (0.005 for half a percent).
int pd_auto_level(PackedDib* dib, double low_fraction, double high_fraction);
// Stretches with common bounds over all pixels; 0 when the bounds coincide (image unchanged).
int pd_auto_contrast(PackedDib* dib, double low_fraction, double high_fraction);
// Replaces *pdib by a 1-bit black-and-white image at the luminance threshold.
int pd_binarize(PackedDib** pdib, int threshold);
// The median luminance level 0..255; 0 for other depths and for images without pixels.
int pd_auto_threshold(const PackedDib* dib);

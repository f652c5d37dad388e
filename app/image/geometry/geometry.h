// Geometry operations: pixels move, their values stay. Depths of 1, 4, 8 and 24 bits unless stated.
// Operations that change the size take the address of the caller's pointer, build a new block, free
// the old one (dib_free) and store the new one; when they fail the pointer and image stay as they were.
#pragma once

#include <cstdint>

#include "app/image/core/dib.h"

// Inclusive rectangle, top counted from the top of the picture.
struct PdRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// A new block holding the width x height rectangle at (x, y), y counted from the top; biSizeImage 0.
// Null for a null image, another depth, a rectangle not inside the image, or a failed allocation.
PackedDib* dib_copy_rect(const PackedDib* dib, int32_t x, int32_t y, int32_t width, int32_t height);

// Keeps the rectangle; the other header fields stay as they were. 1, or 0 with the image unchanged.
int pd_crop(PackedDib** dib, const PdRect& rect);

// Resizes to new_width x new_height keeping the physical size (pixels per metre scaled by the ratio).
// Quality 1 is bilinear, 2 bicubic (the samplers' values); other values leave a table image zero.
// At 24 bits quality 1 is the bilinear sampler, any other value goes through ResizeDibTo, falling
// back on the samplers. 0 when the size is unchanged, for null, a size of 0 or too large, or a failed
// allocation.
int pd_scale(PackedDib** dib, uint32_t new_width, uint32_t new_height, int quality);

// Rotates clockwise by any angle (degrees) into a larger white-filled image; quarter and half turns
// within 0.01 degrees are exact. Quality 0 bilinear, any other value bicubic. 0 when the angle is a
// multiple of 360, for null or a failed allocation.
int pd_rotate(PackedDib** dib, float angle, int quality);

// The width and height that pd_rotate gives a width x height image turned by `angle` degrees off the
// exact turns; false when they do not fit an int32.
bool pd_rotated_size(int32_t width, int32_t height, float angle, int32_t* new_width, int32_t* new_height);

// Mirrors rows top to bottom in place, any depth. 1, or 0 for null.
int pd_flip_vertical(PackedDib* dib);
// Mirrors columns left to right in place. 1, or 0 for null or another depth.
int pd_flip_horizontal(PackedDib* dib);

// Win32 MulDiv: a x b / c rounded half away from zero; -1 for c = 0 or a result beyond int32.
int32_t dib_mul_div(int32_t a, int32_t b, int32_t c);
// The widest vectors the whole-image loops may use: 512 (the default: whatever the processor has),
// 256 or 128 bits. For tests that check each vector path gives the same pixels.
void pd_geometry_vector_limit(int bits);

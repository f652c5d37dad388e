// Kernels: named sparse sets of weighted offsets used both as convolution kernels and as structuring
// elements of the morphology, the built-in table and the kernel convolution.
#pragma once

#include <cstdint>

#include "app/image/core/dib.h"

struct KernalPoint {
  int32_t x;   // to the right
  int32_t y;   // upwards on screen
};

struct KERNAL {
  int32_t width;
  int32_t height;
  int32_t anchorX;   // column of the anchor from the left column of the grid
  int32_t anchorY;   // row of the anchor from the top row of the grid
  int32_t count;
  int32_t bias;
  KernalPoint* points;   // count offsets from the anchor
  char16_t* name;        // NUL-terminated
  int32_t* weights;      // count weights, in the order of the points
};

// The record comes from malloc and is released with free; its three arrays come from new[].
// The array allocations throw std::bad_alloc like any array allocation; only the record's own
// allocation failing is reported as null.
KERNAL* pd_kernal_create(int32_t width, int32_t height, int32_t anchorX, int32_t anchorY, int32_t count, int32_t bias,
                         const char16_t* name);
KERNAL* pd_kernal_copy(const KERNAL* kernel);
void pd_kernal_free(KERNAL* kernel);

constexpr int kBuiltinKernalCount = 45;
// The built-in table, index 0 to 44; null outside it. The records are static and never freed.
const KERNAL* pd_builtin_kernal(int index);
// The three gauss kernels of the enhance filters, size index 0, 1, 2 for 3x3, 5x5, 7x7; null otherwise.
const KERNAL* pd_gauss_kernal(int size_index);
// The built-in kernel of that exact name (the gauss kernels included), or null.
const KERNAL* pd_find_builtin_kernal(const char16_t* name);

// Convolves an 8- or 24-bit image in place, passes times, blending the result with strength 1..10.
// 0 when the image is null or a buffer cannot be allocated; other depths are left alone (nonzero).
int pd_convolve_kernal(PackedDib* dib, const KERNAL* kernel, int passes, int strength);
// The widest vectors the convolution's separable and Gauss loops may use: 512 (the default: whatever
// the processor has), 256 or 128 bits. For tests that check each vector path gives the same pixels.
void pd_convolve_vector_limit(int bits);

// Morphology on 8-bit (pixel values) and 24-bit images (each channel): flat erosion and dilation with
// structuring elements, opening, closing, top-hat and well, grey gradient, distance transform and
// thinning. Points are kernel offsets, x to the right and y upwards on screen.
#pragma once

#include "app/image/core/dib.h"
#include "app/image/filters/kernal.h"

// operation 0 erode, 1 dilate, 2 open, 3 close (element 0..6), 4 top hat, 5 well (size index 0..2,
// passes, strength), 6 gradient (size index), 7 distance, 8 thinning (threshold percent), 9 watershed
// (no operation). bit_count must be the image's own, 8 or 24; 6 to 9 work at 8 bits only.
int pd_morphology(PackedDib* dib, int bit_count, int passes, int strength, int element, int size_index, int operation,
                  int threshold);
// operation 0 erode, 1 dilate, 2 open, 3 close with the kernel's points (weights unused).
int pd_morphology_kernal(PackedDib* dib, int bit_count, int operation, const KERNAL* kernel, int passes);

int pd_erode8(PackedDib* dib, const KernalPoint* points, int count, int passes);
int pd_dilate8(PackedDib* dib, const KernalPoint* points, int count, int passes);
int pd_erode24(PackedDib* dib, const KernalPoint* points, int count, int passes);
int pd_dilate24(PackedDib* dib, const KernalPoint* points, int count, int passes);
int pd_open8(PackedDib* dib, const KERNAL* kernel, int passes);
int pd_close8(PackedDib* dib, const KERNAL* kernel, int passes);
int pd_open24(PackedDib* dib, const KERNAL* kernel, int passes);
int pd_close24(PackedDib* dib, const KERNAL* kernel, int passes);
int pd_gray_erode(PackedDib* dib, const KernalPoint* points, const int32_t* weights, int count);
int pd_gray_dilate(PackedDib* dib, const KernalPoint* points, const int32_t* weights, int count);
int pd_morph_gradient(PackedDib* dib, const KERNAL* kernel);
int pd_threshold_percent(PackedDib* dib, int threshold);
int pd_distance_transform(PackedDib* dib, int threshold);
int pd_thin(PackedDib* dib, int threshold);

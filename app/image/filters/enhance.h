// Edge and enhance filters on 8-bit (pixel values, the colour table untouched) and 24-bit images
// (each channel), in place: gradient operators, the rank filter and histogram equalisation, with the
// two dispatchers of the filter sheet.
#pragma once

#include "app/image/core/dib.h"

// kind 0 Sobel, 1 Roberts, 2 sculpt, 3 Laplace, 4 variance (no operation: 0), 5 horizontal, 6 vertical.
int pd_edge_filter(PackedDib* dib, int size_index, int passes, int strength, int kind);
// kind 0 low pass, 1 high pass, 2 gauss, 3 high gauss, 4 equalisation (local, mode, window = tile
// size), 5 sharpness, 6 flatten (no operation: 0), 7 median, 8 rank.
int pd_enhance_filter(PackedDib* dib, int size_index, int passes, int strength, int window_size, int rank, int kind,
                      int local, int mode);

int pd_edge_sobel(PackedDib* dib);
int pd_edge_roberts(PackedDib* dib);
// window: odd side of the square neighbourhood; rank: percentage 1..100 (50 the median).
int pd_rank_filter(PackedDib* dib, int window, int passes, int rank);

int pd_equalize_linear(PackedDib* dib);
int pd_equalize_exp(PackedDib* dib);
int pd_equalize_log(PackedDib* dib);
int pd_equalize_bestfit(PackedDib* dib);
int pd_local_equalize_linear(PackedDib* dib, int tile_size);
int pd_local_equalize_exp(PackedDib* dib, int tile_size);
int pd_local_equalize_log(PackedDib* dib, int tile_size);
int pd_local_equalize_bestfit(PackedDib* dib, int tile_size);

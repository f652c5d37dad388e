// The 256-bit forms behind the dispatch in fast_paths.cpp; each gives the bytes of the plain loop
// it stands in for. Callers check the processor first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/pipeline/fast_paths.h"

namespace zv::pipeline::avx2 {

bool supported();
template <typename T>
void bilinear_rows(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int max, int y0, int y1,
                   bool past_cache);
template <typename T>
void vng_rows(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int max, int y0, int y1);
template <typename T>
void edge_rows(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int max, int y0, int y1);
template <typename T>
void colour_rows(const ColourStage& cs, T* image, int w, int rows);
template <typename T>
void tone_rows(const ColourStage& cs, T* image, int w, int rows);
template <typename T>
void wb_rows(uint32_t phase, T* raw, int w, int y0, int y1, const uint16_t* const tables[3], size_t size,
             size_t own_from);
template <typename T>
void border_rows(uint32_t phase, const T* raw, T* out, int w, int h, int max, int y0, int y1);
void reduce_depth(const uint16_t* in, uint8_t* out, size_t count, int shift);

}   // namespace zv::pipeline::avx2

// Functions the pipeline's source files share; not for callers outside the pipeline.
#pragma once

#include "driver/core/pipeline/imgproc.h"

namespace zv::pipeline {

void rebuild_levels(ImgProcContext* ctx);
void rebuild_wb_tables(ImgProcContext* ctx);
bool build_gain_tables(const ImgProcContext* ctx, const WbGains& gains, std::vector<uint16_t>* tables);
void rebuild_color_matrix(ImgProcContext* ctx);
void rebuild_tone(ImgProcContext* ctx);
void rebuild_vignette(ImgProcContext* ctx);
bool levels_neutral(const ImgProcContext* ctx);
bool tone_needed(const ImgProcContext* ctx);
bool color_needed(const ImgProcContext* ctx);
void write_wb_to_store(ImgProcContext* ctx);

// Border fill of rows y0 .. y1 - 1; `sides` false leaves out the side columns of interior rows
// (for demosaic kernels that form them themselves).
template <typename T>
void border_fill_rows(uint32_t phase, const T* raw, T* out, int w, int h, int bit_depth, int y0, int y1, bool sides);
// One pixel by the border fill's rule (blue, green, red), `max` the largest sample value.
template <typename T>
void border_pixel(uint32_t phase, const T* raw, int w, int h, int max, int x, int y, T px[3]);
// Interior rows y0 .. y1 - 1 of the row-local demosaic methods (the border is filled separately).
template <typename T>
void bilinear_rows(uint32_t phase, int w, int h, const T* raw, T* out, int bit_depth, int y0, int y1);
template <typename T>
void vng_rows(uint32_t phase, int w, int h, const T* raw, T* out, int bit_depth, int y0, int y1);

// Stages over rows of a 24-bit image (T is the sample type of the image).
template <typename T>
void apply_wb_rows(ImgProcContext* ctx, T* raw, int w, int y0, int y1, const std::vector<uint16_t>* tables);
template <typename T>
void apply_wb_tables(ImgProcContext* ctx, T* raw, int w, int h, const std::vector<uint16_t>* tables);
template <typename T>
void color_adjust(ImgProcContext* ctx, T* image, int w, int rows, bool grey);
template <typename T>
void grey_tone(ImgProcContext* ctx, T* image, int w, int rows);
template <typename T>
void apply_levels(ImgProcContext* ctx, T* image, int w, int rows, bool grey);
template <typename T>
void apply_curve(ImgProcContext* ctx, T* image, int w, int rows);
template <typename T>
void count_histogram(ImgProcContext* ctx, bool grey, const T* image, int w, int rows, bool publish,
                     uint32_t counts[4][256]);
template <typename T>
void apply_vignette(T* image, int w, int rows, const int32_t* map, const double* table, size_t table_size, int m);
template <typename T>
void depth_histogram(ImgProcContext* ctx, const T* image, int w, int rows, bool grey);
template <typename T>
void one_push(ImgProcContext* ctx, const T* raw, int w, int h, const int32_t* roi);

// Runs the per-half stages (vignetting, colour and tone, histogram counts, levels, curve) on rows
// first_row .. first_row + rows - 1 of the working image.
void process_half(ImgProcContext* ctx, void* image, int w, int first_row, int rows, bool grey, int bank);

}   // namespace zv::pipeline

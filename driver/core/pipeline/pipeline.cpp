// The live Bayer, live monochrome and still pipelines.
#include <algorithm>
#include <cstring>
#include <new>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc_internal.h"

using namespace zv::pipeline;

uint32_t imgproc_bayer_fourcc(uint32_t phase) {
  static constexpr uint32_t kFourcc[4] = {0x47524247u /* GBRG */, 0x42474752u /* RGGB */, 0x52474742u /* BGGR */,
                                          0x47425247u /* GRBG */};
  return kFourcc[phase & 3];
}

uint32_t imgproc_bayer_phase_at(uint32_t phase, int x, int y) {
  // Phases in FourCC naming: 0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG. An odd column swaps the colours within
  // each row (GBRG <-> BGGR, RGGB <-> GRBG); an odd row swaps the rows (GBRG <-> RGGB, BGGR <-> GRBG).
  static constexpr uint32_t kColumn[4] = {2, 3, 0, 1};
  static constexpr uint32_t kRow[4] = {1, 0, 3, 2};
  phase &= 3;
  if (x & 1) phase = kColumn[phase];
  if (y & 1) phase = kRow[phase];
  return phase;
}

namespace zv::pipeline {

namespace {

constexpr int kChunkRows = 16;   // stages run chunk by chunk so a chunk stays in cache between them

// Whether the output curve runs on this frame.
bool curve_on(const ImgProcContext* ctx) {
  return ctx->output_curve && (ctx->s.process_flags & kFlagOutputCurve);
}

// Whether the colour stage is the last one to change a colour frame's image: no histogram is counted
// from it, and neither levels nor the output curve follow.
bool colour_is_last(const ImgProcContext* ctx, bool grey, bool histogram) {
  return (ctx->s.process_flags & kFlagColorTone) && !grey && !histogram && levels_neutral(ctx) && !curve_on(ctx);
}

// The colour stage writing the 8-bit form of its 16-bit rows to `out` (the rows' first byte).
ColourStage into_bytes(ColourStage stage, uint8_t* out, int bit_depth) {
  stage.reduced = out;
  stage.reduce_shift = std::max(bit_depth - 8, 0);
  return stage;
}

template <typename T>
void run_half(ImgProcContext* ctx, T* image, int w, int first_row, int rows, bool grey, int bank) {
  const size_t stride = imgproc_row_stride(w);
  const bool vignette = !ctx->roi && ctx->s.vignet_enable && !ctx->distance_map.empty() &&
                        static_cast<size_t>(first_row + rows) * w <= ctx->distance_map.size();
  const bool colour = (ctx->s.process_flags & kFlagColorTone) != 0;
  const bool histogram = ctx->frame_histogram != 0;
  const bool levels = !levels_neutral(ctx);
  const bool curve = curve_on(ctx);
  const bool colour_last = colour_is_last(ctx, grey, histogram);
  const int m = ctx->max_value();
  const T* raw = static_cast<const T*>(ctx->frame_raw);
  T* frame = image - static_cast<size_t>(first_row) * stride;
  uint8_t* reduce = ctx->frame_reduce_out;
  uint32_t(*counts)[256] = ctx->counts[bank];
  if (histogram) std::memset(counts, 0, sizeof ctx->counts[bank]);
  uint32_t chunk_counts[4][256];
  // Bilinear rows can take the colour stage while they are being formed.
  ColourStage stage = colour_stage(ctx);
  const bool fuse = raw && colour && !grey && !vignette;
  // Fused 16-bit rows go straight to the 8-bit output when no later stage reads the 16-bit image.
  if constexpr (sizeof(T) == 2) {
    if (fuse && reduce && colour_last) stage = into_bytes(stage, reduce, ctx->bit_depth);
  }
  // A streamed frame (one half, the whole frame) is balanced ahead of the chunk, two rows for VNG's
  // reach, three for the edge-directed method's (its colours read the greens of the next row, formed
  // from the two rows below that), and its border filled for the chunk's rows. The frame is the
  // caller's, balanced in place.
  const bool streamed = raw && ctx->frame_streamed;
  const int reach = ctx->demosaic_method == 2 ? 3 : 2;
  T* balance = const_cast<T*>(raw);
  int balanced = 0;
  for (int y0 = 0; y0 < rows; y0 += kChunkRows) {
    const int n = std::min(kChunkRows, rows - y0);
    T* p = image + y0 * stride;
    bool coloured = false;
    if (streamed) {
      const int a = first_row + y0, ahead = std::min(a + n + reach, ctx->frame_height);
      if (ahead > balanced) apply_wb_rows(ctx, balance, w, balanced, ahead, ctx->wb_tables);
      balanced = std::max(balanced, ahead);
      // The vector rows (the only ones a streamed frame meets) form their own side columns.
      border_fill_rows(ctx->bayer_phase, raw, frame, w, ctx->frame_height, ctx->bit_depth, a, a + n, false);
    }
    if (raw) {
      const int a = first_row + y0;
      if (ctx->demosaic_method == 2) {
        // The frame is row-local for this method only where the vector rows run (see process_raw).
        if (fuse &&
            fast_edge_rows(&stage, ctx->bayer_phase, w, ctx->frame_height, raw, frame, ctx->bit_depth, a, a + n))
          coloured = true;
        else
          fast_edge_rows<T>(nullptr, ctx->bayer_phase, w, ctx->frame_height, raw, frame, ctx->bit_depth, a, a + n);
      } else if (ctx->demosaic_method == 1 && fuse &&
                 fast_vng_rows(&stage, ctx->bayer_phase, w, ctx->frame_height, raw, frame, ctx->bit_depth, a, a + n))
        coloured = true;
      else if (ctx->demosaic_method == 1)
        vng_rows(ctx->bayer_phase, w, ctx->frame_height, raw, frame, ctx->bit_depth, a, a + n);
      else if (fuse &&
               fast_bilinear_rows(&stage, ctx->bayer_phase, w, ctx->frame_height, raw, frame, ctx->bit_depth, a, a + n))
        coloured = true;
      else
        bilinear_rows(ctx->bayer_phase, w, ctx->frame_height, raw, frame, ctx->bit_depth, a, a + n);
    }
    if (vignette)
      apply_vignette(p, w, n, ctx->distance_map.data() + static_cast<size_t>(first_row + y0) * w,
                     ctx->radial_table.data(), ctx->radial_table.size(), m);
    // Rows formed beforehand (the homogeneity method) take the colour stage straight into the 8-bit
    // output when nothing after it reads the 16-bit image.
    bool reduced = false;
    if constexpr (sizeof(T) == 2) {
      if (!coloured && reduce && colour_last) {
        const ColourStage chunk =
            into_bytes(stage, reduce + static_cast<size_t>(first_row + y0) * stride, ctx->bit_depth);
        reduced = coloured = fast_colour_rows(chunk, p, w, n);
      }
    }
    if (colour && !coloured) color_adjust(ctx, p, w, n, grey);
    if (histogram) {
      count_histogram(ctx, grey, p, w, n, false, chunk_counts);
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i) counts[c][i] += chunk_counts[c][i];
    }
    if (levels) apply_levels(ctx, p, w, n, grey);
    if (curve) apply_curve(ctx, p, w, n);
    if constexpr (sizeof(T) == 2) {
      if (reduce && !reduced && !(coloured && stage.reduced))
        imgproc_reduce_depth(p, reduce + static_cast<size_t>(first_row + y0) * stride, stride * n, ctx->bit_depth);
    }
  }
}

template <typename T>
void demosaic(ImgProcContext* ctx, int w, int h, const T* raw, T* work) {
  if (ctx->demosaic_callback) {
    ctx->demosaic_callback(imgproc_bayer_fourcc(ctx->bayer_phase), w, h, raw, work, ctx->bit_depth, ctx->demosaic_user);
    return;
  }
  const uint32_t ph = ctx->bayer_phase;
  if constexpr (sizeof(T) == 1) {
    switch (ctx->demosaic_method) {
      case 1: imgproc_demosaic_vng8(ph, w, h, raw, work, ctx->bit_depth); break;
      case 2: imgproc_demosaic_edge8(ph, w, h, raw, work, ctx->bit_depth); break;
      case 3: imgproc_demosaic_homogeneity8(ctx, w, h, raw, work); break;
      default: imgproc_demosaic_bilinear8(ph, w, h, raw, work, ctx->bit_depth); break;
    }
  } else {
    switch (ctx->demosaic_method) {
      case 1: imgproc_demosaic_vng16(ph, w, h, raw, work, ctx->bit_depth); break;
      case 2: imgproc_demosaic_edge16(ph, w, h, raw, work, ctx->bit_depth); break;
      case 3: imgproc_demosaic_homogeneity16(ctx, w, h, raw, work); break;
      default: imgproc_demosaic_bilinear16(ph, w, h, raw, work, ctx->bit_depth); break;
    }
  }
}

template <typename T>
void apply_raw_table(ImgProcContext* ctx, T* raw, size_t count) {
  if (!ctx->raw_table || !(ctx->s.process_flags & kFlagRawTable)) return;
  const uint16_t* t = ctx->raw_table;
  for (size_t i = 0; i < count; ++i) raw[i] = static_cast<T>(t[raw[i]]);
}

template <typename T>
void blink(ImgProcContext* ctx, T* work, int w, int h) {
  ++ctx->blink_counter;
  if (ctx->blink_counter % 4 == 1) return;
  // Keep the inverted rectangle inside the frame being processed (a region can be smaller).
  const ImgProcRect& r = ctx->ae_rect;
  const int left = std::max(r.left, 0), right = std::min(r.right, w);
  const int top = std::max(r.top, 0), bottom = std::min(r.bottom, h);
  const size_t stride = imgproc_row_stride(w);
  const T mask = static_cast<T>(~T{0});
  for (int y = top; y < bottom; ++y) {
    T* row = work + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 3 * left; x < 3 * right; ++x) row[x] = static_cast<T>(row[x] ^ mask);
  }
}

void publish_histogram(ImgProcContext* ctx, bool grey, int banks, double pixels) {
  std::lock_guard<std::mutex> lock(ctx->HistogramLock);
  for (int c = 0; c < 4; ++c) {
    const int src = grey ? 0 : c;
    for (int i = 0; i < 256; ++i) {
      uint32_t n = ctx->counts[0][src][i];
      if (banks == 2) n += ctx->counts[1][src][i];
      ctx->histogram[c][i] = pixels > 0 ? static_cast<float>(n / pixels) : 0.0f;
    }
  }
}

void report_histogram(ImgProcContext* ctx) {
  if (ctx->events)
    ctx->events->on_histogram(ctx->histogram[0], ctx->histogram[1], ctx->histogram[2], ctx->histogram[3]);
}

void report_white_balance(ImgProcContext* ctx) {
  if (!ctx->events) return;
  if (ctx->wb_temp_tint_mode) {
    ctx->events->on_temp_tint(ctx->s.wb_temp, ctx->s.wb_tint);
  } else {
    const int32_t g[3] = {ctx->wb_gains.red - 128, ctx->wb_gains.green - 128, ctx->wb_gains.blue - 128};
    ctx->events->on_wb_gains(g);
  }
}

// The negative mode bit: every sample of the 8-bit output becomes its complement.
void apply_negative(const ImgProcContext* ctx, uint8_t* out, int ow, int oh) {
  if (!(ctx->s.option_bits & kOptionNegative)) return;
  const size_t stride = imgproc_row_stride(ow);
  for (int y = 0; y < oh; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * stride;
    for (int i = 0; i < 3 * ow; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
  }
}

// Where the colour stage is all that follows the homogeneity method (see run_half), it takes the
// method's rows as the median refinement makes them final, while they are still in the cache,
// instead of reading the whole image back afterwards: 16-bit rows straight into the 8-bit output,
// 8-bit rows in place. `done` rows from row 0 are coloured; the halves take the rest, from the first
// run the colour stage declines.
template <typename T>
struct FinalRows {
  ColourStage stage;
  T* image = nullptr;
  uint8_t* out = nullptr;   // 16-bit rows: the 8-bit output
  int w = 0, h = 0;
  size_t stride = 0;
  int done = 0;
  bool open = true;
};

template <typename T>
void colour_final_rows(void* user, int /*y0*/, int y1) {
  auto* f = static_cast<FinalRows<T>*>(user);
  // Rows coloured in place change the image, and the refinement still reads the last final row.
  const int end = sizeof(T) == 1 && y1 < f->h ? y1 - 1 : y1;
  if (!f->open || end <= f->done) return;
  ColourStage rows = f->stage;
  if (sizeof(T) == 2) rows.reduced = f->out + static_cast<size_t>(f->done) * f->stride;
  f->open = fast_colour_rows(rows, f->image + static_cast<size_t>(f->done) * f->stride, f->w, end - f->done);
  if (f->open) f->done = end;
}

// Both live pipelines' last steps: blink, resampling into the output, dark field, flips, negative.
// `work8` holds the 8-bit working image (the output itself when the sizes are equal).
void finish_live(ImgProcContext* ctx, uint8_t* work8, uint8_t* out, int w, int h, int ow, int oh) {
  if (work8 != out) imgproc_resample(ow, oh, w, h, out, work8);
  if (ctx->dark_field && ctx->dark_field->ready_for(ow, oh)) ctx->dark_field->apply(out, ow, oh);
  if (ctx->s.mirror & 1) imgproc_mirror_horizontal8(ow, oh, out);
  if (ctx->s.mirror & 2) imgproc_flip_vertical8(ow, oh, out);
  apply_negative(ctx, out, ow, oh);
}

template <typename T>
void process_raw(ImgProcContext* ctx, T* raw, uint8_t* out, const int32_t* roi) {
  if (!ctx || !raw || !out) return;
  int w = ctx->proc_width, h = ctx->proc_height, ow = ctx->out_width, oh = ctx->out_height;
  if (roi) {
    w = ow = roi[2] - roi[0], h = oh = roi[3] - roi[1];
    if (w <= 0 || h <= 0 || w > ctx->proc_width || h > ctx->proc_height) return;
  }
  ctx->roi = roi;
  const size_t count = static_cast<size_t>(w) * h;
  // Bilinear, VNG and (in its vector rows) the edge-directed method read only the raw frame, so each
  // half demosaics its own rows right before its other stages, while they are in cache. Without the
  // worker, the white balance and the border fill go the same way, a few rows ahead of the demosaic
  // (with the fast forms; the plain order is the reference they are tested against). The plain
  // edge-directed method runs over the whole frame.
  const bool edge_rows = ctx->demosaic_method == 2 &&
                         fast_edge_rows<T>(nullptr, ctx->bayer_phase, w, h, raw, nullptr, ctx->bit_depth, 0, 0);
  const bool row_local =
      !ctx->demosaic_callback && ctx->demosaic_method != 3 && (ctx->demosaic_method != 2 || edge_rows);
  const bool split = ctx->thread && (ctx->s.process_flags & kFlagUseWorker) && h >= 4;
  const bool raw_table = ctx->raw_table && (ctx->s.process_flags & kFlagRawTable);
  const bool streamed = row_local && !split && !raw_table && !ctx->onepush_request && fast_paths_enabled() &&
                        (ctx->s.process_flags & kFlagWhiteBalance) && ctx->wb_table_active;
  // 1. White balance on the raw samples.
  if ((ctx->s.process_flags & kFlagWhiteBalance) && !streamed) {
    if (ctx->onepush_request) {
      ctx->onepush_request = 0;
      std::vector<uint16_t> tables[3];
      if (build_gain_tables(ctx, ctx->sensor_wb_gains, tables)) apply_wb_tables(ctx, raw, w, h, tables);
      one_push(ctx, raw, w, h, roi);
      report_white_balance(ctx);
      if (build_gain_tables(ctx, ctx->wb_gains, tables)) apply_wb_tables(ctx, raw, w, h, tables);
    } else if (ctx->wb_table_active) {
      apply_wb_tables(ctx, raw, w, h, ctx->wb_tables);
    }
  }
  // 2. Raw value table.
  apply_raw_table(ctx, raw, count);
  // 3. Demosaic into the working image.
  T* work;
  if constexpr (sizeof(T) == 1)
    work = (ow != w || oh != h) ? ctx->resample8.data() : out;
  else
    work = ctx->resample16.data();
  // The 16-bit form reduces to 8 bits chunk by chunk when nothing needs the 16-bit image afterwards.
  const bool reduce_in_halves = sizeof(T) == 2 && ow == w && oh == h && !ctx->depth_histogram_callback;
  const bool grey = ctx->s.mono_enable != 0;
  const size_t stride = imgproc_row_stride(w);
  // Read once: the halves take this frame's histogram only if the request came before the demosaic.
  const bool histogram = ctx->histogram_request != 0;
  FinalRows<T> final_rows;
  const bool colour_last =
      colour_is_last(ctx, grey, histogram) && !ctx->s.vignet_enable && (sizeof(T) == 1 || reduce_in_halves);
  if (!row_local && !split && !ctx->demosaic_callback && ctx->demosaic_method == 3 && colour_last) {
    final_rows.stage = colour_stage(ctx);
    final_rows.stage.reduce_shift = std::max(ctx->bit_depth - 8, 0);
    final_rows.image = work, final_rows.out = out, final_rows.w = w, final_rows.h = h, final_rows.stride = stride;
    ctx->homog_rows_final = colour_final_rows<T>, ctx->homog_rows_user = &final_rows;
  }
  if (streamed) {
    // Balanced and bordered chunk by chunk in run_half.
  } else if (row_local) {
    if constexpr (sizeof(T) == 1)
      imgproc_demosaic_border8(ctx->bayer_phase, raw, work, w, h, ctx->bit_depth);
    else
      imgproc_demosaic_border16(ctx->bayer_phase, raw, work, w, h, ctx->bit_depth);
  } else {
    demosaic(ctx, w, h, raw, work);
  }
  ctx->homog_rows_final = nullptr, ctx->homog_rows_user = nullptr;
  ctx->frame_raw = row_local ? raw : nullptr;
  ctx->frame_height = h;
  ctx->frame_streamed = streamed;
  ctx->frame_reduce_out = reduce_in_halves ? out : nullptr;
  // 4. Frame flags.
  ctx->frame_histogram = histogram ? 1 : 0;
  if (histogram) ctx->histogram_request &= ~1u;
  // 5. The per-half stages, split with the worker when there is one, over the rows the colour stage
  // has not taken already.
  int banks = 1;
  if (split) {
    const int f = (h / 2 + 1) / 2 * 2;
    ctx->worker_rows = work + f * stride;
    ctx->worker_first_row = f, ctx->worker_row_count = h - f;
    ctx->worker_width = w, ctx->worker_grey = grey;
    ctx->start_event.set();
    run_half(ctx, work, w, 0, f, grey, 0);
    ctx->done_event.wait();
    banks = 2;
  } else {
    const int done = final_rows.done;
    run_half(ctx, work + done * stride, w, done, h - done, grey, 0);
  }
  // 6. Histograms.
  if (ctx->frame_histogram) {
    publish_histogram(ctx, grey, banks, static_cast<double>(count));
    ctx->frame_histogram = 0;
    report_histogram(ctx);
  }
  ctx->frame_raw = nullptr;
  ctx->frame_reduce_out = nullptr;
  ctx->frame_streamed = false;
  // 7. Depth histogram.
  depth_histogram(ctx, work, w, h, grey);
  // 8-11. Blink and output. Inverting every bit of a 16-bit sample and then shifting it gives the
  // same low byte as inverting the shifted byte, so the blink may run on either.
  uint8_t* work8;
  if constexpr (sizeof(T) == 1) {
    if (ctx->blink_enable) blink(ctx, work, w, h);
    work8 = work;
  } else if (reduce_in_halves) {
    if (ctx->blink_enable) blink(ctx, out, w, h);
    work8 = out;
  } else {
    if (ctx->blink_enable) blink(ctx, work, w, h);
    work8 = (ow == w && oh == h) ? out : reinterpret_cast<uint8_t*>(work);
    imgproc_reduce_depth(work, work8, stride * h, ctx->bit_depth);
  }
  finish_live(ctx, work8, out, w, h, ow, oh);
}

template <typename T>
void process_mono(ImgProcContext* ctx, T* raw, uint8_t* out, const int32_t* roi) {
  if (!ctx || !raw || !out) return;
  int w = ctx->proc_width, h = ctx->proc_height, ow = ctx->out_width, oh = ctx->out_height;
  if (roi) {
    w = ow = roi[2] - roi[0], h = oh = roi[3] - roi[1];
    if (w <= 0 || h <= 0 || w > ctx->proc_width || h > ctx->proc_height) return;
  }
  ctx->roi = roi;
  apply_raw_table(ctx, raw, static_cast<size_t>(w) * h);
  T* work;
  if constexpr (sizeof(T) == 1) {
    work = (ow != w || oh != h) ? ctx->resample8.data() : out;
    imgproc_expand_grey8(ctx, w, h, raw, work);
  } else {
    work = ctx->resample16.data();
    imgproc_expand_grey16(ctx, w, h, raw, work);
  }
  const size_t stride = imgproc_row_stride(w);
  if (!roi && ctx->s.vignet_enable && ctx->distance_map.size() >= static_cast<size_t>(w) * h)
    apply_vignette(work, w, h, ctx->distance_map.data(), ctx->radial_table.data(), ctx->radial_table.size(),
                   ctx->max_value());
  if ((ctx->s.process_flags & kFlagColorTone) && tone_needed(ctx)) grey_tone(ctx, work, w, h);
  if (ctx->histogram_request) {
    ctx->histogram_request &= ~1u;
    count_histogram(ctx, true, work, w, h, true, ctx->counts[0]);
    report_histogram(ctx);
  }
  depth_histogram(ctx, work, w, h, true);
  if (!levels_neutral(ctx)) apply_levels(ctx, work, w, h, true);
  if (curve_on(ctx)) apply_curve(ctx, work, w, h);
  if (ctx->blink_enable) blink(ctx, work, w, h);
  uint8_t* work8;
  if constexpr (sizeof(T) == 1) {
    work8 = work;
  } else {
    work8 = (ow == w && oh == h) ? out : reinterpret_cast<uint8_t*>(work);
    imgproc_reduce_depth(work, work8, stride * h, ctx->bit_depth);
  }
  finish_live(ctx, work8, out, w, h, ow, oh);
}

template <typename T>
int process_still(ImgProcContext* ctx, T* raw, uint8_t* out, int ow, int oh, int sw, int sh) {
  if (!ctx || !raw || !out || ow <= 0 || oh <= 0 || sw <= 0 || sh <= 0) return 0;
  const bool same = ow == sw && oh == sh;
  const size_t work_size = std::max(imgproc_row_stride(sw) * sh, imgproc_row_stride(ow) * oh);
  std::vector<T> buffer;
  T* work;
  try {
    if (sizeof(T) == 2 || !same) buffer.resize(work_size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if constexpr (sizeof(T) == 1)
    work = same ? out : buffer.data();
  else
    work = buffer.data();
  if ((ctx->s.process_flags & kFlagWhiteBalance) && ctx->wb_table_active)
    apply_wb_tables(ctx, raw, sw, sh, ctx->wb_tables);
  apply_raw_table(ctx, raw, static_cast<size_t>(sw) * sh);
  if (ctx->is_color) {
    demosaic(ctx, sw, sh, raw, work);
  } else if constexpr (sizeof(T) == 1) {
    imgproc_expand_grey8(ctx, sw, sh, raw, work);
  } else {
    imgproc_expand_grey16(ctx, sw, sh, raw, work);
  }
  const int m = ctx->max_value();
  if (ctx->s.vignet_enable) {
    try {
      std::vector<int32_t> map;
      std::vector<double> table;
      imgproc_build_vignette_table(ctx, sw, sh, &map, &table, ctx->s.vignet_amount, ctx->s.vignet_midpoint);
      apply_vignette(work, sw, sh, map.data(), table.data(), table.size(), m);
    } catch (const std::bad_alloc&) {
      // No correction without its map.
    }
  }
  const bool grey = ctx->s.mono_enable != 0;
  if (ctx->s.process_flags & kFlagColorTone) {
    if (ctx->is_color)
      color_adjust(ctx, work, sw, sh, grey);
    else if (tone_needed(ctx))
      grey_tone(ctx, work, sw, sh);
  }
  if (!levels_neutral(ctx)) apply_levels(ctx, work, sw, sh, grey);
  if (curve_on(ctx)) apply_curve(ctx, work, sw, sh);
  const size_t stride = imgproc_row_stride(sw);
  uint8_t* work8;
  if constexpr (sizeof(T) == 1) {
    if (ctx->s.mirror & 1) imgproc_mirror_horizontal8(sw, sh, work);
    if (ctx->s.mirror & 2) imgproc_flip_vertical8(sw, sh, work);
    work8 = work;
  } else {
    if (ctx->s.mirror & 1) imgproc_mirror_horizontal16(sw, sh, work);
    if (ctx->s.mirror & 2) imgproc_flip_vertical16(sw, sh, work);
    work8 = same ? out : reinterpret_cast<uint8_t*>(work);
    imgproc_reduce_depth(work, work8, stride * sh, ctx->bit_depth);
  }
  if (work8 != out) imgproc_resample(ow, oh, sw, sh, out, work8);
  apply_negative(ctx, out, ow, oh);
  return 1;
}

}   // namespace

void process_half(ImgProcContext* ctx, void* image, int w, int first_row, int rows, bool grey, int bank) {
  if (ctx->sixteen)
    run_half(ctx, static_cast<uint16_t*>(image), w, first_row, rows, grey, bank);
  else
    run_half(ctx, static_cast<uint8_t*>(image), w, first_row, rows, grey, bank);
}

}   // namespace zv::pipeline

void imgproc_process_raw8(ImgProcContext* ctx, uint8_t* raw, uint8_t* out, const int32_t* roi) {
  process_raw(ctx, raw, out, roi);
}
void imgproc_process_raw16(ImgProcContext* ctx, uint16_t* raw, uint8_t* out, const int32_t* roi) {
  process_raw(ctx, raw, out, roi);
}
void imgproc_process_mono8(ImgProcContext* ctx, uint8_t* raw, uint8_t* out, const int32_t* roi) {
  process_mono(ctx, raw, out, roi);
}
void imgproc_process_mono16(ImgProcContext* ctx, uint16_t* raw, uint8_t* out, const int32_t* roi) {
  process_mono(ctx, raw, out, roi);
}
int imgproc_process_still8(ImgProcContext* ctx, uint8_t* raw, uint8_t* out, int ow, int oh, int sw, int sh) {
  return process_still(ctx, raw, out, ow, oh, sw, sh);
}
int imgproc_process_still16(ImgProcContext* ctx, uint16_t* raw, uint8_t* out, int ow, int oh, int sw, int sh) {
  return process_still(ctx, raw, out, ow, oh, sw, sh);
}

// Vector forms of the pipeline's hottest stages. Each gives exactly the bytes of the plain loop it
// stands in for; it answers false (and touches nothing) when the processor lacks the instructions,
// when the fast forms are switched off, or for input it does not cover, and the caller then runs
// its plain loop. The instruction set is checked once, at first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/core/pipeline/imgproc.h"

namespace zv::pipeline {

// The forms a stage can take: the plain loops, 256-bit vectors, 512-bit vectors (with byte
// permutes). The best one the processor has runs by default.
enum class FastForm { kPlain, kAvx2, kAvx512 };
bool fast_form_supported(FastForm form);
// Forces a form (tests compare each with the plain loops; benchmarks time each); a form the
// processor lacks gives the best one below it. Not for concurrent use with running pipelines.
void set_fast_form(FastForm form);
FastForm fast_form();

// True when some vector form can run on this processor.
bool fast_paths_supported();
// On (the best form) by default; off runs the plain loops.
void set_fast_paths_enabled(bool enabled);
// True when a vector form runs: the bilinear and VNG rows then form their own side columns.
bool fast_paths_enabled();

// What the colour stage does to a non-grey image, taken from the context once per call.
struct ColourStage {
  enum Mode { kNone, kToneOnly, kMatrix } mode = kNone;
  bool tone = false;       // the tone table follows the matrix
  int32_t c[9] = {};       // fixed-point matrix, rows give red, green, blue
  bool c_fit_16 = false;   // every coefficient fits 16 bits, so pairs of 16-bit products can form the sums
  int max = 0;             // largest sample value
  const uint16_t* tone_table = nullptr;
  size_t tone_size = 0;
  alignas(64) uint8_t tone_bytes[256] = {};   // the table's first entries as bytes, for 8-bit images
  // 16-bit rows only: when set, results go shifted down by `reduce_shift` to this 8-bit image (laid
  // out like the frame) instead of into the frame.
  uint8_t* reduced = nullptr;
  int reduce_shift = 0;
};
ColourStage colour_stage(const ImgProcContext* ctx);

// Bilinear demosaic of rows y0 .. y1 - 1 (interior rows; the border fill of the first and last rows
// is already in `frame`, the side columns are formed here by the same rule), then the colour stage over those rows when
// `colour` is given (border rows included). With `past_cache` and no colour stage, the 512-bit
// form writes the rows with stores that bypass the cache: for frames larger than it, which nothing
// reads back while they would still be there.
template <typename T>
bool fast_bilinear_rows(const ColourStage* colour, uint32_t phase, int w, int h, const T* raw, T* frame, int bit_depth,
                        int y0, int y1, bool past_cache = false);
// The largest image (in bytes) the bilinear demosaic writes through the cache. A larger one would
// leave it before anything reads it, and ordinary stores would read every line of it in first. Set
// at the share of the last-level cache a busy processor leaves one core: a 1 MP image of bytes
// stays below it, 2 MP of bytes and 1 MP of words go past the cache (measured faster both ways).
constexpr size_t kCachedImageBytes = size_t{4} << 20;
// The 256-bit form's words go past the cache only for frames larger than this, the last-level
// cache of one group of cores: below it the frame stays cached between uses.
constexpr size_t kLastLevelCacheBytes = size_t{32} << 20;
// The colour stage in place over `rows` rows of a 24-bit image. With `colour.reduced` (16-bit rows
// and the matrix only; false otherwise) the results go shifted down to that 8-bit image instead,
// laid out like `image` (its row 0 from the image's row 0), padding included, as the depth
// reduction gives them; the image itself is then left as it was.
template <typename T>
bool fast_colour_rows(const ColourStage& colour, T* image, int w, int rows);
// White-balance tables (red, green, blue, `size` entries each) applied in place by colour class to
// rows y0 .. y1 - 1. Where every entry from `own_from` on holds its own index, the 256-bit rows leave
// those samples as they are and read only the start of the tables.
template <typename T>
bool fast_wb_tables(uint32_t phase, T* raw, int w, int y0, int y1, const uint16_t* const tables[3], size_t size,
                    size_t own_from = SIZE_MAX);
// Border fill of those of the first and last two rows that lie in y0 .. y1 - 1, but for their
// first and last column.
template <typename T>
bool fast_border_rows(uint32_t phase, const T* raw, T* out, int w, int h, int max, int y0, int y1);
// The reciprocal of a count n (1 .. 8) raised by 3 * 2^-23 of itself, in single precision, for the VNG
// forms' final division of a difference of estimate sums. With the two roundings (of r and of the
// product, each within 2^-24 of the value), num * r lies between num / n and num / n * (1 + 2^-21):
// a whole quotient lands at or just above its integer, and one that is not whole (at least 1/n below
// the next integer) stays below it while |num| < 2^21. There trunc(num * r) is trunc(num / n), as the
// plain division gives; the differences of eight sums of samples below 65,536 stay within 2^19.
constexpr float vng_reciprocal(int n) {
  return static_cast<float>(1.0 / n * (1.0 + 3.0 / (1 << 23)));
}
// VNG demosaic of rows y0 .. y1 - 1, with the colour stage as for bilinear rows.
template <typename T>
bool fast_vng_rows(const ColourStage* colour, uint32_t phase, int w, int h, const T* raw, T* frame, int bit_depth,
                   int y0, int y1);
// Edge-directed demosaic of rows y0 .. y1 - 1 (the border fill of the first and last rows is
// already in `frame`, the side columns are formed here), with the colour stage as for bilinear rows.
// A row's greens depend on the raw samples only, its other colours on the greens of the rows next
// to it, so each call forms the greens of the rows just outside its range again. An empty range
// answers whether the rows would run.
template <typename T>
bool fast_edge_rows(const ColourStage* colour, uint32_t phase, int w, int h, const T* raw, T* frame, int bit_depth,
                    int y0, int y1);
// The median refinement (below) run behind the stage that forms the image: `advance(ready)` refines, in
// raster order, what it can once the first `ready` rows of the image are final; `advance(h)`
// finishes it. Null when no vector form runs.
template <typename T>
struct FastMedianFeed {
  virtual ~FastMedianFeed() = default;
  virtual void advance(int ready) = 0;
  // Whether the feed takes the chosen rows as planes of 16-bit words (`row_planes`) instead of
  // reading them from the image. Once it answers true, the stage hands over every interior row
  // (2 <= y < h - 2) in order, each before the advance that covers it, and leaves the interior of
  // those rows in the image to the feed; only its border rows and columns are read from the image.
  // The samples handed over lie within 0 .. max, those of the border below 4096.
  virtual bool takes_planes() { return false; }
  // Where the green, red - green and blue - green of chosen row y go, indexed by column; the stage
  // writes columns 2 .. w - 3.
  virtual void row_planes(int /*y*/, int16_t* /*planes*/[3]) {}
  // The same for planes of 32-bit words (`row_dword_planes`), which take samples of any value (the
  // feed then refines in 32-bit lanes). A feed takes rows one way or the other, not both.
  virtual bool takes_dword_planes() { return false; }
  virtual void row_dword_planes(int /*y*/, int32_t* /*planes*/[3]) {}
  // The stage hands over no more rows: those handed over and not yet refined are written into the
  // image, and the rows after them are read from it (written there before their advance).
  virtual void end_planes() {}
  // The rows from 0 that are final: refined and written into the image, never changed again (the
  // refinement may still read them). h once `advance(h)` has run.
  virtual int final_rows() { return 0; }
};
template <typename T>
std::unique_ptr<FastMedianFeed<T>> fast_median_feed(int w, int h, T* image, int max);
// The homogeneity method's steps 1 to 6 (see imgproc.h) at once, row by row: candidates (from the border fill in `out`,
// as the method copies them), their YCbCr forms, thresholds, counts, sums and choice into `out`. With `cand`, `ycc`
// and `maps` given, every work image is also written as the steps write it (`maps`: eY, eC, H and V counts, H and V
// sums); with all three null, none is. With `median`, the median refinement (step 7) follows the
// rows as they are chosen, while they are still in the cache, and is finished on return.
template <typename T>
bool fast_homogeneity(uint32_t phase, int w, int h, const T* raw, T* const cand[2], T* const ycc[2],
                      int32_t* const maps[6], T* out, int max, FastMedianFeed<T>* median);
// Step 2 of the homogeneity method alone, as each of its vector bodies forms it (0 and 1 the 256-bit
// word lanes without and with fused multiply-adds, 2 the 512-bit word lanes, 3 and 4 the 256-bit and
// 512-bit 32-bit lanes): Y, Cb, Cr (limited to 0 .. max) of n >= 32 pixels given as planes, into
// `ycc` (three values a pixel). The word lanes take samples up to 4095 only. False where the processor
// lacks the body.
bool fast_homogeneity_ycbcr(int body, int n, int max, const uint16_t* r, const uint16_t* g, const uint16_t* b,
                            uint16_t* ycc);
// The median refinement in place, raster order.
template <typename T>
bool fast_median_refine(int w, int h, T* image, int max);
// 16-bit samples shifted down to bytes (in place allowed).
bool fast_reduce_depth(const uint16_t* in, uint8_t* out, size_t count, int shift);

}   // namespace zv::pipeline

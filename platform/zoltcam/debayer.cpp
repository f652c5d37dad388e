/*
 * Turns a raw camera frame into padded 24-bit rows. DeBayer checks the arguments, then takes one
 * of three paths: grey samples are copied into all three channels, mosaics of up to 8 bits are
 * demosaiced straight into the caller's buffer, and deeper ones pass through a 16-bit work buffer
 * that is then reduced to 8 bits. PhaseOf supplies the phase number and Demosaic picks the
 * pipeline routine.
 */
#include "platform/zoltcam/debayer.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/imgproc.h"
#include "shared/bayer_rows.h"

namespace zoltcam {
namespace {

constexpr uint32_t kGrey = 0x59595959u;   // "YYYY"

// The pipeline's phase of the camera's code fourcc (the 2 x 2 cell read column by column from memory
// row 0, as the camera reports its raw frames); -1 for a code that is not a Bayer mosaic.
int PhaseOf(uint32_t fourcc) {
  char rows[4];
  if (!bayer_memory_rows(fourcc, rows)) return -1;
  for (int phase = 0; phase < 4; ++phase) {
    bool same = true;
    for (int m = 0; m < 2; ++m)
      for (int x = 0; x < 2; ++x) {
        const char c = rows[m * 2 + x];
        const int colour = c == 'R' ? zv::pipeline::kRed : c == 'G' ? zv::pipeline::kGreen : zv::pipeline::kBlue;
        same = same && zv::pipeline::kBayerClass[phase][m][x] == colour;
      }
    if (same) return phase;
  }
  return -1;
}

// T and bits have to agree: uint8_t for depths up to 8, uint16_t above. The output keeps the
// input's sample type.
template <typename T>
void Demosaic(uint32_t phase, int method, int w, int h, const T* raw, T* out, int bits) {
  if (method == 3) {
    auto ctx = std::make_unique<ImgProcContext>();
    ctx->bayer_phase = phase;
    ctx->bit_depth = bits;
    if constexpr (sizeof(T) == 1)
      imgproc_demosaic_homogeneity8(ctx.get(), w, h, raw, out);
    else
      imgproc_demosaic_homogeneity16(ctx.get(), w, h, raw, out);
    return;
  }
  if constexpr (sizeof(T) == 1) {
    if (method == 1) imgproc_demosaic_vng8(phase, w, h, raw, out, bits);
    else if (method == 2) imgproc_demosaic_edge8(phase, w, h, raw, out, bits);
    else imgproc_demosaic_bilinear8(phase, w, h, raw, out, bits);
  } else {
    if (method == 1) imgproc_demosaic_vng16(phase, w, h, raw, out, bits);
    else if (method == 2) imgproc_demosaic_edge16(phase, w, h, raw, out, bits);
    else imgproc_demosaic_bilinear16(phase, w, h, raw, out, bits);
  }
}

}   // namespace

bool DeBayer(uint32_t fourcc, int width, int height, const void* raw, void* rgb, int bits, int method) {
  if (raw == nullptr || rgb == nullptr || width <= 0 || height <= 0 || bits < 1 || bits > 16) return false;
  // The product is taken in 64 bits because two large ints would overflow; frames above 2^28
  // pixels are refused.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 28)) return false;
  const size_t stride = imgproc_row_stride(width);
  auto* out = static_cast<uint8_t*>(rgb);
  const bool wide = bits > 8;
  if (fourcc == kGrey) {
    for (int y = 0; y < height; ++y) {
      uint8_t* dst = out + stride * static_cast<size_t>(y);
      for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(y) * width + x;
        // Keeps the top 8 of the declared bits: 0x0abc at 12 bits is shifted by 4 and gives 0xab.
        // Depths below 8 are copied unscaled.
        const uint8_t v = wide ? static_cast<uint8_t>(static_cast<const uint16_t*>(raw)[i] >> (bits - 8))
                               : static_cast<const uint8_t*>(raw)[i];
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
      }
    }
    return true;
  }
  const int found = PhaseOf(fourcc);
  // Demosaic would run bilinear for an unknown method, so the range is checked here; grey frames
  // have already returned and ignore it.
  if (found < 0 || method < 0 || method > 3) return false;
  const auto phase = static_cast<uint32_t>(found);
  if (!wide) {
    Demosaic(phase, method, width, height, static_cast<const uint8_t*>(raw), out, bits);
    return true;
  }
  std::vector<uint16_t> work;
  try {
    // stride is the byte length of an output row, used here as a count of 16-bit elements, so work
    // matches rgb element for element, padding included.
    work.resize(stride * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  Demosaic(phase, method, width, height, static_cast<const uint16_t*>(raw), work.data(), bits);
  imgproc_reduce_depth(work.data(), out, work.size(), bits);
  return true;
}

}   // namespace zoltcam

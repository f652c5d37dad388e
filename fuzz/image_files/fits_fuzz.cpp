// Any byte string read as a FITS file: null or a consistent 24-bit picture, never a crash.
#include "app/image/files/fits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PackedDib* dib = load_fits_dib_memory(data, size);
  if (dib != nullptr) {
    if (dib->biBitCount != 24 || dib_total_size(dib) > dib_block_size(dib)) __builtin_trap();
    dib_free(dib);
  }
  return 0;
}

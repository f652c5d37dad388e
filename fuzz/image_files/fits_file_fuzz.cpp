// Any bytes as a FITS file on disk, read through the library's file path with its automatic
// decompression (gzip, compress, pack): null or a consistent 24-bit picture, never a crash.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/image/files/fits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fits_file_fuzz." + std::to_string(getpid()) + ".fits";
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  PackedDib* dib = written ? load_fits_dib(path) : nullptr;
  std::remove(path.c_str());
  if (dib != nullptr) {
    if (dib->biBitCount != 24 || dib_total_size(dib) > dib_block_size(dib)) __builtin_trap();
    dib_free(dib);
  }
  return 0;
}

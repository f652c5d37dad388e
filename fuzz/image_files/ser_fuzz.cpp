// Any byte string read as a SER file: open gives 0, -2 or -3, and every frame request on an opened
// file gives a 24-bit picture of the header's size, never a crash.
#include <cstdio>
#include <cstring>

#include "app/image/files/ser.h"

namespace {

void fill_demosaic(const char*, int width, int height, const void*, uint8_t* rows, uint8_t) {
  std::memset(rows, 0x5a, dib_stride(width, 24) * static_cast<size_t>(height));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  SerReader reader;
  const int r = ser_open_stream(file, &reader, fill_demosaic);
  if (r != 0) {
    if ((r != -2 && r != -3) || reader.file != nullptr) __builtin_trap();
    return 0;
  }
  const int32_t requests[] = {0, 1, 1, INT32_MIN, ~3, 12345, ~0x7ffffff0};
  for (int32_t request : requests) {
    PackedDib* dib = ser_read_frame(&reader, request);
    if (dib == nullptr) __builtin_trap();   // open checked that every frame is in the file
    if (dib->biBitCount != 24 || static_cast<uint32_t>(dib->biWidth) != ser_field(reader, kSerWidth)) __builtin_trap();
    dib_free(dib);
  }
  ser_close(&reader);
  return 0;
}

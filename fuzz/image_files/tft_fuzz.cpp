// Any byte string read as a TFT file: an error code or a consistent picture, never a crash. A
// picture read back must encode to a file that reads back the same.
#include <cstring>

#include "app/image/files/tft.h"

namespace {

// A stand-in JPEG codec: "decodes" the first bytes into a tiny picture, so the reader's framing
// around the codec is what gets exercised.
class StubCodec final : public TftJpegCodec {
 public:
  bool encode(const PackedDib*, int, std::vector<uint8_t>& jpeg) override {
    jpeg.assign(4, 0xd8);
    return true;
  }
  PackedDib* decode(const uint8_t* jpeg, size_t size, bool) override {
    if (size < 2 || (jpeg[0] & 1) == 0) return nullptr;
    PackedDib* dib = dib_create(1 + jpeg[1] % 7, 1 + jpeg[0] % 5, 24);
    if (dib != nullptr) std::memset(dib_bits(dib), jpeg[size - 1], dib->biSizeImage);
    return dib;
  }
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StubCodec codec;
  TftPicture picture;
  if (tft_decode(data, size, &codec, true, picture) != kTftOk) {
    if (picture.dib != nullptr) __builtin_trap();
    return 0;
  }
  const size_t total = dib_total_size(picture.dib);
  if (total == 0 || total > dib_block_size(picture.dib)) __builtin_trap();
  if (picture.dib->biBitCount != 24 || picture.variant != kTftJpeg) {
    TftWriteOptions options;
    options.variant = picture.variant == kTftJpeg ? kTftPlain : picture.variant;
    options.layers = &picture.layers;
    std::vector<uint8_t> again;
    TftPicture back;
    if (tft_encode(picture.dib, options, again) != kTftOk ||
        tft_decode(again.data(), again.size(), &codec, true, back) != kTftOk)
      __builtin_trap();
    if (std::memcmp(dib_bits(back.dib), dib_bits(picture.dib), total - dib_palette_size(picture.dib) - 40) != 0)
      __builtin_trap();
    dib_free(back.dib);
  }
  dib_free(picture.dib);
  return 0;
}

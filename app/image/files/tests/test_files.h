// Helpers the file-format tests share: a scratch folder, whole-file access, an OpenCV JPEG codec
// and simple demosaicers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "app/image/files/byte_io.h"
#include "app/image/files/tft.h"

// A fresh folder under the system's temporary folder, removed with its contents at destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  size_t entries() const;   // files in the folder

 private:
  std::string path_;
};

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A block of the given size and depth filled with a pattern that depends on seed.
DibPtr make_pattern_dib(int width, int height, int bits, unsigned seed = 1);
bool same_pixels(const PackedDib* a, const PackedDib* b);

class OpenCvJpegCodec final : public TftJpegCodec {
 public:
  bool encode(const PackedDib* dib, int quality, std::vector<uint8_t>& jpeg) override;
  PackedDib* decode(const uint8_t* jpeg, size_t size, bool preview) override;
};

// Grey from one sample ("YYYY"), keeping the top 8 bits of the depth; any mosaic code is treated
// the same way, and the code is recorded for the tests.
void grey_demosaic(const char code[4], int width, int height, const void* samples, uint8_t* rows, uint8_t bit_depth);
extern char g_last_demosaic_code[5];

// Lowers the largest file size this process may write while it lives (writes beyond fail with
// EFBIG instead of raising SIGXFSZ), to make writes fail part-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();

 private:
  uint64_t old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

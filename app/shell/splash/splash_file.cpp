// Unscrambling and checking of the splash picture file.
#include "app/shell/splash/splash_file.h"

#include <cstring>

namespace zv {

namespace {

// The program's own scramble table; the maker tool uses the same one.
constexpr uint8_t kTable[64] = {0x5a, 0xc3, 0x17, 0x8e, 0x21, 0xf4, 0x6b, 0x90, 0x3d, 0xa8, 0x0f, 0x72, 0xe6,
                                0x49, 0xb1, 0x2c, 0x84, 0x5f, 0xd9, 0x13, 0x7a, 0xee, 0x36, 0xc0, 0x0b, 0x95,
                                0x68, 0xfd, 0x42, 0x1e, 0xb7, 0x81, 0xcc, 0x27, 0x9b, 0x54, 0xe1, 0x06, 0x7f,
                                0xa3, 0x38, 0xd2, 0x4e, 0x11, 0xbd, 0x60, 0xf9, 0x85, 0x2a, 0x97, 0x73, 0xdc,
                                0x0d, 0xb4, 0x4a, 0xe8, 0x31, 0x6e, 0xc5, 0x19, 0xa0, 0x57, 0xfb, 0x8c};

// The top byte is widened to unsigned before its shift; as a promoted int, a value of 0x80 or more
// would be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}   // namespace

// Each output byte depends only on its own input byte and position, so in and out may be the same
// buffer. Without the i >> 8 term the mask would repeat every 1792 bytes, the least common
// multiple of 28, 64 and 256.
void SplashScramble(const uint8_t key[kSplashKeySize], const uint8_t* in, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i)
    out[i] = in[i] ^ static_cast<uint8_t>(key[i % kSplashKeySize] + kTable[i % 64] + (i >> 8) + i);
}

bool ReadSplashPicture(const uint8_t* file, size_t size, std::vector<uint8_t>* picture) {
  // Cleared before any check, so a false return leaves no old picture behind.
  picture->clear();
  constexpr size_t kFileHeader = 14, kInfoHeader = 40;
  // At least 28 + 14 + 40 = 82 bytes, which keeps the header reads below inside the buffer.
  if (file == nullptr || size < kSplashKeySize + kFileHeader + kInfoHeader) return false;
  const size_t n = size - kSplashKeySize;
  std::vector<uint8_t> bmp(n);
  SplashScramble(file, file + kSplashKeySize, bmp.data(), n);

  const uint8_t* h = bmp.data();
  const uint8_t* info = h + kFileHeader;
  if (h[0] != 'B' || h[1] != 'M' || Le16(h + 6) != 0 || Le16(h + 8) != 0 || Le32(h + 2) != n) return false;
  if (Le32(info) != kInfoHeader) return false;
  const auto width = static_cast<int32_t>(Le32(info + 4));
  const auto height = static_cast<int32_t>(Le32(info + 8));
  const uint16_t bpp = Le16(info + 14);
  if ((bpp != 16 && bpp != 24 && bpp != 32) || Le32(info + 16) != 0 /* BI_RGB */) return false;
  // Bounded sizes keep the arithmetic small, and the rows must lie in the data, or painting would read
  // past the picture.
  if (width <= 0 || width > kSplashMaxSide || height == 0 || height < -kSplashMaxSide || height > kSplashMaxSide)
    return false;
  // Rows are padded to 4 bytes: 37 pixels at 24 bits are 888 bits, which round up to 28 words or
  // 112 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
  if (stride * rows > n - kFileHeader - kInfoHeader) return false;

  picture->assign(bmp.begin() + kFileHeader, bmp.end());
  return true;
}

// The key goes in front unscrambled because the reader takes it from there. The BMP is not checked
// here; a bad one is refused when it is read.
std::vector<uint8_t> MakeSplashFile(const uint8_t* bmp, size_t size, const uint8_t key[kSplashKeySize]) {
  std::vector<uint8_t> out(kSplashKeySize + size);
  std::memcpy(out.data(), key, kSplashKeySize);
  SplashScramble(key, bmp, out.data() + kSplashKeySize, size);
  return out;
}

}   // namespace zv

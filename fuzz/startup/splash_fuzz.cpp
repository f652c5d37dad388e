// Fuzzes the splash file reader: any bytes, taken as a ".dis" file and as a BMP scrambled with a key.
#include <cstdint>
#include <vector>

#include "app/shell/splash/splash_file.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// An accepted picture's rows, at its width, depth and height, lie inside its pixel data: painting
// reads exactly those bytes.
void CheckRowsInside(const std::vector<uint8_t>& picture) {
  if (picture.size() < 40) __builtin_trap();
  const auto width = static_cast<int32_t>(Le32(picture.data() + 4));
  const auto height = static_cast<int32_t>(Le32(picture.data() + 8));
  const unsigned bpp = picture[14] | picture[15] << 8;
  if (width <= 0 || height == 0 || height == INT32_MIN) __builtin_trap();
  const unsigned __int128 stride = (static_cast<unsigned __int128>(width) * bpp + 31) / 32 * 4;
  const unsigned __int128 rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
  if (stride * rows > picture.size() - 40) __builtin_trap();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> picture;
  if (zv::ReadSplashPicture(data, size, &picture)) CheckRowsInside(picture);
  // The same bytes as the BMP itself, so the checks after unscrambling see structured input too.
  static const uint8_t kKey[zv::kSplashKeySize] = {};
  const std::vector<uint8_t> dis = zv::MakeSplashFile(data, size, kKey);
  if (zv::ReadSplashPicture(dis.data(), dis.size(), &picture)) CheckRowsInside(picture);
  return 0;
}

// Fuzzes the splash file reader: any bytes, taken as a ".dis" file and as a BMP scrambled with a key.
#include <cstdint>
#include <vector>

#include "app/shell/splash/splash_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> picture;
  zv::ReadSplashPicture(data, size, &picture);
  // The same bytes as the BMP itself, so the checks after unscrambling see structured input too.
  static const uint8_t kKey[zv::kSplashKeySize] = {};
  const std::vector<uint8_t> dis = zv::MakeSplashFile(data, size, kKey);
  zv::ReadSplashPicture(dis.data(), dis.size(), &picture);
  return 0;
}

// dis_make: turns a BMP file (16 bits per pixel or more, uncompressed) into a ".dis" splash file.
//   dis_make <picture.bmp> <out.dis> [56 hex digits: the 28 key bytes]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/splash/splash_file.h"
#include "tools/exml_make/exml_maker.h"

// Builds the splash file in memory and writes it only once it has been read back successfully. The
// key comes from the built-in bytes or the optional third argument, MakeSplashFile combines it
// with the BMP's bytes, and ReadSplashPicture then decides whether the result is usable. Bad usage
// or a malformed key exits with 2, a file or picture problem with 1.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: dis_make <picture.bmp> <out.dis> [56 hex digits of key]\n");
    return 2;
  }
  // The maker's default key bytes; any 28 bytes do, the file carries them.
  uint8_t key[zv::kSplashKeySize] = {0x3b, 0x91, 0x0e, 0xd4, 0x62, 0xa7, 0x1c, 0xf8, 0x45, 0x7d,
                                     0xb3, 0x29, 0xe0, 0x56, 0x8a, 0x14, 0xc9, 0x6f, 0x02, 0x9e,
                                     0x3a, 0xd7, 0x70, 0x4b, 0xe5, 0x18, 0xac, 0x63};
  if (argc == 4) {
    const std::string hex = argv[3];
    // Checked up front because strtoul reports no error here: a pair such as "g1" would quietly
    // become 0.
    if (hex.size() != 2 * zv::kSplashKeySize || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      std::fprintf(stderr, "dis_make: the key must be 56 hex digits\n");
      return 2;
    }
    // Byte i comes from digits 2i and 2i+1, so "3b91..." gives 0x3b, then 0x91.
    for (size_t i = 0; i < zv::kSplashKeySize; ++i)
      key[i] = static_cast<uint8_t>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
  }
  std::string bmp;
  if (!zv::ReadWholeFile(argv[1], &bmp)) {
    std::fprintf(stderr, "dis_make: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> dis = zv::MakeSplashFile(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), key);
  std::vector<uint8_t> picture;
  // Reading back before the write means a rejected picture leaves an existing output file
  // untouched.
  if (!zv::ReadSplashPicture(dis.data(), dis.size(), &picture)) {
    std::fprintf(stderr,
                 "dis_make: %s is no BMP the program shows (it needs 16 bits per pixel or more, no "
                 "compression, a 40-byte info header and a correct file-size field)\n",
                 argv[1]);
    return 1;
  }
  if (!zv::WriteWholeFile(argv[2], dis.data(), dis.size())) {
    std::fprintf(stderr, "dis_make: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

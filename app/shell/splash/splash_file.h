// The splash picture file ".dis": 28 key bytes, then a BMP file scrambled with them. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

constexpr size_t kSplashKeySize = 28;
constexpr int32_t kSplashMaxSide = 16384;   // the largest width and height of a splash picture

// XORs n bytes with the splash mask of the key (scrambling and unscrambling are the same step):
// out[i] = in[i] ^ ((key[i % 28] + table[i % 64] + (i >> 8) + i) mod 256).
void SplashScramble(const uint8_t key[kSplashKeySize], const uint8_t* in, uint8_t* out, size_t n);

// Unscrambles a whole ".dis" file and checks its BMP: true and the picture (the 40-byte info header
// followed by the pixel rows, no colour table), or false for anything else. The BMP must be "BM" with
// zero reserved words, a file-size field equal to its length, a 40-byte info header, 16, 24 or 32 bits
// per pixel, no compression, a width of 1 .. kSplashMaxSide and a height of as many rows (negative
// for top-down rows), and pixel rows that fit in the data.
bool ReadSplashPicture(const uint8_t* file, size_t size, std::vector<uint8_t>* picture);

// The maker side: a ".dis" file from a BMP file and key bytes.
std::vector<uint8_t> MakeSplashFile(const uint8_t* bmp, size_t size, const uint8_t key[kSplashKeySize]);

}   // namespace zv

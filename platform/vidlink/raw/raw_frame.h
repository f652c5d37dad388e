// Raw camera frames in the capture-graph library: the sensor's samples as the camera's pins carry
// them (one a pixel, in the memory rows of its processed frames, which are bottom-up pictures; bytes or
// little-endian words), with the layout named by the camera's four-character code ("GBRG", "RGGB",
// "BGGR", "GRBG" for its Bayer phases 0 to 3, "YYYY" for mono).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidlink {

constexpr uint32_t RawFourcc(const char* code) {   // four characters
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// True for the layouts above.
bool IsRawLayout(uint32_t fourcc);

// The picture shown for a raw frame: the bottom-up 24-bit BGR picture (rows padded to 4 bytes, in the
// samples' row order, so it stands as the camera's processed frame does) made by
// bilinear demosaicing, or the grey of mono samples. Words are scaled from their significant bits
// (8 to 16) to 8 bits. False for an unknown layout, a sample size other than 1 or 2, or a bad size.
bool RawToShownPicture(const uint8_t* samples, int width, int height, int sample_bytes, int significant_bits,
                       uint32_t fourcc, uint8_t* rows24);

}   // namespace vidlink

// Demosaic of raw frames for the camera SDK's Zoltcam_deBayer, through the driver's image pipeline.
#pragma once

#include <cstdint>

namespace zoltcam {

// raw: width x height samples (1 byte each up to 8 bits, else 2), rows bottom first; fourcc names the
// mosaic as the camera reports its raw frames (the cell read column by column from the first stored
// row: "GBRG", "RGGB", "BGGR", "GRBG") or "YYYY" for grey. rgb receives 24-bit rows (blue, green,
// red), bottom first, padded to 4 bytes. method: 0 bilinear, 1 VNG, 2 edge-directed, 3 homogeneity.
// False for sizes or codes it cannot take.
bool DeBayer(uint32_t fourcc, int width, int height, const void* raw, void* rgb, int bits, int method);

}   // namespace zoltcam

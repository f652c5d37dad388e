// The Bayer mosaic of a camera raw frame as file formats name it. The camera names its mosaic by the
// 2 x 2 cell read column by column from memory row 0 (memory rows "G R" / "B G" are its "GBRG"); raw
// files (DNG's CFA pattern, FITS's Bayer keys) name the cell read row by row, over the rows in the
// order they are stored. A raw frame's memory rows are those of the camera's processed frames, which
// are bottom-up pictures: memory row 0 is the picture's bottom row. Header only, portable.
#pragma once

#include <cstdint>

// The colours of memory rows 0 and 1 of the cell, row by row ("GRBG" for the camera's "GBRG"), as
// four letters; false for a code that is not one of the four Bayer mosaics.
inline bool bayer_memory_rows(uint32_t camera_fourcc, char rows[4]) {
  char c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = static_cast<char>(camera_fourcc >> (8 * i));
    if (c[i] != 'R' && c[i] != 'G' && c[i] != 'B') return false;
  }
  // Column by column: c[0] row 0, c[1] row 1 of column 0; c[2], c[3] of column 1.
  rows[0] = c[0], rows[1] = c[2], rows[2] = c[1], rows[3] = c[3];
  int red = 0, blue = 0;
  for (int i = 0; i < 4; ++i) red += rows[i] == 'R', blue += rows[i] == 'B';
  return red == 1 && blue == 1 && (rows[0] == 'G') == (rows[3] == 'G');   // the greens on a diagonal
}

// The camera's code of a mosaic whose memory rows 0 and 1 are given row by row (the inverse of
// bayer_memory_rows): "GBRG" for "GRBG".
inline uint32_t bayer_camera_code(const char rows[4]) {
  const char c[4] = {rows[0], rows[2], rows[1], rows[3]};
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code |= uint32_t{static_cast<uint8_t>(c[i])} << (8 * i);
  return code;
}

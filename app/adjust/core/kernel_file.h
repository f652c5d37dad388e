// The user kernels of the filter sheet: the two kernel files (structuring elements and convolution
// kernels) read and written in memory, the built-in lists they start from, and the kernel editor's
// rules (cells to points and weights, the centre after a size step).
//
// File form (little-endian int32 throughout): an optional marker -1 (names in UTF-16; files of the
// older form begin with the count and hold names as bytes of the ANSI code page), the count, then per
// record width, height, x offset, y offset, point count P, boost, P pairs (dx, dy), the name length
// L, the name, P weights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/image/filters/kernal.h"

namespace zv::adjust {

// Limits every record of a file is checked against: the editor's box of 1..9 cells a side and its
// names of at most 48 characters (older files may hold up to 255 bytes).
constexpr int kKernelMaxSide = 9;
constexpr int kKernelMaxNameRead = 255;
constexpr int kKernelMaxName = 48;

// Decodes a name of the older form (bytes of the ANSI code page).
using KernelNameDecoder = std::u16string (*)(const uint8_t* bytes, size_t count);
std::u16string DecodeLatin1(const uint8_t* bytes, size_t count);

struct KernelFileContents {
  std::vector<KERNAL*> kernels;   // the complete, valid records in file order; the caller frees them
  bool marked = false;            // the file had the marker (UTF-16 names)
  bool damaged = false;           // a record was cut short or out of bounds, or the count was wrong
};

// Reads at most `size` bytes; keeps only whole records that pass the checks and stops at the first
// one that does not.
KernelFileContents ReadKernelFile(const uint8_t* data, size_t size, KernelNameDecoder decode = DecodeLatin1);
// The marked form of the kernels in order.
std::vector<uint8_t> WriteKernelFile(const std::vector<KERNAL*>& kernels);
// Whether a record may enter a list: sizes, offsets, point count and points inside the box.
bool KernelIsValid(const KERNAL* kernel);
void FreeKernels(std::vector<KERNAL*>* kernels);

// Copies of the built-in kernels in the lists' order: 9 structuring elements or 25 convolution kernels.
std::vector<KERNAL*> BuiltinKernelList(bool structuring_elements);
const std::vector<int>& BuiltinKernelIndices(bool structuring_elements);

// The editor's grid: width x height cell values, row by row from the top. A kernel gives its points'
// weights at their cells (a weight of 0, a plain member point, shows as 1) and 0 elsewhere.
std::vector<int> KernelCells(const KERNAL* kernel);
// The kernel of the non-zero cells (a cell of 1 stored as weight 0); null when no cell is set.
KERNAL* KernelFromCells(const std::vector<int>& cells, int width, int height, int x_offset, int y_offset, int boost,
                        const std::u16string& name);

struct GridCentre {
  int x, y;
};
// After a width or height spin step: the middle of the new box when the old centre still lies inside
// it, else the first column (row).
GridCentre CentreAfterSizeStep(GridCentre old_centre, int width, int height);

}   // namespace zv::adjust

// Colour classes of Bayer pixels and small helpers shared by the kernels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zv::pipeline {

// Output sample places and colour classes: 0 blue, 1 green, 2 red.
enum : int { kBlue = 0, kGreen = 1, kRed = 2 };

// Colour of a raw pixel by phase, memory-row parity and column parity.
inline constexpr uint8_t kBayerClass[4][2][2] = {
    {{kGreen, kRed}, {kBlue, kGreen}},
    {{kRed, kGreen}, {kGreen, kBlue}},
    {{kBlue, kGreen}, {kGreen, kRed}},
    {{kGreen, kBlue}, {kRed, kGreen}},
};

inline int bayer_class(uint32_t phase, int x, int y) {
  return kBayerClass[phase & 3][y & 1][x & 1];
}

// Quarter-turn rotation of a (row, column) offset, applied k times: N -> E -> S -> W.
constexpr int rot_r(int k, int dr, int dc) {
  return k == 0 ? dr : k == 1 ? dc : k == 2 ? -dr : -dc;
}
constexpr int rot_c(int k, int dr, int dc) {
  return k == 0 ? dc : k == 1 ? -dr : k == 2 ? -dc : dr;
}

template <typename T>
inline T clamp_sample(int v, int m) {
  return static_cast<T>(v < 0 ? 0 : (v > m ? m : v));
}

inline int sample_max(int bit_depth, bool sixteen) {
  if (sixteen) return 0xFFFF >> (16 - std::clamp(bit_depth, 1, 16));
  return 255 >> (8 - std::clamp(bit_depth, 1, 8));
}

}   // namespace zv::pipeline

/*
 * Paints a still reflectance mosaic and a noise table once, then derives raw sensor samples from
 * them for each frame. The constructor does the costly drawing, while Render only reads the two
 * buffers, applies exposure, pan, binning and noise, and writes to the caller's memory. Its output
 * depends only on its arguments and the scene, so the same frame number and settings give the same
 * bytes again.
 */
#include "driver/core/simulator/sim_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

SimScene::SimScene(uint32_t width, uint32_t height, SimLayout layout) : width_(width + 256), height_(height) {
  scene_.resize(static_cast<size_t>(width_) * height_);
  static const float kBars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                    {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0.1f, 0.1f, 0.1f}};
  // Colour of each cell of the 2x2 pattern: 0 red, 1 green, 2 blue; 3 for mono (the bar's mean).
  static const int kPhases[5][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {1, 2, 0, 1}, {2, 1, 1, 0}, {3, 3, 3, 3}};
  // The enumerator's value picks the row, so the order of SimLayout and of kPhases must stay the
  // same.
  const int* phase = kPhases[static_cast<int>(layout)];
  for (uint32_t y = 0; y < height_; ++y) {
    float shade = 0.15f + 0.85f * static_cast<float>(y) / height_;
    for (uint32_t x = 0; x < width_; ++x) {
      int channel = phase[(y & 1) * 2 + (x & 1)];
      const float* bar = kBars[(x * 8 / width_) & 7];
      float tint = channel == 3 ? (bar[0] + bar[1] + bar[2]) / 3 : bar[channel];
      float r = (0.2f + 0.8f * tint) * shade;
      float dx = static_cast<float>(x) - width_ * 0.5f, dy = static_cast<float>(y) - height_ * 0.5f;
      if (dx * dx + dy * dy < 150.f * 150.f) r = 0.95f;
      if (x % 64 == 0 || y % 64 == 0) r *= 0.5f;
      scene_[static_cast<size_t>(y) * width_ + x] = static_cast<uint16_t>(std::clamp(r, 0.f, 1.f) * 1023);
    }
  }
  // The fixed seed makes runs repeatable. The table has 65536 entries so that a mask of 0xFFFF can
  // wrap the index in Render.
  std::mt19937 generator(12345);
  std::normal_distribution<float> normal(0.f, 1.f);
  noise_.resize(1 << 16);
  for (int16_t& n : noise_) n = static_cast<int16_t>(std::lround(normal(generator) * 4.f));
}

void SimScene::Render(const SimRender& render, uint32_t frameNumber, uint8_t* out) const {
  const uint32_t h = render.height;
  // Reflectance to a 12-bit signal for this exposure and gain, plus a small black level.
  uint16_t table[1024];
  // At gain 1, an exposure of 94000 us puts full reflectance at the 4095 limit. Half of that gives
  // 16 + 2047.5, stored as 2063.
  const double scale = render.exposureUs * render.gainLinear * (4095.0 / 94000.0) / 1023.0;
  for (int r = 0; r < 1024; ++r) table[r] = static_cast<uint16_t>(std::min(4095.0, 16.0 + r * scale));
  // The scene pans left and right by an even number of columns so that the colour phase stays put.
  const uint32_t phase = frameNumber % 128;
  // The offset climbs from 0 to 126 columns over 64 frames and falls back over the next 64, well
  // within the 256 spare columns.
  const uint32_t pan = 2 * (phase < 64 ? phase : 127 - phase);
  const uint32_t step = render.binning > 1 ? 2 : 1;
  // Columns of the output beyond the scene's width are left unwritten.
  const uint32_t w = std::min(render.width, (width_ - 256) / step);   // columns the scene covers
  // An odd factor gives each of 65536 successive frames a different start in the noise table.
  uint32_t noiseAt = (frameNumber * 7919u) & 0xFFFF;
  const int noiseGain = static_cast<int>(std::lround(std::max(1.0, render.gainLinear)));
  const bool sixteen = render.sampleBits >= 16;
  for (uint32_t y = 0; y < h; ++y) {
    // Binned rows map to scene rows 0, 1, 4, 5, 8, 9 and so on, which keeps the colour pattern
    // intact. Columns are treated the same way.
    const uint32_t sy = step == 1 ? y : (y / 2) * 4 + (y & 1);
    const uint16_t* src = scene_.data() + static_cast<size_t>(std::min(sy, height_ - 1)) * width_ + pan;
    // The row of the same colour below, for binned readout that adds the 2 x 2 cells.
    const uint16_t* below = scene_.data() + static_cast<size_t>(std::min(sy + 2, height_ - 1)) * width_ + pan;
    const auto signal = [&](uint32_t x) {
      const uint32_t sx = step == 1 ? x : (x / 2) * 4 + (x & 1);
      if (step == 1 || !render.binningAdds) return static_cast<int>(table[src[sx]]);
      // The sum can reach 4 x 1023, past the end of the table, so it is scaled directly and the
      // black level is added once.
      const uint32_t sum = src[sx] + src[sx + 2] + below[sx] + below[sx + 2];
      return static_cast<int>(std::min(4095.0, 16.0 + sum * scale));
    };
    if (render.bytesPerSample == 1) {
      uint8_t* dst = out + static_cast<size_t>(y) * render.width;
      for (uint32_t x = 0; x < w; ++x) {
        int v = signal(x) + noise_[noiseAt++ & 0xFFFF] * noiseGain;
        dst[x] = static_cast<uint8_t>(std::clamp(v, 0, 4095) >> 4);
      }
    } else {
      uint8_t* dst = out + static_cast<size_t>(y) * render.width * 2;
      for (uint32_t x = 0; x < w; ++x) {
        int v = std::clamp(signal(x) + noise_[noiseAt++ & 0xFFFF] * noiseGain, 0, 4095);
        // Repeating the top four bits below stretches 12 bits to the full 16-bit range: 4095
        // becomes 65535 and 0 stays 0.
        if (sixteen) v = v << 4 | v >> 8;
        dst[2 * x] = static_cast<uint8_t>(v);
        dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
}

void SimStampFrameNumber(uint32_t number, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(number >> (8 * i));
}

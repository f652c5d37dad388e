// The moving test scene the simulated boards render: colour bars over a vertical gradient with a bright
// disc and a fine grid, as a reflectance mosaic in the sensor's colour layout (a Bayer phase or mono),
// wider than the frame so that it can pan. Brightness follows exposure x gain; Gaussian read noise scales
// with the gain.
#pragma once

#include <cstdint>
#include <vector>

// Colour layout of the rendered samples, named by the first two rows as they are sent (= memory rows 0, 1
// of the raw frame the driver processes).
enum class SimLayout { kGRBG, kRGGB, kGBRG, kBGGR, kMono };

// The layout a sensor of driver Bayer phase 0..3 sends: the phase names each pixel's colour by memory-row
// and column parity (phase 0: G R / B G, 1: R G / G B, 2: B G / G R, 3: G B / R G).
constexpr SimLayout SimLayoutOfBayerPhase(unsigned phase) {
  constexpr SimLayout kByPhase[4] = {SimLayout::kGRBG, SimLayout::kRGGB, SimLayout::kBGGR, SimLayout::kGBRG};
  return kByPhase[phase & 3];
}

struct SimRender {
  uint32_t width, height;
  uint32_t bytesPerSample;   // 1, or 2 (little-endian)
  uint32_t sampleBits;       // significant bits of two-byte samples: 12 or 16
  double exposureUs, gainLinear;
  uint32_t binning;   // 1, or 2: every other 2x2 cell of the scene
  // Binned readout adds the charge of the 2 x 2 cells of one colour, as a sensor that bins on the chip
  // does (four times the signal of one cell); otherwise one cell of the four is read.
  bool binningAdds = false;
};

class SimScene {
 public:
  // A scene for frames up to width x height, 256 columns wider for the pan.
  SimScene(uint32_t width, uint32_t height, SimLayout layout);

  // Writes width x height samples of frame `frameNumber` (rows top-down, no padding) to `out`.
  void Render(const SimRender& render, uint32_t frameNumber, uint8_t* out) const;

 private:
  std::vector<uint16_t> scene_;   // reflectance 0..1023
  uint32_t width_, height_;
  std::vector<int16_t> noise_;
};

// Stores the 4-byte little-endian frame number at `out`.
void SimStampFrameNumber(uint32_t number, uint8_t* out);

// The interlaced CCD boards of the four Sarnex60917 variants. FPGA registers (request 13, plain) hold the
// timing: 0/1 frame length, 3 the line period in pixel clocks, 4 the field gap, 5..7 their copies; a pulse
// of register 9 latches 0..7 into the timing generator; 8 says whether the signal processor is programmed
// (0 while its table loads, 2 after); the second boards add the run register 10. The signal processor's
// registers arrive as request 8 with five scrambled data bytes: 0x30 selects the pixel clock (1: 14 MHz,
// 0: 28 MHz), 0x64 the shutter position (frame length - exposure, in bits 12..), 0x05 the gain code, and
// 0x00 = 3 rests the board. Frames are 748 x 578 (mono) or 748 x 576 (colour) samples sent field by field
// (odd rows first) in four transfers of 128 lines and a fifth with the rest; each line starts with four
// dark-reference columns carrying the row and the frame number. The colour boards send the samples of
// their complementary filters, which the host turns into an "RGGB" mosaic.
#include <algorithm>
#include <array>
#include <cmath>

#include "driver/core/simulator/fpga_boards.h"
#include "driver/core/simulator/sim_scene.h"
#include "driver/models/sarnex/ccd_usb.h"

namespace {

constexpr uint32_t kWidth = 748;
constexpr uint32_t kPacketBytes = 95744;

struct SarnexModel {
  const char* firmware;
  bool colour, second;
};

constexpr SarnexModel kKmb{"SRX-FW 1.3", false, false};
constexpr SarnexModel kKmbV2{"SRX-FW 2.1", false, true};
constexpr SarnexModel kKpb{"SRX-FW 1.3C", true, false};
constexpr SarnexModel kKpbV2{"SRX-FW 2.1C", true, true};

class SarnexBoard : public SimSarnexBoard {
 public:
  explicit SarnexBoard(const SarnexModel& model) : model_(model), height_(model.colour ? 576 : 578) {
    if (model.colour) {
      for (SimLayout layout : {SimLayout::kRGGB, SimLayout::kGRBG, SimLayout::kGBRG, SimLayout::kBGGR})
        scenes_.emplace_back(kWidth, height_, layout);
    } else {
      scenes_.emplace_back(kWidth, height_, SimLayout::kMono);
    }
  }

  SimAnswer Request(const SimRequest& request) override {
    const EzusbVendorRequest& record = request.record;
    switch (record.request) {
      case 13: {
        if (record.direction == 0) return SimAnswer::NotMine();
        if (!WriteFpga(record.index, record.value)) return SimAnswer::NotMine();   // logged and refused
        return SimAnswer::Reply(request, {8});
      }
      case zv::models::sarnex::kBoardRegisterRequest: {
        if (record.direction != 0 || request.length != 5 || !request.data || !request.keyed)
          return SimAnswer::Refused();
        const uint8_t key = zv::models::sarnex::BoardRegisterByteKey(request.key);
        uint8_t b[5];
        for (int i = 0; i < 5; ++i) b[i] = request.data[i] ^ key;
        const uint32_t reg = b[0] | (b[1] & 0x0Fu) << 8;
        const uint32_t value = (b[1] >> 4 | b[2] << 4 | b[3] << 12 | b[4] << 20) & 0xFFFFFF;
        board_[reg] = value;
        if (fpga_[8] == 0) ++rowsLoading_;
        return SimAnswer::Handled(5);
      }
      default: return SimAnswer::NotMine();
    }
  }

  SimSensorState Sensor(uint8_t runState) const override {
    SimSensorState s{};
    s.width = kWidth;
    s.height = height_;
    s.bytesPerPixel = 1;
    s.lineLength = latched_[3];
    const double clockMHz = board_[0x30] == 1 ? 14.0 : 28.0;
    const double lineUs = std::max<uint32_t>(latched_[3], 1) / clockMHz;
    const uint32_t frameLength = latched_[0] | uint32_t(latched_[1]) << 16;
    const uint32_t shutter = board_[0x64] >> 12;
    s.frameLines = std::max<uint32_t>(frameLength, latched_[5]);
    s.exposureLines = frameLength > shutter ? frameLength - shutter : 1;
    s.exposureUs = s.exposureLines * lineUs;
    s.framePeriodUs = s.frameLines * lineUs;
    // Code = (20 log10(a / 100) - 6) / 0.0351 with a = 4.95 x gain in percent: unity at 100 %.
    const double a = 100.0 * std::pow(10.0, (board_[0x05] * 0.0351 + 6.0) / 20.0);
    s.gainLinear = a / 495.0;
    const bool programmed = fpga_[8] == 2 && latched_[3] != 0 && board_[0x00] != 3;
    s.streaming = runState == 3 && programmed && (!model_.second || Running());
    return s;
  }

  void RenderFrame(const SimSensorState& state, uint32_t number, SimFrame& frame) override {
    const uint32_t w = kWidth, h = height_;
    frame.bytes.resize(size_t(w) * h);
    frame.number = number;
    frame.transfers.assign(h * w / kPacketBytes, kPacketBytes);
    frame.transfers.push_back(h * w % kPacketBytes);
    const SimRender render{w, h, 1, 12, state.exposureUs, state.gainLinear, 1};
    std::vector<uint8_t> image(size_t(w) * h);
    if (!model_.colour) {
      scenes_[0].Render(render, number, image.data());
    } else {
      // The four phases of the scene give each pixel its red, green and blue.
      std::array<std::vector<uint8_t>, 4> planes;
      for (size_t p = 0; p < 4; ++p) {
        planes[p].resize(image.size());
        scenes_[p].Render(render, number, planes[p].data());
      }
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          // Layout p has red in cell p, blue in cell 3 - p; green sits in cells 1 and 2 of layout 0 and in
          // cells 0 and 3 of layout 1 (cells: (y & 1) * 2 + (x & 1)).
          const size_t at = size_t(y) * w + x, cell = (y & 1) * 2 + (x & 1);
          const int r = planes[cell][at], b = planes[3 - cell][at];
          const int g = planes[cell == 1 || cell == 2 ? 0 : 1][at];
          image[size_t(y) * w + x] = SimColourCcdSample(y, x, r, g, b);
        }
    }
    // The wire carries the first field (odd rows) and then the second (even rows).
    for (uint32_t line = 0; line < h; ++line) {
      const uint32_t row = line < h / 2 ? 2 * line + 1 : 2 * (line - h / 2);
      uint8_t* out = frame.bytes.data() + size_t(line) * w;
      std::copy_n(image.data() + size_t(row) * w, w, out);
      out[0] = uint8_t(row), out[1] = uint8_t(row >> 8), out[2] = uint8_t(number), out[3] = uint8_t(number >> 8);
    }
  }

  uint8_t Register(uint16_t address) const override { return uint8_t(board_[address & 0xFFF]); }
  const char* FirmwareVersion() const override { return model_.firmware; }
  const char* HardwareVersion() const override { return model_.second ? "SRX-HW 2.0" : "SRX-HW 1.0"; }

  uint16_t Fpga(uint16_t reg) const override { return reg < fpga_.size() ? fpga_[reg] : 0; }
  uint32_t BoardRegister(uint16_t reg) const override { return board_[reg & 0xFFF]; }
  uint32_t TableRowsLoaded() const override { return rowsLoaded_; }
  const std::vector<uint16_t>& RunWrites() const override { return runWrites_; }

 private:
  bool WriteFpga(uint16_t reg, uint16_t value) {
    if (reg > (model_.second ? 10 : 9)) return false;
    if (reg == 9 && value == 0 && fpga_[9] == 1) std::copy_n(fpga_.begin(), 8, latched_.begin());
    if (reg == 8 && value == 0) rowsLoading_ = 0;
    if (reg == 8 && value == 2) rowsLoaded_ = rowsLoading_;
    if (reg == 10) {
      runWrites_.push_back(value);
      framesLeft_ = value;
    }
    fpga_[reg] = value;
    return true;
  }
  // Free running, or the frames still owed since the write of n.
  bool Running() const { return fpga_[10] == 0xFFFF || framesLeft_ > 0; }
  void FrameQueued(uint32_t) override {
    if (fpga_[10] != 0xFFFF && framesLeft_ > 0) --framesLeft_;
  }

  const SarnexModel& model_;
  const uint32_t height_;
  std::array<uint16_t, 11> fpga_{};
  std::array<uint16_t, 8> latched_{};
  std::array<uint32_t, 4096> board_{};
  uint32_t rowsLoading_ = 0, rowsLoaded_ = 0;
  std::vector<uint16_t> runWrites_;
  uint16_t framesLeft_ = 0;
  std::vector<SimScene> scenes_;
};

}   // namespace

uint8_t SimColourCcdSample(uint32_t row, uint32_t column, int r, int g, int b) {
  // Rows 0 and 3 of every four hold the filter pair that differs by V = (g - 2b) / 5, rows 1 and 2 the
  // pair that differs by U = (2r - g) / 5, around the luminance Y = (2r + 3g + 2b) / 10: the remosaic
  // reads Y, U and V back and forms red, green and blue from them.
  const bool vRows = row % 4 == 0 || row % 4 == 3, odd = column & 1;
  int tenTimes;   // ten times the sample
  if (vRows)
    tenTimes = odd ? 2 * r + 4 * g : 2 * r + 2 * g + 4 * b;
  else
    tenTimes = odd ? 4 * r + 2 * g + 2 * b : 4 * g + 2 * b;
  return uint8_t(std::clamp((tenTimes + 5) / 10, 0, 255));
}

std::unique_ptr<SimBoard> CreateSimSarnex60917KMB() {
  return std::make_unique<SarnexBoard>(kKmb);
}
std::unique_ptr<SimBoard> CreateSimSarnex60917KMBV2() {
  return std::make_unique<SarnexBoard>(kKmbV2);
}
std::unique_ptr<SimBoard> CreateSimSarnex60917KPB() {
  return std::make_unique<SarnexBoard>(kKpb);
}
std::unique_ptr<SimBoard> CreateSimSarnex60917KPBV2() {
  return std::make_unique<SarnexBoard>(kKpbV2);
}

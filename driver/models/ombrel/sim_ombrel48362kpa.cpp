// The reference board Ombrel48362KPA: sensor registers 0x3000..0x33FF written through the scrambled request
// 38 and read through 39, readout mode and bit depth through the scrambled request 11, FPGA writes (13)
// acknowledged. Frames are GRBG samples (8 bits, or 12 bits in two bytes) and a 4-byte frame number.
#include <algorithm>
#include <cmath>

#include "driver/core/simulator/sim_board.h"
#include "driver/core/simulator/sim_scene.h"
#include "driver/core/simulator/simulated_camera.h"

namespace {

constexpr uint16_t kRegBase = 0x3000;
constexpr size_t kRegCount = 0x400;
constexpr double kPixelClockMHz = 150.5;   // line time = line length / clock

struct Mode {
  uint32_t width, height, minFrameLines;
};
constexpr Mode kModes[2] = {{1920, 1200, 1320}, {960, 600, 660}};

class Ombrel48362KPA : public SimBoard {
 public:
  Ombrel48362KPA() : registers_(kRegCount, 0), scene_(kModes[0].width, kModes[0].height, SimLayoutOfBayerPhase(3)) {
    registers_[0x3000 - kRegBase] = 0x01;   // standby
    registers_[0x3010 - kRegBase] = 0x39;   // board ready
    registers_[0x301B - kRegBase] = 3750 & 0xFF;
    registers_[0x301C - kRegBase] = 3750 >> 8;
    registers_[0x3018 - kRegBase] = kModes[0].minFrameLines & 0xFF;
    registers_[0x3019 - kRegBase] = (kModes[0].minFrameLines >> 8) & 0xFF;
  }

  SimAnswer Request(const SimRequest& request) override {
    const EzusbVendorRequest& record = request.record;
    switch (record.request) {
      case 38:
        if (!request.keyed) return SimAnswer::Reply(request, {0});
        WriteSensor(record.index ^ request.key, static_cast<uint8_t>(record.value ^ request.key));
        return SimAnswer::Reply(request, {8});
      case 39: {
        uint16_t reg = record.index;
        return SimAnswer::Reply(request, {Register(reg), 8});
      }
      case 11: {
        if (!request.keyed) return SimAnswer::Reply(request, {0});
        uint16_t selector = record.index ^ request.key, value = record.value ^ request.key;
        if (selector == 0x2000)
          readoutMode_ = value ? 1 : 0;
        else if (selector == 0x0200)
          highBitDepth_ = value != 0;
        else
          return SimAnswer::Reply(request, {0});
        return SimAnswer::Reply(request, {8});
      }
      case 13: return SimAnswer::Reply(request, {8});
      default: return SimAnswer::NotMine();
    }
  }

  SimSensorState Sensor(uint8_t runState) const override {
    auto reg = [&](uint16_t a) { return static_cast<uint32_t>(registers_[a - kRegBase]); };
    const Mode& mode = kModes[readoutMode_ ? 1 : 0];
    SimSensorState s{};
    s.width = mode.width;
    s.height = mode.height;
    s.bytesPerPixel = highBitDepth_ ? 2 : 1;
    s.lineLength = std::max<uint32_t>(reg(0x301B) | reg(0x301C) << 8, 100);
    uint32_t frameLength = reg(0x3018) | reg(0x3019) << 8 | (reg(0x301A) & 1) << 16;
    uint32_t shutter = reg(0x3020) | reg(0x3021) << 8 | (reg(0x3022) & 1) << 16;
    s.frameLines = std::max(frameLength, mode.minFrameLines);
    s.exposureLines = frameLength > shutter + 1 ? frameLength - shutter - 1 : 1;
    const double lineUs = s.lineLength / kPixelClockMHz;
    s.exposureUs = s.exposureLines * lineUs;
    s.framePeriodUs = s.frameLines * lineUs;
    s.gainLinear = std::pow(10.0, reg(0x3014) * 0.3 / 20.0);
    s.streaming = runState == 3 && reg(0x3000) == 0;
    s.binning = readoutMode_ ? 2 : 1;
    return s;
  }

  void RenderFrame(const SimSensorState& state, uint32_t number, SimFrame& frame) override {
    const size_t samples = static_cast<size_t>(state.width) * state.height * state.bytesPerPixel;
    frame.bytes.resize(samples + 4);
    frame.transfers.clear();   // one transfer, a zero-length packet when it ends on a read boundary
    frame.number = number;
    // The sensor bins on the chip: a binned sample holds the charge of four cells (the driver exposes
    // a full-resolution still four times as long to match it).
    scene_.Render(
        {state.width, state.height, state.bytesPerPixel, 12, state.exposureUs, state.gainLinear, state.binning, true},
        number, frame.bytes.data());
    SimStampFrameNumber(number, frame.bytes.data() + samples);
  }

  uint8_t Register(uint16_t address) const override {
    return address >= kRegBase && address < kRegBase + kRegCount ? registers_[address - kRegBase] : 0;
  }
  const char* FirmwareVersion() const override { return "OMB-FW 3.2"; }
  const char* HardwareVersion() const override { return "OMB-HW 1.1"; }

 private:
  void WriteSensor(uint16_t reg, uint8_t value) {
    if (reg < kRegBase || reg >= kRegBase + kRegCount) return;
    if (reg == 0x3010) return;   // read-only board status
    registers_[reg - kRegBase] = value;
    if (reg == 0x3003 && value == 1) registers_[0x3000 - kRegBase] = 1;   // standby until restarted
  }

  std::vector<uint8_t> registers_;
  uint32_t readoutMode_ = 0;
  bool highBitDepth_ = false;
  const SimScene scene_;
};

}   // namespace

std::unique_ptr<SimBoard> CreateSimOmbrel48362KPA() {
  return std::make_unique<Ombrel48362KPA>();
}

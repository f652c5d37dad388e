// The Tobrin board: a colour sensor with 8-bit registers behind a USB bridge, at three binned read-out modes.
// Register writes are the scrambled request 11 with index 0x1000 + register (one status byte, 8); the same request
// with index 0x2000 selects the read-out mode 0, 1 or 2 (2048 x 1536, 1024 x 768 and 684 x 512 from 1, 2 x 2 and
// 3 x 3 cells). Writes to registers the board's code never touches, values that do not fit and other modes are logged
// and refused.
//
// Timing: a line is L clocks (registers 7 and 8) of a k x k-binned mode running at f clocks per microsecond per cell
// (48 in modes 0 and 1, 21.3 in mode 2), so it lasts L / (f x k x k) microseconds; the frame length is registers
// 9..11 (17 bits) lines, the exposure that less the shutter offset of registers 12 and 13. The sensor sends while
// the run state is 3 and register 0 holds the operating value 68 the start-up writes. Frames are GRBG samples of
// one byte with no header or trailer, in packets of 128 lines of the mode's width; every mode is a whole number of
// packets, so each frame ends with a zero-length packet. A mode change while streaming takes effect from the next
// frame the sensor exposes; the frame already queued goes out at the old size, which is why the host reads a still
// twice.
#include <algorithm>
#include <array>
#include <memory>

#include "driver/core/simulator/sim_board.h"
#include "driver/core/simulator/sim_scene.h"

namespace {

struct Mode {
  uint32_t width, height, bin;
  double clocksPerUs;
};
constexpr Mode kModes[3] = {{2048, 1536, 1, 48.0}, {1024, 768, 2, 48.0}, {684, 512, 3, 21.3}};
constexpr uint32_t kPacketLines = 128;
constexpr uint8_t kOperating = 68;

// Registers the board's code writes: the start-up (0, 1, 3, 31, 37, 38, 40, 41, 45), read-out (2, 4), gain (5, 6, 97),
// line length (7, 8), frame length (9..11) and shutter offset (12, 13).
constexpr std::array<uint8_t, 21> kWritable = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                               11, 12, 13, 31, 37, 38, 40, 41, 45, 97};

class TobrinBoard : public SimBoard {
 public:
  TobrinBoard()
      : scenes_{SimScene(kModes[0].width, kModes[0].height, SimLayout::kGRBG),
                SimScene(kModes[1].width, kModes[1].height, SimLayout::kGRBG),
                SimScene(kModes[2].width, kModes[2].height, SimLayout::kGRBG)} {
    registers_[7] = 3732 & 0xFF, registers_[8] = 3732 >> 8;
    registers_[9] = 1608 & 0xFF, registers_[10] = 1608 >> 8;
  }

  SimAnswer Request(const SimRequest& request) override {
    const EzusbVendorRequest& record = request.record;
    if (record.request != 11 || record.direction == 0) return SimAnswer::NotMine();
    if (!request.keyed) return SimAnswer::Reply(request, {0});
    const uint16_t index = record.index ^ request.key, value = record.value ^ request.key;
    if (index == 0x2000) {
      if (value >= std::size(kModes)) return SimAnswer::NotMine();
      mode_ = value;
    } else {
      const bool known = index >= 0x1000 && index <= 0x10FF &&
                         std::find(kWritable.begin(), kWritable.end(), index - 0x1000) != kWritable.end();
      if (!known || value > 0xFF) return SimAnswer::NotMine();
      registers_[index - 0x1000] = static_cast<uint8_t>(value);
    }
    return SimAnswer::Reply(request, {8});
  }

  SimSensorState Sensor(uint8_t runState) const override {
    const Mode& mode = kModes[mode_];
    SimSensorState s{};
    s.width = mode.width;
    s.height = mode.height;
    s.bytesPerPixel = 1;
    s.binning = mode.bin;
    s.lineLength = std::max<uint32_t>(registers_[7] | registers_[8] << 8, 1);
    const uint32_t frameLength = registers_[9] | registers_[10] << 8 | (registers_[11] & 1) << 16;
    const uint32_t shutter = registers_[12] | registers_[13] << 8;
    s.frameLines = std::max<uint32_t>(frameLength, 1);
    s.exposureLines = frameLength > shutter ? frameLength - shutter : 1;
    const double lineUs = s.lineLength / (mode.clocksPerUs * mode.bin * mode.bin);
    s.exposureUs = s.exposureLines * lineUs;
    s.framePeriodUs = s.frameLines * lineUs;
    // Analogue code 0..1023 of registers 5 and 6 as 1024 / (1024 - code), each digital step 1/16 more.
    const uint32_t code = registers_[5] | (registers_[6] & 3) << 8;
    s.gainLinear = 1024.0 / (1024 - std::min<uint32_t>(code, 1023)) * (1 + registers_[97] / 16.0);
    s.streaming = runState == 3 && registers_[0] == kOperating;
    return s;
  }

  void RenderFrame(const SimSensorState& state, uint32_t number, SimFrame& frame) override {
    const size_t bytes = size_t{state.width} * state.height;
    frame.bytes.resize(bytes);
    frame.number = number;
    const SimScene& scene = scenes_[state.binning == 1 ? 0 : state.binning == 2 ? 1 : 2];
    scene.Render({state.width, state.height, 1, 12, state.exposureUs, state.gainLinear, 1}, number, frame.bytes.data());
    const uint32_t packet = state.width * kPacketLines;
    frame.transfers.assign(bytes / packet, packet);
    frame.transfers.push_back(static_cast<uint32_t>(bytes % packet));   // 0: the zero-length packet
  }

  // Registers 0..97 and, at 0x2000, the read-out mode.
  uint8_t Register(uint16_t address) const override {
    if (address == 0x2000) return static_cast<uint8_t>(mode_);
    return address < registers_.size() ? registers_[address] : 0;
  }
  const char* FirmwareVersion() const override { return "TBR-FW 2.3"; }
  const char* HardwareVersion() const override { return "TBR-HW 1.0"; }

 private:
  const SimScene scenes_[3];
  std::array<uint8_t, 98> registers_{};
  uint32_t mode_ = 0;
};

}   // namespace

std::unique_ptr<SimBoard> CreateSimTobrin35284KPB() {
  return std::make_unique<TobrinBoard>();
}

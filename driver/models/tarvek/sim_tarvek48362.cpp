// The FPGA boards of Tarvek48362KPA and Tarvek48362KPB. The FPGA takes every request of the board: its
// registers (request 11, register and value scrambled) hold bit depth, run register, fan, readout mode,
// frame length and line length, and registers 0x1002.. pass sensor writes through (register low byte in
// bits 8-15, data in bits 0-7). Request 10 reads the FPGA status word, which answers the board's ready
// word (on the KPB board only after the wake request 37). The FPGA times the frames: frame length x line
// time, the exposure being frame length - shutter (- 1 on the KPA sensor) lines; it streams while the run
// state is 3, the sensor is out of standby (0x3000 = 0) and the run register lets it: 0xFFFF free, n for n
// frames, 0 none. Frames are Bayer samples in the layout of the model's driver phase (8 bits, or 12 bits in
// two little-endian bytes) and a 4-byte frame number.
#include <algorithm>
#include <cmath>

#include "driver/core/simulator/fpga_boards.h"
#include "driver/core/simulator/sim_scene.h"
#include "driver/models/tarvek/tarvek_usb.h"

namespace {

struct TarvekModel {
  const char* firmware;
  uint16_t readyStatus;
  bool needsWake;            // the status answers ready only after request 37
  uint16_t lastSensorPort;   // FPGA 0x1002 .. this take sensor writes
  bool hasBinning;
  SimLayout layout;
  double clocksPerUs;        // line time = line length / this
  uint32_t exposureOffset;   // exposure = frame length - shutter - this
  uint32_t minFrameLines;
  uint16_t initialLineLength;   // as the board comes up
};

constexpr TarvekModel kKpa{"TVK-FW 2.4", 0x230A, false, 0x1004, true, SimLayoutOfBayerPhase(3), 156.0, 1, 1320, 3750};
constexpr TarvekModel kKpb{"TVK-FW 2.6", 0x230B, true, 0x1008, false, SimLayoutOfBayerPhase(2), 23.65, 0, 1254, 1000};

constexpr uint16_t kSensorBase = 0x3000;
constexpr size_t kSensorCount = 0x700;   // pages 0x30 .. 0x36

class TarvekBoard : public SimTarvekBoard {
 public:
  explicit TarvekBoard(const TarvekModel& model)
      : model_(model), sensor_(kSensorCount, 0), scene_(1920, 1200, model.layout) {
    sensor_[0] = 0x01;   // standby until started
    lineLength_ = model.initialLineLength;
  }

  SimAnswer Request(const SimRequest& request) override {
    const EzusbVendorRequest& record = request.record;
    switch (record.request) {
      case 1:
        if (record.value == 0) woken_ = false;   // stopped: the sensor sleeps again
        return SimAnswer::NotMine();
      case 37:
        if (!model_.needsWake || record.direction != 0 || request.length) return SimAnswer::NotMine();
        woken_ = true;
        return SimAnswer::Handled(0);
      case zv::models::tarvek::kFpgaStatusRequest: {
        const bool valid = request.keyed && record.direction != 0 &&
                           record.value == zv::models::tarvek::FpgaStatusValue(request.key) &&
                           record.index == zv::models::tarvek::FpgaStatusIndex(request.key);
        const uint16_t status = valid && (woken_ || !model_.needsWake) ? model_.readyStatus : 0;
        return SimAnswer::Reply(request, {uint8_t(status >> 8), uint8_t(status)});
      }
      case zv::models::tarvek::kFpgaWriteRequest: {
        if (!request.keyed || record.direction == 0) return SimAnswer::Reply(request, {0});
        const uint16_t reg = record.index ^ request.key, value = record.value ^ request.key;
        if (!WriteFpga(reg, value)) return SimAnswer::NotMine();   // no such register: logged and refused
        return SimAnswer::Reply(request, {8});
      }
      default: return SimAnswer::NotMine();
    }
  }

  SimSensorState Sensor(uint8_t runState) const override {
    const bool binned = model_.hasBinning && Fpga(0x2000) == 1;
    SimSensorState s{};
    s.width = binned ? 960 : 1920;
    s.height = binned ? 600 : 1200;
    s.binning = binned ? 2 : 1;
    s.bytesPerPixel = Fpga(0x0200) ? 2 : 1;
    // The binned readout takes half the line length for the same line time.
    s.lineLength = std::max<uint32_t>(Fpga(0x8000) * (binned ? 2u : 1u), 100);
    const uint32_t frameLength = uint32_t(Fpga(0x4000)) << 16 | Fpga(0x5000);
    const uint32_t shutter = Shutter();
    s.frameLines = std::max<uint32_t>(frameLength, binned ? model_.minFrameLines / 2 : model_.minFrameLines);
    s.exposureLines = frameLength > shutter + model_.exposureOffset ? frameLength - shutter - model_.exposureOffset : 1;
    const double lineUs = s.lineLength / model_.clocksPerUs;
    s.exposureUs = s.exposureLines * lineUs;
    s.framePeriodUs = s.frameLines * lineUs;
    s.gainLinear = std::pow(10.0, GainDb() / 20.0);
    s.streaming = runState == 3 && SensorRegister(0x3000) == 0 && Running();
    return s;
  }

  void RenderFrame(const SimSensorState& state, uint32_t number, SimFrame& frame) override {
    const size_t samples = size_t(state.width) * state.height * state.bytesPerPixel;
    frame.bytes.resize(samples + 4);
    frame.transfers.clear();
    frame.number = number;
    scene_.Render(
        {state.width, state.height, state.bytesPerPixel, 12, state.exposureUs, state.gainLinear, state.binning}, number,
        frame.bytes.data());
    SimStampFrameNumber(number, frame.bytes.data() + samples);
  }

  uint8_t Register(uint16_t address) const override { return SensorRegister(address); }
  const char* FirmwareVersion() const override { return model_.firmware; }
  const char* HardwareVersion() const override { return "TVK-HW 1.0"; }

  uint16_t Fpga(uint16_t reg) const override {
    switch (reg) {
      case 0x0200: return bitDepth_;
      case 0x0A00: return run_;
      case 0x0C00: return fan_;
      case 0x2000: return readoutMode_;
      case 0x4000: return frameLengthHigh_;
      case 0x5000: return frameLengthLow_;
      case 0x8000: return lineLength_;
      default: return 0;
    }
  }
  const std::vector<uint16_t>& RunWrites() const override { return runWrites_; }

 private:
  bool WriteFpga(uint16_t reg, uint16_t value) {
    if (reg >= 0x1002 && reg <= model_.lastSensorPort) {
      const size_t address = size_t(reg - 0x1002) << 8 | value >> 8;
      sensor_[address] = uint8_t(value);
      if (address == 0x003 && uint8_t(value) == 1) sensor_[0] = 1;   // standby until restarted
      return true;
    }
    switch (reg) {
      case 0x0200: bitDepth_ = value ? 1 : 0; return true;
      case 0x0C00: fan_ = value ? 1 : 0; return true;
      case 0x2000:
        if (value > 1 || (value && !model_.hasBinning)) return false;
        readoutMode_ = value;
        return true;
      case 0x4000: frameLengthHigh_ = value; return true;
      case 0x5000: frameLengthLow_ = value; return true;
      case 0x8000: lineLength_ = value; return true;
      case 0x0A00:
        run_ = value;
        runWrites_.push_back(value);
        framesLeft_ = value;
        return true;
      default: return false;
    }
  }

  uint8_t SensorRegister(uint16_t address) const {
    return address >= kSensorBase && address < kSensorBase + kSensorCount ? sensor_[address - kSensorBase] : 0;
  }
  uint32_t Shutter() const {
    if (model_.exposureOffset)
      return SensorRegister(0x3020) | SensorRegister(0x3021) << 8 | (SensorRegister(0x3022) & 1) << 16;
    return SensorRegister(0x309A) | (SensorRegister(0x309B) & 0x0F) << 8;
  }
  double GainDb() const {
    if (model_.exposureOffset) return SensorRegister(0x3014) * 0.3;
    return (SensorRegister(0x3204) | (SensorRegister(0x3205) & 1) << 8) * 0.1;
  }
  // Free running, or the frames still owed since the write of n.
  bool Running() const { return run_ == 0xFFFF || framesLeft_ > 0; }
  void FrameQueued(uint32_t) override {
    if (run_ != 0xFFFF && framesLeft_ > 0) --framesLeft_;
  }

  const TarvekModel& model_;
  std::vector<uint8_t> sensor_;
  uint16_t bitDepth_ = 0, run_ = 0, fan_ = 0, readoutMode_ = 0, frameLengthHigh_ = 0, frameLengthLow_ = 1320;
  uint16_t lineLength_ = 3750;
  std::vector<uint16_t> runWrites_;
  uint16_t framesLeft_ = 0;
  bool woken_ = false;
  const SimScene scene_;
};

}   // namespace

std::unique_ptr<SimBoard> CreateSimTarvek48362KPA() {
  return std::make_unique<TarvekBoard>(kKpa);
}
std::unique_ptr<SimBoard> CreateSimTarvek48362KPB() {
  return std::make_unique<TarvekBoard>(kKpb);
}

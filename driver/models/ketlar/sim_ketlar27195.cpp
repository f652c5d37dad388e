// The Ketlar boards: a 1280 x 960 CMOS sensor behind a USB bridge, in seven variants. Sensor registers are 16 bits,
// read with request 10 (plain address, three bytes back: the value big-endian and a status) and written with the
// scrambled request 11 (one status byte, 8). Request 34 sets the bridge's pixel format (index 1: two-byte pixels) and,
// on the V3 bridges, its run control (value 1 runs, 0 holds). Writing 0x301A with bit 0 set resets the sensor: its
// registers return to their power-on values and a loaded sequencer program is lost. The boards with the full
// start-up (KMA, KMAV3) need the 276-word sequencer program loaded through 0x3088/0x3086 after every reset; each word
// is checked as it arrives. The others keep the sensor's own program and refuse those writes, as they refuse
// request 34 where their bridge lacks it and the digital gain where their code never sets it. A write or read of a
// register the boards' code never touches is logged and refused.
//
// Timing: pixel clock = 24 MHz x M / (N x S x P) from 0x3030, 0x302E, 0x302C and 0x302A; a line is 0x300C clocks;
// exposure = 0x3012 lines; frame period = max(0x300A, exposure + 1) lines. The window is 0x3004..0x3008 across and
// 0x3002..0x3006 down in sensor cells; with 0x3032 = 2 the sensor bins 2 x 2 and a binned window is
// (end - start) / 2 samples across and down. The sensor sends while the run state is 3, 0x301A has its stream bit
// (0x0004) and the bridge runs. Frames carry no header or trailer: the window's samples row by row, one byte each,
// or in 12-bit mode two bytes (bits 11..4, then bits 3..0 in the high nibble), in packets of 128 lines of the
// resolution width; a frame that is a whole number of packets ends with a zero-length packet.
#include "driver/models/ketlar/sim_ketlar27195.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "driver/core/simulator/sim_scene.h"
#include "driver/models/ketlar/ketlar_sequencer.h"

namespace {

enum class PixelFormat : uint8_t { kNone, kFormat, kRunControl };

struct KetlarVariant {
  const char* firmware;
  bool fullStartup;   // the host loads the sequencer program
  bool digitalGain;   // 0x305E is set by the board's code
  PixelFormat pixelFormat;
  bool twelveBit;
  SimLayout layout;
};

struct RegisterDefault {
  uint16_t address, value;
};
// Every register the boards' code reads or writes, with its power-on value; 0x3000 is the read-only chip id.
constexpr RegisterDefault kRegisters[] = {
    {0x3000, 0x2402}, {0x3002, 0},      {0x3004, 0},      {0x3006, 959},    {0x3008, 1279},   {0x300A, 1000},
    {0x300C, 2700},   {0x3012, 16},     {0x301A, 0x10D8}, {0x301E, 0x00A8}, {0x302A, 8},      {0x302C, 2},
    {0x302E, 2},      {0x3030, 40},     {0x3032, 0},      {0x3044, 0x0400}, {0x305E, 0x0020}, {0x3064, 0x1982},
    {0x3082, 0x0029}, {0x3086, 0},      {0x3088, 0},      {0x309E, 0},      {0x30B0, 0x0080}, {0x30BA, 0},
    {0x30D4, 0},      {0x30E0, 0},      {0x30E2, 0},      {0x30E4, 0},      {0x30E6, 0},      {0x30E8, 0},
    {0x3ED6, 0},      {0x3ED8, 0},      {0x3EDA, 0},      {0x3EDC, 0},      {0x3EDE, 0},      {0x3EE0, 0},
    {0x3EE2, 0},      {0x3EE4, 0xD208}, {0x3EE6, 0},
};
constexpr size_t kRegisterCount = std::size(kRegisters);

constexpr uint16_t kChipId = 0x3000, kResetControl = 0x301A, kSequencerAddress = 0x3088, kSequencerData = 0x3086;
constexpr uint16_t kDigitalGain = 0x305E;
constexpr uint16_t kStreamBit = 0x0004, kResetBit = 0x0001;
constexpr uint32_t kSensorWidth = 1280, kSensorHeight = 960, kPacketLines = 128;

int RegisterSlot(uint16_t address) {
  for (size_t i = 0; i < kRegisterCount; ++i)
    if (kRegisters[i].address == address) return static_cast<int>(i);
  return -1;
}

class KetlarBoard : public SimBoard {
 public:
  explicit KetlarBoard(const KetlarVariant& variant)
      : variant_(variant), scene_(kSensorWidth, kSensorHeight, variant.layout) {
    PowerOn();
    running_ = variant_.pixelFormat != PixelFormat::kRunControl;   // a V3 bridge holds until told to run
  }

  SimAnswer Request(const SimRequest& request) override {
    const EzusbVendorRequest& record = request.record;
    const bool in = record.direction != 0;
    switch (record.request) {
      case 10: {
        const int slot = RegisterSlot(record.index);
        if (!in || slot < 0) return SimAnswer::NotMine();
        const uint16_t v = registers_[slot];
        return SimAnswer::Reply(request, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 8});
      }
      case 11:
        if (!in) return SimAnswer::NotMine();
        if (!request.keyed) return SimAnswer::Reply(request, {0});
        if (!WriteSensor(record.index ^ request.key, record.value ^ request.key)) return SimAnswer::NotMine();
        return SimAnswer::Reply(request, {8});
      case 34: return PixelFormatRequest(record) ? SimAnswer::Handled(0) : SimAnswer::NotMine();
      default: return SimAnswer::NotMine();
    }
  }

  SimSensorState Sensor(uint8_t runState) const override {
    SimSensorState s{};
    const Window w = CurrentWindow();
    s.width = w.width;
    s.height = w.height;
    s.binning = w.binned ? 2 : 1;
    s.bytesPerPixel = twelveBit_ ? 2 : 1;
    const uint32_t divider = uint32_t{Reg(0x302E)} * Reg(0x302C) * Reg(0x302A);
    const double clockMHz = divider ? 24.0 * Reg(0x3030) / divider : 0;
    s.lineLength = std::max<uint32_t>(Reg(0x300C), 1);
    s.exposureLines = Reg(0x3012);
    s.frameLines = std::max<uint32_t>(Reg(0x300A), s.exposureLines + 1);
    const double lineUs = clockMHz > 0 ? s.lineLength / clockMHz : 0;
    s.exposureUs = s.exposureLines * lineUs;
    s.framePeriodUs = s.frameLines * lineUs;
    const uint16_t analog = Reg(0x30B0) >> 4 & 3;
    s.gainLinear =
        (1u << analog) * (Reg(0x3EE4) & 0x0100 ? 1.25 : 1.0) * (variant_.digitalGain ? Reg(kDigitalGain) / 32.0 : 1.0);
    s.streaming = runState == 3 && (Reg(kResetControl) & kStreamBit) && (sequencerLoaded_ || !variant_.fullStartup) &&
                  running_ && clockMHz > 0 && w.width && w.height;
    return s;
  }

  void RenderFrame(const SimSensorState& state, uint32_t number, SimFrame& frame) override {
    const uint32_t modeWidth = kSensorWidth / state.binning, modeHeight = kSensorHeight / state.binning;
    const uint32_t bpp = state.bytesPerPixel;
    const size_t bytes = size_t{state.width} * state.height * bpp;
    frame.bytes.resize(bytes);
    frame.number = number;
    const SimRender render{modeWidth, modeHeight, bpp, 12, state.exposureUs, state.gainLinear, state.binning};
    if (state.width == modeWidth && state.height == modeHeight) {
      scene_.Render(render, number, frame.bytes.data());
    } else {   // the whole sensor is lit: render it and keep the window
      std::vector<uint8_t> full(size_t{modeWidth} * modeHeight * bpp);
      scene_.Render(render, number, full.data());
      const uint32_t origin = origin_.load(std::memory_order_relaxed);
      const uint32_t x = std::min(origin & 0xFFFF, modeWidth - state.width);
      const uint32_t y = std::min(origin >> 16, modeHeight - state.height);
      for (uint32_t row = 0; row < state.height; ++row)
        std::memcpy(frame.bytes.data() + size_t{row} * state.width * bpp,
                    full.data() + (size_t{y + row} * modeWidth + x) * bpp, size_t{state.width} * bpp);
    }
    if (bpp == 2) {   // bits 11..4 first, then bits 3..0 in the high nibble
      for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint16_t v = static_cast<uint16_t>(frame.bytes[i] | frame.bytes[i + 1] << 8);
        frame.bytes[i] = static_cast<uint8_t>(v >> 4);
        frame.bytes[i + 1] = static_cast<uint8_t>((v & 0xF) << 4);
      }
    }
    const uint32_t packet = modeWidth * kPacketLines;
    frame.transfers.assign(bytes / packet, packet);
    frame.transfers.push_back(static_cast<uint32_t>(bytes % packet));   // 0: the zero-length packet
  }

  uint8_t Register(uint16_t address) const override {
    const int slot = RegisterSlot(address);
    return slot < 0 ? 0 : static_cast<uint8_t>(registers_[slot]);
  }
  const char* FirmwareVersion() const override { return variant_.firmware; }
  const char* HardwareVersion() const override { return "KTL-HW 2.0"; }

  uint16_t Register16(uint16_t address) const {
    const int slot = RegisterSlot(address);
    return slot < 0 ? 0 : registers_[slot];
  }
  SimKetlarStatus Status() const {
    return {sequencerLoaded_, sequencerNext_, twelveBit_, running_, pixelFormatRequests_, resets_};
  }

 private:
  struct Window {
    uint32_t width, height;
    bool binned;
  };

  uint16_t Reg(uint16_t address) const { return registers_[RegisterSlot(address)]; }

  Window CurrentWindow() const {
    const bool binned = (Reg(0x3032) & 2) != 0;
    auto span = [binned](uint32_t start, uint32_t end, uint32_t cells) -> uint32_t {
      if (end < start || start >= cells) return 0;
      return binned ? std::min((end - start) / 2, (cells - start) / 2) : std::min(end - start + 1, cells - start);
    };
    return {span(Reg(0x3004), Reg(0x3008), kSensorWidth), span(Reg(0x3002), Reg(0x3006), kSensorHeight), binned};
  }

  void PowerOn() {
    for (size_t i = 0; i < kRegisterCount; ++i) registers_[i] = kRegisters[i].value;
    sequencerLoaded_ = sequencerLoading_ = false;
    sequencerNext_ = 0;
    UpdateOrigin();
  }

  void UpdateOrigin() {
    const uint32_t shift = (Reg(0x3032) & 2) ? 1 : 0;
    origin_.store((Reg(0x3004) >> shift) | (uint32_t{Reg(0x3002)} >> shift) << 16, std::memory_order_relaxed);
  }

  bool WriteSensor(uint16_t address, uint16_t value) {
    const int slot = RegisterSlot(address);
    if (slot < 0 || address == kChipId) return false;
    if (address == kDigitalGain && !variant_.digitalGain) return false;
    if (address == kSequencerAddress || address == kSequencerData) {
      if (!variant_.fullStartup) return false;
      return address == kSequencerAddress ? StartSequencer(value) : TakeSequencerWord(value);
    }
    if (address == kResetControl && (value & kResetBit)) {
      ++resets_;
      PowerOn();
      return true;
    }
    registers_[slot] = value;
    UpdateOrigin();
    return true;
  }

  bool StartSequencer(uint16_t value) {
    if (value != 0x8000) return false;   // the program is always loaded from its start
    sequencerLoading_ = true;
    sequencerLoaded_ = false;
    sequencerNext_ = 0;
    return true;
  }

  bool TakeSequencerWord(uint16_t word) {
    if (!sequencerLoading_ || sequencerNext_ >= kKetlarSequencerWords.size() ||
        word != kKetlarSequencerWords[sequencerNext_]) {
      sequencerLoading_ = sequencerLoaded_ = false;   // a wrong or extra word spoils the program
      sequencerNext_ = 0;
      return false;
    }
    if (++sequencerNext_ == kKetlarSequencerWords.size()) {
      sequencerLoading_ = false;
      sequencerLoaded_ = true;
    }
    return true;
  }

  bool PixelFormatRequest(const EzusbVendorRequest& record) {
    if (record.direction != 0 || variant_.pixelFormat == PixelFormat::kNone) return false;
    if (record.index > 1 || (record.index == 1 && !variant_.twelveBit)) return false;
    if (record.value > 1 || (record.value == 1 && variant_.pixelFormat != PixelFormat::kRunControl)) return false;
    ++pixelFormatRequests_;
    twelveBit_ = record.index == 1;
    if (variant_.pixelFormat == PixelFormat::kRunControl) running_ = record.value == 1;
    return true;
  }

  const KetlarVariant& variant_;
  const SimScene scene_;
  std::array<uint16_t, kRegisterCount> registers_{};
  std::atomic<uint32_t> origin_{0};   // window origin in output samples, x | y << 16, for the renderer
  bool sequencerLoaded_ = false, sequencerLoading_ = false;
  uint32_t sequencerNext_ = 0;
  bool twelveBit_ = false;
  bool running_ = true;
  uint32_t pixelFormatRequests_ = 0;
  uint32_t resets_ = 0;
};

//                                 firmware       full   digital format                    12-bit layout
constexpr KetlarVariant kKPB{"KPB-FW 1.4", false, true, PixelFormat::kNone, false, SimLayout::kGBRG};
constexpr KetlarVariant kKPBV2{"KPB-FW 2.1", false, true, PixelFormat::kFormat, true, SimLayout::kGBRG};
constexpr KetlarVariant kKPBV3{"KPB-FW 3.0", false, true, PixelFormat::kRunControl, true, SimLayout::kGBRG};
constexpr KetlarVariant kKMA{"KMA-FW 1.6", true, false, PixelFormat::kFormat, true, SimLayout::kMono};
constexpr KetlarVariant kKMAV3{"KMA-FW 3.0", true, false, PixelFormat::kRunControl, true, SimLayout::kMono};
constexpr KetlarVariant kKMB{"KMB-FW 1.5", false, true, PixelFormat::kFormat, true, SimLayout::kMono};
constexpr KetlarVariant kKMBV3{"KMB-FW 3.0", false, true, PixelFormat::kRunControl, true, SimLayout::kMono};

const KetlarBoard* AsKetlar(const SimBoard& board) {
  return dynamic_cast<const KetlarBoard*>(&board);
}

}   // namespace

uint16_t SimKetlarRegister(const SimBoard& board, uint16_t address) {
  const KetlarBoard* ketlar = AsKetlar(board);
  return ketlar ? ketlar->Register16(address) : 0;
}

SimKetlarStatus SimKetlarStatusOf(const SimBoard& board) {
  const KetlarBoard* ketlar = AsKetlar(board);
  return ketlar ? ketlar->Status() : SimKetlarStatus{};
}

std::unique_ptr<SimBoard> CreateSimKetlar27195KPB() {
  return std::make_unique<KetlarBoard>(kKPB);
}
std::unique_ptr<SimBoard> CreateSimKetlar27195KPBV2() {
  return std::make_unique<KetlarBoard>(kKPBV2);
}
std::unique_ptr<SimBoard> CreateSimKetlar27195KPBV3() {
  return std::make_unique<KetlarBoard>(kKPBV3);
}
std::unique_ptr<SimBoard> CreateSimKetlar27195KMA() {
  return std::make_unique<KetlarBoard>(kKMA);
}
std::unique_ptr<SimBoard> CreateSimKetlar27195KMAV3() {
  return std::make_unique<KetlarBoard>(kKMAV3);
}
std::unique_ptr<SimBoard> CreateSimKetlar27195KMB() {
  return std::make_unique<KetlarBoard>(kKMB);
}
std::unique_ptr<SimBoard> CreateSimKetlar27195KMBV3() {
  return std::make_unique<KetlarBoard>(kKMBV3);
}

/*
 * Programs the sensor and the board through requests on a sink, and does the arithmetic for
 * clocks, exposure lines, gain, packets and samples. A stream begins with PrepareStream, which
 * starts the sensor and writes window, clocks, exposure and gain; OnStreamStart then sets the data
 * going. The window width, speed, depth and held exposure decide the line length, and exposure is
 * counted in lines, so a change of clocks must be followed by a forced exposure write. Differences
 * between the boards come from the traits table.
 */
#include "driver/models/ketlar/ketlar_board.h"

#include <algorithm>

namespace zv::models::ketlar {

namespace {

using SS = KetlarBoardTraits::StreamStart;

// Indexed by the numeric value of KetlarBoardKind, so the rows must stay in the order of that
// enum.
constexpr KetlarBoardTraits kTraits[] = {
    // full   id  reset  on    dig    trig   12bit  short  stream start                    stop   wait
    {true, 30, 100, false, false, false, true, false, SS::kPixelFormat, true, 100},              // KMA
    {true, 30, 100, false, false, true, true, true, SS::kPixelFormat, true, 100},                // KMAV3
    {false, 30, 100, false, true, false, true, false, SS::kPixelFormat, false, 100},             // KMB
    {false, 20, 20, false, true, true, true, true, SS::kPixelFormat, false, 20},                 // KMBV3
    {false, 30, 100, true, true, false, false, false, SS::kNone, false, 100},                    // KPB
    {false, 30, 100, false, true, false, true, true, SS::kRestartThenPixelFormat, false, 100},   // KPBV2
    {false, 20, 20, false, true, true, true, true, SS::kPixelFormat, false, 20},                 // KPBV3
};

struct RegValue {
  uint16_t reg, value;
};

// Analogue set-up after the sequencer table on the full start-up; a value 0 with register 0 is a 20 ms wait.
constexpr RegValue kFullSetup[] = {
    {0x309E, 0x018A}, {0x301A, 0x10D8}, {0x3082, 0x0029}, {0x301E, 0x00C8}, {0x3EDA, 0x0F03}, {0x3EDE, 0xC007},
    {0x3ED8, 0x01EF}, {0x3EE2, 0xA46B}, {0x3EE0, 0x067D}, {0x3EDC, 0x0070}, {0x3044, 0x0404}, {0x3EE6, 0x4303},
    {0x3EE4, 0xD208}, {0x3ED6, 0x00BD}, {0x3EE6, 0x8303}, {0x30E4, 0x6372}, {0x30E2, 0x7253}, {0x30E0, 0x5470},
    {0x30E6, 0xC4CC}, {0x30E8, 0x8050}, {0, 20},          {0x3082, 0x0029}, {0x30B0, 0x1300}, {0x30D4, 0xE007},
    {0x30BA, 0x0008}, {0x301A, 0x10DC}, {0, 100},         {0x301A, 0x10D8}, {0, 100},         {0x3044, 0x0400},
    {0x3EDA, 0x0F03}, {0x3ED8, 0x01EF}, {0x30B0, 0x1300}, {0x3064, 0x1802},
};

// Set-up for the boards without the full start-up, run after their reset. Register 0 is a wait
// here too: 0x301A holds 0x10DE for 300 ms before it returns to 0x10D8.
constexpr RegValue kShortSetup[] = {
    {0x3082, 0x0029}, {0x301E, 0x0000}, {0x3044, 0x0000}, {0x3064, 0x1802}, {0x301A, 0x10D8},
    {0x30D4, 0xC007}, {0x30BA, 0x0008}, {0x301A, 0x10DE}, {0, 300},         {0x301A, 0x10D8},
};

// Line lengths of resolution 0 by speed and window-width band.
constexpr uint16_t kFullWidthLines[5][5] = {
    {1830, 2000, 2100, 2200, 2300}, {1630, 1800, 1900, 2000, 2100}, {1430, 1600, 1700, 1800, 1900},
    {2230, 2400, 2500, 2550, 2600}, {1830, 2000, 2100, 2150, 2200},
};
// Resolution 1 has one line length per speed; the window width plays no part.
constexpr uint16_t kBinnedLines8[5] = {2500, 2400, 2300, 2400, 2300};
constexpr uint16_t kBinnedLinesHigh[5] = {2700, 2600, 2500, 2400, 2300};
// Pixel clock at 8 bits, by resolution and speed. It must agree with the clock rows: 24 x m / (2 x
// s x p) with m 40 and s 2 gives 30 for p 8, 40 for p 6 and 48 for p 5. At high depth p is 16,
// hence the fixed 15 in ExposureToLines.
constexpr uint32_t kPixelMhz[2][5] = {{30, 30, 30, 40, 40}, {30, 30, 30, 48, 48}};

constexpr uint16_t kRegExposureLines = 0x3012;
constexpr uint16_t kRegLineLength = 0x300C;

}   // namespace

const KetlarBoardTraits& GetKetlarBoardTraits(KetlarBoardKind kind) {
  return kTraits[static_cast<size_t>(kind)];
}

// Picks the largest analogue step not above g percent. Step s stands for 2^(s/2), with s/2 in
// whole numbers, times 1.25 when s is odd, so steps 0 to 7 are 1, 1.25, 2, 2.5, 4, 5, 8 and 10
// times.
uint16_t GainStep(uint32_t g) {
  if (g < 125) return 0;
  if (g < 200) return 1;
  if (g < 250) return 2;
  if (g < 400) return 3;
  if (g < 500) return 4;
  if (g < 800) return 5;
  if (g < 1000) return 6;
  return 7;
}

uint16_t KetlarDigitalGain(uint32_t g) {
  // f = (g / 100) / 2^(s/2) / 1.25^(s%2); trunc(f) * 32 + trunc(frac(f) * 32) is floor(32 f), done in integers
  // so that exact quotients such as 1.25 / 1.25 never land one step low.
  const uint16_t s = GainStep(g);
  // Dividing by 1.25 is done as times 4, over 5. For g = 300 the step is 3, num is 38400 and the
  // divisor 200 x 5, which gives 38, or 1.1875 in 32nds.
  const uint64_t num = uint64_t{g} * 32 * (s % 2 ? 4 : 1);
  const uint64_t den = uint64_t{100} << (s / 2);
  const uint64_t v = num / (den * (s % 2 ? 5 : 1));
  return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF));
}

KetlarClockRow KetlarNormalClocks(uint32_t resolution, uint16_t speed, uint32_t w, bool high) {
  speed = std::min(speed, kKetlarMaxSpeed);
  if (resolution == 0) {
    // A width of 1120 falls in band 2, which at speed 1 means a line of 1900.
    const size_t band = w <= 1024 ? 0 : w <= 1100 ? 1 : w <= 1150 ? 2 : w <= 1200 ? 3 : 4;
    uint16_t line = kFullWidthLines[speed][band];
    // Speeds 3 and 4 use the same line at both depths; the slower ones grow, for example 2300 to
    // 2700 at speed 0 and full width.
    if (high && speed <= 2) line += 400;
    return {static_cast<uint16_t>(high ? 16 : speed <= 2 ? 8 : 6), line};
  }
  return {static_cast<uint16_t>(high ? 16 : speed <= 2 ? 8 : 5), high ? kBinnedLinesHigh[speed] : kBinnedLines8[speed]};
}

size_t KetlarFrameBytes(uint32_t resolution, const KetlarRect& roi, bool high) {
  size_t pixels;
  // An empty or inverted window counts as the full frame of the resolution.
  if (roi.empty_rect() || roi.right <= roi.left || roi.bottom <= roi.top) {
    const KetlarSize s = kKetlarSizes[resolution > 1 ? 1 : resolution];
    pixels = size_t{s.width} * s.height;
  } else {
    pixels = size_t(roi.right - roi.left) * size_t(roi.bottom - roi.top);
  }
  return high ? pixels * 2 : pixels;
}

KetlarPacketPlan KetlarPackets(size_t frame_bytes, uint32_t packet_bytes) {
  // Without a packet size the whole frame is the remainder, which also avoids a division by zero.
  if (packet_bytes == 0) return {0, frame_bytes};
  return {frame_bytes / packet_bytes, frame_bytes % packet_bytes};
}

// Rotates each little-endian word left by four bits: bytes AB C0 form 0xC0AB and become 0x0ABC.
// The result stays within 4095 only if the low four bits of the second byte are zero. An odd last
// byte is left alone.
void KetlarUnpack12(uint8_t* data, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const uint16_t w = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
    const uint16_t r = static_cast<uint16_t>((w << 4) | (w >> 12));
    data[i] = static_cast<uint8_t>(r);
    data[i + 1] = static_cast<uint8_t>(r >> 8);
  }
}

// Widens the window to even edges, so nothing requested is cut off: 101..1279 becomes 100..1280.
KetlarRect KetlarAlignRoi(const KetlarRect& r) {
  auto down = [](int32_t v) { return v % 2 ? v - 1 : v; };
  auto up = [](int32_t v) { return v % 2 ? v + 1 : v; };
  return {down(r.left), down(r.top), up(r.right), up(r.bottom)};
}

KetlarBoard::KetlarBoard(KetlarBoardKind kind, BoardRequestSink& sink, uint16_t speed)
    : kind_(kind), traits_(GetKetlarBoardTraits(kind)), sink_(sink), speed_(std::min(speed, kKetlarMaxSpeed)) {}

bool KetlarBoard::WriteSensor(uint16_t reg, uint16_t value) {
  uint8_t status = 0;
  const BoardRequest r{kKetlarWriteSensorRequest, true, true, value, reg, 1};
  // A sent request is not enough; the status byte the board returns must match as well.
  return sink_.Send(r, &status) && status == kWriteSensorOk;
}

bool KetlarBoard::ReadSensor(uint16_t reg, uint16_t* value) {
  uint8_t data[3] = {};
  const BoardRequest r{kKetlarReadSensorRequest, true, false, 0, reg, 3};
  // On failure *value keeps what it had, so callers must initialise it.
  if (!sink_.Send(r, data)) return false;
  *value = static_cast<uint16_t>(data[0] * 256 + data[1]);
  return true;
}

int KetlarBoard::InitSensor() {
  // Gives the sensor time to answer with its chip ID: up to five reads with four waits between
  // them, 400 ms of waiting at 100 ms each. The start-up follows whatever the outcome.
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint16_t id = 0;
    if (ReadSensor(0x3000, &id) && id == kKetlarChipId) break;
    if (attempt < 4) sink_.Wait(traits_.chip_id_wait_ms);
  }
  auto run = [this](const RegValue* seq, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (seq[i].reg == 0)
        sink_.Wait(seq[i].value);
      else
        WriteSensor(seq[i].reg, seq[i].value);
    }
  };
  if (traits_.full_startup) {
    WriteSensor(kRegResetControl, kResetSensor);
    WriteSensor(kRegResetControl, kOutputOff);
    sink_.Wait(100);
    WriteSensor(0x3088, 0x8000);
    // The words all go to the same register, so their order in the table matters.
    for (uint16_t word : kKetlarSequencerWords) WriteSensor(0x3086, word);
    run(kFullSetup, std::size(kFullSetup));
  } else {
    WriteSensor(kRegResetControl, kResetSensor);
    sink_.Wait(traits_.reset_wait_ms);
    run(kShortSetup, std::size(kShortSetup));
    if (traits_.output_on_after_startup) {
      sink_.Wait(20);
      WriteSensor(kRegResetControl, kOutputOn);
    }
  }
  return 1;
}

void KetlarBoard::WriteClocks(uint32_t resolution, uint16_t speed, bool long_exposure) {
  uint32_t m, s, p, line;
  if (long_exposure) {
    // These divisors give a clock of 24 x 32 / (2 x 6 x 12) = 16/3 MHz, the rate ExposureToLines
    // assumes for long exposures.
    m = 32, s = 6, p = 12, line = kKetlarLongLineLength;
  } else {
    const KetlarClockRow row = KetlarNormalClocks(resolution, speed, window_width_, high_bit_depth_);
    m = 40, s = 2, p = row.p, line = row.line_length;
  }
  WriteSensor(0x3030, static_cast<uint16_t>(m));
  WriteSensor(0x302E, 2);
  WriteSensor(0x302C, static_cast<uint16_t>(s));
  WriteSensor(0x302A, static_cast<uint16_t>(p));
  // Time of 65,535 lines in microseconds; a longer exposure needs the longest line.
  const uint64_t den = uint64_t{m} * 24;
  const uint64_t t = (uint64_t{line} * p * s * 131070 + den / 2) / den;
  if (held_exposure_ > t) line = kKetlarLongLineLength;
  WriteSensor(kRegLineLength, static_cast<uint16_t>(line));
  // line_length_ is the length exposures are first divided by, line_length_written_ the one the
  // register holds; ExposureToLines may change the second alone.
  line_length_ = line;
  line_length_written_ = line;
}

uint16_t KetlarBoard::ExposureToLines(uint32_t t, uint16_t speed) {
  const bool long_exposure = t > kKetlarLongExposureUs;
  // long_exposure_ still describes the clocks in the sensor. Crossing the limit either way needs
  // the other set, written with the output off.
  if (long_exposure != long_exposure_) {
    WriteSensor(kRegResetControl, kOutputOff);
    sink_.Wait(15);
    WriteClocks(resolution_, speed, long_exposure);
    sink_.Wait(20);
    // With the trigger on, the output stays off here; a triggered run switches it on.
    if (!traits_.board_trigger || !trigger_mode_) WriteSensor(kRegResetControl, kOutputOn);
  }
  if (long_exposure) {
    const uint64_t den = uint64_t{3} * line_length_;
    // Lines at 16/3 MHz in whole numbers, rounded to nearest and capped to the 16-bit register.
    const uint64_t lines = (uint64_t{t} * 16 + den / 2) / den;
    return static_cast<uint16_t>(std::min<uint64_t>(lines, 0xFFFF));
  }
  const uint32_t mhz = high_bit_depth_ ? 15 : kPixelMhz[resolution_ ? 1 : 0][std::min(speed, kKetlarMaxSpeed)];
  const uint32_t n = t * mhz;
  uint32_t line = line_length_;
  // 10,000 us at 30 MHz is 300,000 clocks, or 130 lines of 2300.
  uint32_t lines = n / line;
  // The count no longer fits the register, so the longest line is used to bring it down.
  if (lines >= 0x10000) {
    line = kKetlarLongLineLength;
    lines = std::min<uint32_t>(n / line, 0xFFFF);
  }
  // Also puts the normal line back once a shorter exposure no longer needs the longest one.
  if (line != line_length_written_) {
    WriteSensor(kRegLineLength, static_cast<uint16_t>(line));
    line_length_written_ = line;
  }
  return static_cast<uint16_t>(lines);
}

void KetlarBoard::WriteExposure(uint32_t us, bool force) {
  // Stored before anything else because WriteClocks, reached through ExposureToLines, reads it to
  // choose the line length.
  held_exposure_ = us;
  // Callers force the write after a change of clocks or depth or a sensor reset, when the same
  // time needs a new line count or the register has lost it.
  if (!force && exposure_applied_ && us == applied_exposure_) return;
  exposure_applied_ = true;
  applied_exposure_ = us;
  const uint32_t t = std::clamp(us, kKetlarMinExposureUs, kKetlarMaxExposureUs);
  WriteSensor(kRegExposureLines, ExposureToLines(t, speed_));
  // Updated only now, since ExposureToLines compares the old mode with the new one.
  long_exposure_ = t > kKetlarLongExposureUs;
}

void KetlarBoard::WriteGain(uint32_t percent) {
  const uint16_t s = GainStep(percent);
  uint16_t gain_reg = 0, fine_reg = 0;
  // Both registers are read first so that their other bits survive. At 300 percent, step 3 puts 1
  // in bits 4 and 5 of 0x30B0 and sets bit 8 of 0x3EE4; boards with digital gain add 38 in 0x305E.
  ReadSensor(0x30B0, &gain_reg);
  ReadSensor(0x3EE4, &fine_reg);
  WriteSensor(0x30B0, static_cast<uint16_t>((gain_reg & ~0x0030) | ((s / 2) << 4)));
  WriteSensor(0x3EE4, static_cast<uint16_t>((fine_reg & ~0x0100) | ((s % 2) << 8)));
  if (traits_.digital_gain) WriteSensor(0x305E, KetlarDigitalGain(percent));
}

void KetlarBoard::ApplyRoi(const KetlarRect& rect) {
  KetlarRect r = rect;
  if (r.empty_rect()) {
    const KetlarSize s = kKetlarSizes[resolution_ ? 1 : 0];
    r = {0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
  }
  const uint16_t w = static_cast<uint16_t>(r.right - r.left);
  const uint16_t h = static_cast<uint16_t>(r.bottom - r.top);
  // Must precede WriteClocks, which picks the line length by this width.
  window_width_ = w;
  WriteSensor(kRegResetControl, kOutputOff);
  WriteClocks(resolution_, speed_, long_exposure_);
  auto u16 = [](int32_t v) { return static_cast<uint16_t>(v); };
  if (resolution_ == 0) {
    WriteSensor(0x3004, u16(r.left));
    WriteSensor(0x3008, u16(r.right - 1));
    WriteSensor(0x3002, u16(r.top));
    WriteSensor(0x3006, u16(r.bottom - 1));
  } else {
    // Sensor coordinates are twice the binned output; the end registers take 2 x end + 1.
    WriteSensor(0x3004, u16(2 * r.left));
    WriteSensor(0x3008, u16(2 * r.right + 1));
    WriteSensor(0x3002, u16(2 * r.top));
    WriteSensor(0x3006, u16(2 * r.bottom + 1));
  }
  // Frame length is the window height plus 40 lines: 1000 for 960.
  WriteSensor(0x300A, static_cast<uint16_t>(h + 40));
  WriteSensor(0x3032, resolution_ ? 2 : 0);
  if (traits_.short_window_waits) {
    sink_.Wait(20);
    WriteSensor(kRegResetControl, kOutputOn);
  } else {
    sink_.Wait(10);
    WriteSensor(kRegResetControl, kOutputOn);
    sink_.Wait(20);
  }
  // Forced because the line length may have changed while the time did not.
  WriteExposure(held_exposure_, true);
}

KetlarRect KetlarBoard::ApplyWindow(const KetlarRect& requested) {
  const KetlarRect hw = KetlarAlignRoi(requested);
  ApplyRoi(hw);
  return hw;
}

KetlarRect KetlarBoard::PrepareStream(uint32_t resolution, const KetlarRect& requested_roi, uint32_t exposure_us,
                                      uint32_t gain_percent) {
  resolution_ = resolution ? 1 : 0;
  held_exposure_ = exposure_us;
  // Set ahead so that ApplyRoi writes the right clocks at once and WriteExposure sees no change of
  // mode.
  long_exposure_ = exposure_us > kKetlarLongExposureUs;
  // Resets the sensor, so window, exposure and gain have to be written after it.
  InitSensor();
  const KetlarRect hw = ApplyWindow(requested_roi);
  WriteExposure(exposure_us, true);
  WriteGain(gain_percent);
  return hw;
}

void KetlarBoard::PixelFormatRequest(uint16_t value) {
  const BoardRequest r{kKetlarPixelFormatRequest, false, false, value, static_cast<uint16_t>(high_bit_depth_), 0};
  sink_.Send(r, nullptr);
}

void KetlarBoard::OnStreamStart() {
  switch (traits_.stream_start) {
    // Such a board gets no request here; its output is already on from the start-up and the
    // window.
    case KetlarBoardTraits::StreamStart::kNone: return;
    case KetlarBoardTraits::StreamStart::kRestartThenPixelFormat:
      WriteSensor(kRegResetControl, kOutputOn);
      sink_.Wait(300);
      PixelFormatRequest(0);
      return;
    case KetlarBoardTraits::StreamStart::kPixelFormat:
      sink_.Wait(300);
      PixelFormatRequest(RunValue());
      return;
  }
}

void KetlarBoard::SetBitDepth(bool high) {
  if (!traits_.high_bit_depth) return;
  high_bit_depth_ = high;
  PixelFormatRequest(RunValue());
  WriteExposure(held_exposure_, true);
}

bool KetlarBoard::SetSpeed(uint32_t level) {
  // Clamped before narrowing; otherwise 65536 would turn into speed 0.
  const uint16_t v = static_cast<uint16_t>(std::min<uint32_t>(level, kKetlarMaxSpeed));
  const bool changed = v != speed_;
  speed_ = v;
  return changed;
}

void KetlarBoard::WriteRunRegister(uint16_t n, const KetlarRect& requested_roi, uint32_t exposure_us,
                                   uint32_t gain_percent) {
  if (!traits_.board_trigger) return;
  // Run value 0 holds the board and leaves the sensor as it is. The other values restart the
  // sensor fully, at the resolution PrepareStream last set, before the board is released.
  if (n == 0) {
    PixelFormatRequest(0);
    return;
  }
  held_exposure_ = exposure_us;
  long_exposure_ = exposure_us > kKetlarLongExposureUs;
  InitSensor();
  ApplyWindow(requested_roi);
  WriteGain(gain_percent);
  WriteSensor(kRegResetControl, kOutputOn);
  sink_.Wait(n == 0xFFFF ? 10 : 300);
  PixelFormatRequest(1);
}

bool KetlarBoard::ApplyTriggerMode(bool trigger_mode, const KetlarRect& requested_roi, uint32_t exposure_us,
                                   uint32_t gain_percent) {
  if (!traits_.board_trigger) return true;
  trigger_mode_ = trigger_mode;
  // Entering trigger mode holds the board until a frame is asked for; leaving it restarts the
  // sensor with 0xFFFF, which shortens the final wait to 10 ms.
  WriteRunRegister(trigger_mode ? 0 : 0xFFFF, requested_roi, exposure_us, gain_percent);
  sink_.Wait(20);
  uint8_t status = 0;
  // The result reflects this last request alone, not the writes before it.
  return sink_.Send({kDmaClearRequest, true, false, 0, 0, 1}, &status) && status == kWriteSensorOk;
}

void KetlarBoard::Shutdown() {
  WriteSensor(kRegResetControl, kResetSensor);
  // Set in the KMA and KMAV3 rows, the two with the full start-up.
  if (traits_.shutdown_stop_output) WriteSensor(kRegResetControl, kOutputOff);
  sink_.Wait(traits_.shutdown_wait_ms);
}

}   // namespace zv::models::ketlar

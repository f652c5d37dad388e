// The Ketlar sensor boards (one 1280 x 960 CMOS sensor behind a USB bridge, seven variants): sensor register
// protocol, start-up, clocks and line length, exposure, gain, window, pixel format and the V3 boards' run
// control, all expressed as requests into a BoardRequestSink. Opening the device, the frame read loop and the
// camera object sit on top of this class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/core/transport/board_requests.h"
#include "driver/models/ketlar/ketlar_sequencer.h"

namespace zv::models::ketlar {

enum class KetlarBoardKind : uint8_t { kKMA, kKMAV3, kKMB, kKMBV3, kKPB, kKPBV2, kKPBV3 };

// What sets one board apart from the family.
struct KetlarBoardTraits {
  bool full_startup;              // reset, sequencer table and analogue set-up (KMA, KMAV3)
  uint32_t chip_id_wait_ms;       // between reads of the chip identification
  uint32_t reset_wait_ms;         // after the reset of the short start-up
  bool output_on_after_startup;   // first colour generation: 20 ms, then the output stays on
  bool digital_gain;              // 0x305E carries the gain between analogue steps
  bool board_trigger;             // V3: request 34 runs and holds the board, single-frame trigger
  bool high_bit_depth;            // 12-bit output possible
  bool short_window_waits;        // window programming waits 20 ms then restarts, nothing after
  enum class StreamStart : uint8_t { kNone, kPixelFormat, kRestartThenPixelFormat } stream_start;
  bool shutdown_stop_output;   // shutdown writes 0x10D8 after the reset
  uint32_t shutdown_wait_ms;
};

const KetlarBoardTraits& GetKetlarBoardTraits(KetlarBoardKind kind);

struct KetlarRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const KetlarRect&) const = default;
  bool empty_rect() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

inline constexpr uint8_t kKetlarReadSensorRequest = 10;
inline constexpr uint8_t kKetlarWriteSensorRequest = 11;   // "bFX2WriteSensor"
inline constexpr uint8_t kKetlarPixelFormatRequest = 34;
inline constexpr uint8_t kDmaClearRequest = 42;   // "bFX3DMAClear"
inline constexpr uint8_t kWriteSensorOk = 8;

inline constexpr uint16_t kKetlarChipId = 0x2402;
inline constexpr uint32_t kKetlarMinExposureUs = 180;
inline constexpr uint32_t kKetlarMaxExposureUs = 800000000;
inline constexpr uint32_t kKetlarDefaultExposureUs = 85000;
inline constexpr uint32_t kKetlarLongExposureUs = 89000000;   // above this the slow long-exposure clock runs
inline constexpr uint16_t kKetlarMaxSpeed = 4;
inline constexpr uint16_t kKetlarLongLineLength = 0xFFFE;
inline constexpr uint32_t kKetlarPacketLines = 128;
inline constexpr uint32_t kKetlarFrameWaitMs = 830000;

// Register values of the start-up and output control.
inline constexpr uint16_t kRegResetControl = 0x301A;
inline constexpr uint16_t kResetSensor = 0x0001;
inline constexpr uint16_t kOutputOff = 0x10D8;
inline constexpr uint16_t kOutputOn = 0x10DE;

struct KetlarSize {
  uint32_t width, height;
};
inline constexpr KetlarSize kKetlarSizes[2] = {{1280, 960}, {640, 480}};

// Analogue gain step 0..7 of a gain in percent.
uint16_t GainStep(uint32_t percent);
// Value of the digital gain register 0x305E: the rest of the gain above the analogue step, 5 fractional bits.
uint16_t KetlarDigitalGain(uint32_t percent);

// Pixel clock divider P and line length of the normal clock mode.
struct KetlarClockRow {
  uint16_t p;
  uint16_t line_length;
};
KetlarClockRow KetlarNormalClocks(uint32_t resolution, uint16_t speed, uint32_t window_width, bool high_bit_depth);

// Bytes of one frame: the window's pixels (or the full resolution), doubled in 12-bit mode.
size_t KetlarFrameBytes(uint32_t resolution, const KetlarRect& hardware_roi, bool high_bit_depth);
// Packet of the read loop: 128 lines of the resolution width.
inline uint32_t KetlarPacketBytes(uint32_t resolution) {
  return kKetlarSizes[resolution > 1 ? 1 : resolution].width * kKetlarPacketLines;
}
struct KetlarPacketPlan {
  size_t full_packets;
  size_t last_packet_bytes;   // 0: the frame ends with a zero-length packet
};
KetlarPacketPlan KetlarPackets(size_t frame_bytes, uint32_t packet_bytes);

// 12-bit frames: each little-endian word rotated left by 4 bits, in place; a trailing odd byte is left alone.
void KetlarUnpack12(uint8_t* data, size_t bytes);

// Left and top down to even, right and bottom up to even.
KetlarRect KetlarAlignRoi(const KetlarRect& requested);

class KetlarBoard {
 public:
  KetlarBoard(KetlarBoardKind kind, BoardRequestSink& sink, uint16_t speed);

  KetlarBoardKind kind() const { return kind_; }
  const KetlarBoardTraits& traits() const { return traits_; }

  bool WriteSensor(uint16_t reg, uint16_t value);
  bool ReadSensor(uint16_t reg, uint16_t* value);

  // Chip identification and the board's start-up sequence; always 1.
  int InitSensor();
  void WriteClocks(uint32_t resolution, uint16_t speed, bool long_exposure);
  uint16_t ExposureToLines(uint32_t us, uint16_t speed);
  // Writes the exposure when forced or changed; `us` is the processor's time after mains rounding.
  void WriteExposure(uint32_t us, bool force);
  void WriteGain(uint32_t percent);
  // Programs clocks, line length and window for an aligned rectangle, then rewrites the exposure.
  void ApplyRoi(const KetlarRect& rect);
  // Aligns the requested window, programs it and returns the hardware rectangle.
  KetlarRect ApplyWindow(const KetlarRect& requested);

  // The register part of preparing a stream: resolution, start-up, window, exposure and gain.
  KetlarRect PrepareStream(uint32_t resolution, const KetlarRect& requested_roi, uint32_t exposure_us,
                           uint32_t gain_percent);
  // Right after the generic start request on the grab thread.
  void OnStreamStart();
  // Caller then sets the ROI-changed flag so that the clocks of the new depth are programmed before the next frame.
  void SetBitDepth(bool high);
  // Stores the level (clamped to 4); true when it changed and the window must be reprogrammed.
  bool SetSpeed(uint32_t level);

  // V3 boards: n = 0 holds the board; otherwise the sensor is started again and runs one frame.
  void WriteRunRegister(uint16_t n, const KetlarRect& requested_roi, uint32_t exposure_us, uint32_t gain_percent);
  // V3 boards, after the trigger mode changed while streaming; the DMA clear follows.
  bool ApplyTriggerMode(bool trigger_mode, const KetlarRect& requested_roi, uint32_t exposure_us,
                        uint32_t gain_percent);
  void Shutdown();

  void set_trigger_mode(bool on) { trigger_mode_ = on; }
  void set_high_bit_depth(bool on) { high_bit_depth_ = on && traits_.high_bit_depth; }
  void set_held_exposure(uint32_t us) { held_exposure_ = us; }

  uint32_t resolution() const { return resolution_; }
  uint16_t speed() const { return speed_; }
  uint32_t line_length() const { return line_length_; }
  uint32_t line_length_written() const { return line_length_written_; }
  bool long_exposure() const { return long_exposure_; }
  uint32_t window_width() const { return window_width_; }
  bool high_bit_depth() const { return high_bit_depth_; }
  bool trigger_mode() const { return trigger_mode_; }

 private:
  void PixelFormatRequest(uint16_t value);
  uint16_t RunValue() const { return traits_.board_trigger && !trigger_mode_ ? 1 : 0; }

  KetlarBoardKind kind_;
  const KetlarBoardTraits& traits_;
  BoardRequestSink& sink_;
  uint32_t resolution_ = 0;
  uint16_t speed_;
  uint32_t line_length_ = 2700;
  uint32_t line_length_written_ = 2700;
  bool long_exposure_ = false;
  uint32_t window_width_ = 0;
  bool high_bit_depth_ = false;
  bool trigger_mode_ = false;
  uint32_t held_exposure_ = kKetlarDefaultExposureUs;
  bool exposure_applied_ = false;
  uint32_t applied_exposure_ = 0;
};

}   // namespace zv::models::ketlar

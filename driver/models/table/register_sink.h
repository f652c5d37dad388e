// The recording sink that the models' register sequences write into. Each model describes its board
// traffic as a sequence of these calls; the transport class replays them against the device, tests
// record them. Results of the writes are handed back so that a sequence can stop where the board
// requires it (the CCD table load); most sequences ignore them, as the boards do.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::models {

class RegisterSink {
 public:
  virtual ~RegisterSink() = default;
  // A Sony sensor register written over the USB controller's I2C bus (one byte).
  virtual bool WriteSensor(uint16_t reg, uint8_t value) = 0;
  // A 16-bit FPGA register of the board.
  virtual bool WriteFpga(uint16_t reg, uint16_t value) = 0;
  // A CCD signal-processor register (12-bit address, 24-bit value).
  virtual bool WriteBoardRegister(uint32_t reg, uint32_t value) = 0;
  // The board's readout-mode request (0 full, 1 binned) and bit-depth request (1 high, 0 eight bits).
  virtual bool WriteSonyMode(uint16_t mode) = 0;
  virtual bool WriteSonyBitdepth(uint16_t high) = 0;
  // A plain vendor request without data (host to device).
  virtual bool SendRequest(uint8_t request, uint16_t value, uint16_t index) = 0;
  // Discard the frames the board has queued.
  virtual void DmaClear() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// One recorded call of a RegisterSink.
struct RegisterOp {
  enum Kind : uint8_t { Sensor, Fpga, Board, Mode, BitDepth, Request, DmaClear, Wait };
  Kind kind;
  uint32_t address;   // register, request code; 0 where the call has none
  uint32_t value;     // value, milliseconds for Wait
  bool operator==(const RegisterOp&) const = default;
};

// Records every call; answers every write with `result` unless `failAt` selects one write to fail.
class RecordingSink final : public RegisterSink {
 public:
  std::vector<RegisterOp> ops;
  bool result = true;
  long failAt = -1;   // index in `ops` of the write that answers false

  bool WriteSensor(uint16_t reg, uint8_t value) override { return Add(RegisterOp::Sensor, reg, value); }
  bool WriteFpga(uint16_t reg, uint16_t value) override { return Add(RegisterOp::Fpga, reg, value); }
  bool WriteBoardRegister(uint32_t reg, uint32_t value) override { return Add(RegisterOp::Board, reg, value); }
  bool WriteSonyMode(uint16_t mode) override { return Add(RegisterOp::Mode, 0, mode); }
  bool WriteSonyBitdepth(uint16_t high) override { return Add(RegisterOp::BitDepth, 0, high); }
  bool SendRequest(uint8_t request, uint16_t value, uint16_t index) override {
    return Add(RegisterOp::Request, request, (uint32_t(index) << 16) | value);
  }
  void DmaClear() override { ops.push_back({RegisterOp::DmaClear, 0, 0}); }
  void Sleep(uint32_t ms) override { ops.push_back({RegisterOp::Wait, 0, ms}); }

 private:
  bool Add(RegisterOp::Kind kind, uint32_t address, uint32_t value) {
    ops.push_back({kind, address, value});
    if (failAt >= 0 && long(ops.size()) - 1 == failAt) return false;
    return result;
  }
};

// MulDiv of the Win32 API: a * b / c rounded half away from zero in 64-bit intermediate precision,
// -1 when c is 0 or the result does not fit 32 bits.
constexpr int32_t MulDiv32(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t num = int64_t(a) * b;
  bool negative = (num < 0) != (c < 0);
  uint64_t n = num < 0 ? uint64_t(-num) : uint64_t(num);
  uint64_t d = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  uint64_t q = (n + d / 2) / d;
  if (q > uint64_t(INT32_MAX) + (negative ? 1 : 0)) return -1;
  return negative ? int32_t(-int64_t(q)) : int32_t(q);
}

}   // namespace zv::models

// The firmware of one simulated board behind the SimulatedCamera core. The core answers what every board
// shares (run state, self-check and challenge, status, stored block, DMA clear, guide pulses, device data
// and memory) and runs the bulk stream; a board answers its own vendor requests, keeps its sensor state
// and lays out the bytes of one frame as the bulk transfers it sends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/transport/usb_device.h"

// Sensor timing and state as the board's registers set them.
struct SimSensorState {
  uint32_t width, height, bytesPerPixel;
  uint32_t lineLength, frameLines, exposureLines;
  double exposureUs, framePeriodUs, gainLinear;
  bool streaming;
  uint32_t binning = 1;   // sensor cells per output sample along each axis
};

// One vendor request as the board sees it, with the core's keying state.
struct SimRequest {
  const EzusbVendorRequest& record;
  uint8_t* data;   // data stage, `length` bytes (may be null when length is 0)
  uint32_t length;
  bool keyed;     // the self-check has stored a scramble key
  uint16_t key;   // that key (0 before the self-check)
  uint8_t runState;
};

// How a board answered: handled (with `returned` bytes), refused (the control pipe stalls), or not its request.
struct SimAnswer {
  enum Kind { kHandled, kRefused, kNotMine } kind = kNotMine;
  uint32_t returned = 0;
  uint32_t error = 0;

  static SimAnswer Handled(uint32_t returned) { return {kHandled, returned, 0}; }
  static SimAnswer Refused(uint32_t error = kUsbErrorGenFailure) { return {kRefused, 0, error}; }
  static SimAnswer NotMine() { return {}; }
  // Copies `reply` into the data stage (as much as it holds) and answers handled.
  static SimAnswer Reply(const SimRequest& request, std::initializer_list<uint8_t> reply);
};

// The bytes of one frame and the bulk transfers they go out in. `transfers` lists transfer sizes in order
// (a 0 is a zero-length packet) and must add up to the byte count; empty means one transfer of all the
// bytes, followed by a zero-length packet when it ends on a read boundary.
struct SimFrame {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> transfers;
  uint32_t number = 0;   // the frame number the board stamped in it
};

class SimBoard {
 public:
  virtual ~SimBoard() = default;

  // Board-specific requests; called with the camera's lock held, before the common requests.
  virtual SimAnswer Request(const SimRequest& request) = 0;
  // Sensor state for the current registers and run state (`streaming` only as far as the board goes).
  virtual SimSensorState Sensor(uint8_t runState) const = 0;
  // Renders frame `number` for `state` into `frame`; called without the lock on the streamer thread, so it
  // may read only `state` and what the board never changes after construction.
  virtual void RenderFrame(const SimSensorState& state, uint32_t number, SimFrame& frame) = 0;
  // Called with the lock held once frame `number` is queued for sending (a one-shot still read can end here).
  virtual void FrameQueued(uint32_t /*number*/) {}
  // A sensor or board register for inspection by tests (0 when the board has none there).
  virtual uint8_t Register(uint16_t /*address*/) const { return 0; }
  // Version strings of requests 30 and 31.
  virtual const char* FirmwareVersion() const { return "SIM-FW 1.0"; }
  virtual const char* HardwareVersion() const { return "SIM-HW 1.0"; }
};

// A registered board: model name (as ZV_SIMULATED_CAMERAS names it), the USB product id of its model's first
// table row, and its factory.
struct SimBoardModel {
  const char* name;
  uint16_t productId;
  std::unique_ptr<SimBoard> (*create)();
};

// Every registered board (driver/core/simulator/sim_boards.cpp) and the look-up by model name.
const std::vector<SimBoardModel>& SimBoardModels();
const SimBoardModel* FindSimBoardModel(const std::string& name);

// The simulated camera: a firmware model behind the transport's device I/O seam. The core here answers the
// requests every board shares (run state, self-check and challenge, status, versions, stored block, DMA
// clear, guide pulses, device data and memory) and streams the frames its board (sim_board.h) renders, at
// the sensor's timing, through the same overlapped bulk reads a real camera serves. Requests neither knows
// are logged and refused. Faults can be injected to exercise the transport's recovery.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/simulator/sim_board.h"
#include "driver/core/transport/usb_device.h"

// The reference board (registered as "Ombrel48362KPA").
const SimBoardModel& SimOmbrel48362KPA();

struct SimFaults {
  int shortPackets = 0;           // next reads deliver fewer bytes than the packet holds
  int brokenSyncs = 0;            // next frames start part-way through (the host misses their start)
  bool stallUntilReset = false;   // no bulk data until the pipe is reset
  int readErrors = 0;             // next reads fail with ERROR_GEN_FAILURE, the device stays
  bool vanished = false;          // the device left: every request and read fails
};

class SimulatedCamera {
 public:
  explicit SimulatedCamera(const SimBoardModel& model);
  ~SimulatedCamera();
  SimulatedCamera(const SimulatedCamera&) = delete;
  SimulatedCamera& operator=(const SimulatedCamera&) = delete;

  const SimBoardModel& model() const { return model_; }

  // A new handle on the device, as an open of its path gives.
  std::unique_ptr<UsbDevice> OpenHandle(bool kernelDriverPath = true);

  // Fault injection and inspection (thread-safe).
  void InjectFaults(const SimFaults& faults);
  void Vanish();
  uint8_t Register(uint16_t address);
  std::vector<EzusbVendorRequest> UnexpectedRequests();
  // Runs `look` on the board's firmware with the lock held (for tests of a board's own state).
  void InspectBoard(const std::function<void(SimBoard&)>& look);   // requests refused as unknown, oldest first
  uint32_t FramesSent();
  uint32_t LastFrameNumberSent();   // the trailer number of the frame sent last
  // Sensor overruns: the numbers of the frames the sensor replaced by a newer one because the host had not
  // begun to read them in time, oldest first (the latest 256), as a real sensor loses them when the host is
  // late.
  std::vector<uint32_t> OverrunFrames();
  // For tests that count every frame: with back pressure the sensor holds a finished frame until the host
  // begins to read it instead of replacing it, so a host starved of processor time slows the stream but
  // loses nothing; frames still come no faster than the frame period.
  void SetBackPressure(bool on);
  double RenderCpuSeconds();   // processor time the streamer thread spent rendering frames
  uint32_t ResetCount();
  void SetStoredBlock(const std::vector<uint8_t>& block);
  void SetGenuine(bool genuine);

  // Sensor state as the board's registers set it.
  using SensorState = SimSensorState;
  SensorState Sensor();

  // Renders the bytes of one frame as the board lays them out. Public so that its cost can be measured
  // apart from the transport.
  void RenderFrame(const SensorState& state, uint32_t frameNumber, std::vector<uint8_t>& out);

 private:
  friend class SimHandle;
  friend class SimStopEvent;
  struct Read {
    uint8_t* buffer = nullptr;
    uint32_t length = 0, bytes = 0, error = 0;
    bool pending = false, done = false;
    uint64_t order = 0;
  };

  bool Control(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned, uint32_t* error);
  uint32_t StartRead(int slot, void* buffer, uint32_t length);
  uint32_t ReadResult(int slot, uint32_t* bytes);
  int WaitReads(const int* slots, int count, bool waitAll, class UsbStopEvent* stop, uint32_t timeoutMs);
  void AbortReads(uint32_t error);
  void ResetPipe();
  void ServeReadsLocked();
  SensorState SensorLocked() const;
  void StreamLoop();
  void StartFrameLocked();

  const SimBoardModel& model_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::thread streamer_;
  bool quit_ = false;

  // Firmware state.
  std::unique_ptr<SimBoard> board_;
  uint16_t scrambleKey_ = 0;
  bool keyed_ = false;
  bool genuine_ = true;
  uint8_t runState_ = 0;
  uint8_t challenge_[16] = {};
  std::vector<uint8_t> storedBlock_, memory_, deviceData_;
  uint64_t guideEndMs_ = 0;
  SimFaults faults_;
  uint32_t resetCount_ = 0;
  std::vector<EzusbVendorRequest> unexpected_;

  // Bulk stream: the frame being sent, the next one, and the reads waiting for data.
  Read reads_[UsbDevice::kMaxSlots];
  uint64_t readOrder_ = 0;
  SimFrame sending_, next_;
  size_t sendOffset_ = 0;
  size_t transferIndex_ = 0;
  uint32_t transferLeft_ = 0;   // bytes of the current transfer still to send
  bool implicitTransfer_ = false;
  bool sendingActive_ = false, nextReady_ = false, zeroLengthOwed_ = false;
  uint32_t framesSent_ = 0;
  uint32_t lastNumberSent_ = 0;
  std::vector<uint32_t> overruns_;
  bool backPressure_ = false;
  uint32_t frameNumber_ = 0;
  double renderCpuSeconds_ = 0;
};

// The cameras the setting asks to simulate: ZV_SIMULATED_CAMERAS is a comma-separated list of model names,
// "none" (or empty) for none; without it one camera of the reference model is simulated when no real camera
// is present. Each gets a device id "sim:<model>-<n>" that OpenUsbDevice opens.
struct SimulatedCameraEntry {
  std::u16string deviceId;
  const SimBoardModel* model;
};
std::vector<SimulatedCameraEntry> EnumerateSimulatedCameras(bool realCamerasPresent);
// The firmware model behind a simulated device id (created on first use), or null.
std::shared_ptr<SimulatedCamera> FindSimulatedCamera(const std::u16string& deviceId);
// Makes OpenUsbDevice answer "sim:" ids; idempotent.
void RegisterSimulatedCameraOpener();

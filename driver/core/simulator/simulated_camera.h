// The simulated camera: a firmware model behind the transport's device I/O seam. It answers the vendor
// requests the boards send (run state, self-check and challenge, status, versions, stored block, sensor
// register reads and writes, readout mode and bit depth, guide pulses, device memory), keeps the sensor
// state they set, and streams Bayer frames of a moving test scene at the sensor's timing through the same
// overlapped bulk reads a real camera serves. Faults can be injected to exercise the transport's recovery.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/transport/usb_device.h"

// One simulated board family: what the firmware model needs to know about the camera it plays.
struct SimBoardModel {
  const char* name;   // model name as used by ZV_SIMULATED_CAMERAS
  uint16_t productId;
  struct Mode {
    uint32_t width, height, minFrameLines;
  } modes[2];
  double pixelClockMHz;   // lines x line length / clock = time
  uint32_t sensorBits;    // sample depth at high bit depth
};

const SimBoardModel& SimOmbrel48362KPA();
const SimBoardModel* FindSimBoardModel(const std::string& name);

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
  uint32_t FramesSent();
  uint32_t LastFrameNumberSent();   // the trailer number of the frame sent last
  double RenderCpuSeconds();        // processor time the streamer thread spent rendering frames
  uint32_t ResetCount();
  void SetStoredBlock(const std::vector<uint8_t>& block);
  void SetGenuine(bool genuine);

  // Sensor state as the registers set it.
  struct SensorState {
    uint32_t width, height, bytesPerPixel;
    uint32_t lineLength, frameLines, exposureLines;
    double exposureUs, framePeriodUs, gainLinear;
    bool streaming;
  };
  SensorState Sensor();

  // Renders one frame of the test scene (width x height samples at the given depth, then 4 trailer
  // bytes). Public so that its cost can be measured apart from the transport.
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
  void WriteSensorLocked(uint16_t reg, uint8_t value);

  const SimBoardModel& model_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::thread streamer_;
  bool quit_ = false;

  // Firmware state.
  std::vector<uint8_t> registers_;   // sensor registers 0x3000..0x33FF
  uint16_t scrambleKey_ = 0;
  bool keyed_ = false;
  bool genuine_ = true;
  uint8_t runState_ = 0;
  uint32_t readoutMode_ = 0;
  bool highBitDepth_ = false;
  uint8_t challenge_[16] = {};
  std::vector<uint8_t> storedBlock_, memory_, deviceData_;
  uint64_t guideEndMs_ = 0;
  SimFaults faults_;
  uint32_t resetCount_ = 0;

  // Bulk stream: the frame being sent, the next one, and the reads waiting for data.
  Read reads_[UsbDevice::kMaxSlots];
  uint64_t readOrder_ = 0;
  std::vector<uint8_t> sending_, next_;
  size_t sendOffset_ = 0;
  bool sendingActive_ = false, nextReady_ = false, zeroLengthOwed_ = false;
  uint32_t framesSent_ = 0;
  uint32_t lastNumberSent_ = 0;
  uint32_t frameNumber_ = 0;
  double renderCpuSeconds_ = 0;

  // Pre-rendered scene: reflectance mosaic wider than the frame so that it can pan, and a noise table.
  std::vector<uint16_t> scene_;
  uint32_t sceneWidth_ = 0, sceneHeight_ = 0;
  std::vector<int16_t> noise_;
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

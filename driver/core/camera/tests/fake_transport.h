// A recording fake of a model transport for the camera object's tests. It records the requests and
// sensor writes it receives and streams synthetic frames of Bayer phase 3 ("GRBG": G B / R G in memory
// rows, as the pipeline reads that phase) the way a board transport does: a frame
// read takes one frame period, ends with kReadFrameStopped as soon as the stop event is set, and fills
// width x height samples (two bytes at high bit depth, 12 bits significant) and then the frame number
// in the 4 trailing bytes. Scripted results (dropped, failed, recoverable reads) and a stalled sensor
// (no frame ever comes, as with a trigger that never arrives) stand in for the faults of a device.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/core/camera/camera_transport.h"

class FakeStopEvent : public UsbStopEvent {
 public:
  void Set() override {
    std::lock_guard<std::mutex> hold(lock_);
    set_ = true;
    cv_.notify_all();
  }
  void Reset() override {
    std::lock_guard<std::mutex> hold(lock_);
    set_ = false;
  }
  bool IsSet() const override {
    std::lock_guard<std::mutex> hold(lock_);
    return set_;
  }
  // True when the event was set within `ms`.
  bool WaitFor(uint32_t ms) {
    std::unique_lock<std::mutex> hold(lock_);
    return cv_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return set_; });
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

// Sample values of the synthetic frame: a mosaic whose sites carry fixed levels, the same on every
// frame, so that processed images are predictable.
struct FakeFrameLevels {
  uint16_t red = 200, green = 120, blue = 60;   // 8-bit levels; 12-bit samples are 16 times these
};

struct FakeTransport : CameraTransport {
  struct Request {
    uint8_t request;
    uint16_t value, index, length;
    bool in;
  };
  struct Size {
    uint32_t width, height;
  };

  explicit FakeTransport(std::vector<Size> sizes = {{1920, 1200}, {960, 600}}) : sizes_(std::move(sizes)) {}

  // Recorded traffic (written under `lock`; read by tests with the streaming threads stopped, or
  // through Calls()).
  std::mutex lock;
  std::vector<Request> requests;
  std::vector<uint32_t> exposures;
  std::vector<uint16_t> gains;
  std::vector<std::pair<unsigned, unsigned>> guides;
  std::vector<std::string> calls;   // streaming calls in order: "select 0 8", "switch 1 keep", ...
  TransportRect roi{};
  uint16_t speed = 2;
  bool ready = true;
  std::atomic<bool> open{true};   // brought up (by EnsureReady or SelectResolution); CloseDevice closes it
  std::atomic<int> ensureCalls{0};
  bool sensorStarts = true;   // SelectResolution succeeds
  bool restartOnSpeed = false;
  bool hardwareWindow = false;   // the board reads the region as a sensor window
  TransportRect lyingWindow{};   // a window the board claims whatever the region (a faulty board)
  std::vector<uint8_t> storedBlock;
  std::vector<uint8_t> written;

  // Streaming state and faults.
  std::atomic<uint32_t> framePeriodMs{2};
  std::atomic<bool> stalled{false};   // reads wait for their time-out (or the stop event)
  std::deque<int> scriptedResults;    // next read results (0, -1, -3, -4) before normal frames
  std::atomic<uint32_t> framesRead{0};
  std::atomic<int> readsInProgress{0};
  std::atomic<unsigned> index{0};
  std::atomic<bool> high{false};
  std::atomic<bool> roiChanged{false};
  TransportRect currentRoi{};
  FakeFrameLevels levels;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
  }
  size_t CountCalls(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  uint32_t FrameBytes(unsigned at, bool sixteen) const {
    return sizes_[at].width * sizes_[at].height * (sixteen ? 2 : 1) + 4;
  }

  bool EnsureReady() override {
    ++ensureCalls;
    if (ready) open = true;
    return ready;
  }
  bool IsReady() const override { return open; }
  int VendorRequest(uint8_t r, uint16_t v, uint16_t i, void*, uint16_t l, bool in) override {
    std::lock_guard<std::mutex> hold(lock);
    requests.push_back({r, v, i, l, in});
    return l;
  }
  int ReadStoredBlock(uint8_t* buffer, size_t capacity) override {
    const size_t n = std::min(capacity, storedBlock.size());
    if (n) std::memcpy(buffer, storedBlock.data(), n);
    return static_cast<int>(n);
  }
  int WriteStoredBlock(const uint8_t* data, size_t size) override {
    written.assign(data, data + size);
    return 0;
  }
  int ReadVersionString(int which, char* text, size_t capacity) override {
    // The device fills the whole buffer: a text as long as it comes without its terminator.
    const char* version = which ? "HW-2" : "FW-1.0.7-a-very-long-text";
    std::memcpy(text, version, std::min(std::strlen(version) + 1, capacity));
    return 0;
  }
  bool SetRequestedRoi(const TransportRect& rect) override {
    std::lock_guard<std::mutex> hold(lock);
    if (rect == roi) return false;
    roi = rect;
    roiChanged = true;
    return true;
  }
  TransportRect RequestedRoi() override {
    std::lock_guard<std::mutex> hold(lock);
    return roi;
  }
  void ClearRoi() override {
    std::lock_guard<std::mutex> hold(lock);
    roi = currentRoi = {};
    roiChanged = false;
  }
  bool RoiChanged() override { return roiChanged; }
  int Trigger(uint16_t count) override {
    Record("board-trigger " + std::to_string(count));
    return 0;
  }
  void ApplyTriggerMode(int mode) override { Record("trigger-mode " + std::to_string(mode)); }
  uint16_t Speed() override { return speed; }
  void ApplySpeed(uint16_t level) override {
    if (level != speed) Record("speed " + std::to_string(level));
    speed = level;
  }
  bool RestartOnSpeedChange() override { return restartOnSpeed; }
  unsigned BoardType() override { return 1; }
  void WriteExposure(uint32_t us) override {
    std::lock_guard<std::mutex> hold(lock);
    exposures.push_back(us);
  }
  void WriteGain(uint16_t g) override {
    std::lock_guard<std::mutex> hold(lock);
    gains.push_back(g);
  }
  int ST4Guide(unsigned d, unsigned ms) override {
    guides.push_back({d, ms});
    return 0;
  }

  bool SelectResolution(unsigned at, bool sixteen) override {
    Record("select " + std::to_string(at) + (sixteen ? " 16" : " 8"));
    if (!ready || !sensorStarts || at >= sizes_.size()) return false;
    open = true;
    index = at;
    high = sixteen;
    return true;
  }
  bool SwitchResolution(unsigned at, bool keepBrightness) override {
    Record("switch " + std::to_string(at) + (keepBrightness ? " keep" : ""));
    if (at >= sizes_.size()) return false;
    index = at;
    return true;
  }
  void SetBitDepth(bool sixteen) override {
    Record(sixteen ? "depth 16" : "depth 8");
    high = sixteen;
  }
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return std::make_unique<FakeStopEvent>(); }
  bool StartStream() override {
    Record("start");
    return true;
  }
  void TakeRoiForFrame(TransportRect* frameRoi, TransportRect* frameRect) override {
    std::lock_guard<std::mutex> hold(lock);
    if (roiChanged.exchange(false)) currentRoi = roi;
    *frameRoi = currentRoi;
    *frameRect = !lyingWindow.empty() ? lyingWindow : hardwareWindow ? currentRoi : TransportRect{};
  }
  int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t frameBytes, uint32_t timeoutMs) override {
    struct Busy {
      std::atomic<int>& n;
      explicit Busy(std::atomic<int>& c) : n(c) { ++n; }
      ~Busy() { --n; }
    } busy(readsInProgress);
    auto* event = dynamic_cast<FakeStopEvent*>(stop);
    const bool stall = stalled;
    const uint32_t wait = stall ? timeoutMs : framePeriodMs.load();
    if (event ? event->WaitFor(wait) : (Sleep(wait), false)) return kReadFrameStopped;
    if (stall) return kReadFrameTimeout;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!scriptedResults.empty()) {
        const int result = scriptedResults.front();
        scriptedResults.pop_front();
        return result;
      }
    }
    // The frame a real board would send for its programmed resolution, depth and window.
    uint32_t w = sizes_[index].width, h = sizes_[index].height;
    TransportRect window;
    {
      std::lock_guard<std::mutex> hold(lock);
      window = hardwareWindow ? currentRoi : TransportRect{};
    }
    if (!window.empty()) w = static_cast<uint32_t>(window.width()), h = static_cast<uint32_t>(window.height());
    const bool sixteen = high;
    if (frameBytes != w * h * (sixteen ? 2 : 1) + 4) return kReadFrameTimeout;   // a length the board never sends
    Fill(destination, w, h, sixteen);
    const uint32_t number = framesRead++;
    std::memcpy(destination + frameBytes - 4, &number, 4);
    return kReadFrameComplete;
  }
  void CloseDevice() override {
    Record("close");
    open = false;
  }

  // The synthetic mosaic of phase 3 ("GRBG") in memory-row order: G B / R G.
  void Fill(uint8_t* out, uint32_t w, uint32_t h, bool sixteen) const {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint16_t v = (y & 1) == (x & 1) ? levels.green : (y & 1) ? levels.red : levels.blue;
        if (sixteen) {
          const uint16_t s = static_cast<uint16_t>(v * 16);
          std::memcpy(out + 2 * (static_cast<size_t>(y) * w + x), &s, 2);
        } else {
          out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
        }
      }
  }

 private:
  static void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void Record(std::string call) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(std::move(call));
  }
  std::vector<Size> sizes_;
};

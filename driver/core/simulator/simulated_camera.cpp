#include "driver/core/simulator/simulated_camera.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

#include "driver/core/transport/scramble.h"

namespace {

constexpr uint16_t kRegBase = 0x3000;
constexpr size_t kRegCount = 0x400;

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

}   // namespace

const SimBoardModel& SimOmbrel48362KPA() {
  static const SimBoardModel kModel{"Ombrel48362KPA", 0x3723, {{1920, 1200, 1320}, {960, 600, 660}}, 150.5, 12};
  return kModel;
}

const SimBoardModel* FindSimBoardModel(const std::string& name) {
  if (name == SimOmbrel48362KPA().name) return &SimOmbrel48362KPA();
  return nullptr;
}

class SimStopEvent : public UsbStopEvent {
 public:
  explicit SimStopEvent(SimulatedCamera* camera) : camera_(camera) {}
  void Set() override {
    std::lock_guard<std::mutex> hold(camera_->lock_);
    set_ = true;
    camera_->changed_.notify_all();
  }
  void Reset() override {
    std::lock_guard<std::mutex> hold(camera_->lock_);
    set_ = false;
  }
  bool IsSet() const override {
    std::lock_guard<std::mutex> hold(camera_->lock_);
    return set_;
  }
  bool set_ = false;   // read under the camera's lock

 private:
  SimulatedCamera* camera_;
};

class SimHandle : public UsbDevice {
 public:
  SimHandle(SimulatedCamera* camera, bool kernel) : camera_(camera), kernel_(kernel) {}
  ~SimHandle() override { ReleaseReads(); }
  bool IsKernelDriver() const override { return kernel_; }
  bool PrepareReads(int slots) override { return slots >= 1 && slots <= kMaxSlots; }
  void ReleaseReads() override { camera_->AbortReads(kUsbErrorOperationAborted); }
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return std::make_unique<SimStopEvent>(camera_); }
  bool ControlRequest(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned,
                      uint32_t* error) override {
    return camera_->Control(record, data, length, returned, error);
  }
  uint32_t StartRead(int slot, void* buffer, uint32_t length) override {
    return camera_->StartRead(slot, buffer, length);
  }
  uint32_t ReadResult(int slot, uint32_t* bytes) override { return camera_->ReadResult(slot, bytes); }
  int WaitReads(const int* slots, int count, bool waitAll, UsbStopEvent* stop, uint32_t timeoutMs) override {
    return camera_->WaitReads(slots, count, waitAll, stop, timeoutMs);
  }
  void ResetPipe() override { camera_->ResetPipe(); }
  void AbortPipe() override { camera_->AbortReads(kUsbErrorOperationAborted); }
  bool QueryDeviceGone(bool* gone) override {
    if (!kernel_) return false;
    std::lock_guard<std::mutex> hold(camera_->lock_);
    *gone = camera_->faults_.vanished;
    return true;
  }

 private:
  SimulatedCamera* camera_;
  bool kernel_;
};

SimulatedCamera::SimulatedCamera(const SimBoardModel& model)
    : model_(model), registers_(kRegCount, 0), storedBlock_(8192, 0), memory_(65536, 0), deviceData_(4096, 0) {
  registers_[0x3000 - kRegBase] = 0x01;   // standby
  registers_[0x3010 - kRegBase] = 0x39;   // board ready
  registers_[0x301B - kRegBase] = 3750 & 0xFF;
  registers_[0x301C - kRegBase] = 3750 >> 8;
  registers_[0x3018 - kRegBase] = model.modes[0].minFrameLines & 0xFF;
  registers_[0x3019 - kRegBase] = (model.modes[0].minFrameLines >> 8) & 0xFF;

  // The scene: colour bars over a vertical gradient, with a bright disc and a fine grid, as a reflectance
  // mosaic (0..1023) in the sensor's Bayer layout (GRBG), 256 pixels wider than the frame so it can pan.
  sceneWidth_ = model.modes[0].width + 256;
  sceneHeight_ = model.modes[0].height;
  scene_.resize(static_cast<size_t>(sceneWidth_) * sceneHeight_);
  static const float kBars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                    {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0.1f, 0.1f, 0.1f}};
  for (uint32_t y = 0; y < sceneHeight_; ++y) {
    float shade = 0.15f + 0.85f * static_cast<float>(y) / sceneHeight_;
    for (uint32_t x = 0; x < sceneWidth_; ++x) {
      int channel = (y & 1) == 0 ? ((x & 1) ? 0 : 1) : ((x & 1) ? 1 : 2);   // GRBG: 0 red, 1 green, 2 blue
      const float* bar = kBars[(x * 8 / sceneWidth_) & 7];
      float r = (0.2f + 0.8f * bar[channel]) * shade;
      float dx = static_cast<float>(x) - sceneWidth_ * 0.5f, dy = static_cast<float>(y) - sceneHeight_ * 0.5f;
      if (dx * dx + dy * dy < 150.f * 150.f) r = 0.95f;
      if (x % 64 == 0 || y % 64 == 0) r *= 0.5f;
      scene_[static_cast<size_t>(y) * sceneWidth_ + x] = static_cast<uint16_t>(std::clamp(r, 0.f, 1.f) * 1023);
    }
  }
  std::mt19937 generator(12345);
  std::normal_distribution<float> normal(0.f, 1.f);
  noise_.resize(1 << 16);
  for (int16_t& n : noise_) n = static_cast<int16_t>(std::lround(normal(generator) * 4.f));

  streamer_ = std::thread([this] { StreamLoop(); });
}

SimulatedCamera::~SimulatedCamera() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
    changed_.notify_all();
  }
  streamer_.join();
}

std::unique_ptr<UsbDevice> SimulatedCamera::OpenHandle(bool kernelDriverPath) {
  return std::make_unique<SimHandle>(this, kernelDriverPath);
}

void SimulatedCamera::InjectFaults(const SimFaults& faults) {
  std::lock_guard<std::mutex> hold(lock_);
  faults_ = faults;
  if (faults.vanished) {
    for (Read& read : reads_)
      if (read.pending && !read.done) read.done = true, read.error = kUsbErrorGenFailure, read.bytes = 0;
  }
  changed_.notify_all();
}

void SimulatedCamera::Vanish() {
  SimFaults faults;
  faults.vanished = true;
  std::lock_guard<std::mutex> hold(lock_);
  faults_ = faults;
  for (Read& read : reads_) {
    if (read.pending && !read.done) read.done = true, read.error = kUsbErrorGenFailure, read.bytes = 0;
  }
  changed_.notify_all();
}

uint8_t SimulatedCamera::Register(uint16_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  return address >= kRegBase && address < kRegBase + kRegCount ? registers_[address - kRegBase] : 0;
}

uint32_t SimulatedCamera::FramesSent() {
  std::lock_guard<std::mutex> hold(lock_);
  return framesSent_;
}

uint32_t SimulatedCamera::LastFrameNumberSent() {
  std::lock_guard<std::mutex> hold(lock_);
  return lastNumberSent_;
}

double SimulatedCamera::RenderCpuSeconds() {
  std::lock_guard<std::mutex> hold(lock_);
  return renderCpuSeconds_;
}

uint32_t SimulatedCamera::ResetCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return resetCount_;
}

void SimulatedCamera::SetStoredBlock(const std::vector<uint8_t>& block) {
  std::lock_guard<std::mutex> hold(lock_);
  std::fill(storedBlock_.begin(), storedBlock_.end(), 0);
  std::copy_n(block.begin(), std::min(block.size(), storedBlock_.size()), storedBlock_.begin());
}

void SimulatedCamera::SetGenuine(bool genuine) {
  std::lock_guard<std::mutex> hold(lock_);
  genuine_ = genuine;
}

SimulatedCamera::SensorState SimulatedCamera::Sensor() {
  std::lock_guard<std::mutex> hold(lock_);
  return SensorLocked();
}

SimulatedCamera::SensorState SimulatedCamera::SensorLocked() const {
  auto reg = [&](uint16_t a) { return static_cast<uint32_t>(registers_[a - kRegBase]); };
  const SimBoardModel::Mode& mode = model_.modes[readoutMode_ ? 1 : 0];
  SensorState s{};
  s.width = mode.width;
  s.height = mode.height;
  s.bytesPerPixel = highBitDepth_ ? 2 : 1;
  s.lineLength = std::max<uint32_t>(reg(0x301B) | reg(0x301C) << 8, 100);
  uint32_t frameLength = reg(0x3018) | reg(0x3019) << 8 | (reg(0x301A) & 1) << 16;
  uint32_t shutter = reg(0x3020) | reg(0x3021) << 8 | (reg(0x3022) & 1) << 16;
  s.frameLines = std::max(frameLength, mode.minFrameLines);
  s.exposureLines = frameLength > shutter + 1 ? frameLength - shutter - 1 : 1;
  const double lineUs = s.lineLength / model_.pixelClockMHz;
  s.exposureUs = s.exposureLines * lineUs;
  s.framePeriodUs = s.frameLines * lineUs;
  s.gainLinear = std::pow(10.0, reg(0x3014) * 0.3 / 20.0);
  s.streaming = runState_ == 3 && reg(0x3000) == 0 && !faults_.vanished;
  return s;
}

void SimulatedCamera::WriteSensorLocked(uint16_t reg, uint8_t value) {
  if (reg < kRegBase || reg >= kRegBase + kRegCount) return;
  if (reg == 0x3010) return;   // read-only board status
  registers_[reg - kRegBase] = value;
  if (reg == 0x3003 && value == 1) registers_[0x3000 - kRegBase] = 1;   // standby until restarted
  changed_.notify_all();
}

bool SimulatedCamera::Control(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned,
                              uint32_t* error) {
  std::lock_guard<std::mutex> hold(lock_);
  *returned = 0;
  auto fail = [&](uint32_t code) {
    *error = code;
    return false;
  };
  if (faults_.vanished) return fail(kUsbErrorGenFailure);
  auto* bytes = static_cast<uint8_t*>(data);
  auto answer = [&](std::initializer_list<uint8_t> reply) {
    uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(reply.size()));
    if (n && !bytes) return fail(kUsbErrorInvalidParameter);
    std::copy_n(reply.begin(), n, bytes);
    *returned = n;
    return true;
  };
  const bool in = record.direction != 0;
  const uint16_t key = keyed_ ? scrambleKey_ : 0;
  const DeviceAuthentication& auth = ProjectDeviceAuthentication();
  const uint8_t code = record.request;

  if (!in && code >= auth.outLow && code <= auth.outHigh) {
    if (length != 16 || !bytes) return fail(kUsbErrorGenFailure);
    std::memcpy(challenge_, bytes, 16);
    *returned = 16;
    return true;
  }
  if (in && code >= auth.inLow && code <= auth.inHigh) {
    if (length < 16 || !bytes) return fail(kUsbErrorGenFailure);
    auth.challengeAnswer(challenge_, bytes);
    if (!genuine_) bytes[0] ^= 0xFF;
    *returned = 16;
    return true;
  }

  switch (code) {
    case 1:
      runState_ = static_cast<uint8_t>(record.value);
      if (runState_ != 3) {
        sendingActive_ = nextReady_ = zeroLengthOwed_ = false;
        sendOffset_ = 0;
      }
      changed_.notify_all();
      return true;
    case 22:
      scrambleKey_ = auth.scrambleKey(record.value);
      keyed_ = true;
      return answer({8, 0});
    case 23: return answer({0, 0});
    case 30: return answer({'O', 'M', 'B', '-', 'F', 'W', ' ', '3', '.', '2'});
    case 31: return answer({'O', 'M', 'B', '-', 'H', 'W', ' ', '1', '.', '1'});
    case 32: {
      uint32_t offset = record.value;
      if (!bytes || offset >= storedBlock_.size()) return fail(kUsbErrorGenFailure);
      uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(storedBlock_.size()) - offset);
      std::memcpy(bytes, storedBlock_.data() + offset, n);
      *returned = n;
      return true;
    }
    case 33: {
      uint32_t offset = record.value;
      if (!bytes || offset + static_cast<uint64_t>(length) > storedBlock_.size()) return fail(kUsbErrorGenFailure);
      std::memcpy(storedBlock_.data() + offset, bytes, length);
      *returned = length;
      return true;
    }
    case 38:
      if (!keyed_) return answer({0});
      WriteSensorLocked(record.index ^ key, static_cast<uint8_t>(record.value ^ key));
      return answer({8});
    case 39: {
      uint16_t reg = record.index;
      uint8_t value = reg >= kRegBase && reg < kRegBase + kRegCount ? registers_[reg - kRegBase] : 0;
      return answer({value, 8});
    }
    case 11: {
      if (!keyed_) return answer({0});
      uint16_t selector = record.index ^ key, value = record.value ^ key;
      if (selector == 0x2000)
        readoutMode_ = value ? 1 : 0;
      else if (selector == 0x0200)
        highBitDepth_ = value != 0;
      else
        return answer({0});
      changed_.notify_all();
      return answer({8});
    }
    case 13:
    case 42: return answer({8});
    case 129: return answer({static_cast<uint8_t>(NowMs() < guideEndMs_ ? 1 : 0)});
    case 130:
    case 131:
    case 132:
    case 133: guideEndMs_ = NowMs() + record.value * 30u + record.index; return true;
    case 134: guideEndMs_ = 0; return true;
    case 235:
    case 236: {
      if (!bytes) return fail(kUsbErrorInvalidParameter);
      uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(deviceData_.size()));
      if (code == 235)
        std::memcpy(bytes, deviceData_.data(), n);
      else
        std::memcpy(deviceData_.data(), bytes, n);
      *returned = n;
      return true;
    }
    case 237: return true;
    case 238:
    case 239: {
      if (!bytes) return fail(kUsbErrorInvalidParameter);
      uint32_t address = record.value;
      uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(memory_.size()) - address);
      if (code == 239)
        std::memcpy(bytes, memory_.data() + address, n);
      else
        std::memcpy(memory_.data() + address, bytes, n);
      *returned = n;
      return true;
    }
    default: return fail(kUsbErrorGenFailure);   // the control pipe stalls on an unknown request
  }
}

uint32_t SimulatedCamera::StartRead(int slot, void* buffer, uint32_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  if (slot < 0 || slot >= UsbDevice::kMaxSlots || !buffer) return kUsbErrorInvalidParameter;
  if (faults_.vanished) return kUsbErrorGenFailure;
  Read& read = reads_[slot];
  if (read.pending) return kUsbErrorInvalidParameter;
  read = Read{static_cast<uint8_t*>(buffer), length, 0, 0, true, false, ++readOrder_};
  if (faults_.readErrors > 0) {
    --faults_.readErrors;
    read.done = true;
    read.error = kUsbErrorGenFailure;
    changed_.notify_all();
    return kUsbErrorIoPending;
  }
  ServeReadsLocked();
  return kUsbErrorIoPending;
}

uint32_t SimulatedCamera::ReadResult(int slot, uint32_t* bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  if (slot < 0 || slot >= UsbDevice::kMaxSlots) return kUsbErrorInvalidParameter;
  Read& read = reads_[slot];
  if (!read.pending) return kUsbErrorInvalidParameter;
  if (!read.done) return kUsbErrorIoPending;
  read.pending = false;
  *bytes = read.bytes;
  return read.error;
}

int SimulatedCamera::WaitReads(const int* slots, int count, bool waitAll, UsbStopEvent* stop, uint32_t timeoutMs) {
  // A stop event of another back end cannot wake this wait: it is then polled every 10 ms.
  auto* stopEvent = dynamic_cast<SimStopEvent*>(stop);
  UsbStopEvent* foreignStop = stopEvent ? nullptr : stop;
  std::unique_lock<std::mutex> hold(lock_);
  int found = kUsbWaitFailed;
  auto ready = [&] {
    if (stopEvent && stopEvent->set_) {
      found = kUsbWaitStop;
      return true;
    }
    int done = 0;
    for (int i = 0; i < count; ++i) {
      int s = slots[i];
      if (s < 0 || s >= UsbDevice::kMaxSlots || !reads_[s].pending) {
        found = kUsbWaitFailed;
        return true;
      }
      if (reads_[s].done) {
        if (!waitAll) {
          found = i;
          return true;
        }
        ++done;
      }
    }
    if (waitAll && done == count) {
      found = 0;
      return true;
    }
    return false;
  };
  if (foreignStop) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
      hold.unlock();
      const bool stopped = foreignStop->IsSet();
      hold.lock();
      if (stopped) return kUsbWaitStop;
      if (timeoutMs != kUsbInfinite && std::chrono::steady_clock::now() >= deadline) return kUsbWaitTimeout;
      changed_.wait_for(hold, std::chrono::milliseconds(10));
    }
    return found;
  }
  if (timeoutMs == kUsbInfinite)
    changed_.wait(hold, ready);
  else if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready))
    return kUsbWaitTimeout;
  return found;
}

void SimulatedCamera::AbortReads(uint32_t error) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Read& read : reads_) {
    if (read.pending && !read.done) read.done = true, read.error = error, read.bytes = 0;
  }
  changed_.notify_all();
}

void SimulatedCamera::ResetPipe() {
  std::lock_guard<std::mutex> hold(lock_);
  ++resetCount_;
  faults_.stallUntilReset = false;
  changed_.notify_all();
}

void SimulatedCamera::ServeReadsLocked() {
  if (faults_.stallUntilReset || faults_.vanished) return;
  for (;;) {
    Read* oldest = nullptr;
    for (Read& read : reads_)
      if (read.pending && !read.done && (!oldest || read.order < oldest->order)) oldest = &read;
    if (!oldest) return;
    if (zeroLengthOwed_) {
      zeroLengthOwed_ = false;
    } else {
      if (!sendingActive_) {
        if (!nextReady_) return;
        std::swap(sending_, next_);
        nextReady_ = false;
        sendingActive_ = true;
        sendOffset_ = 0;
        ++framesSent_;
        const uint8_t* t = sending_.data() + sending_.size() - 4;
        lastNumberSent_ = t[0] | t[1] << 8 | t[2] << 16 | static_cast<uint32_t>(t[3]) << 24;
        if (faults_.brokenSyncs > 0) {   // the host misses the frame's first bytes
          --faults_.brokenSyncs;
          sendOffset_ = std::min(sending_.size() - 1, sending_.size() / 3 + 1000);
        }
      }
      size_t left = sending_.size() - sendOffset_;
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(oldest->length, left));
      if (faults_.shortPackets > 0 && n == oldest->length && n > 64) {
        --faults_.shortPackets;
        n -= 64;   // part of the packet is lost on the wire
        sendOffset_ += 64;
      }
      std::memcpy(oldest->buffer, sending_.data() + sendOffset_, n);
      sendOffset_ += n;
      oldest->bytes = n;
      if (sendOffset_ >= sending_.size()) {
        sendingActive_ = false;
        zeroLengthOwed_ = n == oldest->length;   // a frame ending on a packet boundary ends with a zero-length one
      }
    }
    oldest->done = true;
    oldest->error = 0;
    changed_.notify_all();
  }
}

void SimulatedCamera::RenderFrame(const SensorState& state, uint32_t frameNumber, std::vector<uint8_t>& out) {
  const uint32_t w = state.width, h = state.height, bpp = state.bytesPerPixel;
  out.resize(static_cast<size_t>(w) * h * bpp + 4);
  // Reflectance to 12-bit signal for this exposure and gain, plus a small black level.
  uint16_t table[1024];
  const double scale = state.exposureUs * state.gainLinear * (4095.0 / 94000.0) / 1023.0;
  for (int r = 0; r < 1024; ++r) table[r] = static_cast<uint16_t>(std::min(4095.0, 16.0 + r * scale));
  // The scene pans left and right by an even number of columns so that the Bayer phase stays put.
  const uint32_t phase = frameNumber % 128;
  const uint32_t pan = 2 * (phase < 64 ? phase : 127 - phase);
  const uint32_t step = readoutMode_ ? 2 : 1;   // binned readout samples every other 2x2 cell
  uint32_t noiseAt = (frameNumber * 7919u) & 0xFFFF;
  const int noiseGain = static_cast<int>(std::lround(std::max(1.0, state.gainLinear)));
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t sy = step == 1 ? y : (y / 2) * 4 + (y & 1);
    const uint16_t* src = scene_.data() + static_cast<size_t>(std::min(sy, sceneHeight_ - 1)) * sceneWidth_ + pan;
    if (bpp == 1) {
      uint8_t* dst = out.data() + static_cast<size_t>(y) * w;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t sx = step == 1 ? x : (x / 2) * 4 + (x & 1);
        int v = table[src[sx]] + noise_[noiseAt++ & 0xFFFF] * noiseGain;
        dst[x] = static_cast<uint8_t>(std::clamp(v, 0, 4095) >> 4);
      }
    } else {
      uint8_t* dst = out.data() + static_cast<size_t>(y) * w * 2;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t sx = step == 1 ? x : (x / 2) * 4 + (x & 1);
        int v = std::clamp(table[src[sx]] + noise_[noiseAt++ & 0xFFFF] * noiseGain, 0, 4095);
        dst[2 * x] = static_cast<uint8_t>(v);
        dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  uint8_t* trailer = out.data() + out.size() - 4;
  for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(frameNumber >> (8 * i));
}

void SimulatedCamera::StreamLoop() {
  using clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> hold(lock_);
  clock::time_point due = clock::now();
  std::vector<uint8_t> frame;
  while (!quit_) {
    SensorState state = SensorLocked();
    if (!state.streaming) {
      changed_.wait(hold);
      due = clock::now();
      continue;
    }
    due += std::chrono::microseconds(static_cast<int64_t>(state.framePeriodUs));
    if (due < clock::now() - std::chrono::milliseconds(100)) due = clock::now();
    if (changed_.wait_until(hold, due, [&] { return quit_ || !SensorLocked().streaming; })) continue;
    const uint32_t number = frameNumber_++;
    hold.unlock();
    const double cpuBefore = ThreadCpuSeconds();
    RenderFrame(state, number, frame);
    const double cpuSpent = ThreadCpuSeconds() - cpuBefore;
    hold.lock();
    renderCpuSeconds_ += cpuSpent;
    if (!SensorLocked().streaming) continue;
    // A frame the host has not begun to read is replaced by the newer one, as the board's buffer does.
    std::swap(next_, frame);
    nextReady_ = true;
    ServeReadsLocked();
  }
}

namespace {

struct SimulatedCameraTable {
  std::mutex lock;
  std::map<std::u16string, std::shared_ptr<SimulatedCamera>> cameras;
};

SimulatedCameraTable& Table() {
  static SimulatedCameraTable table;
  return table;
}

std::u16string Widen(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

}   // namespace

std::vector<SimulatedCameraEntry> EnumerateSimulatedCameras(bool realCamerasPresent) {
  std::vector<SimulatedCameraEntry> entries;
  const char* setting = std::getenv("ZV_SIMULATED_CAMERAS");
  std::vector<std::string> names;
  if (!setting) {
    if (!realCamerasPresent) names.push_back(SimOmbrel48362KPA().name);
  } else {
    std::string list = setting;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(start, end - start);
      name.erase(0, name.find_first_not_of(" \t"));
      name.erase(name.find_last_not_of(" \t") + 1);
      if (name == "none") return {};
      if (!name.empty()) names.push_back(name);
      start = end + 1;
    }
  }
  std::map<std::string, int> seen;
  for (const std::string& name : names) {
    const SimBoardModel* model = FindSimBoardModel(name);
    if (!model) continue;   // unknown names are skipped: the list may name boards this build lacks
    int n = seen[name]++;
    entries.push_back({Widen("sim:" + name + "-" + std::to_string(n)), model});
  }
  return entries;
}

std::shared_ptr<SimulatedCamera> FindSimulatedCamera(const std::u16string& deviceId) {
  std::string id = Narrow(deviceId);
  if (id.rfind("sim:", 0) != 0) return nullptr;
  size_t dash = id.rfind('-');
  if (dash == std::string::npos || dash <= 4) return nullptr;
  const SimBoardModel* model = FindSimBoardModel(id.substr(4, dash - 4));
  if (!model) return nullptr;
  SimulatedCameraTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  auto& slot = table.cameras[deviceId];
  if (!slot) slot = std::make_shared<SimulatedCamera>(*model);
  return slot;
}

void RegisterSimulatedCameraOpener() {
  RegisterUsbDeviceOpener(u"sim:", [](const std::u16string& id, uint32_t* error) -> std::unique_ptr<UsbDevice> {
    std::shared_ptr<SimulatedCamera> camera = FindSimulatedCamera(id);
    if (!camera) {
      if (error) *error = kUsbErrorNotConnected;
      return nullptr;
    }
    std::unique_ptr<UsbDevice> handle = camera->OpenHandle(true);
    return handle;
  });
}

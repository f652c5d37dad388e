/*
 * Plays a USB camera in memory: control requests change its state, a streamer thread renders
 * frames at the sensor's pace, and queued reads are filled from them. A frame travels from the
 * board's renderer into next_, then into sending_, and from there into the oldest waiting read.
 * One mutex guards this state and one condition variable announces its changes, so functions
 * ending in Locked need the mutex held. Handles and stop events only point at the camera and must
 * not outlive it. A process-wide table creates cameras by id and keeps them alive.
 */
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

// The steady clock keeps guide pulse ends right when the system time is changed.
uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Counts the processor time of the calling thread only, so waiting is not charged to rendering.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

}   // namespace

SimAnswer SimAnswer::Reply(const SimRequest& request, std::initializer_list<uint8_t> reply) {
  uint32_t n = std::min<uint32_t>(request.length, static_cast<uint32_t>(reply.size()));
  if (n && !request.data) return Refused(kUsbErrorInvalidParameter);
  std::copy_n(reply.begin(), n, request.data);
  return Handled(n);
}

// The pointer is dereferenced unchecked, so this name has to stay in the board list.
const SimBoardModel& SimOmbrel48362KPA() {
  static const SimBoardModel* model = FindSimBoardModel("Ombrel48362KPA");
  return *model;
}

// Uses the camera's mutex and condition variable, so that one wait in WaitReads can watch reads
// and the stop event together. Setting the flag under that mutex means a waiter cannot miss it
// between its check and its sleep.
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

// Forwards to the camera and holds no stream state of its own. Handles on one camera share its
// read slots, so destroying one aborts the pending reads of the others too.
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
  // Only a handle opened as the kernel driver can tell; false means there is no answer, not that
  // the device is present.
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
    : model_(model), board_(model.create()), storedBlock_(8192, 0), memory_(65536, 0), deviceData_(4096, 0) {
  // Started in the body, after the members are initialised, because the thread uses them at once.
  streamer_ = std::thread([this] { StreamLoop(); });
}

// quit_ is set under the lock so that the streamer cannot miss it on its way into a wait. The join
// has to finish before the members are destroyed.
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

// Replaces the whole set of faults. Reads failed by a vanished device stay failed even if a later
// call clears the fault.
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
  return board_->Register(address);
}

std::vector<EzusbVendorRequest> SimulatedCamera::UnexpectedRequests() {
  std::lock_guard<std::mutex> hold(lock_);
  return unexpected_;
}

// The callback runs with the mutex held, so it must not call back into the camera, which would
// lock it a second time.
void SimulatedCamera::InspectBoard(const std::function<void(SimBoard&)>& look) {
  std::lock_guard<std::mutex> hold(lock_);
  look(*board_);
}

uint32_t SimulatedCamera::FramesSent() {
  std::lock_guard<std::mutex> hold(lock_);
  return framesSent_;
}

uint32_t SimulatedCamera::LastFrameNumberSent() {
  std::lock_guard<std::mutex> hold(lock_);
  return lastNumberSent_;
}

std::vector<uint32_t> SimulatedCamera::OverrunFrames() {
  std::lock_guard<std::mutex> hold(lock_);
  return overruns_;
}

// The notification lets a streamer that is holding back a finished frame check again.
void SimulatedCamera::SetBackPressure(bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  backPressure_ = on;
  changed_.notify_all();
}

double SimulatedCamera::RenderCpuSeconds() {
  std::lock_guard<std::mutex> hold(lock_);
  return renderCpuSeconds_;
}

uint32_t SimulatedCamera::ResetCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return resetCount_;
}

// Zeroes the block first, so a short one leaves no old bytes behind it; what does not fit is cut
// off.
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
  SensorState s = board_->Sensor(runState_);
  s.streaming = s.streaming && !faults_.vanished;
  return s;
}

// Offers a request to the board first, then to the authentication ranges, then to the common
// requests. A board can thus take over a common code, and a refusal from it ends the search.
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

  const SimAnswer board = board_->Request({record, bytes, length, keyed_, key, runState_});
  if (board.kind == SimAnswer::kHandled) {
    *returned = board.returned;
    changed_.notify_all();   // the sensor state may have changed
    return true;
  }
  if (board.kind == SimAnswer::kRefused) return fail(board.error);

  // The 16 bytes are kept for the later inbound request, which computes its answer from the last
  // challenge received.
  if (!in && code >= auth.outLow && code <= auth.outHigh) {
    if (length != 16 || !bytes) return fail(kUsbErrorGenFailure);
    std::memcpy(challenge_, bytes, 16);
    *returned = 16;
    return true;
  }
  if (in && code >= auth.inLow && code <= auth.inHigh) {
    if (length < 16 || !bytes) return fail(kUsbErrorGenFailure);
    auth.challengeAnswer(challenge_, bytes);
    // Flipping the first byte makes the answer wrong, which is how a device that is not genuine
    // appears to the host.
    if (!genuine_) bytes[0] ^= 0xFF;
    *returned = 16;
    return true;
  }

  switch (code) {
    case 1:
      runState_ = static_cast<uint8_t>(record.value);
      // Only run state 3 keeps the stream. Any other value drops the frame being sent, the queued
      // one and an owed empty packet, so that the next run starts at a frame boundary. Pending
      // reads stay pending.
      if (runState_ != 3) {
        sendingActive_ = nextReady_ = zeroLengthOwed_ = false;
        sendOffset_ = 0;
      }
      changed_.notify_all();
      return true;
    case 22:
      // Requests that reach the board after this one carry the key and the keyed flag.
      scrambleKey_ = auth.scrambleKey(record.value);
      keyed_ = true;
      return answer({8, 0});
    case 23: return answer({0, 0});
    case 30:
    case 31: {
      const char* text = code == 30 ? board_->FirmwareVersion() : board_->HardwareVersion();
      uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(std::strlen(text)));
      if (n && !bytes) return fail(kUsbErrorInvalidParameter);
      std::memcpy(bytes, text, n);
      *returned = n;
      return true;
    }
    // A read past the end is shortened: offset 8000 with length 512 returns 192 bytes.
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
      // Writes are not shortened; one that does not fit fails whole. The sum is taken in 64 bits
      // so that a large length cannot wrap past the check.
      if (!bytes || offset + static_cast<uint64_t>(length) > storedBlock_.size()) return fail(kUsbErrorGenFailure);
      std::memcpy(storedBlock_.data() + offset, bytes, length);
      *returned = length;
      return true;
    }
    case 42: return answer({8});
    case 129: return answer({static_cast<uint8_t>(NowMs() < guideEndMs_ ? 1 : 0)});
    case 130:
    case 131:
    case 132:
    // The pulse length in milliseconds is value * 30 + index, so 10 and 5 give 305. The four codes
    // share one end time, and a new pulse replaces the running one.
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
      // Transfers stop at the end of the memory: address 65530 with length 16 moves 6 bytes.
      uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(memory_.size()) - address);
      if (code == 239)
        std::memcpy(bytes, memory_.data() + address, n);
      else
        std::memcpy(memory_.data() + address, bytes, n);
      *returned = n;
      return true;
    }
    default:   // the control pipe stalls on an unknown request; the log keeps the latest ones
      if (unexpected_.size() >= 256) unexpected_.erase(unexpected_.begin());
      unexpected_.push_back(record);
      return fail(kUsbErrorGenFailure);
  }
}

// Queues a read into the caller's buffer, which must stay valid until the read is done. An
// accepted read reports pending even if it has already been filled or failed, and the outcome is
// fetched with ReadResult.
uint32_t SimulatedCamera::StartRead(int slot, void* buffer, uint32_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  if (slot < 0 || slot >= UsbDevice::kMaxSlots || !buffer) return kUsbErrorInvalidParameter;
  if (faults_.vanished) return kUsbErrorGenFailure;
  Read& read = reads_[slot];
  if (read.pending) return kUsbErrorInvalidParameter;
  // The rising order number lets reads be filled in the order they were started, whatever their
  // slot.
  read = Read{static_cast<uint8_t*>(buffer), length, 0, 0, true, false, ++readOrder_};
  if (faults_.readErrors > 0) {
    --faults_.readErrors;
    read.done = true;
    read.error = kUsbErrorGenFailure;
    changed_.notify_all();
    return kUsbErrorIoPending;
  }
  // A frame may already be waiting, so the read is served now and not only at the next frame.
  ServeReadsLocked();
  return kUsbErrorIoPending;
}

// Fetching a finished read frees its slot, so a second call for it fails. Until then the slot
// refuses a new StartRead.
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

// Returns the position in `slots`, not the slot number, of the first finished read, or 0 once all
// are done with waitAll. A set stop event wins over finished reads. Waiting consumes nothing, so
// ReadResult still has to follow.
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
      // The lock is dropped around the foreign call so that the streamer and other callers can go
      // on meanwhile.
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

// Reads already finished keep their data and result; only those still waiting take the error.
void SimulatedCamera::AbortReads(uint32_t error) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Read& read : reads_) {
    if (read.pending && !read.done) read.done = true, read.error = error, read.bytes = 0;
  }
  changed_.notify_all();
}

// Ends an injected stall. Waiting reads are filled at the next StartRead or queued frame.
void SimulatedCamera::ResetPipe() {
  std::lock_guard<std::mutex> hold(lock_);
  ++resetCount_;
  faults_.stallUntilReset = false;
  changed_.notify_all();
}

// Needs the lock held and nextReady_ set. Swapping hands the old frame's buffers back for reuse
// without copying.
void SimulatedCamera::StartFrameLocked() {
  std::swap(sending_, next_);
  nextReady_ = false;
  sendingActive_ = true;
  sendOffset_ = 0;
  transferIndex_ = 0;
  ++framesSent_;
  lastNumberSent_ = sending_.number;
  uint64_t listed = 0;
  for (uint32_t t : sending_.transfers) listed += t;
  // A frame without a (consistent) transfer list goes out as one transfer.
  implicitTransfer_ = sending_.transfers.empty() || listed != sending_.bytes.size();
  transferLeft_ = implicitTransfer_ ? static_cast<uint32_t>(sending_.bytes.size()) : sending_.transfers[0];
  if (faults_.brokenSyncs > 0 && !sending_.bytes.empty()) {   // the host misses the frame's first bytes
    --faults_.brokenSyncs;
    // A frame of 3,000,000 bytes loses its first 1,001,000. The limit of size - 1 leaves at least
    // one byte to send from a short frame.
    const size_t skip = std::min(sending_.bytes.size() - 1, sending_.bytes.size() / 3 + 1000);
    // Steps over transfers that lie wholly in the lost part, so that sending resumes inside the
    // right transfer with the correct remainder.
    while (sendOffset_ + transferLeft_ <= skip && !implicitTransfer_ &&
           transferIndex_ + 1 < sending_.transfers.size()) {
      sendOffset_ += transferLeft_;
      transferLeft_ = sending_.transfers[++transferIndex_];
    }
    transferLeft_ -= static_cast<uint32_t>(skip - sendOffset_);
    sendOffset_ = skip;
  }
}

// Matches waiting reads with frame data, oldest read first, until one side runs out. StartRead and
// StreamLoop call it, since either can supply the missing half.
void SimulatedCamera::ServeReadsLocked() {
  if (faults_.stallUntilReset || faults_.vanished) return;
  for (;;) {
    Read* oldest = nullptr;
    for (Read& read : reads_)
      if (read.pending && !read.done && (!oldest || read.order < oldest->order)) oldest = &read;
    if (!oldest) return;
    // The owed empty packet must complete a read before the next frame starts, or the host would
    // not see where the last one ended.
    if (zeroLengthOwed_) {
      zeroLengthOwed_ = false;
      oldest->bytes = 0;
    } else {
      if (!sendingActive_) {
        if (!nextReady_) return;
        StartFrameLocked();
      }
      // One read takes what is left of the current transfer, up to its length; a transfer of 0 bytes
      // completes a read empty.
      uint32_t n = std::min(oldest->length, transferLeft_);
      // Only a full read is cut, so it comes back short. The 64 bytes are skipped ahead of the
      // copy, and the rest of the frame follows without them.
      if (faults_.shortPackets > 0 && n == oldest->length && n > 64) {
        --faults_.shortPackets;
        n -= 64;   // part of the packet is lost on the wire
        sendOffset_ += 64;
        transferLeft_ -= 64;
      }
      std::memcpy(oldest->buffer, sending_.bytes.data() + sendOffset_, n);
      sendOffset_ += n;
      transferLeft_ -= n;
      oldest->bytes = n;
      if (transferLeft_ == 0) {
        // A frame sent as one transfer and ending on a read boundary ends with a zero-length packet.
        if (implicitTransfer_) zeroLengthOwed_ = n == oldest->length;
        if (implicitTransfer_ || ++transferIndex_ >= sending_.transfers.size())
          sendingActive_ = false;
        else
          transferLeft_ = sending_.transfers[transferIndex_];
      }
    }
    oldest->done = true;
    oldest->error = 0;
    changed_.notify_all();
  }
}

// Renders one frame outside the stream, reusing the caller's buffer. It takes no lock and leaves
// the frame counters alone.
void SimulatedCamera::RenderFrame(const SensorState& state, uint32_t frameNumber, std::vector<uint8_t>& out) {
  SimFrame frame;
  frame.bytes.swap(out);
  board_->RenderFrame(state, frameNumber, frame);
  out.swap(frame.bytes);
}

// Waits while the sensor is idle, then renders one frame per period and queues it. After each wait
// the state is read afresh, because requests may have changed it.
void SimulatedCamera::StreamLoop() {
  using clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> hold(lock_);
  clock::time_point due = clock::now();
  SimFrame frame;
  while (!quit_) {
    SensorState state = SensorLocked();
    if (!state.streaming) {
      changed_.wait(hold);
      // Restarting the schedule after a pause prevents a burst of frames for the idle time.
      due = clock::now();
      continue;
    }
    due += std::chrono::microseconds(static_cast<int64_t>(state.framePeriodUs));
    // A lag of up to 100 ms is caught up by shorter waits; beyond that the schedule starts again
    // from now.
    if (due < clock::now() - std::chrono::milliseconds(100)) due = clock::now();
    if (changed_.wait_until(hold, due, [&] { return quit_ || !SensorLocked().streaming; })) continue;
    const uint32_t number = frameNumber_++;
    // Rendering is slow, so it runs unlocked on the copied state while requests and reads go on.
    // The number is already used up, so a frame dropped later leaves a gap that the host can see.
    hold.unlock();
    const double cpuBefore = ThreadCpuSeconds();
    board_->RenderFrame(state, number, frame);
    const double cpuSpent = ThreadCpuSeconds() - cpuBefore;
    hold.lock();
    renderCpuSeconds_ += cpuSpent;
    // With back pressure the new frame waits until the host has begun to read the queued one.
    changed_.wait(hold, [&] { return quit_ || !backPressure_ || !nextReady_ || !SensorLocked().streaming; });
    // Streaming may have ended during the unlocked rendering or the wait, and a frame from the old
    // run must not be queued.
    if (quit_ || !SensorLocked().streaming) continue;
    // A frame the host has not begun to read is replaced by the newer one, as the board's buffer does: the
    // sensor overran it.
    if (nextReady_) {
      // Keeps the latest 256 overruns by dropping the oldest.
      if (overruns_.size() >= 256) overruns_.erase(overruns_.begin());
      overruns_.push_back(next_.number);
    }
    std::swap(next_, frame);
    nextReady_ = true;
    // The board may end its streaming here; the frame is already marked ready, so the reads below
    // can still receive it.
    board_->FrameQueued(number);
    ServeReadsLocked();
  }
}

namespace {

// Cameras stay in this table until the program exits, so the bare pointers in handles remain valid
// and reopening an id finds the same camera with its state.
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

// Characters outside ASCII become '?', so an id with one in the model name finds no board.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

}   // namespace

// Without the environment variable, one default camera appears, and only when no real one is
// present. A variable that is set decides alone: an empty value gives no cameras, and "none"
// anywhere in the list discards the rest.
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
      // For a blank entry the search returns npos, which erases the whole string, and the empty
      // name is skipped below.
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
    // Numbers repeated models separately, so one name listed twice yields ids ending in -0 and -1.
    int n = seen[name]++;
    entries.push_back({Widen("sim:" + name + "-" + std::to_string(n)), model});
  }
  return entries;
}

// Splits "sim:<model>-<suffix>" at the last dash and creates the camera on first use. The suffix
// is not checked but is part of the table key, so different suffixes give separate cameras.
std::shared_ptr<SimulatedCamera> FindSimulatedCamera(const std::u16string& deviceId) {
  std::string id = Narrow(deviceId);
  if (id.rfind("sim:", 0) != 0) return nullptr;
  size_t dash = id.rfind('-');
  if (dash == std::string::npos || dash <= 4) return nullptr;
  const SimBoardModel* model = FindSimBoardModel(id.substr(4, dash - 4));
  if (!model) return nullptr;
  SimulatedCameraTable& table = Table();
  // Held through the construction, so that two callers with the same id get one camera.
  std::lock_guard<std::mutex> hold(table.lock);
  auto& slot = table.cameras[deviceId];
  if (!slot) slot = std::make_shared<SimulatedCamera>(*model);
  return slot;
}

// Ties the "sim:" prefix to this back end. The local shared pointer may go out of scope after
// opening, because the table still owns the camera.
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

/*
 * Moves control requests and image frames between a camera object and its USB device. Control
 * requests end in the device's ControlRequest, most of them through VendorOrClassRequest, which
 * turns a closed device into a plain failure. The reader must be opened first, which selects the
 * bulk pipe and prepares the reads; ReadFrame then cycles its buffers through the device and
 * copies each packet into the caller's frame. Failed reads pass through the loss checks, which
 * help decide whether the frame is dropped, the fault is recoverable or the device is gone.
 * Region-of-interest state is shared under its own lock.
 */
#include "driver/core/transport/ezusb.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>

#include "driver/core/transport/scramble.h"

namespace {

std::atomic<TransportTraceSink> g_traceSink{nullptr};
std::atomic<bool> g_verbose{false};

void Trace(const char* format, ...) {
  TransportTraceSink sink = g_traceSink.load();
  if (!sink) return;
  char line[256];
  va_list args;
  va_start(args, format);
  // Output beyond 255 characters is cut, and the line stays terminated.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  sink(line);
}

std::mt19937& ClockSeededGenerator() {
  // One generator per thread, seeded at its first use there, so drawing numbers needs no lock.
  thread_local std::mt19937 generator(
      static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  return generator;
}

// Gives an error the form of a COM result: zero and values with the top bit set pass unchanged,
// while a positive code such as 31 becomes 0x8007001F.
int32_t ErrorAsResult(uint32_t error) {
  auto value = static_cast<int32_t>(error);
  if (value <= 0) return value;
  return static_cast<int32_t>(0x80070000u | (error & 0xFFFF));
}

}   // namespace

void SetTransportTraceSink(TransportTraceSink sink, bool verbose) {
  g_traceSink = sink;
  g_verbose = verbose;
}

CEzusbBase::CEzusbBase(const ModelDescriptor* descriptor, const char16_t* deviceId) : descriptor_(descriptor) {
  if (deviceId) {
    // Stops one short of the array's 260 characters; the array starts zeroed, so even a cut id
    // stays terminated.
    for (size_t i = 0; i + 1 < std::size(deviceId_) && deviceId[i]; ++i) deviceId_[i] = deviceId[i];
  }
  // SelfCheck sends this seed to the device, and ScrambleKey derives the key for scrambled
  // requests from it.
  ScrambleSeed = static_cast<uint16_t>(ClockSeededGenerator()());
}

CEzusbBase::~CEzusbBase() {
  // The qualified call states what happens anyway: during this destructor an override in a derived
  // class can no longer be reached.
  CEzusbBase::Close();
}

uint16_t CEzusbBase::ScrambleKey() const {
  return ProjectDeviceAuthentication().scrambleKey(ScrambleSeed);
}

bool CEzusbBase::Open() {
  return OpenDevice();
}

bool CEzusbBase::OpenDevice() {
  // Forgets the loss and time-out state of the previous session; otherwise a device once marked
  // lost would stay lost after reopening.
  timedOutOnce_ = false;
  lastLossRecheck_ = 0;
  deviceLost_ = false;
  device_.reset();
  if (!deviceId_[0]) return false;
  uint32_t error = 0;
  device_ = OpenUsbDevice(std::u16string(deviceId_), &error);
  if (!device_) {
    Trace("zoltcam: open error, %u\n", error);
    return false;
  }
  kernelDriver_ = device_->IsKernelDriver();
  return true;
}

void CEzusbBase::Close() {
  // The reads are released while the device object still exists. A second Close finds no device
  // and does nothing.
  if (device_) device_->ReleaseReads();
  device_.reset();
}

bool CEzusbBase::VendorOrClassRequest(const EzusbVendorRequest& record, void* data, uint32_t length,
                                      uint32_t* returned) {
  if (!device_) return false;
  uint32_t local = 0, error = 0;
  // Callers that do not need the byte count pass null, and the count then lands in a local.
  bool ok = device_->ControlRequest(record, data, length, returned ? returned : &local, &error);
  if (!ok && kernelDriver_) Trace("zoltcam: VendorOrClassRequest error, %u\n", error);
  return ok;
}

bool CEzusbBase::Send(const BoardRequest& request, uint8_t* data) {
  // A key of 0 leaves both words as they are, since they are combined by exclusive or: with key
  // 0x1234, value 0x0001 goes out as 0x1235.
  const uint16_t key = request.scrambled ? ScrambleKey() : 0;
  const uint16_t value = request.value ^ key, index = request.index ^ key;
  const EzusbVendorRequest record =
      request.device_to_host ? VendorIn(request.request, value, index) : VendorOut(request.request, value, index);
  return VendorOrClassRequest(record, request.length ? data : nullptr, request.length, nullptr);
}

void CEzusbBase::Wait(uint32_t ms) {
  clock_->SleepMs(ms);
}

bool CEzusbBase::SetRunState(uint8_t run) {
  return VendorOrClassRequest(VendorOut(1, run, 15), nullptr, 0, nullptr);
}

bool CEzusbBase::ReadStatusWord() {
  uint8_t word[2];
  return VendorOrClassRequest(VendorIn(23, 0, 0), word, 2, nullptr);
}

int32_t CEzusbBase::ReadVersionString(uint8_t request, char text[16]) {
  if (!text) return kTransportPointer;
  uint8_t reply[16] = {};
  uint32_t got = 0;
  if (!VendorOrClassRequest(VendorIn(request, 0, 0), reply, 16, &got) || got == 0) return kTransportFail;
  got = std::min<uint32_t>(got, 16);
  std::memcpy(text, reply, got);
  // A reply of 16 bytes fills the text and leaves no terminator, so callers must limit their reads
  // to 16 characters.
  if (got < 16) text[got] = 0;
  return kTransportOk;
}

int32_t CEzusbBase::ReadVersionStringA(char text[16]) {
  return ReadVersionString(30, text);
}
int32_t CEzusbBase::ReadVersionStringB(char text[16]) {
  return ReadVersionString(31, text);
}

bool CEzusbBase::WriteWithAnswer8(const EzusbVendorRequest& record, const char* name) {
  uint8_t answer = 0;
  uint32_t got = 0;
  // The transfer succeeding is not enough: the device must also answer with the status byte 8.
  if (VendorOrClassRequest(record, &answer, 1, &got) && got >= 1 && answer == 8) return true;
  Trace("zoltcam: %s error\n", name);
  return false;
}

bool CEzusbBase::SelfCheck() {
  uint32_t first = clock_->NowMs();
  for (;;) {
    uint8_t answer[2] = {};
    uint32_t got = 0;
    if (VendorOrClassRequest(VendorIn(22, ScrambleSeed, 0), answer, 2, &got) && got >= 1 && answer[0] == 8) {
      clock_->SleepMs(10);
      return true;
    }
    // The limit is tested before the pause, so if each try fails at once they run at 0, 200 and so
    // on up to 1200 ms. Unsigned subtraction keeps the elapsed time right when the millisecond
    // counter wraps.
    if (clock_->NowMs() - first > 1000) break;
    clock_->SleepMs(200);
  }
  Trace("zoltcam: %s error\n", "bSelfCheck");
  return false;
}

bool CEzusbBase::ChallengeDevice() {
  const DeviceAuthentication& auth = ProjectDeviceAuthentication();
  std::mt19937& generator = ClockSeededGenerator();
  uint8_t challenge[16], expected[16], answer[16] = {};
  // Fresh random bytes for each call, so an answer recorded earlier does not fit. The expected
  // answer is computed here and later compared with the device's.
  for (uint8_t& b : challenge) b = static_cast<uint8_t>(generator());
  auth.challengeAnswer(challenge, expected);
  // Draws a request code from the range with both ends included: bounds 10 and 13 give 10 plus 0
  // to 3.
  auto pick = [&](uint8_t low, uint8_t high) { return static_cast<uint8_t>(low + generator() % (high - low + 1u)); };
  uint32_t got = 0;
  if (!VendorOrClassRequest(VendorOut(pick(auth.outLow, auth.outHigh), 0, 0), challenge, 16, &got)) return false;
  got = 0;
  if (!VendorOrClassRequest(VendorIn(pick(auth.inLow, auth.inHigh), 0, 0), answer, 16, &got) || got != 16) return false;
  return std::memcmp(answer, expected, 16) == 0;
}

bool CEzusbBase::DmaClear() {
  return WriteWithAnswer8(VendorIn(42, 0, 0), "bFX3DMAClear");
}

uint32_t CEzusbBase::ReadStoredChunk(uint8_t* buffer, uint32_t length, uint32_t offset) {
  uint32_t got = 0;
  if (!VendorOrClassRequest(VendorIn(32, static_cast<uint16_t>(offset), 0), buffer, length, &got)) return 0;
  // Zero stands for a failed request, an empty reply and a count larger than the buffer alike.
  return got <= length ? got : 0;
}

uint32_t CEzusbBase::ReadStoredBlock(uint8_t* block) {
  constexpr uint32_t kBlock = 8192, kChunk = 4096;
  std::memset(block, 0, kBlock);
  uint8_t size[4] = {};
  uint32_t got = 0;
  if (!VendorOrClassRequest(VendorIn(32, 0, 0), size, 4, &got) || got != 4) return 0;
  // The length is stored low byte first: bytes 00 10 00 00 mean 4096.
  uint32_t length = size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint32_t>(size[3]) << 24;
  if (length < 1 || length > kBlock) return 0;
  // Reads 32 bytes past the stored length, capped at the block: 100 gives 132 and 8180 gives 8192.
  uint32_t total = std::min(length + 32, kBlock);   // no overflow: length is at most 8192 here
  uint32_t done = 0;
  while (done < total) {
    uint32_t want = std::min(kChunk, total - done);
    // A short chunk moves the offset only by what arrived, so the next request continues right
    // there.
    uint32_t chunk = ReadStoredChunk(block + done, want, done);
    // An empty chunk must end the loop, which would otherwise never advance.
    if (chunk == 0) return 0;
    done += chunk;
  }
  return done;
}

bool CEzusbBase::WriteStoredBlock(const uint8_t* data, uint32_t length) {
  constexpr uint32_t kChunk = 4096;
  for (uint32_t done = 0; done < length; done += kChunk) {
    // A length of 5000 goes out as 4096 bytes at offset 0 and 904 at offset 4096. A failure stops
    // the loop, with the earlier parts already sent.
    uint32_t part = std::min(kChunk, length - done);
    if (!VendorOrClassRequest(VendorOut(33, static_cast<uint16_t>(done), 0), const_cast<uint8_t*>(data + done), part,
                              nullptr))
      return false;
  }
  return true;
}

int32_t CEzusbBase::ST4PlusGuide(int direction, int durationMs) {
  // Only the five guide codes may be formed, and the duration must fit the value and index words.
  if (direction < 0 || direction > 4 || durationMs < 0 || durationMs > 65535 * 30 + 29) return kTransportInvalidArg;
  auto request = static_cast<uint8_t>(130 + direction);
  // The duration travels as a count of 30 ms units plus a remainder: 1000 ms becomes value 33 and
  // index 10.
  bool ok = VendorOrClassRequest(
      VendorOut(request, static_cast<uint16_t>(durationMs / 30), static_cast<uint16_t>(durationMs % 30)), nullptr, 0,
      nullptr);
  return ok ? kTransportOk : kTransportFail;
}

bool CEzusbBase::ST4PlusGuideState() {
  uint8_t state = 0;
  uint32_t got = 0;
  // False means either that the state is zero or that the request failed.
  return VendorOrClassRequest(VendorIn(129, 0, 0), &state, 1, &got) && got >= 1 && state != 0;
}

int32_t CEzusbBase::MoveDeviceBytes(const EzusbVendorRequest& record, void* buffer, int32_t length) {
  // The request's length word is 16 bits: longer or negative lengths would move other bytes than asked.
  if (!buffer || length <= 0 || length > 65535) return kTransportInvalidArg;
  if (!device_) return ErrorAsResult(kUsbErrorNotConnected);
  uint32_t got = 0, error = 0;
  // Calls the device directly instead of VendorOrClassRequest, because the error code is needed
  // for the result.
  if (!device_->ControlRequest(record, buffer, static_cast<uint32_t>(length), &got, &error)) {
    if (kernelDriver_) Trace("zoltcam: VendorOrClassRequest error, %u\n", error);
    // A failure without a code gets a general one; a zero would read as a successful transfer of
    // no bytes.
    return ErrorAsResult(error ? error : kUsbErrorGenFailure);
  }
  return static_cast<int32_t>(got);
}

int32_t CEzusbBase::ReadDeviceMemory(uint32_t address, void* buffer, int32_t length) {
  return MoveDeviceBytes(VendorIn(239, static_cast<uint16_t>(address), 0), buffer, length);
}
int32_t CEzusbBase::WriteDeviceMemory(uint32_t address, const void* buffer, int32_t length) {
  return MoveDeviceBytes(VendorOut(238, static_cast<uint16_t>(address), 0), const_cast<void*>(buffer), length);
}
int32_t CEzusbBase::ReadDeviceData(void* buffer, int32_t length) {
  return MoveDeviceBytes(VendorIn(235, 0, 0), buffer, length);
}
int32_t CEzusbBase::WriteDeviceData(const void* buffer, int32_t length) {
  return MoveDeviceBytes(VendorOut(236, 0, 0), const_cast<void*>(buffer), length);
}

void CEzusbBase::ResetPipe() {
  Trace("zoltcam: ResetPipe");
  if (device_) device_->ResetPipe();
}

void CEzusbBase::AbortPipe() {
  Trace("zoltcam: AbortPipe");
  if (device_) device_->AbortPipe();
}

bool CEzusbBase::IsDeviceLost(uint32_t error) {
  // Once found, the loss holds until OpenDevice clears it, and no further query is sent.
  if (deviceLost_) return true;
  // Only a general failure under the kernel driver justifies asking whether the device is gone;
  // other errors never count as loss here.
  if (!kernelDriver_ || error != kUsbErrorGenFailure || !device_) return false;
  bool gone = false;
  if (device_->QueryDeviceGone(&gone) && gone) {
    deviceLost_ = true;
    return true;
  }
  return false;
}

bool CEzusbBase::IsRecoverableLoss(uint32_t error) {
  if (!kernelDriver_ || !lossEventEnabled_ || error != kUsbErrorGenFailure) return false;
  uint32_t now = clock_->NowMs();
  // At most one recheck in 30 seconds, so a fault that keeps returning is not reported as
  // recoverable each time.
  if (lastLossRecheck_ != 0 && now - lastLossRecheck_ <= 30000) return false;
  // Zero means that no recheck has happened yet, so a clock reading of 0 is stored as 1.
  lastLossRecheck_ = now ? now : 1;
  // Gives the device a moment before it is asked; if it is not found gone, the fault counts as
  // recoverable.
  clock_->SleepMs(200);
  return !IsDeviceLost(kUsbErrorGenFailure);
}

void CEzusbBase::ClearRoi() {
  std::lock_guard<std::mutex> hold(roiLock_);
  roiChanged_ = false;
  requestedRoi_ = currentRoi_ = hardwareRoi_ = {};
}

bool CEzusbBase::SetRequestedRoi(const TransportRect& roi) {
  std::lock_guard<std::mutex> hold(roiLock_);
  // Asking again for the same rectangle is no change and causes no new programming of the board.
  if (roi == requestedRoi_) return false;
  requestedRoi_ = roi;
  roiChanged_ = true;
  return true;
}

CEzusbBase::RoiState CEzusbBase::GetRoiState() {
  std::lock_guard<std::mutex> hold(roiLock_);
  return RoiState{roiChanged_, requestedRoi_, currentRoi_, hardwareRoi_};
}

void CEzusbBase::TakeRoiForFrame(TransportRect* roi, TransportRect* frameRect) {
  bool changed;
  {
    std::lock_guard<std::mutex> hold(roiLock_);
    changed = roiChanged_;
    // Cleared under the same lock that copies the request, so a request arriving while the board
    // is being programmed sets the flag again and is taken by the next frame.
    roiChanged_ = false;
    if (changed) currentRoi_ = requestedRoi_;
    *roi = currentRoi_;
    *frameRect = hardwareRoi_;
  }
  if (!changed) return;
  // The board requests run without the lock.
  TransportRect hardware = AlignRoi(*roi);
  {
    std::lock_guard<std::mutex> hold(roiLock_);
    hardwareRoi_ = hardware;
  }
  *frameRect = hardware;
  ApplyRoi(hardware);
}

CEzusbReader::CEzusbReader(const ModelDescriptor* descriptor, const char16_t* deviceId, int bufferCount,
                           uint32_t transferSize, int boardKind)
    : CEzusbBase(descriptor, deviceId),
      bufferCount_(bufferCount),
      transferSize_(transferSize),
      boardKind_(boardKind),
      buffers_(static_cast<size_t>(bufferCount) * transferSize) {}

bool CEzusbReader::Open() {
  errorBudget_ = 5;
  if (!OpenDevice()) return false;
  device_->SelectBulkInPipe(bulkInPipe());
  readsPrepared_ = device_->PrepareReads(bufferCount_);
  if (!readsPrepared_) {
    // A failed preparation closes the device again, so IsOpen does not report a reader that cannot
    // read.
    CEzusbBase::Close();
    return false;
  }
  return true;
}

void CEzusbReader::Close() {
  readsPrepared_ = false;
  CEzusbBase::Close();
}

bool CEzusbReader::OnGrabPacket(PacketContext& context, int slot, int /*reserved*/) {
  // Only the last packet has its own length. A frame that is an exact multiple of the transfer
  // size ends with an expected packet of 0 bytes.
  uint32_t expected = context.packetsDone + 1 == context.packetsInFrame ? context.lastLength : context.transferSize;
  uint32_t returned = context.byteCounts[slot];
  if (g_verbose)
    Trace("zoltcam: OnGrabPacket, nReaded = %u, nLength = %u, nBytesReturned = %u\n", context.packetsDone, expected,
          returned);
  if (returned != expected) return false;
  // The place in the frame follows from the number of packets taken, not from the slot that
  // carried this one.
  std::memcpy(context.destination + static_cast<size_t>(context.transferSize) * context.packetsDone,
              transferBuffer(slot), expected);
  ++context.packetsDone;
  return true;
}

int CEzusbReader::ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t transferSize, uint32_t frameBytes,
                            uint32_t timeoutMs) {
  // Each slot holds transferSize_ bytes, so a larger transfer would write past its slot.
  if (!device_ || !readsPrepared_ || !destination || transferSize == 0 || transferSize > transferSize_)
    return kReadFrameTimeout;
  // For example, 10000 bytes in transfers of 4096 give 3 packets, the last one 1808 bytes long.
  const FramePackets layout = FramePacketLayout(frameBytes, transferSize);
  // A triggered frame may come at any time, so the wait has no limit; the stop event still ends
  // it.
  const uint32_t timeout = triggerMode_ ? kUsbInfinite : timeoutMs;
  const int slots = bufferCount_;

  bool pending[UsbDevice::kMaxSlots] = {};
  int order[UsbDevice::kMaxSlots];   // pending slots, oldest first
  int orderCount = 0;
  uint32_t issued = 0;
  bool badPacket = false;
  PacketContext context{destination, 0, layout.count, transferSize, layout.lastLength, byteCounts_};
  int result = kReadFrameTimeout;

  auto pendingSlots = [&](int* list) {
    int count = 0;
    for (int s = 0; s < slots; ++s)
      if (pending[s]) list[count++] = s;
    return count;
  };
  auto popOldest = [&]() {
    std::memmove(order, order + 1, sizeof(int) * (orderCount - 1));
    --orderCount;
  };

  // Issue keeps reading, Drop collects the reads in flight and gives up this frame, and End leaves
  // with the value in result.
  enum class Next { Issue, Drop, End };
  auto ioError = [&](uint32_t error, int line) {
    Trace("zoltcam: grab error, err = %u, line = %d\n", error, line);
    // An aborted read costs only the frame and does not use up the error budget.
    if (error == kUsbErrorOperationAborted) return Next::Drop;
    if (IsDeviceLost(error)) {
      result = kReadFrameDeviceGone;
      return Next::End;
    }
    // Up to five failures without a completed read between them are answered with a pipe reset and
    // a dropped frame; after that the error is reported.
    if (errorBudget_ > 0) {
      --errorBudget_;
      AbortPipe();
      clock_->SleepMs(20);
      ResetPipe();
      clock_->SleepMs(50);
      // Asked again because the device may have gone during the reset.
      if (IsDeviceLost(error)) {
        result = kReadFrameDeviceGone;
        return Next::End;
      }
      return Next::Drop;
    }
    result = IsRecoverableLoss(error) ? kReadFrameRecoverable : kReadFrameTimeout;
    return Next::End;
  };

  Next next = Next::Issue;
  while (next == Next::Issue) {
    // Keep every free slot reading while the frame still needs packets.
    for (int s = 0; s < slots && issued < layout.count && next == Next::Issue; ++s) {
      if (pending[s]) continue;
      uint32_t error = device_->StartRead(s, buffers_.data() + static_cast<size_t>(s) * transferSize_, transferSize);
      // A pending start is the normal case for an overlapped read.
      if (error != kUsbErrorNone && error != kUsbErrorIoPending) {
        next = ioError(error, 1);
        break;
      }
      pending[s] = true;
      order[orderCount++] = s;
      ++issued;
    }
    if (next != Next::Issue) break;

    // Waiting for the oldest read keeps packets in the order they were issued. With OnGrabPacket
    // as defined here, issued equals packetsDone plus the reads in flight, so an unfinished frame
    // has at least one read to wait for.
    int slot = order[0];
    int wait = device_->WaitReads(&slot, 1, false, stop, timeout);
    if (wait == kUsbWaitStop) {
      result = kReadFrameStopped;
      next = Next::End;
      break;
    }
    if (wait == kUsbWaitTimeout) {
      Trace("zoltcam: grab error, err = %u, line = %d\n", kUsbErrorSemTimeout, 2);
      // The first time-out resets the pipe and drops the frame; a second with no completed read
      // since is reported to the caller.
      if (timedOutOnce_) {
        result = kReadFrameTimeout;
        next = Next::End;
        break;
      }
      timedOutOnce_ = true;
      AbortPipe();
      clock_->SleepMs(20);
      ResetPipe();
      clock_->SleepMs(30);
      next = Next::Drop;
      break;
    }
    if (wait != 0) {
      result = kReadFrameTimeout;
      next = Next::End;
      break;
    }
    uint32_t error = device_->ReadResult(slot, &byteCounts_[slot]);
    pending[slot] = false;
    popOldest();
    if (error != kUsbErrorNone) {
      next = ioError(error, 3);
      break;
    }
    errorBudget_ = 5;
    timedOutOnce_ = false;
    if (OnGrabPacket(context, slot, 0)) {
      if (context.packetsDone == layout.count) return kReadFrameComplete;
      continue;
    }
    // One misfit per frame is used to find the frame boundary; a second one drops the frame.
    if (badPacket) {
      next = Next::Drop;
      break;
    }
    // A packet of the wrong length ends some other frame: the reads in flight start a new one.
    badPacket = true;
    context.packetsDone = 0;
    // Reads in flight count towards the new frame: with 3 of them and 10 packets needed, 7 more
    // are issued.
    issued = static_cast<uint32_t>(orderCount);
  }

  int list[UsbDevice::kMaxSlots];
  if (next == Next::Drop) {
    int count = pendingSlots(list);
    // With a long or unlimited time-out the reads are cancelled, as waiting for them to fill could
    // block for that long.
    if (count > 0 && timeout > 5000) AbortPipe();
    while (count > 0) {
      int wait = device_->WaitReads(list, count, false, stop, timeout);
      if (wait == kUsbWaitStop) {
        result = kReadFrameStopped;
        break;
      }
      if (wait < 0) {
        result = kReadFrameTimeout;
        break;
      }
      uint32_t discarded = 0;
      device_->ReadResult(list[wait], &discarded);
      // The wait returns a position in list, not a slot number, hence the lookup. The list is then
      // rebuilt without the finished slot.
      pending[list[wait]] = false;
      count = pendingSlots(list);
    }
    if (count == 0) return kReadFrameDropped;
  }

  // Ending with a result: collect every read still in flight so that no buffer is written later.
  AbortPipe();
  int count = pendingSlots(list);
  if (count > 0) {
    // Waits for all of them and passes no stop event, so a stop already signalled cannot cut the
    // collection short.
    int wait = device_->WaitReads(list, count, true, nullptr, 5000);
    if (wait != 0) return kReadFrameTimeout;
    for (int i = 0; i < count; ++i) {
      uint32_t discarded = 0;
      device_->ReadResult(list[i], &discarded);
    }
  }
  return result;
}

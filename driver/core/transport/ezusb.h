// The USB transport under every camera object: CEzusbBase (device, control requests, loss detection,
// region-of-interest bookkeeping) and CEzusb (read buffers and the overlapped frame read), over the
// device I/O seam of usb_device.h. No thread of its own: requests run on the caller's thread, frame
// reads on the camera's grab thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/core/transport/board_requests.h"
#include "driver/core/transport/transport_clock.h"
#include "driver/core/transport/usb_device.h"
#include "shared/camera_model.h"

// COM results the transport hands back, as plain 32-bit values (the portable code has no HRESULT).
enum : int32_t {
  kTransportOk = 0,
  kTransportNotImpl = static_cast<int32_t>(0x80004001),
  kTransportPointer = static_cast<int32_t>(0x80004003),
  kTransportFail = static_cast<int32_t>(0x80004005),
  kTransportInvalidArg = static_cast<int32_t>(0x80070057),
};

// Rectangles are left, top, right, bottom; empty when it has no area.
struct TransportRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const TransportRect&) const = default;
};

// Trace output of the transport ("zoltcam: ..." lines); verbose lines only while verbose is on.
using TransportTraceSink = void (*)(const char* line);
void SetTransportTraceSink(TransportTraceSink sink, bool verbose);

// Frame reads and their results.
enum : int {
  kReadFrameComplete = 1,
  kReadFrameDropped = 0,
  kReadFrameTimeout = -1,   // time-out or error
  kReadFrameStopped = -2,
  kReadFrameDeviceGone = -3,
  kReadFrameRecoverable = -4,
};

// The packet layout of one frame: n = B / T + 1 packets, the last one B % T bytes.
struct FramePackets {
  uint32_t count, lastLength;
};
constexpr FramePackets FramePacketLayout(uint32_t frameBytes, uint32_t transferSize) {
  return FramePackets{frameBytes / transferSize + 1, frameBytes % transferSize};
}

// Also the request sink board code sends into: scrambled requests are combined with this device's key.
class CEzusbBase : public BoardRequestSink {
 public:
  CEzusbBase(const ModelDescriptor* descriptor, const char16_t* deviceId);
  virtual ~CEzusbBase();
  CEzusbBase(const CEzusbBase&) = delete;
  CEzusbBase& operator=(const CEzusbBase&) = delete;

  // Virtual operations in the board families' slot order.
  virtual void OnEventAck(int /*code*/) {}
  virtual int32_t get_Temperature(short* /*tenths*/) { return kTransportNotImpl; }
  virtual int32_t put_Temperature(short /*tenths*/) { return kTransportNotImpl; }
  virtual int32_t put_Fan(int /*level*/) { return kTransportNotImpl; }
  virtual int32_t Reserved1() { return kTransportNotImpl; }
  virtual int32_t Reserved2() { return kTransportNotImpl; }
  virtual void OnStreamStart() {}
  virtual void SetBitDepth(bool /*high*/) {}
  virtual TransportRect AlignRoi(const TransportRect& /*requested*/) { return {}; }
  virtual void ApplyRoi(const TransportRect& /*hardware*/) {}
  virtual void OnRoiSet() {}
  virtual int32_t TriggerFrames(uint16_t /*count*/) { return kTransportNotImpl; }
  virtual void ApplyTriggerMode() {}
  virtual int GetBoardType() { return 1; }
  virtual bool RestartOnSpeedChange() { return false; }

  // Opening and closing.
  virtual bool Open();
  bool OpenDevice();
  virtual void Close();
  bool IsOpen() const { return device_ != nullptr; }
  UsbDevice* device() const { return device_.get(); }

  // Control requests.
  bool VendorOrClassRequest(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned);
  bool Send(const BoardRequest& request, uint8_t* data) override;
  void Wait(uint32_t ms) override;
  bool SetRunState(uint8_t run);
  bool ReadStatusWord();
  int32_t ReadVersionStringA(char text[16]);
  int32_t ReadVersionStringB(char text[16]);
  bool SelfCheck();
  bool ChallengeDevice();
  bool DmaClear();
  uint32_t ReadStoredBlock(uint8_t* block8192);
  uint32_t ReadStoredChunk(uint8_t* buffer, uint32_t length, uint32_t offset);
  bool WriteStoredBlock(const uint8_t* data, uint32_t length);
  int32_t ST4PlusGuide(int direction, int durationMs);
  bool ST4PlusGuideState();
  int32_t ReadDeviceMemory(uint32_t address, void* buffer, int32_t length);
  int32_t WriteDeviceMemory(uint32_t address, const void* buffer, int32_t length);
  int32_t ReadDeviceData(void* buffer, int32_t length);
  int32_t WriteDeviceData(const void* buffer, int32_t length);

  // Pipes and loss.
  void ResetPipe();
  void AbortPipe();
  bool IsDeviceLost(uint32_t error);
  bool IsRecoverableLoss(uint32_t error);

  // Region of interest (guarded by the transport lock).
  void ClearRoi();
  bool SetRequestedRoi(const TransportRect& roi);
  struct RoiState {
    bool changed;
    TransportRect requested, current, hardware;
  };
  RoiState GetRoiState();
  // The grab side's ROI synchronisation before a frame read: a changed requested ROI becomes the current
  // one and the board's aligned window is programmed; the frame gets the current ROI and the window.
  void TakeRoiForFrame(TransportRect* roi, TransportRect* frameRect);
  std::mutex& transportLock() { return roiLock_; }
  bool roiChanged_ = false;
  TransportRect requestedRoi_, currentRoi_, hardwareRoi_;

  // The clock of every wait and time-out of this transport (the steady clock unless set; the caller
  // keeps a clock it sets alive while the transport lives).
  TransportClock& clock() const { return *clock_; }
  void SetClock(TransportClock* clock) { clock_ = clock ? clock : &SteadyTransportClock::Instance(); }

  uint16_t scrambleSeed() const { return ScrambleSeed; }
  uint16_t ScrambleKey() const;

  const ModelDescriptor* descriptor_;
  char16_t deviceId_[260] = {};
  std::atomic<bool> deviceLost_{false};
  std::atomic<bool> triggerMode_{false};
  bool kernelDriver_ = true;
  std::atomic<bool> lossEventEnabled_{false};
  uint32_t lastLossRecheck_ = 0;
  bool deviceReady_ = false;
  bool timedOutOnce_ = false;

 protected:
  bool WriteWithAnswer8(const EzusbVendorRequest& record, const char* name);
  int32_t MoveDeviceBytes(const EzusbVendorRequest& record, void* buffer, int32_t length);
  int32_t ReadVersionString(uint8_t request, char text[16]);

  uint16_t ScrambleSeed;
  TransportClock* clock_ = &SteadyTransportClock::Instance();
  std::unique_ptr<UsbDevice> device_;
  std::mutex roiLock_;
};

// Packet context handed from the frame read to the packet check.
struct PacketContext {
  uint8_t* destination;
  uint32_t packetsDone;
  uint32_t packetsInFrame;
  uint32_t transferSize;
  uint32_t lastLength;
  const uint32_t* byteCounts;   // one per read buffer
};

// Read buffers and the frame read. The board's buffer count, transfer size and board kind are the
// template arguments of CEzusb below; this part holds the code once.
class CEzusbReader : public CEzusbBase {
 public:
  CEzusbReader(const ModelDescriptor* descriptor, const char16_t* deviceId, int bufferCount, uint32_t transferSize,
               int boardKind);

  virtual bool QueryFlag() { return reserved_; }
  virtual bool OnGrabPacket(PacketContext& context, int slot, int reserved);

  bool Open() override;
  void Close() override;

  // 1 complete, 0 dropped, -1 time-out or error, -2 stop, -3 device gone, -4 recoverable fault.
  int ReadFrame(uint8_t* destination, UsbStopEvent* stop, uint32_t transferSize, uint32_t frameBytes,
                uint32_t timeoutMs);

  int bufferCount() const { return bufferCount_; }
  uint32_t transferSize() const { return transferSize_; }
  // The data of a read buffer (slot 0 .. bufferCount() - 1; null otherwise), for OnGrabPacket overrides
  // that take a completed transfer themselves.
  const uint8_t* transferBuffer(int slot) const {
    return slot >= 0 && slot < bufferCount_ ? buffers_.data() + static_cast<size_t>(slot) * transferSize_ : nullptr;
  }
  int boardKind() const { return boardKind_; }
  uint8_t bulkInPipe() const { return boardKind_ == 1 ? 0x81 : 0x82; }

  int errorBudget_ = 5;

 private:
  int bufferCount_;
  uint32_t transferSize_;
  int boardKind_;
  bool reserved_ = false;
  bool readsPrepared_ = false;
  std::vector<uint8_t> buffers_;
  uint32_t byteCounts_[UsbDevice::kMaxSlots] = {};
};

template <int BufferCount, uint32_t TransferSize, int BoardKind>
class CEzusb : public CEzusbReader {
  static_assert(BufferCount >= 1 && BufferCount <= UsbDevice::kMaxSlots);

 public:
  static constexpr uint32_t kTransferSize = TransferSize;
  CEzusb(const ModelDescriptor* descriptor, const char16_t* deviceId)
      : CEzusbReader(descriptor, deviceId, BufferCount, TransferSize, BoardKind) {}
};

// Board families' request helpers.
template <int BufferCount, uint32_t TransferSize, int BoardKind>
class CEzusbCmos : public CEzusb<BufferCount, TransferSize, BoardKind> {
 public:
  using CEzusb<BufferCount, TransferSize, BoardKind>::CEzusb;
  bool WriteFpgaScrambled(uint16_t reg, uint16_t value) {
    uint16_t key = this->ScrambleKey();
    return this->WriteWithAnswer8(VendorIn(13, value ^ key, reg ^ key), "bFX2WriteFpga");
  }
};

template <int BufferCount, uint32_t TransferSize, int BoardKind>
class CEzusbCmosSony : public CEzusb<BufferCount, TransferSize, BoardKind> {
 public:
  using CEzusb<BufferCount, TransferSize, BoardKind>::CEzusb;
  bool WriteSonyI2C(uint16_t reg, uint8_t value) {
    uint16_t key = this->ScrambleKey();
    return this->WriteWithAnswer8(VendorIn(38, value ^ key, reg ^ key), "bFX3WriteSonyI2C");
  }
  bool WriteSonyMode(uint16_t mode) {
    uint16_t key = this->ScrambleKey();
    return this->WriteWithAnswer8(VendorIn(11, mode ^ key, 0x2000 ^ key), "bFX2WriteSonyMode");
  }
  bool WriteSonyBitdepth(uint16_t value) {
    uint16_t key = this->ScrambleKey();
    return this->WriteWithAnswer8(VendorIn(11, value ^ key, 0x0200 ^ key), "bFX2WriteSonyBitdepth");
  }
  // Plain sensor-register read (request 39): true with the value when the status byte is 8.
  bool ReadSonyI2C(uint16_t reg, uint8_t* value) {
    uint8_t answer[2] = {};
    uint32_t got = 0;
    if (!this->VendorOrClassRequest(VendorIn(39, 0, reg), answer, 2, &got) || got < 2 || answer[1] != 8) return false;
    *value = answer[0];
    return true;
  }
};

template <int BufferCount, uint32_t TransferSize, int BoardKind>
class CEzusbCcd : public CEzusb<BufferCount, TransferSize, BoardKind> {
 public:
  using CEzusb<BufferCount, TransferSize, BoardKind>::CEzusb;
  int GetBoardType() override { return 2; }
  bool RestartOnSpeedChange() override { return true; }
  bool WriteFpgaRegister(uint16_t reg, uint16_t value) {
    return this->WriteWithAnswer8(VendorIn(13, value, reg), "bFX2WriteFPGA");
  }
};

// Transport of the Ombrel and Tarvek boards.
using CEzusbOmbrel = CEzusbCmosSony<4, 0x3C000, 1>;

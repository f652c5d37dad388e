// The device I/O seam of the USB transport: one opened camera with its control pipe and its bulk-in
// pipe. The transport's frame reading, resynchronisation and loss detection are written against this
// interface only, so they run the same on the kernel-driver, WinUSB and simulated back ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// System error values the transport tells apart (the numbers are the Win32 ones, so the real back ends
// pass GetLastError through unchanged).
enum : uint32_t {
  kUsbErrorNone = 0,
  kUsbErrorGenFailure = 31,          // ERROR_GEN_FAILURE: the device stopped answering
  kUsbErrorInvalidParameter = 87,    // ERROR_INVALID_PARAMETER
  kUsbErrorSemTimeout = 121,         // ERROR_SEM_TIMEOUT
  kUsbErrorNotConnected = 1167,      // ERROR_DEVICE_NOT_CONNECTED
  kUsbErrorOperationAborted = 995,   // ERROR_OPERATION_ABORTED: a read ended by an abort
  kUsbErrorIoPending = 997,          // ERROR_IO_PENDING
};

// The 10-byte control-request record of the camera's kernel driver; also turned into a USB setup packet.
#pragma pack(push, 1)
struct EzusbVendorRequest {
  uint8_t direction = 0;     // 0 host to device, anything else device to host
  uint8_t requestType = 2;   // 1 class, 2 vendor, others standard
  uint8_t recipient = 0;     // low 5 bits used
  uint8_t reservedBits = 0;
  uint8_t request = 0;
  uint8_t padding = 0;
  uint16_t value = 0;
  uint16_t index = 0;
};
#pragma pack(pop)
static_assert(sizeof(EzusbVendorRequest) == 10);

constexpr EzusbVendorRequest VendorIn(uint8_t request, uint16_t value, uint16_t index) {
  return EzusbVendorRequest{1, 2, 0, 0, request, 0, value, index};
}
constexpr EzusbVendorRequest VendorOut(uint8_t request, uint16_t value, uint16_t index) {
  return EzusbVendorRequest{0, 2, 0, 0, request, 0, value, index};
}

// The record as the kernel driver receives it: the ten bytes in order, words little-endian.
void EncodeRequestRecord(const EzusbVendorRequest& record, uint8_t out[10]);

// The 8-byte USB setup packet WinUSB sends for a record and a data-stage length.
#pragma pack(push, 1)
struct UsbSetupPacket {
  uint8_t requestType;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
};
#pragma pack(pop)
static_assert(sizeof(UsbSetupPacket) == 8);
UsbSetupPacket MakeSetupPacket(const EzusbVendorRequest& record, uint32_t length);

// A manual-reset event the frame read waits on beside its read completions. Each back end makes its
// own so that it can wait for both at once (a Win32 event on the real back ends).
class UsbStopEvent {
 public:
  virtual ~UsbStopEvent() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
  virtual bool IsSet() const = 0;
};

constexpr uint32_t kUsbInfinite = 0xFFFFFFFF;

// Results of a wait on reads.
enum : int {
  kUsbWaitStop = -1,   // the stop event is set
  kUsbWaitTimeout = -2,
  kUsbWaitFailed = -3,
};

class UsbDevice {
 public:
  static constexpr int kMaxSlots = 4;

  virtual ~UsbDevice() = default;

  // True when opened through the camera's kernel driver (only that path can ask whether the device is
  // gone); false for WinUSB.
  virtual bool IsKernelDriver() const = 0;
  // The bulk-in endpoint of the image data (0x81 on board kind 1, 0x82 on kind 2); the kernel driver
  // addresses it as its pipe 0 and ignores this.
  virtual void SelectBulkInPipe(uint8_t /*pipe*/) {}

  // Prepares `slots` overlapped read slots on the bulk-in pipe; false when their events cannot be made.
  virtual bool PrepareReads(int slots) = 0;
  virtual void ReleaseReads() = 0;
  virtual std::unique_ptr<UsbStopEvent> CreateStopEvent() = 0;

  // A control request; false with *error set on failure. `returned` gets the data-stage bytes moved.
  virtual bool ControlRequest(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned,
                              uint32_t* error) = 0;

  // Starts a bulk read of `length` bytes into `buffer` on a slot: kUsbErrorNone or kUsbErrorIoPending
  // when started, any other value is the failure.
  virtual uint32_t StartRead(int slot, void* buffer, uint32_t length) = 0;
  // The outcome of a finished read (no wait): kUsbErrorNone with *bytes, or the error.
  virtual uint32_t ReadResult(int slot, uint32_t* bytes) = 0;
  // Waits until one of the slots finishes (the index into `slots`) or the stop event is set, or all of
  // them finish (wait_all, result 0); `stop` may be null. Or a kUsbWait value.
  virtual int WaitReads(const int* slots, int count, bool wait_all, UsbStopEvent* stop, uint32_t timeout_ms) = 0;

  virtual void ResetPipe() = 0;
  virtual void AbortPipe() = 0;

  // The kernel driver's device-state query: true when it answered, with *gone set when the device left.
  virtual bool QueryDeviceGone(bool* gone) = 0;
};

// Opens devices by their id text. The platform registers its openers (the kernel driver and WinUSB on
// Win32); the simulator registers itself for ids that begin with "sim:".
using UsbDeviceOpener = std::function<std::unique_ptr<UsbDevice>(const std::u16string& id, uint32_t* error)>;
void RegisterUsbDeviceOpener(const std::u16string& prefix, UsbDeviceOpener opener);
std::unique_ptr<UsbDevice> OpenUsbDevice(const std::u16string& id, uint32_t* error);

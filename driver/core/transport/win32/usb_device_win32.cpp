/*
 * Drives a USB device through one class with two back ends, chosen by whether it holds a WinUSB
 * interface handle: with one it calls the bound WinUSB entries, without one it talks to the kernel
 * driver through ReadFile and DeviceIoControl. Reads are overlapped and work in numbered slots,
 * each with its own event and OVERLAPPED block. The order is PrepareReads, then SystemStartRead,
 * WaitReads and SystemReadResult for each slot, and ReleaseReads at the end. The WinUSB entry
 * table is shared by the whole process and filled once, before the first WinUSB device is built.
 */
#include "driver/core/transport/win32/usb_device_win32.h"

#define NOMINMAX
#include <windows.h>

#include <mutex>
#include <vector>

#include "driver/core/transport/device_paths.h"
#include "driver/core/transport/system_usb_device.h"

namespace {

// WinUSB entry points, looked up by name at run time.
using WinUsbInitializeFn = BOOL(WINAPI*)(HANDLE, void**);
using WinUsbFreeFn = BOOL(WINAPI*)(void*);
using WinUsbGetOverlappedResultFn = BOOL(WINAPI*)(void*, OVERLAPPED*, DWORD*, BOOL);
using WinUsbPipeFn = BOOL(WINAPI*)(void*, UCHAR);
using WinUsbControlTransferFn = BOOL(WINAPI*)(void*, UsbSetupPacket, UCHAR*, ULONG, ULONG*, OVERLAPPED*);
using WinUsbReadPipeFn = BOOL(WINAPI*)(void*, UCHAR, UCHAR*, ULONG, ULONG*, OVERLAPPED*);
using WinUsbSetPipePolicyFn = BOOL(WINAPI*)(void*, UCHAR, ULONG, ULONG, void*);

struct WinUsbEntries {
  WinUsbInitializeFn initialize = nullptr;
  WinUsbFreeFn free = nullptr;
  WinUsbGetOverlappedResultFn getOverlappedResult = nullptr;
  WinUsbPipeFn abortPipe = nullptr;
  WinUsbPipeFn resetPipe = nullptr;
  WinUsbControlTransferFn controlTransfer = nullptr;
  WinUsbReadPipeFn readPipe = nullptr;
  WinUsbSetPipePolicyFn setPipePolicy = nullptr;
};

// Written only inside the call_once in BindWinUsb and read without a lock afterwards.
// Kernel-driver devices work even while the table is still all null.
WinUsbEntries g_winUsb;
std::once_flag g_winUsbOnce;

// A null module or an unknown name leaves the entry null, so callers test entries before use
// instead of handling a load error.
template <typename Fn>
void Look(HMODULE module, const char* name, Fn* entry) {
  *entry = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// RAW_IO in WinUSB's pipe policies. With it on, a read length must be a multiple of the endpoint's
// maximum packet size.
constexpr ULONG kPolicyRawIo = 7;

// std::wstring cannot be used in winelib code (its library is built for 4-byte characters).
std::vector<WCHAR> ToWide(const std::u16string& text) {
  std::vector<WCHAR> out(text.begin(), text.end());
  // The vector carries no terminator of its own, and CreateFileW reads up to the zero.
  out.push_back(0);
  return out;
}

// A manual-reset event: once set, it ends every later wait that includes it until Reset is called,
// so a stop requested between two waits is not lost.
class Win32StopEvent : public UsbStopEvent {
 public:
  Win32StopEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32StopEvent() override {
    if (event_) CloseHandle(event_);
  }
  void Set() override { SetEvent(event_); }
  void Reset() override { ResetEvent(event_); }
  bool IsSet() const override { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
  HANDLE handle() const { return event_; }

 private:
  HANDLE event_;
};

// Owns both handles it is given. The events and OVERLAPPED blocks are members, so no read may
// still be pending when slots are released or the object is destroyed.
class Win32UsbDevice : public SystemUsbDevice {
 public:
  Win32UsbDevice(HANDLE device, void* winUsb, uint8_t pipe) : device_(device), winUsb_(winUsb), pipe_(pipe) {}
  ~Win32UsbDevice() override {
    ReleaseReads();
    // The WinUSB interface sits on top of the device handle, so it is freed before that handle is
    // closed.
    if (winUsb_ && g_winUsb.free) g_winUsb.free(winUsb_);
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  }

  bool IsKernelDriver() const override { return winUsb_ == nullptr; }
  void SelectBulkInPipe(uint8_t pipe) override { pipe_ = pipe; }

  bool PrepareReads(int slots) override {
    ReleaseReads();
    if (slots < 1 || slots > kMaxSlots) return false;
    if (winUsb_) {
      UCHAR on = TRUE;
      // The policy goes to the pipe selected at this moment, so SelectBulkInPipe has to come
      // before PrepareReads.
      if (g_winUsb.setPipePolicy) g_winUsb.setPipePolicy(winUsb_, pipe_, kPolicyRawIo, 1, &on);
    }
    for (int i = 0; i < slots; ++i) {
      events_[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (!events_[i]) {
        // Closes the events made so far. For example, if slot 2 fails, those of slots 0 and 1 are
        // closed and no slot counts as prepared.
        ReleaseReads();
        return false;
      }
    }
    // Set only after every event exists, because WaitReads uses this count to decide which slots
    // are valid.
    slots_ = slots;
    return true;
  }

  void ReleaseReads() override {
    for (HANDLE& event : events_) {
      if (event) CloseHandle(event);
      event = nullptr;
    }
    slots_ = 0;
  }

  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return std::make_unique<Win32StopEvent>(); }

  int WaitReads(const int* slots, int count, bool waitAll, UsbStopEvent* stop, uint32_t timeoutMs) override {
    // Room for one read per slot plus the stop event.
    HANDLE handles[kMaxSlots + 1];
    int n = 0;
    auto* stopEvent = dynamic_cast<Win32StopEvent*>(stop);
    // The stop event is left out of a wait for all, which would otherwise not finish until a stop
    // was also requested. A null stop or one of another class is ignored.
    const bool withStop = stopEvent && !waitAll;
    if (withStop) handles[n++] = stopEvent->handle();
    for (int i = 0; i < count; ++i) {
      if (slots[i] < 0 || slots[i] >= slots_) return kUsbWaitFailed;
      handles[n++] = events_[slots[i]];
    }
    DWORD result = WaitForMultipleObjects(n, handles, waitAll, timeoutMs == kUsbInfinite ? INFINITE : timeoutMs);
    if (result == WAIT_TIMEOUT) return kUsbWaitTimeout;
    // WAIT_FAILED is far above any index, so this one test covers it. A count of 0 without a stop
    // event also ends here, as Windows refuses to wait on nothing.
    if (result >= WAIT_OBJECT_0 + static_cast<DWORD>(n)) return kUsbWaitFailed;
    int index = static_cast<int>(result - WAIT_OBJECT_0);
    // The stop event holds position 0, so it wins when a read is ready too. A result of 3 then
    // means position 2 in the caller's slots array, which is not the slot number itself.
    if (withStop) {
      if (index == 0) return kUsbWaitStop;
      --index;
    }
    return waitAll ? 0 : index;
  }

  void ResetPipe() override { PipeControl(kIoctlResetPipe, g_winUsb.resetPipe); }
  void AbortPipe() override { PipeControl(kIoctlAbortPipe, g_winUsb.abortPipe); }

 protected:
  int PreparedSlots() const override { return slots_; }

  bool SystemControl(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* moved,
                     uint32_t* error) override {
    DWORD got = 0;
    BOOL ok = FALSE;
    if (winUsb_) {
      // The comma expression stores the error code and returns false in one statement.
      if (!g_winUsb.controlTransfer) return *error = ERROR_PROC_NOT_FOUND, false;
      ULONG done = 0;
      ok = g_winUsb.controlTransfer(winUsb_, MakeSetupPacket(record, length), static_cast<UCHAR*>(data), length, &done,
                                    nullptr);
      got = done;
    } else {
      if (device_ == INVALID_HANDLE_VALUE) return *error = ERROR_INVALID_HANDLE, false;
      uint8_t bytes[10];
      EncodeRequestRecord(record, bytes);
      ok = DeviceIoControl(device_, kIoctlVendorRequest, bytes, 10, data, length, &got, nullptr);
    }
    *moved = got;
    // Read straight after the failed call, before another API call can replace it. On success
    // *error is left alone.
    if (!ok) *error = GetLastError();
    return ok != FALSE;
  }

  uint32_t SystemStartRead(int slot, void* buffer, uint32_t length) override {
    OVERLAPPED& ov = overlapped_[slot];
    // Clears the status of the slot's last read. The event is reset below for the same reason: its
    // old signal would make the next wait return at once.
    ZeroMemory(&ov, sizeof ov);
    ov.hEvent = events_[slot];
    ResetEvent(ov.hEvent);
    BOOL ok;
    if (winUsb_) {
      if (!g_winUsb.readPipe) return ERROR_PROC_NOT_FOUND;
      ok = g_winUsb.readPipe(winUsb_, pipe_, static_cast<UCHAR*>(buffer), length, nullptr, &ov);
    } else {
      ok = ReadFile(device_, buffer, length, nullptr, &ov);
    }
    // A queued read normally comes back as ERROR_IO_PENDING, which means it is under way, not that
    // it failed. The byte count is fetched later by SystemReadResult.
    return ok ? kUsbErrorNone : GetLastError();
  }

  uint32_t SystemReadResult(int slot, uint32_t* moved) override {
    DWORD got = 0;
    // FALSE means do not block: a read still in progress fails with ERROR_IO_INCOMPLETE.
    BOOL ok = winUsb_ ? (g_winUsb.getOverlappedResult &&
                         g_winUsb.getOverlappedResult(winUsb_, &overlapped_[slot], &got, FALSE))
                      : GetOverlappedResult(device_, &overlapped_[slot], &got, FALSE);
    *moved = got;
    return ok ? kUsbErrorNone : GetLastError();
  }

  bool SystemDeviceState(uint8_t* out, uint32_t size, uint32_t* returned) override {
    // Only the kernel driver answers this request. On false, *returned is not written.
    if (winUsb_ || device_ == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    if (!DeviceIoControl(device_, kIoctlDeviceState, nullptr, 0, out, size, &got, nullptr)) return false;
    *returned = got;
    return true;
  }

 private:
  void PipeControl(DWORD code, WinUsbPipeFn winUsbFn) {
    if (winUsb_) {
      if (winUsbFn) winUsbFn(winUsb_, pipe_);
      return;
    }
    DWORD pipe = 0, got = 0;
    DeviceIoControl(device_, code, &pipe, sizeof pipe, nullptr, 0, &got, nullptr);
  }

  HANDLE device_;
  void* winUsb_;
  uint8_t pipe_;
  int slots_ = 0;
  HANDLE events_[kMaxSlots] = {};
  OVERLAPPED overlapped_[kMaxSlots] = {};
};

HANDLE OpenPath(const std::u16string& path, uint32_t* error) {
  std::vector<WCHAR> wide = ToWide(path);
  // FILE_FLAG_OVERLAPPED lets several reads be pending on the handle at once, and WinUSB requires
  // it.
  HANDLE handle = CreateFileW(wide.data(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE && error) *error = GetLastError();
  return handle;
}

}   // namespace

bool BindWinUsb() {
  std::call_once(g_winUsbOnce, [] {
    // The module is never unloaded, so the stored entry points stay valid for the life of the
    // process.
    HMODULE module = LoadLibraryW(L"WinUsb.dll");
    Look(module, "WinUsb_Initialize", &g_winUsb.initialize);
    Look(module, "WinUsb_Free", &g_winUsb.free);
    Look(module, "WinUsb_GetOverlappedResult", &g_winUsb.getOverlappedResult);
    Look(module, "WinUsb_AbortPipe", &g_winUsb.abortPipe);
    Look(module, "WinUsb_ResetPipe", &g_winUsb.resetPipe);
    Look(module, "WinUsb_ControlTransfer", &g_winUsb.controlTransfer);
    Look(module, "WinUsb_ReadPipe", &g_winUsb.readPipe);
    Look(module, "WinUsb_SetPipePolicy", &g_winUsb.setPipePolicy);
  });
  const WinUsbEntries& e = g_winUsb;
  return e.initialize && e.free && e.getOverlappedResult && e.abortPipe && e.resetPipe && e.controlTransfer &&
         e.readPipe && e.setPipePolicy;
}

std::unique_ptr<UsbDevice> OpenKernelDriverDevice(const std::u16string& id, uint32_t* error) {
  std::u16string path = KernelDevicePath(id);
  if (path.empty()) {
    if (error) *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  HANDLE handle = OpenPath(path, error);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32UsbDevice>(handle, nullptr, 0x81);
}

std::unique_ptr<UsbDevice> WrapKernelDriverHandle(void* handle) {
  // The returned device takes ownership and closes the handle. An invalid handle is accepted;
  // control requests then fail with ERROR_INVALID_HANDLE.
  return std::make_unique<Win32UsbDevice>(static_cast<HANDLE>(handle), nullptr, 0x81);
}

std::unique_ptr<UsbDevice> OpenWinUsbDevice(const std::u16string& id, uint8_t bulkInPipe, uint32_t* error) {
  std::u16string path = WinUsbDevicePath(id);
  if (path.empty()) {
    if (error) *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  HANDLE handle = OpenPath(path, error);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BindWinUsb();
  void* winUsb = nullptr;
  if (!g_winUsb.initialize || !g_winUsb.initialize(handle, &winUsb) || !winUsb) {
    // The error is fetched before CloseHandle, which could overwrite it.
    if (error) *error = g_winUsb.initialize ? GetLastError() : ERROR_PROC_NOT_FOUND;
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Win32UsbDevice>(handle, winUsb, bulkInPipe);
}

void RegisterWin32UsbDeviceOpeners() {
  RegisterUsbDeviceOpener(u"", OpenKernelDriverDevice);
  // The transport selects its board's bulk-in pipe once the device is open.
  RegisterUsbDeviceOpener(u"\\",
                          [](const std::u16string& id, uint32_t* error) { return OpenWinUsbDevice(id, 0x81, error); });
}

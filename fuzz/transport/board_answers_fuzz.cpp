// The answers of a board to its family's transport: every control answer (its claimed length and its
// bytes) and every bulk read's length comes from the fuzz input, for the Ketlar, Tarvek, Sarnex,
// Tobrin and Ombrel transports. The first byte picks the family; the rest drives the bring-up, the stream start
// at a resolution, a few frame reads, the temperature and the sensor writes, and the close.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/core/transport/transport_clock.h"
#include "driver/models/ketlar/ketlar27195_transport.h"
#include "driver/models/ombrel/ombrel48362kpa_transport.h"
#include "driver/models/sarnex/sarnex60917_transport.h"
#include "driver/models/tarvek/tarvek48362_transport.h"
#include "driver/models/tobrin/tobrin35284kpb_transport.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t Next32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
  uint8_t Next8() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

Input* g_input = nullptr;

class FlagStop : public UsbStopEvent {
 public:
  void Set() override { set_ = true; }
  void Reset() override { set_ = false; }
  bool IsSet() const override { return set_; }

 private:
  bool set_ = false;
};

// A device whose answers are the fuzz input's; once the input is used up it stops answering.
class ScriptedBoard : public UsbDevice {
 public:
  bool IsKernelDriver() const override { return true; }
  bool PrepareReads(int) override { return true; }
  void ReleaseReads() override {}
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return std::make_unique<FlagStop>(); }
  bool ControlRequest(const EzusbVendorRequest&, void* data, uint32_t length, uint32_t* returned,
                      uint32_t* error) override {
    if (g_input->done()) return *error = kUsbErrorGenFailure, false;
    const uint32_t claimed = g_input->Next32() % (length + 2);   // may claim a byte more than asked
    const uint32_t real = claimed < length ? claimed : length;
    for (uint32_t i = 0; i < real && data; ++i) static_cast<uint8_t*>(data)[i] = g_input->Next8();
    *returned = claimed;
    return true;
  }
  uint32_t StartRead(int slot, void* buffer, uint32_t length) override {
    if (g_input->done()) return kUsbErrorOperationAborted;
    const uint32_t pick = g_input->Next32();
    bytes_[slot] = pick & 0x80000000u ? length : pick % (length + 2);
    if (bytes_[slot] > length) bytes_[slot] = length;
    std::memset(buffer, g_input->Next8(), bytes_[slot]);
    return kUsbErrorIoPending;
  }
  uint32_t ReadResult(int slot, uint32_t* bytes) override {
    *bytes = bytes_[slot];
    return kUsbErrorNone;
  }
  int WaitReads(const int* slots, int, bool, UsbStopEvent*, uint32_t) override {
    return g_input->done() ? kUsbWaitTimeout : 0;
  }
  void ResetPipe() override {}
  void AbortPipe() override {}
  bool QueryDeviceGone(bool* gone) override { return *gone = g_input->done(), true; }

 private:
  uint32_t bytes_[kMaxSlots] = {};
};

std::unique_ptr<zv::models::ModelTransport> MakeFamily(uint8_t pick, const ModelDescriptor* d) {
  using namespace zv::models;
  static const uint16_t kKetlarIds[] = {0xB122, 0xB123, 0xD133, 0xB121, 0xB135, 0xB124, 0xB134};
  switch (pick % 6) {
    case 0: {
      const zv::models::ketlar::KetlarModel* model = zv::models::ketlar::FindKetlarModel(kKetlarIds[(pick / 6) % 7]);
      return model ? std::make_unique<CommUsbKetlar27195>(*model, d, u"fuzz:0", 4) : nullptr;
    }
    case 1: return std::make_unique<CommUsbTarvek48362KPA>(d, u"fuzz:0", 2, 1);
    case 2: return std::make_unique<CommUsbTarvek48362KPB>(d, u"fuzz:0", 2, 1);
    case 3: {
      static const sarnex::CcdVariant kVariants[] = {sarnex::CcdVariant::KMB, sarnex::CcdVariant::KMBV2,
                                                     sarnex::CcdVariant::KPB, sarnex::CcdVariant::KPBV2};
      return std::make_unique<CommUsbSarnex60917>(d, u"fuzz:0", 1, kVariants[(pick / 6) % 4]);
    }
    case 4: return std::make_unique<CommUsbTobrin35284kpb>(d, u"fuzz:0", 2);
    default: return std::make_unique<CommUsbOmbrel48362KPA>(d, u"fuzz:0", 2);
  }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    RegisterUsbDeviceOpener(u"fuzz:", [](const std::u16string&, uint32_t*) -> std::unique_ptr<UsbDevice> {
      return std::make_unique<ScriptedBoard>();
    });
    return true;
  }();
  (void)registered;
  if (size < 2) return 0;
  Input input{data + 1, size - 1};
  g_input = &input;
  ModelDescriptor descriptor{};
  ManualTransportClock clock;   // the waits of bring-up, sequences and recovery pass at once; outlives the transport
  std::unique_ptr<zv::models::ModelTransport> transport = MakeFamily(data[0], &descriptor);
  if (transport) {
    transport->usb().SetClock(&clock);
    transport->WriteExposure(1000);   // short reads: the waits follow the exposure
    CameraTransport& t = *transport;
    if (t.SelectResolution(input.Next8() % 3, input.Next8() & 1)) {
      std::unique_ptr<UsbStopEvent> stop = t.CreateStopEvent();
      if (stop && t.StartStream()) {
        std::vector<uint8_t> frame(2048 * 1536 * 2 + 4);
        for (int i = 0; i < 3 && !input.done(); ++i) {
          TransportRect roi, window;
          t.TakeRoiForFrame(&roi, &window);
          t.ReadFrame(frame.data(), stop.get(), static_cast<uint32_t>(frame.size()), 100);
        }
      }
      int16_t tenths = 0;
      t.GetTemperature(&tenths);
      t.WriteGain(static_cast<uint16_t>(100 + input.Next8()));
      std::vector<uint8_t> block(8192);
      t.ReadStoredBlock(block.data(), block.size());
    }
    t.CloseDevice();
  }
  g_input = nullptr;
  return 0;
}

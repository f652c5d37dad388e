// The kernel-driver and WinUSB back ends of the camera transport between a system whose answers come
// from the fuzz input (system_answers.h: any reported byte counts, device states with or without their
// byte) and each family's transport: bring-up, a stream at a resolution, a few frames, the ST4 port, the
// temperature and the stored block, then the close. The first byte picks the family and the back end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/core/transport/transport_clock.h"
#include "driver/models/ketlar/ketlar27195_transport.h"
#include "driver/models/ombrel/ombrel48362kpa_transport.h"
#include "driver/models/sarnex/sarnex60917_transport.h"
#include "driver/models/tarvek/tarvek48362_transport.h"
#include "driver/models/tobrin/tobrin35284kpb_transport.h"
#include "fuzz/transport/system_answers.h"

namespace {

std::unique_ptr<zv::models::ModelTransport> MakeFamily(uint8_t pick, const ModelDescriptor* d, const char16_t* id) {
  using namespace zv::models;
  static const uint16_t kKetlarIds[] = {0xB122, 0xB123, 0xD133, 0xB121, 0xB135, 0xB124, 0xB134};
  switch (pick % 6) {
    case 0: {
      const ketlar::KetlarModel* model = ketlar::FindKetlarModel(kKetlarIds[(pick / 12) % 7]);
      return model ? std::make_unique<CommUsbKetlar27195>(*model, d, id, 4) : nullptr;
    }
    case 1: return std::make_unique<CommUsbTarvek48362KPA>(d, id, 2, 1);
    case 2: return std::make_unique<CommUsbTarvek48362KPB>(d, id, 2, 1);
    case 3: {
      static const sarnex::CcdVariant kVariants[] = {sarnex::CcdVariant::KMB, sarnex::CcdVariant::KMBV2,
                                                     sarnex::CcdVariant::KPB, sarnex::CcdVariant::KPBV2};
      return std::make_unique<CommUsbSarnex60917>(d, id, 1, kVariants[(pick / 12) % 4]);
    }
    case 4: return std::make_unique<CommUsbTobrin35284kpb>(d, id, 2);
    default: return std::make_unique<CommUsbOmbrel48362KPA>(d, id, 2);
  }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsys::RegisterOpener();
  if (size < 2) return 0;
  fuzzsys::Input input{data + 1, size - 1};
  fuzzsys::g_input = &input;
  ModelDescriptor descriptor{};
  ManualTransportClock clock;   // outlives the transport
  const char16_t* id = (data[0] / 6) & 1 ? u"fuzz:k0" : u"fuzz:w0";
  std::unique_ptr<zv::models::ModelTransport> transport = MakeFamily(data[0], &descriptor, id);
  if (transport) {
    transport->usb().SetClock(&clock);
    transport->WriteExposure(1000);
    CameraTransport& t = *transport;
    if (t.SelectResolution(input.Next8() % 3, input.Next8() & 1)) {
      std::unique_ptr<UsbStopEvent> stop = t.CreateStopEvent();
      if (stop && t.StartStream()) {
        static std::vector<uint8_t> frame(2048 * 1536 * 2 + 4);   // made once: the runs stay quick
        for (int i = 0; i < 3 && !input.done(); ++i) {
          TransportRect roi, window;
          t.TakeRoiForFrame(&roi, &window);
          t.ReadFrame(frame.data(), stop.get(), static_cast<uint32_t>(frame.size()), 100);
        }
      }
      t.ST4Guide(input.Next8() % 6, input.Next32() % 3000000);
      int16_t tenths = 0;
      t.GetTemperature(&tenths);
      char version[32] = {};
      t.ReadVersionString(input.Next8() & 1, version, sizeof version);
      std::vector<uint8_t> block(8192);
      t.ReadStoredBlock(block.data(), block.size());
    }
    t.CloseDevice();
  }
  fuzzsys::g_input = nullptr;
  return 0;
}

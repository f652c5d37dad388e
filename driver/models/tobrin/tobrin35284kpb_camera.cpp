/*
 * Builds a Tobrin camera over a USB transport that must open first, returning null for a missing
 * id or descriptor, a failed open or exhausted memory.
 */
#include "driver/models/tobrin/tobrin35284kpb_camera.h"

#include "driver/models/tobrin/tobrin35284kpb_transport.h"

namespace zv::models {

void* ImplTobrin35284KPB::Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                                 const ModelDescriptor* descriptor) {
  if (!cameraId || !*cameraId || !descriptor) return nullptr;
  try {
    auto transport = std::make_unique<CommUsbTobrin35284kpb>(descriptor, cameraId, zv::models::tobrin::kTobrinMaxSpeed);
    if (!transport->usb().Open()) return nullptr;
    // Converted to the base pointer before becoming void*, so callers must cast back to
    // ZoltcamImplBase*.
    ZoltcamImplBase* camera = new ImplTobrin35284KPB(descriptor, registryBase ? registryBase : u"",
                                                     whiteBalanceMode != 0, std::move(transport));
    return camera;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}   // namespace zv::models

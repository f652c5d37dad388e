/*
 * Builds the camera over its USB transport and hands it out only once the device has opened; bad
 * arguments, a failed open or exhausted memory give null.
 */
#include "driver/models/ombrel/ombrel48362kpa_camera.h"

#include "driver/models/ombrel/ombrel48362kpa_transport.h"

namespace zv::models {

void* ImplOmbrel48362KPA::Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                                 const ModelDescriptor* descriptor) {
  if (!cameraId || !*cameraId || !descriptor) return nullptr;
  try {
    auto transport = std::make_unique<CommUsbOmbrel48362KPA>(descriptor, cameraId, ombrel::kMaxSpeed);
    if (!transport->usb().Open()) return nullptr;
    // Converted to the base before becoming void*, because callers cast the pointer back to
    // ZoltcamImplBase.
    ZoltcamImplBase* camera = new ImplOmbrel48362KPA(descriptor, registryBase ? registryBase : u"",
                                                     whiteBalanceMode != 0, std::move(transport));
    return camera;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}   // namespace zv::models

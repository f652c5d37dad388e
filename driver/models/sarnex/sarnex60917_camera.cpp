/*
 * Creates the camera objects of the four CCD variants through one template, which differs only in
 * camera class and variant. The transport is built and opened first, so a camera object exists
 * only for a device that opened. Failure to open, missing arguments and lack of memory all give a
 * null pointer.
 */
#include "driver/models/sarnex/sarnex60917_camera.h"

#include "driver/models/sarnex/sarnex60917_transport.h"

namespace zv::models {
namespace {

// The transport starts at the highest speed; the camera object applies the stored "FrameRate" at once.
template <class Camera, sarnex::CcdVariant Variant>
void* CreateSarnex(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                   const ModelDescriptor* descriptor) {
  // An empty id is refused like a null one, while a null registry base is accepted and becomes an
  // empty string.
  if (!cameraId || !*cameraId || !descriptor) return nullptr;
  try {
    auto transport = std::make_unique<CommUsbSarnex60917>(descriptor, cameraId, sarnex::kMaxSpeed, Variant);
    // On failure the unique_ptr destroys the transport on return.
    if (!transport->usb().Open()) return nullptr;
    // The camera takes over the transport. Going through the base pointer matters: the void* then
    // holds the address of the ZoltcamImplBase part, so it must be cast back to that type and not
    // to the concrete camera.
    ZoltcamImplBase* camera =
        new Camera(descriptor, registryBase ? registryBase : u"", whiteBalanceMode != 0, std::move(transport));
    return camera;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}   // namespace

void* CreateSarnex60917KMB(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                           const ModelDescriptor* descriptor) {
  return CreateSarnex<ImplSarnex60917KMB, sarnex::CcdVariant::KMB>(cameraId, registryBase, whiteBalanceMode,
                                                                   descriptor);
}
void* CreateSarnex60917KMBV2(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                             const ModelDescriptor* descriptor) {
  return CreateSarnex<ImplSarnex60917KMBV2, sarnex::CcdVariant::KMBV2>(cameraId, registryBase, whiteBalanceMode,
                                                                       descriptor);
}
void* CreateSarnex60917KPB(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                           const ModelDescriptor* descriptor) {
  return CreateSarnex<ImplSarnex60917KPB, sarnex::CcdVariant::KPB>(cameraId, registryBase, whiteBalanceMode,
                                                                   descriptor);
}
void* CreateSarnex60917KPBV2(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                             const ModelDescriptor* descriptor) {
  return CreateSarnex<ImplSarnex60917KPBV2, sarnex::CcdVariant::KPBV2>(cameraId, registryBase, whiteBalanceMode,
                                                                       descriptor);
}

}   // namespace zv::models

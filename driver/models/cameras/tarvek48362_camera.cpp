/*
 * Builds a camera object for either of two USB models and hands it out as an untyped pointer. Both
 * Create functions share one template, which opens the device through the transport first and
 * passes that transport to the camera once it is open. A null result covers bad arguments, a
 * device that does not open and exhausted memory.
 */
#include "driver/models/cameras/tarvek48362_camera.h"

#include "driver/models/cameras/tarvek48362_transport.h"

namespace zv::models {
namespace {

// The fan starts on, as when "Fan" holds nothing.
template <class Camera, class Transport>
void* CreateTarvek(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                   const ModelDescriptor* descriptor) {
  if (!cameraId || !*cameraId || !descriptor) return nullptr;
  try {
    auto transport =
        std::make_unique<Transport>(descriptor, cameraId, ombrel::kMaxSpeed, tarvek::FanFromRegistry(false, 0));
    if (!transport->usb().Open()) return nullptr;
    // A null registryBase becomes an empty string, and a nonzero whiteBalanceMode counts as true.
    ZoltcamObject* camera =
        new Camera(descriptor, registryBase ? registryBase : u"", whiteBalanceMode != 0, std::move(transport));
    return camera;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}   // namespace

void* ImplTarvek48362KPA::Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                                 const ModelDescriptor* descriptor) {
  return CreateTarvek<ImplTarvek48362KPA, CommUsbTarvek48362KPA>(cameraId, registryBase, whiteBalanceMode, descriptor);
}

void* ImplTarvek48362KPB::Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                                 const ModelDescriptor* descriptor) {
  return CreateTarvek<ImplTarvek48362KPB, CommUsbTarvek48362KPB>(cameraId, registryBase, whiteBalanceMode, descriptor);
}

}   // namespace zv::models

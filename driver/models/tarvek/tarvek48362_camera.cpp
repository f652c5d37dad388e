/*
 * Builds the camera objects of both models and returns them as untyped pointers. Each Create only
 * picks its classes and product name; the shared template reads the stored fan setting, opens the
 * device through a new transport and passes that transport to the camera. An empty id, a null
 * descriptor, a device that does not open or a lack of memory yields null.
 */
#include "driver/models/tarvek/tarvek48362_camera.h"

#include <optional>

#include "driver/core/camera/registry_settings.h"
#include "driver/models/tarvek/tarvek48362_transport.h"

namespace zv::models {
namespace {

// The fan setting stored as "Fan" under the camera's key (on when there is none).
uint16_t StoredFan(const char16_t* registryBase, const char16_t* productName) {
  if (!registryBase || !*registryBase) return tarvek::FanFromRegistry(false, 0);
  // The product name ends the key, so each model keeps its own fan value.
  RegistrySettingsStore store(std::u16string(registryBase) + u"\\" + productName);
  const std::optional<uint32_t> value = store.read_dword("Fan");
  return tarvek::FanFromRegistry(value.has_value(), value.value_or(0));
}

template <class Camera, class Transport>
void* CreateTarvek(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                   const ModelDescriptor* descriptor, const char16_t* productName) {
  if (!cameraId || !*cameraId || !descriptor) return nullptr;
  try {
    auto transport =
        std::make_unique<Transport>(descriptor, cameraId, ombrel::kMaxSpeed, StoredFan(registryBase, productName));
    // After a failed open the unique_ptr destroys the transport; the camera takes it over only
    // once the device is open.
    if (!transport->usb().Open()) return nullptr;
    // Converted to the base class before it becomes void*, so the receiver must cast it back to
    // ZoltcamImplBase, not to the concrete class.
    ZoltcamImplBase* camera =
        new Camera(descriptor, registryBase ? registryBase : u"", whiteBalanceMode != 0, std::move(transport));
    return camera;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}   // namespace

void* ImplTarvek48362KPA::Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                                 const ModelDescriptor* descriptor) {
  return CreateTarvek<ImplTarvek48362KPA, CommUsbTarvek48362KPA>(cameraId, registryBase, whiteBalanceMode, descriptor,
                                                                 Tarvek48362KPAConstants::kProductName);
}

void* ImplTarvek48362KPB::Create(const char16_t* cameraId, const char16_t* registryBase, uint8_t whiteBalanceMode,
                                 const ModelDescriptor* descriptor) {
  return CreateTarvek<ImplTarvek48362KPB, CommUsbTarvek48362KPB>(cameraId, registryBase, whiteBalanceMode, descriptor,
                                                                 Tarvek48362KPBConstants::kProductName);
}

}   // namespace zv::models

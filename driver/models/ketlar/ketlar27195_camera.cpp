/*
 * Builds the camera of a model row: a transport is made from the row's constants, its device is
 * opened, and the camera then takes ownership of the transport.
 */
#include "driver/models/ketlar/ketlar27195_camera.h"

#include "driver/models/ketlar/ketlar27195_transport.h"

namespace zv::models {

template <int Row, const char16_t* Name>
void* ImplKetlar27195<Row, Name>::Create(const char16_t* cameraId, const char16_t* registryBase,
                                         uint8_t whiteBalanceMode, const ModelDescriptor* descriptor) {
  if (!cameraId || !*cameraId || !descriptor) return nullptr;
  try {
    // The camera applies the stored speed ("FrameRate") to the transport as it is built.
    auto transport = std::make_unique<CommUsbKetlar27195>(zv::models::ketlar::kKetlarModels[Row], descriptor, cameraId,
                                                          zv::models::ketlar::kKetlarMaxSpeed);
    // On failure the unique_ptr destroys the transport on return.
    if (!transport->usb().Open()) return nullptr;
    // The pointer becomes ZoltcamImplBase* before it becomes void*, so whoever casts it back must
    // use that base type.
    ZoltcamImplBase* camera =
        new ImplKetlar27195(descriptor, registryBase ? registryBase : u"", whiteBalanceMode != 0, std::move(transport));
    return camera;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Create is defined in this source, so a row needs its instantiation here for other sources to
// link.
template class ImplKetlar27195<0, kDuskroverPilotc>;
template class ImplKetlar27195<1, kDuskroverPilotc>;
template class ImplKetlar27195<2, kDuskroverPilotc>;
template class ImplKetlar27195<3, kDuskroverVLm>;
template class ImplKetlar27195<4, kDuskroverVLm>;
template class ImplKetlar27195<5, kDuskroverPilotm>;
template class ImplKetlar27195<6, kDuskroverPilotm>;

}   // namespace zv::models

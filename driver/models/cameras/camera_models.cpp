#include "driver/models/cameras/camera_models.h"

#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/win32/usb_device_win32.h"
#include "driver/models/cameras/ombrel48362kpa_camera.h"
#include "driver/models/table/model_table.h"

namespace zv::models {

void InstallModelCreateFunctions() {
  RegisterWin32UsbDeviceOpeners();
  RegisterSimulatedCameraOpener();
  SetModelCreateFunction(ModelClass::Ombrel48362KPA, &ImplOmbrel48362KPA::Create);
}

}   // namespace zv::models

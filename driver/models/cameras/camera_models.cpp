#include "driver/models/cameras/camera_models.h"

#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/win32/usb_device_win32.h"
#include "driver/models/cameras/ombrel48362kpa_camera.h"
#include "driver/models/cameras/sarnex60917_camera.h"
#include "driver/models/cameras/tarvek48362_camera.h"
#include "driver/models/table/model_table.h"

namespace zv::models {

void InstallModelCreateFunctions() {
  RegisterWin32UsbDeviceOpeners();
  RegisterSimulatedCameraOpener();
  SetModelCreateFunction(ModelClass::Ombrel48362KPA, &ImplOmbrel48362KPA::Create);
  SetModelCreateFunction(ModelClass::Tarvek48362KPA, &ImplTarvek48362KPA::Create);
  SetModelCreateFunction(ModelClass::Tarvek48362KPB, &ImplTarvek48362KPB::Create);
  SetModelCreateFunction(ModelClass::Sarnex60917KMB, &CreateSarnex60917KMB);
  SetModelCreateFunction(ModelClass::Sarnex60917KMBV2, &CreateSarnex60917KMBV2);
  SetModelCreateFunction(ModelClass::Sarnex60917KPB, &CreateSarnex60917KPB);
  SetModelCreateFunction(ModelClass::Sarnex60917KPBV2, &CreateSarnex60917KPBV2);
}

}   // namespace zv::models

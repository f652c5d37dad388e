#include "driver/models/cameras/camera_models.h"

#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/win32/usb_device_win32.h"
#include "driver/models/cameras/ketlar27195_camera.h"
#include "driver/models/cameras/ombrel48362kpa_camera.h"
#include "driver/models/cameras/tobrin35284kpb_camera.h"
#include "driver/models/table/model_table.h"

namespace zv::models {

void InstallModelCreateFunctions() {
  RegisterWin32UsbDeviceOpeners();
  RegisterSimulatedCameraOpener();
  SetModelCreateFunction(ModelClass::Ombrel48362KPA, &ImplOmbrel48362KPA::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KPB, &ImplKetlar27195KPB::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KPBV2, &ImplKetlar27195KPBV2::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KPBV3, &ImplKetlar27195KPBV3::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMA, &ImplKetlar27195KMA::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMAV3, &ImplKetlar27195KMAV3::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMB, &ImplKetlar27195KMB::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMBV3, &ImplKetlar27195KMBV3::Create);
  SetModelCreateFunction(ModelClass::Tobrin35284KPB, &ImplTobrin35284KPB::Create);
}

}   // namespace zv::models

/*
 * Ties the model table to the code that builds cameras. A single function first registers the ways
 * to open a device, real or simulated, and then hands the table one create function for each model
 * class. No camera is made here: a caller later finds an entry by product id and calls its
 * `create`, as the host graph test does.
 */
#include "driver/models/cameras/camera_models.h"

#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/win32/usb_device_win32.h"
#include "driver/models/ketlar/ketlar27195_camera.h"
#include "driver/models/ombrel/ombrel48362kpa_camera.h"
#include "driver/models/sarnex/sarnex60917_camera.h"
#include "driver/models/tarvek/tarvek48362_camera.h"
#include "driver/models/tobrin/tobrin35284kpb_camera.h"
#include "driver/models/table/model_table.h"

namespace zv::models {

void InstallModelCreateFunctions() {
  RegisterWin32UsbDeviceOpeners();
  RegisterSimulatedCameraOpener();
  // A new model class needs its line here; callers test `create` for null before they use it.
  SetModelCreateFunction(ModelClass::Ombrel48362KPA, &ImplOmbrel48362KPA::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KPB, &ImplKetlar27195KPB::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KPBV2, &ImplKetlar27195KPBV2::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KPBV3, &ImplKetlar27195KPBV3::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMA, &ImplKetlar27195KMA::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMAV3, &ImplKetlar27195KMAV3::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMB, &ImplKetlar27195KMB::Create);
  SetModelCreateFunction(ModelClass::Ketlar27195KMBV3, &ImplKetlar27195KMBV3::Create);
  SetModelCreateFunction(ModelClass::Tobrin35284KPB, &ImplTobrin35284KPB::Create);
  SetModelCreateFunction(ModelClass::Tarvek48362KPA, &ImplTarvek48362KPA::Create);
  SetModelCreateFunction(ModelClass::Tarvek48362KPB, &ImplTarvek48362KPB::Create);
  // The Sarnex models install free functions instead of a class's static Create.
  SetModelCreateFunction(ModelClass::Sarnex60917KMB, &CreateSarnex60917KMB);
  SetModelCreateFunction(ModelClass::Sarnex60917KMBV2, &CreateSarnex60917KMBV2);
  SetModelCreateFunction(ModelClass::Sarnex60917KPB, &CreateSarnex60917KPB);
  SetModelCreateFunction(ModelClass::Sarnex60917KPBV2, &CreateSarnex60917KPBV2);
}

}   // namespace zv::models

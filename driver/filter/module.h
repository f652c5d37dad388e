// What brenorcam.ax exports, as the module's entry points call it.
#pragma once

#include <windows.h>

namespace zv::filter {

// Fills the model table and installs what opens cameras; called once when the module loads.
void InitializeModule();

HRESULT RegisterServer();
HRESULT UnregisterServer();
int EnumCameraCount();
// The display name of camera `index` of the camera list (with " #n" where several share a product
// name) into 64 characters; false without such a camera.
bool CameraDisplayName(unsigned index, char16_t name[64]);
// A new filter bound to camera `index`, or null (also for indexes of 16 and more).
IUnknown* OpenCameraFilter(unsigned index);

// The ST4 guide port.
int St4Connect(int connect);
int St4Guide(int direction, unsigned milliseconds);
int St4GuideState();
// Opens a camera guide port on a camera id directly (true when it opened), for tests.
bool St4OpenCameraPort(const char16_t* id);

}   // namespace zv::filter

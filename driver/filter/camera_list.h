// The camera list and camera ids: cameras behind the camera kernel driver (DOS device names), WinUSB
// cameras of the camera interface class, and the simulated cameras; opening a camera object by id.
#pragma once

#include <functional>
#include <string>

#include "shared/camera_interfaces.h"

namespace zv::filter {

constexpr int kMaxCameras = 16;

struct CameraEnumRecord {
  char16_t displayName[64];   // product name, with " #n" when several listed cameras share it
  char16_t id[64];            // camera id without prefix
  const ModelDescriptor* model;
};

// Fills up to kMaxCameras records (none when records is null) and answers how many were written.
int EnumCameras(CameraEnumRecord* records);

// The camera object for an id with optional prefix ("$", "!", "@"), or null.
ZoltcamImplBase* OpenCameraById(const char16_t* text);
// The first listed camera, opened with the prefix character (0: none); null without a camera.
ZoltcamImplBase* OpenFirstCamera(char16_t prefix);

// Calls `visit` with the device path of every present device of the camera interface class, in order, until it
// answers false.
void ForEachCameraInterfacePath(const std::function<bool(const std::u16string& path)>& visit);

}   // namespace zv::filter

// The numbered properties of fbs devices (exposure, gain, white balance...): read and written
// through the device's property set. A device offers it as IKsPropertySet on its filter (or on
// one of its output pins) with the set below; the property id is the fbs number, the value one
// 32-bit integer.
#pragma once

// clang-format off
#include <windows.h>
#include <dshow.h>
// clang-format on

namespace vidlink {

// {6F1E7C2A-3B7D-4E0B-9A51-2C8D0F4B7E91}
constexpr GUID kFbsPropertySet = {0x6f1e7c2a, 0x3b7d, 0x4e0b, {0x9a, 0x51, 0x2c, 0x8d, 0x0f, 0x4b, 0x7e, 0x91}};

// 0 with *value set when the device answers the property; -1 otherwise (value left as it was).
int FbsGet(IUnknown* device, int id, int* value);
// 0 when the device took the value; -1 otherwise.
int FbsPut(IUnknown* device, int id, int value);

}   // namespace vidlink

// Binding of the camera SDK and the network-camera SDK: both libraries are loaded by name at start-up
// and their entries looked up into process-wide slots named like the entries (Win32).
#pragma once

#include <windows.h>

#include <string>

#include "platform/zoltcam/zoltcam.h"
#include "platform/zoltnam/zoltnam.h"

namespace zv {

#define ZV_CAMERA_SDK_ENTRIES(X) \
  X(Zoltcam_get_ExpoTime)        \
  X(Zoltcam_put_Negative)        \
  X(Zoltcam_get_Negative)        \
  X(Zoltcam_get_Option)          \
  X(Zoltcam_put_Option)          \
  X(Zoltcam_deBayer) X(Zoltcam_Trigger) X(Zoltcam_put_Dbgview) X(Zoltcam_get_Dbgview)

#define ZV_NET_CAMERA_SDK_ENTRIES(X) \
  X(Zoltnam_Open)                    \
  X(Zoltnam_PriFlag)                 \
  X(Zoltnam_StartPushMode)           \
  X(Zoltnam_Stop)                    \
  X(Zoltnam_get_Chrome)              \
  X(Zoltnam_get_Duration)            \
  X(Zoltnam_get_HFlip)               \
  X(Zoltnam_get_Inst)                \
  X(Zoltnam_get_Inst_BySn)           \
  X(Zoltnam_get_Negative)            \
  X(Zoltnam_get_Network)             \
  X(Zoltnam_get_Para)                \
  X(Zoltnam_get_Size)                \
  X(Zoltnam_get_CapSize)             \
  X(Zoltnam_get_VFlip)               \
  X(Zoltnam_put_Chrome)              \
  X(Zoltnam_put_VFlip)               \
  X(Zoltnam_put_HFlip)               \
  X(Zoltnam_put_Negative)            \
  X(Zoltnam_put_Network) X(Zoltnam_put_Para) X(Zoltnam_get_Pos) X(Zoltnam_Capture)

// The slots, one per entry, typed like the entry.
struct CameraSdkSlots {
#define ZV_SLOT(name) decltype(&::name) name = nullptr;
  ZV_CAMERA_SDK_ENTRIES(ZV_SLOT)
  ZV_NET_CAMERA_SDK_ENTRIES(ZV_SLOT)
#undef ZV_SLOT
};

extern HMODULE g_hCameraSdk;
extern HMODULE g_hNetCameraSdk;
extern CameraSdkSlots g_CameraSdk;

// Loads both libraries (file names from the product configuration; a name without a drive is taken
// from the program's own folder, never from the search path) and binds every entry, in the
// order of the tables. Every entry is required: callers use the slots without checking them, so a
// library lacking one is refused like a missing library. False with the message to show before the
// process ends: "<file> is missing." for a library, "<entry> in <file> is missing." for an entry.
// The libraries stay loaded until the process ends.
// Names and message are UTF-8.
bool BindCameraSdks(const std::string& camera_dll, const std::string& net_camera_dll, std::string* message);

// "%s is missing." filled with a name.
std::string MissingMessage(const std::string& name);

}   // namespace zv

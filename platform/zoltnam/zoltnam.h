// The network-camera SDK zoltnam.dll. Sessions opened on a video file or a stream address push
// decoded frames to their client; network cameras are discovered on the local network only, and this
// machine has none, so the camera entries answer that there is no such camera (the simulated cameras
// of net_camera.h aside).
#pragma once

#include <windows.h>

#include "platform/zoltnam/zoltnam_para.h"

// Frame of push mode: bottom-up 24-bit rows and their header; (null, null) once at the end.
typedef void(CALLBACK* ZoltnamFrameCallback)(const void* rows, const BITMAPINFOHEADER* header, void* ctx);
// Still picture of Zoltnam_Capture: encoded bytes and their header (biCompression 0 raw or "JPEG").
typedef void(CALLBACK* ZoltnamCaptureCallback)(void* ctx, const void* bytes, int length,
                                               const BITMAPINFOHEADER* header);

// A parameter changed on the camera's side (ctx, id, value); runs on a camera thread: post, never send.
typedef void(CALLBACK* ZoltnamParaCallback)(void* ctx, int id, int value);

constexpr int kZoltnamInstSize = 1032;
constexpr int kZoltnamNetworkSize = 388;
constexpr HRESULT kZoltnamNoCamera = static_cast<HRESULT>(0x80070006);   // E_HANDLE

extern "C" {
void* WINAPI Zoltnam_Open(const WCHAR* location);   // a leading '*' marks a file path
HRESULT WINAPI Zoltnam_PriFlag(int value, int which);
HRESULT WINAPI Zoltnam_StartPushMode(void* session, ZoltnamFrameCallback callback, void* reserved, void* ctx);
HRESULT WINAPI Zoltnam_Stop(void* session);   // ends the session; no callback runs after it returns
HRESULT WINAPI Zoltnam_get_Chrome(void* camera, int* mono);
HRESULT WINAPI Zoltnam_get_Duration(void* session, int* milliseconds);
HRESULT WINAPI Zoltnam_get_HFlip(void* camera, int* on);
void* WINAPI Zoltnam_get_Inst(void* record, void* camera);
HRESULT WINAPI Zoltnam_get_Inst_BySn(void* record, const WCHAR* serial);
HRESULT WINAPI Zoltnam_get_Negative(void* camera, int* on);
HRESULT WINAPI Zoltnam_get_Network(const WCHAR* address, void* record);
HRESULT WINAPI Zoltnam_get_Para(void* camera, int id, int* value);
HRESULT WINAPI Zoltnam_get_Size(void* camera, int index, int* width, int* height);
HRESULT WINAPI Zoltnam_get_CapSize(void* camera, int index, int* width, int* height);
HRESULT WINAPI Zoltnam_get_VFlip(void* camera, int* on);
HRESULT WINAPI Zoltnam_put_Chrome(void* camera, int mono);
HRESULT WINAPI Zoltnam_put_VFlip(void* camera, int on);
HRESULT WINAPI Zoltnam_put_HFlip(void* camera, int on);
HRESULT WINAPI Zoltnam_put_Negative(void* camera, int on);
HRESULT WINAPI Zoltnam_put_Network(const WCHAR* address, const void* record);
HRESULT WINAPI Zoltnam_put_Para(void* camera, int id, int value);
HRESULT WINAPI Zoltnam_get_Pos(void* session, int* milliseconds);
HRESULT WINAPI Zoltnam_Capture(void* camera, ZoltnamCaptureCallback callback, void* reserved);
HRESULT WINAPI Zoltnam_put_ParaCallback(void* camera, ZoltnamParaCallback callback, void* ctx);
// The simulator's camera side: a parameter changed on the camera itself, reported to the callback.
HRESULT WINAPI Zoltnam_SimulateChange(void* camera, int id, int value);
}

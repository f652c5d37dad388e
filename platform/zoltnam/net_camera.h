// The simulated network cameras of zoltnam.dll. ZV_SIMULATED_NETCAMERAS lists them as capability flag
// words ("0x50,0": a check-box camera with RGB gains, then a one-push camera); each is opened with
// Zoltnam_Open("netcam:<index>") and found by its serial "SIMNET<index>". A camera answers parameters
// 1 to 22 within their ranges, and reports changes made on the camera's side (its own automatics or
// Zoltnam_SimulateChange) to the callback of Zoltnam_put_ParaCallback on a thread of its own. A camera
// whose flags hold 8 takes stills (Zoltnam_Capture): uncompressed 24-bit pictures.
#pragma once

#include <windows.h>

#include "platform/zoltnam/zoltnam.h"

namespace zoltnam {

struct NetCamera;

// The camera behind a handle, or null.
NetCamera* FindNetCamera(void* handle);
// Opens the simulated camera at index of the setting; null when the setting names none.
NetCamera* OpenNetCamera(int index);
// The index a serial names, or -1.
int NetCameraIndexOfSerial(const WCHAR* serial);
void CloseNetCamera(NetCamera* camera);

void FillInstance(int index, void* record);   // the 1,032-byte record of the setting's camera
void* Instance(NetCamera* camera, void* record);
HRESULT GetPara(NetCamera* camera, int id, int* value);
HRESULT PutPara(NetCamera* camera, int id, int value);
HRESULT GetSize(NetCamera* camera, int index, int* width, int* height);
// Which: 0 hflip, 1 vflip, 2 negative, 3 chrome.
HRESULT GetSwitch(NetCamera* camera, int which, int* on);
HRESULT PutSwitch(NetCamera* camera, int which, int on);
HRESULT StartPush(NetCamera* camera, ZoltnamFrameCallback callback, void* ctx);
// A still of a camera whose flags hold 8: an uncompressed 24-bit picture handed to the callback from a
// thread of the camera's. E_NOTIMPL for cameras without stills, E_UNEXPECTED while one is on its way.
HRESULT Capture(NetCamera* camera, ZoltnamCaptureCallback callback, void* ctx);

}   // namespace zoltnam

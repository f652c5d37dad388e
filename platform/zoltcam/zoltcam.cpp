/*
 * Exports flat C entries that forward to a camera handle's methods, plus a demosaic and a trace
 * switch that need no camera. Entries taking a camera answer a null one with E_POINTER;
 * get_ExpoTime calls the handle itself, while the others first resolve it to its camera object.
 * The trace flag and demosaic method are shared by the whole process, so they are read and written
 * with interlocked calls.
 */
#include "platform/zoltcam/zoltcam.h"

#include <cstdint>
#include <vector>

#include "platform/zoltcam/debayer.h"

namespace {

volatile LONG g_trace = 0;
volatile LONG g_demosaic_method = 0;

void Trace(const WCHAR* entry, HRESULT hr) {
  // Comparing with 0 and exchanging for 0 leaves the flag as it is, which makes this an atomic
  // read.
  if (!InterlockedCompareExchange(&g_trace, 0, 0)) return;
  WCHAR line[128];
  wsprintfW(line, L"zoltcam: %s -> 0x%08x\n", entry, static_cast<unsigned>(hr));
  OutputDebugStringW(line);
}

// The camera handle's internal operations continue its camera object's IZoltcam table (a capture
// filter's face hands its object out).
ZoltcamImplBase* Object(IZoltcam* camera) {
  return CameraObjectOf(camera);
}

}   // namespace

extern "C" HRESULT WINAPI Zoltcam_get_ExpoTime(IZoltcam* camera, unsigned* microseconds) {
  const HRESULT hr = camera == nullptr ? E_POINTER : camera->get_ExpoTime(microseconds);
  Trace(L"get_ExpoTime", hr);
  return hr;
}

extern "C" HRESULT WINAPI Zoltcam_put_Negative(IZoltcam* camera, int on) {
  const HRESULT hr = camera == nullptr ? E_POINTER : Object(camera)->put_Negative(on);
  Trace(L"put_Negative", hr);
  return hr;
}

extern "C" HRESULT WINAPI Zoltcam_get_Negative(IZoltcam* camera, int* on) {
  const HRESULT hr = camera == nullptr ? E_POINTER : Object(camera)->get_Negative(on);
  Trace(L"get_Negative", hr);
  return hr;
}

extern "C" HRESULT WINAPI Zoltcam_get_Option(IZoltcam* camera, unsigned option, int* value) {
  const HRESULT hr = camera == nullptr ? E_POINTER : Object(camera)->get_Option(option, value);
  Trace(L"get_Option", hr);
  return hr;
}

extern "C" HRESULT WINAPI Zoltcam_put_Option(IZoltcam* camera, unsigned option, int value) {
  // The bit depth through a capture filter's face goes through the face, which holds its pins while the
  // camera changes depth.
  const bool face = camera != nullptr && static_cast<IZoltcam*>(Object(camera)) != camera;
  const HRESULT hr = camera == nullptr     ? E_POINTER
                     : face && option == 6 ? camera->put_BitDepth(value)
                                           : Object(camera)->put_Option(option, value);
  // Remembered only once the camera has accepted the value. Zoltcam_deBayer has no camera
  // argument, so the last successful setting on any camera decides its method.
  if (option == 18 && SUCCEEDED(hr)) InterlockedExchange(&g_demosaic_method, value);
  Trace(L"put_Option", hr);
  return hr;
}

extern "C" HRESULT WINAPI Zoltcam_deBayer(DWORD fourcc, int width, int height, const void* raw, void* rgb, BYTE bits) {
  const HRESULT hr = zoltcam::DeBayer(fourcc, width, height, raw, rgb, bits,
                                      static_cast<int>(InterlockedCompareExchange(&g_demosaic_method, 0, 0)))
                         ? S_OK
                         : E_INVALIDARG;
  Trace(L"deBayer", hr);
  return hr;
}

extern "C" HRESULT WINAPI Zoltcam_Trigger(IZoltcam* camera, unsigned short count) {
  const HRESULT hr = camera == nullptr ? E_POINTER : Object(camera)->Trigger(count);
  Trace(L"Trigger", hr);
  return hr;
}

extern "C" HRESULT WINAPI Zoltcam_put_Dbgview(int on) {
  // Any nonzero value is stored as 1, so Zoltcam_get_Dbgview reports 0 or 1.
  InterlockedExchange(&g_trace, on != 0);
  return S_OK;
}

extern "C" HRESULT WINAPI Zoltcam_get_Dbgview(int* on) {
  if (on == nullptr) return E_POINTER;
  *on = InterlockedCompareExchange(&g_trace, 0, 0);
  return S_OK;
}

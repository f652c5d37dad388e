/*
 * Turns a location string into a session whose thread pushes decoded frames to a client callback,
 * and routes camera calls to the simulated cameras. Handles are plain object pointers, looked up
 * with FindNetCamera or Find before use. Zoltnam_Open reads the first frame to learn the size,
 * Zoltnam_StartPushMode starts PushThread, which delivers that frame and goes on with the rest,
 * and Zoltnam_Stop ends the thread and frees the session. One lock guards the set of live sessions
 * and is held just for lookup, insertion and removal.
 */
#include "platform/zoltnam/zoltnam.h"

#include <set>
#include <string>
#include <vector>

#include "platform/zoltnam/net_camera.h"
#include "platform/zoltnam/video_source.h"

// Wine's path conversion; the returned string is on the process heap and belongs to the caller.
extern "C" char* CDECL wine_get_unix_file_name(const WCHAR* dos);

namespace {

// One opened file or stream.
struct Session {
  zoltnam::VideoSource source;
  // Stays set after the stream has ended, so a session can be pushed once.
  HANDLE thread = nullptr;
  volatile LONG stop = 0;
  ZoltnamFrameCallback callback = nullptr;
  void* ctx = nullptr;
  int width = 0, height = 0;   // of the first frame, once known
  std::vector<uint8_t> first;  // the first frame, read at open to learn the size
};

struct Registry {
  CRITICAL_SECTION lock;
  std::set<Session*> sessions;
  int rtp_over_rtsp = 0;
  Registry() { InitializeCriticalSection(&lock); }
};

Registry& Sessions() {
  // Built on the first call, so the lock is initialised before its first use.
  static Registry r;
  return r;
}

// The session behind a handle, or null for anything that is not a live session.
Session* Find(void* handle) {
  Registry& r = Sessions();
  EnterCriticalSection(&r.lock);
  // The pointer is compared with the set and not dereferenced, so a stale or foreign handle can be
  // looked up.
  auto* s = static_cast<Session*>(handle);
  const bool known = r.sessions.count(s) != 0;
  LeaveCriticalSection(&r.lock);
  return known ? s : nullptr;
}

// L"*C:\\a.avi" goes to Wine without the star; other text is narrowed unit by unit. An empty
// result means the path could not be converted, which Zoltnam_Open answers with null.
std::string NativeLocation(const WCHAR* location) {
  if (location[0] == L'*') {
    char* unix_path = wine_get_unix_file_name(location + 1);
    if (unix_path == nullptr) return {};
    std::string result(unix_path);
    HeapFree(GetProcessHeap(), 0, unix_path);
    return result;
  }
  std::string narrow;   // a stream address: plain ASCII
  for (const WCHAR* p = location; *p != 0; ++p) narrow += *p < 0x80 ? static_cast<char>(*p) : '?';
  return narrow;
}

// The positive height marks the rows as bottom-up, and biSizeImage includes their padding: a row 3
// pixels wide takes 12 bytes, not 9. The header lives on this stack, so a client must copy what it
// keeps.
void Deliver(Session* s, const std::vector<uint8_t>& rows, int width, int height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<DWORD>(rows.size());
  s->callback(rows.data(), &header, s->ctx);
}

DWORD WINAPI PushThread(void* param) {
  auto* s = static_cast<Session*>(param);
  // Zoltnam_Open has already consumed this frame from the source; without this call the client
  // would miss it.
  Deliver(s, s->first, s->width, s->height);
  std::vector<uint8_t> rows;
  int w = 0, h = 0;
  while (!InterlockedCompareExchange(&s->stop, 0, 0) && s->source.Next(&rows, &w, &h)) Deliver(s, rows, w, h);
  // A session that was stopped gets no end mark; the (null, null) call means that the source ran
  // out.
  if (!InterlockedCompareExchange(&s->stop, 0, 0)) s->callback(nullptr, nullptr, s->ctx);   // end of the stream
  return 0;
}

// Camera settings: a session plays a file or stream and has none; no network camera exists here.
HRESULT NoCamera(void*, int* out = nullptr) {
  // Cleared so that a client ignoring the result still reads a defined value.
  if (out != nullptr) *out = 0;
  return kZoltnamNoCamera;
}

}   // namespace

extern "C" void* WINAPI Zoltnam_Open(const WCHAR* location) {
  if (location == nullptr || location[0] == 0) return nullptr;
  // At least one character must follow the prefix, in upper or lower case; a bare "netcam:" is
  // treated as a stream address.
  if (lstrlenW(location) > 7 && CompareStringOrdinal(location, 7, L"netcam:", 7, TRUE) == CSTR_EQUAL) {
    WCHAR serial[32];
    lstrcpyW(serial, L"SIMNET");
    // "netcam:1" becomes "SIMNET1". The limit of 24 includes the null, so at most 30 of the 32
    // places are used.
    lstrcpynW(serial + 6, location + 7, 24);
    const int index = zoltnam::NetCameraIndexOfSerial(serial);
    return index < 0 ? nullptr : zoltnam::OpenNetCamera(index);
  }
  const std::string native = NativeLocation(location);
  if (native.empty()) return nullptr;
  auto* s = new Session();
  // A source that opens but yields no frame fails here too, so a live session has a size.
  if (!s->source.Open(native) || !s->source.Next(&s->first, &s->width, &s->height)) {
    delete s;
    return nullptr;
  }
  Registry& r = Sessions();
  EnterCriticalSection(&r.lock);
  // Inserted once complete, because from here on Find accepts the handle.
  r.sessions.insert(s);
  LeaveCriticalSection(&r.lock);
  return s;
}

// Just flag 1 is recorded; other flags are accepted without effect.
extern "C" HRESULT WINAPI Zoltnam_PriFlag(int value, int which) {
  if (which == 1) Sessions().rtp_over_rtsp = value != 0;
  return S_OK;
}

extern "C" HRESULT WINAPI Zoltnam_StartPushMode(void* session, ZoltnamFrameCallback callback, void*, void* ctx) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(session)) return zoltnam::StartPush(c, callback, ctx);
  Session* s = Find(session);
  if (s == nullptr || callback == nullptr) return E_INVALIDARG;
  if (s->thread != nullptr) return E_UNEXPECTED;
  // Callback and context are set before the thread exists, since it uses them at once.
  s->callback = callback;
  s->ctx = ctx;
  s->thread = CreateThread(nullptr, 0, PushThread, s, 0, nullptr);
  return s->thread != nullptr ? S_OK : E_FAIL;
}

// The order matters: unregister, so that new lookups fail; raise the flag; wait for the thread;
// then delete what it was using. Calling this from the frame callback would make the push thread
// wait for itself.
extern "C" HRESULT WINAPI Zoltnam_Stop(void* session) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(session)) {
    zoltnam::CloseNetCamera(c);
    return S_OK;
  }
  Session* s = Find(session);
  if (s == nullptr) return E_INVALIDARG;
  Registry& r = Sessions();
  EnterCriticalSection(&r.lock);
  r.sessions.erase(s);
  LeaveCriticalSection(&r.lock);
  // The thread looks at the flag between frames, so the wait below lasts until the current read or
  // callback is done.
  InterlockedExchange(&s->stop, 1);
  if (s->thread != nullptr) {
    WaitForSingleObject(s->thread, INFINITE);
    CloseHandle(s->thread);
  }
  delete s;
  return S_OK;
}

extern "C" HRESULT WINAPI Zoltnam_get_Duration(void* session, int* ms) {
  Session* s = Find(session);
  if (s == nullptr || ms == nullptr) return E_INVALIDARG;
  *ms = s->source.DurationMs();
  // An unknown length still stores -1 in the output beside the failure code.
  return *ms >= 0 ? S_OK : E_FAIL;
}

// Before pushing starts this is the time of the first frame, which was read at open.
extern "C" HRESULT WINAPI Zoltnam_get_Pos(void* session, int* ms) {
  Session* s = Find(session);
  if (s == nullptr || ms == nullptr) return E_INVALIDARG;
  *ms = s->source.PositionMs();
  return S_OK;
}

// A session has the single index 0 and keeps reporting the size of its first frame, even if later
// ones differ.
extern "C" HRESULT WINAPI Zoltnam_get_Size(void* camera, int index, int* width, int* height) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::GetSize(c, index, width, height);
  Session* s = Find(camera);
  if (s == nullptr) return kZoltnamNoCamera;
  if (index != 0) return E_INVALIDARG;
  if (width != nullptr) *width = s->width;
  if (height != nullptr) *height = s->height;
  return S_OK;
}

extern "C" HRESULT WINAPI Zoltnam_get_CapSize(void* camera, int, int* width, int* height) {
  if (Find(camera) == nullptr && zoltnam::FindNetCamera(camera) == nullptr) return kZoltnamNoCamera;
  if (width != nullptr) *width = 0;   // no separate still size
  if (height != nullptr) *height = 0;
  return S_OK;
}

// The record must have room for kZoltnamInstSize bytes, all of which are cleared for a session
// before the name goes in at the start.
extern "C" void* WINAPI Zoltnam_get_Inst(void* record, void* camera) {
  if (record == nullptr) return nullptr;
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::Instance(c, record);
  if (Find(camera) == nullptr) return nullptr;
  ZeroMemory(record, kZoltnamInstSize);
  lstrcpynW(static_cast<WCHAR*>(record), L"Video", 64);
  return record;
}

extern "C" HRESULT WINAPI Zoltnam_get_Inst_BySn(void* record, const WCHAR* serial) {
  if (record == nullptr) return E_POINTER;
  const int index = zoltnam::NetCameraIndexOfSerial(serial);
  if (index >= 0) {
    zoltnam::FillInstance(index, record);
    return S_OK;
  }
  ZeroMemory(record, kZoltnamInstSize);   // no network camera has that serial
  return kZoltnamNoCamera;
}

extern "C" HRESULT WINAPI Zoltnam_get_Network(const WCHAR*, void* record) {
  if (record != nullptr) ZeroMemory(record, kZoltnamNetworkSize);
  return kZoltnamNoCamera;
}

extern "C" HRESULT WINAPI Zoltnam_put_Network(const WCHAR*, const void*) { return kZoltnamNoCamera; }

// Unlike the other switches, this one answers for a session too: colour, with success.
extern "C" HRESULT WINAPI Zoltnam_get_Chrome(void* camera, int* mono) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::GetSwitch(c, 3, mono);
  if (Find(camera) == nullptr) return NoCamera(camera, mono);
  if (mono != nullptr) *mono = 0;
  return S_OK;
}

namespace {
// Switch numbers: 0 horizontal flip, 1 vertical flip, 2 negative, 3 monochrome. A session handle
// gets the no-camera answer.
HRESULT GetSwitchOf(void* camera, int which, int* on) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::GetSwitch(c, which, on);
  return NoCamera(camera, on);
}
HRESULT PutSwitchOf(void* camera, int which, int on) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::PutSwitch(c, which, on);
  return NoCamera(camera);
}
}   // namespace

extern "C" HRESULT WINAPI Zoltnam_get_HFlip(void* camera, int* on) { return GetSwitchOf(camera, 0, on); }
extern "C" HRESULT WINAPI Zoltnam_get_VFlip(void* camera, int* on) { return GetSwitchOf(camera, 1, on); }
extern "C" HRESULT WINAPI Zoltnam_get_Negative(void* camera, int* on) { return GetSwitchOf(camera, 2, on); }
extern "C" HRESULT WINAPI Zoltnam_get_Para(void* camera, int id, int* value) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::GetPara(c, id, value);
  return NoCamera(camera, value);
}
extern "C" HRESULT WINAPI Zoltnam_put_Chrome(void* camera, int on) { return PutSwitchOf(camera, 3, on); }
extern "C" HRESULT WINAPI Zoltnam_put_VFlip(void* camera, int on) { return PutSwitchOf(camera, 1, on); }
extern "C" HRESULT WINAPI Zoltnam_put_HFlip(void* camera, int on) { return PutSwitchOf(camera, 0, on); }
extern "C" HRESULT WINAPI Zoltnam_put_Negative(void* camera, int on) { return PutSwitchOf(camera, 2, on); }
extern "C" HRESULT WINAPI Zoltnam_put_Para(void* camera, int id, int value) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::PutPara(c, id, value);
  return NoCamera(camera);
}
// Stills come from simulated cameras alone; for a session the callback is not called.
extern "C" HRESULT WINAPI Zoltnam_Capture(void* camera, ZoltnamCaptureCallback callback, void* ctx) {
  if (zoltnam::NetCamera* c = zoltnam::FindNetCamera(camera)) return zoltnam::Capture(c, callback, ctx);
  return NoCamera(camera);
}

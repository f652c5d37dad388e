/*
 * Opening a camera copies its flag word and the default parameter values into a NetCamera and
 * enters its pointer in a process-wide set, where the exported entries look a handle up before
 * touching it. Parameters and switches are read and written under the camera's own lock. Changes
 * the camera makes itself reach the client through a short-lived delivery thread, pictures through
 * a push thread and a still thread that derive their grey level from exposure and gain. Closing
 * removes the handle from the set first, then waits for those two threads and frees the camera.
 */
#include "platform/zoltnam/net_camera.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/zoltnam/instance_record.h"

namespace zoltnam {

namespace {

constexpr int kParamCount = static_cast<int>(kInstanceParamCount);
// FillInstance writes kInstanceSize bytes into a buffer the client sized by kZoltnamInstSize, so
// the two must stay equal.
static_assert(kInstanceSize == static_cast<size_t>(kZoltnamInstSize));
constexpr int kWidth = 320, kHeight = 240;

struct ParamInfo {
  int unavailable, min, max, def;
};

// Parameters 0..31 by id (zoltnam_para.h names them): unavailable, minimum, maximum, default.
const ParamInfo kParams[kParamCount] = {{1, 0, 0, 0},           {0, 100, 1000000, 20000},
                                        {0, 100, 1600, 100},    {0, 16, 220, 120},
                                        {0, 2000, 15000, 6503}, {0, 200, 2500, 1000},
                                        {0, -100, 100, 0},      {0, -180, 180, 0},
                                        {0, 0, 255, 128},       {0, -64, 64, 0},
                                        {0, 20, 180, 100},      {0, 0, 1, 0},
                                        {0, 0, 1, 0},           {0, 0, 1, 0},
                                        {0, 0, 2, 1},           {0, 1, 100, 100},
                                        {1, 0, 0, 0},           {0, 0, 1, 0},
                                        {0, 0, 100, 50},        {0, -128, 128, 0},
                                        {0, -128, 128, 0},      {0, -128, 128, 0},
                                        {0, 0, 100, 0},         {1, 0, 0, 0},
                                        {1, 0, 0, 0},           {1, 0, 0, 0},
                                        {1, 0, 0, 0},           {1, 0, 0, 0},
                                        {1, 0, 0, 0},           {1, 0, 0, 0},
                                        {1, 0, 0, 0},           {1, 0, 0, 0}};

// Parses the setting afresh on each call. Base 0 lets strtoul take hexadecimal and decimal, so
// "0x50,0" gives {0x50, 0}; parsing ends at the first text that is no number and keeps the words
// before it. An unset setting, or one of 256 characters or more, gives an empty list.
std::vector<DWORD> SettingFlags() {
  std::vector<DWORD> flags;
  char text[256];
  const DWORD n = GetEnvironmentVariableA("ZV_SIMULATED_NETCAMERAS", text, sizeof text);
  if (n == 0 || n >= sizeof text) return flags;
  for (char* p = text; *p;) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 0);
    if (end == p) break;
    flags.push_back(static_cast<DWORD>(v));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return flags;
}

struct Event {
  int id, value;
};

}   // namespace

struct NetCamera {
  int index = 0;
  DWORD flags = 0;
  int values[kParamCount] = {};
  int switches[4] = {};
  // Guards values, switches, callback and ctx. The frame and still fields are instead set before
  // their thread starts and left alone while it runs.
  CRITICAL_SECTION lock;
  ZoltnamParaCallback callback = nullptr;
  void* ctx = nullptr;
  HANDLE pusher = nullptr;
  // Set once by CloseNetCamera and polled by PushThread between frames.
  volatile LONG stop = 0;
  ZoltnamFrameCallback frames = nullptr;
  void* frames_ctx = nullptr;
  HANDLE capturer = nullptr;
  ZoltnamCaptureCallback still = nullptr;
  void* still_ctx = nullptr;
  NetCamera() { InitializeCriticalSection(&lock); }
  ~NetCamera() { DeleteCriticalSection(&lock); }
};

namespace {

struct Cameras {
  CRITICAL_SECTION lock;
  std::set<NetCamera*> open;
  Cameras() { InitializeCriticalSection(&lock); }
};
Cameras& All() {
  static Cameras c;
  return c;
}

struct Delivery {
  NetCamera* camera;
  std::vector<Event> events;
};

// Reports camera-side changes from a thread of the camera's, as a real camera's notifications arrive.
DWORD WINAPI DeliverThread(void* param) {
  auto* d = static_cast<Delivery*>(param);
  // Callback and context are copied as a pair under the lock but called outside it, so other
  // threads can use the camera while the client handles a report.
  EnterCriticalSection(&d->camera->lock);
  ZoltnamParaCallback callback = d->camera->callback;
  void* ctx = d->camera->ctx;
  LeaveCriticalSection(&d->camera->lock);
  if (callback)
    for (const Event& e : d->events) callback(ctx, e.id, e.value);
  delete d;
  return 0;
}

// Hands the events to a new thread and waits until it has reported them all. The caller must not
// hold the camera's lock, since DeliverThread takes it and both would wait forever. The thread
// frees the Delivery; if it cannot be created, the Delivery is freed here and the events are
// dropped.
void Notify(NetCamera* camera, std::vector<Event> events) {
  auto* d = new Delivery{camera, std::move(events)};
  HANDLE t = CreateThread(nullptr, 0, DeliverThread, d, 0, nullptr);
  if (!t) {
    delete d;
    return;
  }
  WaitForSingleObject(t, INFINITE);   // in order, and never after the camera is closed
  CloseHandle(t);
}

DWORD WINAPI PushThread(void* param) {
  auto* c = static_cast<NetCamera*>(param);
  std::vector<uint8_t> rows(static_cast<size_t>(kWidth * 3 * kHeight));
  // Exchanging 0 for 0 changes nothing and serves as an atomic read of the flag.
  while (!InterlockedCompareExchange(&c->stop, 0, 0)) {
    EnterCriticalSection(&c->lock);
    // Exposure in thousandths times gain in percent: 20000 at a gain of 150 gives 20 x 1.5 = 30.
    // Levels above 255 are cut to white below.
    const double level = c->values[kZoltnamParaExposure] / 1000.0 * c->values[kZoltnamParaGain] / 100.0;
    LeaveCriticalSection(&c->lock);
    std::memset(rows.data(), level > 255 ? 255 : static_cast<int>(level), rows.size());
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // Rows of 320 x 3 = 960 bytes are already a multiple of 4, so they need no padding and the
    // buffer size is the image size.
    h.biSizeImage = static_cast<DWORD>(rows.size());
    c->frames(rows.data(), &h, c->frames_ctx);
    // Paces the stream at no more than about 15 frames a second, and bounds how long a close waits
    // beyond the callback's own time.
    Sleep(66);
  }
  return 0;
}

// One still: the live picture's grey level with a ramp across it, so that rows can be told apart.
DWORD WINAPI CaptureThread(void* param) {
  auto* c = static_cast<NetCamera*>(param);
  EnterCriticalSection(&c->lock);
  const double level = c->values[kZoltnamParaExposure] / 1000.0 * c->values[kZoltnamParaGain] / 100.0;
  LeaveCriticalSection(&c->lock);
  const int base = level > 255 ? 255 : static_cast<int>(level);
  std::vector<uint8_t> rows(static_cast<size_t>(kWidth * 3 * kHeight));
  // The sum wraps at 256: with a base of 20, row 239 holds 259 - 256 = 3. As there are fewer than
  // 256 rows, each still has a value of its own.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x) rows[static_cast<size_t>(y) * kWidth * 3 + x] = static_cast<uint8_t>(base + y);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = static_cast<DWORD>(rows.size());
  c->still(c->still_ctx, rows.data(), static_cast<int>(rows.size()), &h);
  return 0;
}

}   // namespace

// The handle is only compared with the open pointers and not dereferenced, so null or an already
// closed handle gives null. The lock covers the lookup alone, not the caller's later use of the
// camera.
NetCamera* FindNetCamera(void* handle) {
  Cameras& all = All();
  EnterCriticalSection(&all.lock);
  auto* c = static_cast<NetCamera*>(handle);
  const bool known = all.open.count(c) != 0;
  LeaveCriticalSection(&all.lock);
  return known ? c : nullptr;
}

NetCamera* OpenNetCamera(int index) {
  const std::vector<DWORD> flags = SettingFlags();
  if (index < 0 || index >= static_cast<int>(flags.size())) return nullptr;
  auto* c = new NetCamera;
  c->index = index;
  c->flags = flags[static_cast<size_t>(index)];
  for (int i = 0; i < kParamCount; ++i) c->values[i] = kParams[i].def;
  Cameras& all = All();
  EnterCriticalSection(&all.lock);
  // Entered last, so that a lookup can find only a camera whose flags and values are filled in.
  all.open.insert(c);
  LeaveCriticalSection(&all.lock);
  return c;
}

int NetCameraIndexOfSerial(const WCHAR* serial) {
  if (!serial || std::memcmp(serial, L"SIMNET", 6 * sizeof(WCHAR)) != 0) return -1;
  int index = 0;
  const WCHAR* p = serial + 6;
  if (*p == 0) return -1;
  for (; *p; ++p) {
    // The bound on index stops long digit strings before they overflow: 1000 may still grow to
    // 10009, and the next digit is refused.
    if (*p < L'0' || *p > L'9' || index > 1000) return -1;
    index = index * 10 + (*p - L'0');
  }
  return index < static_cast<int>(SettingFlags().size()) ? index : -1;
}

// The order matters: once the handle is out of the set new calls are refused, then the push loop
// is told to stop, and the camera is freed only after both threads have ended. A still under way
// is completed first. Calling this from a frame or still callback would make the thread wait for
// itself.
void CloseNetCamera(NetCamera* c) {
  Cameras& all = All();
  EnterCriticalSection(&all.lock);
  all.open.erase(c);
  LeaveCriticalSection(&all.lock);
  InterlockedExchange(&c->stop, 1);
  for (HANDLE t : {c->pusher, c->capturer})
    if (t) {
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
  delete c;
}

// The index must be one the setting lists, as it is used unchecked. Names count from 1 and serials
// from 0, so index 0 becomes "Network Camera 1" with serial "SIMNET0".
void FillInstance(int index, void* record) {
  InstanceRecord out;
  out.flags = SettingFlags()[static_cast<size_t>(index)];
  WCHAR text[64];
  wsprintfW(text, L"Network Camera %d", index + 1);
  out.name.assign(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(lstrlenW(text)));
  wsprintfW(text, L"SIMNET%d", index);
  out.serial.assign(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(lstrlenW(text)));
  for (int i = 0; i < kParamCount; ++i)
    out.params[static_cast<size_t>(i)] = {kParams[i].unavailable, kParams[i].min, kParams[i].max, kParams[i].def};
  WriteInstance(out, static_cast<uint8_t*>(record));
}

void* Instance(NetCamera* c, void* record) {
  FillInstance(c->index, record);
  return record;
}

HRESULT GetPara(NetCamera* c, int id, int* value) {
  if (id < 0 || id >= kParamCount || kParams[id].unavailable) return E_INVALIDARG;
  if (!value) return E_POINTER;
  EnterCriticalSection(&c->lock);
  *value = c->values[id];
  LeaveCriticalSection(&c->lock);
  return S_OK;
}

// Out-of-range values are clamped, not refused: 5000 for a range of 100 to 1600 is stored as 1600.
// Turning on auto white balance also sets either the three gains (flag 0x40) or temperature and
// tint, and only these follow-up values are reported to the callback, not the put itself.
HRESULT PutPara(NetCamera* c, int id, int value) {
  if (id < 0 || id >= kParamCount || kParams[id].unavailable) return E_INVALIDARG;
  if (value < kParams[id].min) value = kParams[id].min;
  if (value > kParams[id].max) value = kParams[id].max;
  std::vector<Event> echoes;
  EnterCriticalSection(&c->lock);
  c->values[id] = value;
  // A one-push camera balances once when asked; a check-box camera keeps balancing while it is on.
  if (id == kZoltnamParaAutoWhiteBalance && value == 1) {
    if (c->flags & 0x40) {
      c->values[kZoltnamParaRedGain] = 12, c->values[kZoltnamParaGreenGain] = 0, c->values[kZoltnamParaBlueGain] = -9;
      echoes = {{kZoltnamParaRedGain, 12}, {kZoltnamParaGreenGain, 0}, {kZoltnamParaBlueGain, -9}};
    } else {
      c->values[kZoltnamParaTemperature] = 5200, c->values[kZoltnamParaTint] = 1100;
      echoes = {{kZoltnamParaTemperature, 5200}, {kZoltnamParaTint, 1100}};
    }
    // Without flag 0x10 the switch falls back to 0 at once, so a later read shows it off and the
    // next put of 1 balances again.
    if (!(c->flags & 0x10)) c->values[kZoltnamParaAutoWhiteBalance] = 0;
  }
  LeaveCriticalSection(&c->lock);
  // Only after the lock is released, because Notify waits for a thread that needs it.
  if (!echoes.empty()) Notify(c, echoes);
  return S_OK;
}

HRESULT GetSize(NetCamera*, int index, int* width, int* height) {
  if (index != 0) return E_INVALIDARG;
  if (width) *width = kWidth;
  if (height) *height = kHeight;
  return S_OK;
}

// The caller must pass 0 to 3; which indexes the array unchecked.
HRESULT GetSwitch(NetCamera* c, int which, int* on) {
  if (!on) return E_POINTER;
  EnterCriticalSection(&c->lock);
  *on = c->switches[which];
  LeaveCriticalSection(&c->lock);
  return S_OK;
}

HRESULT PutSwitch(NetCamera* c, int which, int on) {
  EnterCriticalSection(&c->lock);
  c->switches[which] = on != 0;
  LeaveCriticalSection(&c->lock);
  return S_OK;
}

HRESULT StartPush(NetCamera* c, ZoltnamFrameCallback callback, void* ctx) {
  if (!callback) return E_INVALIDARG;
  // The handle stays set until the camera is closed, so a camera can be started only once.
  if (c->pusher) return E_UNEXPECTED;
  // Stored before the thread exists, since PushThread reads both without the lock.
  c->frames = callback;
  c->frames_ctx = ctx;
  c->pusher = CreateThread(nullptr, 0, PushThread, c, 0, nullptr);
  return c->pusher ? S_OK : E_FAIL;
}

HRESULT Capture(NetCamera* c, ZoltnamCaptureCallback callback, void* ctx) {
  if (!(c->flags & 8)) return E_NOTIMPL;
  if (!callback) return E_POINTER;
  if (c->capturer) {
    // A zero timeout just asks whether the last still's thread has ended. While it runs, its
    // callback fields must not be replaced, so a new request is refused, even one made from inside
    // the still callback.
    if (WaitForSingleObject(c->capturer, 0) != WAIT_OBJECT_0) return E_UNEXPECTED;
    CloseHandle(c->capturer);
    c->capturer = nullptr;
  }
  c->still = callback;
  c->still_ctx = ctx;
  c->capturer = CreateThread(nullptr, 0, CaptureThread, c, 0, nullptr);
  return c->capturer ? S_OK : E_FAIL;
}

}   // namespace zoltnam

using zoltnam::FindNetCamera;

extern "C" HRESULT WINAPI Zoltnam_put_ParaCallback(void* camera, ZoltnamParaCallback callback, void* ctx) {
  zoltnam::NetCamera* c = FindNetCamera(camera);
  if (!c) return kZoltnamNoCamera;
  EnterCriticalSection(&c->lock);
  c->callback = callback;
  c->ctx = ctx;
  LeaveCriticalSection(&c->lock);
  return S_OK;
}

extern "C" HRESULT WINAPI Zoltnam_SimulateChange(void* camera, int id, int value) {
  zoltnam::NetCamera* c = FindNetCamera(camera);
  if (!c) return kZoltnamNoCamera;
  if (id < 0 || id >= zoltnam::kParamCount || zoltnam::kParams[id].unavailable) return E_INVALIDARG;
  EnterCriticalSection(&c->lock);
  c->values[id] = value;
  LeaveCriticalSection(&c->lock);
  // Waits for the callback, so the client has handled the change by the time this returns.
  zoltnam::Notify(c, {{id, value}});
  return S_OK;
}

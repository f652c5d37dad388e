// zoltnam.dll as the video stacking dialog drives it: open a video file, push its frames to a
// callback on the SDK's thread, stop.
#include "platform/zoltnam/zoltnam.h"

#include <string>

#include "platform/zoltnam/video_source.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

// The entry points under test, typed from the header's declarations so that a changed signature
// fails to compile here.
struct Api {
  decltype(&Zoltnam_Open) open;
  decltype(&Zoltnam_StartPushMode) push;
  decltype(&Zoltnam_Stop) stop;
  decltype(&Zoltnam_get_Duration) duration;
  decltype(&Zoltnam_get_Pos) pos;
  decltype(&Zoltnam_get_Inst_BySn) by_serial;
  decltype(&Zoltnam_get_Network) network;
  decltype(&Zoltnam_get_Para) para;
};

Api Bind(HMODULE m) {
  Api a{};
  BindExport(m, "Zoltnam_Open", a.open);
  BindExport(m, "Zoltnam_StartPushMode", a.push);
  BindExport(m, "Zoltnam_Stop", a.stop);
  BindExport(m, "Zoltnam_get_Duration", a.duration);
  BindExport(m, "Zoltnam_get_Pos", a.pos);
  BindExport(m, "Zoltnam_get_Inst_BySn", a.by_serial);
  BindExport(m, "Zoltnam_get_Network", a.network);
  BindExport(m, "Zoltnam_get_Para", a.para);
  return a;
}

// What the push thread tells the test thread. The event is manual-reset, so it stays signalled
// once the end has come, however late the wait begins.
struct Received {
  LONG frames = 0;
  LONG ends = 0;
  LONG wrong_size = 0;
  DWORD thread = 0;
  DWORD frame_ms = 0;   // time each frame takes the client, so a starved test thread still stops mid-stream
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// Runs on the SDK's thread. A call with null rows or header marks the end of the stream and is not
// counted as a frame. Wrong formats are only counted here, leaving the assertions to the test
// thread.
void CALLBACK OnFrame(const void* rows, const BITMAPINFOHEADER* header, void* ctx) {
  auto* r = static_cast<Received*>(ctx);
  r->thread = GetCurrentThreadId();
  if (rows == nullptr || header == nullptr) {
    InterlockedIncrement(&r->ends);
    SetEvent(r->done);
    return;
  }
  if (header->biWidth != 64 || header->biHeight != 48 || header->biBitCount != 24) InterlockedIncrement(&r->wrong_size);
  InterlockedIncrement(&r->frames);
  if (r->frame_ms) Sleep(r->frame_ms);
}

TEST(ZoltnamDll, PushesEveryFrameOfAVideoFileThenTheEnd) {
  // The video is written under its Unix path and opened as a file on drive Z:, so Z: must stand
  // for the root of the Unix file system.
  const std::string unix_path = "/tmp/zv_zoltnam_dll_test.avi";
  ASSERT_TRUE(zoltnam::WriteTestVideo(unix_path, 64, 48, 25, 25.0));
  HMODULE module = LoadBuiltModule(u"zoltnam.dll");
  ASSERT_NE(module, nullptr);
  const Api api = Bind(module);
  ASSERT_TRUE(api.open && api.push && api.stop && api.duration && api.pos);

  void* session = api.open(L"*Z:\\tmp\\zv_zoltnam_dll_test.avi");
  ASSERT_NE(session, nullptr);
  int duration = 0;
  EXPECT_EQ(api.duration(session, &duration), S_OK);
  // 25 frames at 25 a second last 1000 ms; the margin of 80 is two frames.
  EXPECT_NEAR(duration, 1000, 80);
  Received r;
  ASSERT_EQ(api.push(session, OnFrame, nullptr, &r), S_OK);
  // The counts below are final only once the end has been signalled. The timeout turns a stalled
  // stream into a failure instead of a hang.
  ASSERT_EQ(WaitForSingleObject(r.done, 20000), WAIT_OBJECT_0);
  int pos = 0;
  EXPECT_EQ(api.pos(session, &pos), S_OK);
  EXPECT_GT(pos, 800);
  EXPECT_EQ(api.stop(session), S_OK);
  EXPECT_EQ(r.frames, 25);
  EXPECT_EQ(r.ends, 1);
  EXPECT_EQ(r.wrong_size, 0);
  EXPECT_NE(r.thread, GetCurrentThreadId());
  EXPECT_EQ(api.stop(session), E_INVALIDARG);   // the handle is gone
  CloseHandle(r.done);
  FreeLibrary(module);
  DeleteFileW(L"Z:\\tmp\\zv_zoltnam_dll_test.avi");
}

TEST(ZoltnamDll, StopDuringPushEndsWithoutFurtherCallbacks) {
  const std::string unix_path = "/tmp/zv_zoltnam_stop_test.avi";
  ASSERT_TRUE(zoltnam::WriteTestVideo(unix_path, 64, 48, 200, 25.0));
  HMODULE module = LoadBuiltModule(u"zoltnam.dll");
  const Api api = Bind(module);
  void* session = api.open(L"*Z:\\tmp\\zv_zoltnam_stop_test.avi");
  ASSERT_NE(session, nullptr);
  Received r;
  // At 5 ms a frame the 200 frames need at least a second, so stopping after the third falls well
  // inside the stream.
  r.frame_ms = 5;
  ASSERT_EQ(api.push(session, OnFrame, nullptr, &r), S_OK);
  while (InterlockedCompareExchange(&r.frames, 0, 0) < 3) Sleep(1);
  EXPECT_EQ(api.stop(session), S_OK);
  // Read after stop has returned: from then on the count must stand still, and the pause of ten
  // frame times would show a push thread still running.
  const LONG after_stop = r.frames;
  Sleep(50);
  EXPECT_EQ(r.frames, after_stop);
  // A stopped stream must not send the end marker, which is kept for a video that ran out.
  EXPECT_EQ(r.ends, 0);
  CloseHandle(r.done);
  FreeLibrary(module);
  DeleteFileW(L"Z:\\tmp\\zv_zoltnam_stop_test.avi");
}

TEST(ZoltnamDll, FindsNoNetworkCameraAndSaysSo) {
  HMODULE module = LoadBuiltModule(u"zoltnam.dll");
  const Api api = Bind(module);
  BYTE inst[kZoltnamInstSize];
  // The filler makes clearing visible: a first byte of 0 afterwards can only have been written by
  // the failing call.
  FillMemory(inst, sizeof inst, 0xcc);
  EXPECT_LT(api.by_serial(inst, L"ABC123"), 0);
  EXPECT_EQ(inst[0], 0);
  BYTE net[kZoltnamNetworkSize];
  FillMemory(net, sizeof net, 0xcc);
  // The address belongs to a block reserved for documentation, so no real camera should answer
  // there.
  EXPECT_LT(api.network(L"192.0.2.1", net), 0);
  EXPECT_EQ(net[100], 0);
  int value = 7;
  EXPECT_LT(api.para(nullptr, 1, &value), 0);
  EXPECT_EQ(api.open(L"*Z:\\no\\such\\video.avi"), nullptr);
  FreeLibrary(module);
}

}   // namespace

namespace {

// Collects parameter reports. The event here is auto-reset, so one successful wait uses up the
// signal.
struct Reported {
  LONG count = 0;
  int last_id = -1, last_value = 0;
  DWORD thread = 0;
  HANDLE seen = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

// Does nothing, but gives Zoltnam_Capture a non-null callback, so that a refusal cannot be blamed
// on the argument.
void CALLBACK OnStill(void*, const void*, int, const BITMAPINFOHEADER*) {}

void CALLBACK OnPara(void* ctx, int id, int value) {
  auto* r = static_cast<Reported*>(ctx);
  // The fields are filled before the event is set, so the waiting test reads a complete report.
  r->last_id = id;
  r->last_value = value;
  r->thread = GetCurrentThreadId();
  InterlockedIncrement(&r->count);
  SetEvent(r->seen);
}

// The simulated network cameras the setting lists: their instance records, parameters and the
// changes reported from the camera's side.
TEST(ZoltnamDll, SimulatedNetworkCameras) {
  // Lists two cameras: index 0 with flags 0x50 (0x40 and 0x10), index 1 with 0x20. It must be set
  // before the first open, which reads it.
  SetEnvironmentVariableA("ZV_SIMULATED_NETCAMERAS", "0x50,0x20");
  HMODULE module = LoadBuiltModule(u"zoltnam.dll");
  ASSERT_NE(module, nullptr);
  decltype(&Zoltnam_Open) open;
  decltype(&Zoltnam_Stop) stop;
  decltype(&Zoltnam_get_Inst) inst;
  decltype(&Zoltnam_get_Inst_BySn) by_serial;
  decltype(&Zoltnam_get_Para) get;
  decltype(&Zoltnam_put_Para) put;
  decltype(&Zoltnam_put_ParaCallback) callback;
  decltype(&Zoltnam_SimulateChange) change;
  decltype(&Zoltnam_put_HFlip) hflip;
  decltype(&Zoltnam_get_HFlip) get_hflip;
  BindExport(module, "Zoltnam_Open", open);
  BindExport(module, "Zoltnam_Stop", stop);
  BindExport(module, "Zoltnam_get_Inst", inst);
  BindExport(module, "Zoltnam_get_Inst_BySn", by_serial);
  BindExport(module, "Zoltnam_get_Para", get);
  BindExport(module, "Zoltnam_put_Para", put);
  BindExport(module, "Zoltnam_put_ParaCallback", callback);
  BindExport(module, "Zoltnam_SimulateChange", change);
  BindExport(module, "Zoltnam_put_HFlip", hflip);
  BindExport(module, "Zoltnam_get_HFlip", get_hflip);
  ASSERT_TRUE(open && stop && inst && by_serial && get && put && callback && change && hflip && get_hflip);

  EXPECT_EQ(open(L"netcam:2"), nullptr);   // the setting lists two
  void* camera = open(L"netcam:0");
  ASSERT_NE(camera, nullptr);
  BYTE record[kZoltnamInstSize];
  ASSERT_EQ(inst(record, camera), record);
  EXPECT_EQ(*reinterpret_cast<DWORD*>(record + 516), 0x50u);
  const int* exposure = reinterpret_cast<const int*>(record + 520 + 16 * 1);
  EXPECT_EQ(exposure[0], 0);   // available
  EXPECT_EQ(exposure[1], 100);
  EXPECT_EQ(exposure[2], 1000000);
  EXPECT_NE(reinterpret_cast<const int*>(record + 520 + 16 * 16)[0], 0);   // 16 is not offered
  BYTE other[kZoltnamInstSize];
  // A record can be fetched by serial for a camera that was never opened.
  EXPECT_EQ(by_serial(other, L"SIMNET1"), S_OK);
  EXPECT_EQ(*reinterpret_cast<DWORD*>(other + 516), 0x20u);
  EXPECT_EQ(by_serial(other, L"SIMNET7"), kZoltnamNoCamera);

  int value = 0;
  // The ids in this span other than 16 must be readable. 32 and -1 below lie just outside the
  // table of 32 entries.
  for (int id = 1; id <= 22; ++id)
    if (id != 16) {
      EXPECT_EQ(get(camera, id, &value), S_OK) << id;
    }
  EXPECT_EQ(get(camera, 32, &value), E_INVALIDARG);
  EXPECT_EQ(get(camera, -1, &value), E_INVALIDARG);
  put(camera, 2, 5000);   // clamped to the range
  ASSERT_EQ(get(camera, 2, &value), S_OK);
  EXPECT_EQ(value, 1600);
  hflip(camera, 1);
  ASSERT_EQ(get_hflip(camera, &value), S_OK);
  EXPECT_EQ(value, 1);

  Reported reported;
  ASSERT_EQ(callback(camera, OnPara, &reported), S_OK);
  ASSERT_EQ(change(camera, 2, 400), S_OK);
  ASSERT_EQ(WaitForSingleObject(reported.seen, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(reported.last_id, 2);
  EXPECT_EQ(reported.last_value, 400);
  // Reports must come from another thread, as the client has to cope with that.
  EXPECT_NE(reported.thread, GetCurrentThreadId());
  ASSERT_EQ(get(camera, 2, &value), S_OK);
  EXPECT_EQ(value, 400);
  put(camera, 12, 1);   // a gain camera balances its gains and reports them
  // One report from the simulated change plus three for the red, green and blue gains. No wait is
  // needed, because the put returns only after its reports are delivered; the last is blue, id 21.
  EXPECT_EQ(reported.count, 4);
  EXPECT_EQ(reported.last_id, 21);

  // Stills come only from a camera whose flags hold 8.
  decltype(&Zoltnam_Capture) capture;
  BindExport(module, "Zoltnam_Capture", capture);
  ASSERT_NE(capture, nullptr);
  // 0x50 does not contain bit 8, so the request is refused before a thread is started.
  EXPECT_EQ(capture(camera, OnStill, nullptr), E_NOTIMPL);
  EXPECT_EQ(capture(nullptr, OnStill, nullptr), kZoltnamNoCamera);
  EXPECT_EQ(stop(camera), S_OK);
  // The stopped handle must be answered as unknown rather than used.
  EXPECT_EQ(get(camera, 2, &value), kZoltnamNoCamera);
  // Removes the setting again, so tests that run later in this process find no simulated cameras.
  SetEnvironmentVariableA("ZV_SIMULATED_NETCAMERAS", nullptr);
}

}   // namespace

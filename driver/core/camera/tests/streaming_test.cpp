// The camera object streaming from the recording fake transport's synthetic Bayer frames: the delivery
// modes, pulled conversions, snapshots and stills, trigger mode, stopping while callbacks run, and
// repeated starts that leave no thread behind.
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "driver/core/camera/tests/fake_transport.h"
#include "driver/core/camera/zoltcam_impl.h"
#include "tests/support/win_gtest.h"

namespace {

// The index of a kResolutions entry is the number the tests pass to put_eSize, put_eStillSize and
// Snap: 0 is 64 x 40, 1 is 26 x 20. The same two sizes and counts are repeated in Streaming::Make
// for the descriptor and the fake transport, so change them together.
struct SmallModel {
  static constexpr char16_t kProductName[] = u"DuskroverT";
  static constexpr unsigned PreviewCount = 2, StillCount = 2, MaxSpeed = 2;
  static constexpr ResolutionEntry kResolutions[] = {{64, 40, 1, 1}, {26, 20, 2, 1}};
  static constexpr unsigned kMaxFrameRate[] = {30, 60};
  static constexpr float kPixelWidth = 3.75f, kPixelHeight = 3.75f;
  static constexpr uint32_t kExpoMin = 244, kExpoMax = 2000000, kExpoDefault = 10000;
  static constexpr uint16_t kGainMin = 100, kGainMax = 5000, kGainDefault = 100;
  static constexpr double kColorMatrix[9] = {1.2, -0.1, -0.1, -0.4, 1.5, -0.1, -0.1, -0.4, 1.5};
  static constexpr unsigned kWbMultipliers[3] = {425, 256, 433};
};
using Camera = ZoltcamImpl<SmallModel>;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A Win32 thread running `body` (threads that call Win32 must come from CreateThread).
class Win32Thread {
 public:
  // The thread starts in the constructor's body, when body_ and handle_ are already initialised,
  // and it keeps the address of this object. The object must therefore stay where it is until join
  // returns.
  explicit Win32Thread(std::function<void()> body) : body_(std::move(body)) {
    handle_ = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
  }
  ~Win32Thread() { join(); }
  // May be called more than once: the handle is cleared after the first wait, so the destructor's
  // call after an explicit join returns at once. If CreateThread failed, the handle is null and
  // there is nothing to wait for.
  void join() {
    if (!handle_) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<Win32Thread*>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE handle_ = nullptr;
};

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// Bytes in one row of a 24-bit image, rounded up to a multiple of 4 as a Windows bitmap needs.
// Width 26 gives 78 bytes, padded to 80; width 64 gives 192, already a multiple.
size_t Stride24(int width) {
  return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

// What the client callbacks saw.
struct Seen {
  // Atomic because a delivery thread counts while the test thread polls. `ends` counts data
  // callbacks without an image, events4 and events5 the live-image and still-image events.
  std::atomic<int> frames{0}, snaps{0}, ends{0}, events4{0}, events5{0};
  std::atomic<unsigned> lastEvent{0};
  // Guards headers and images, which grow together: entry i of one belongs to entry i of the
  // other. Tests take it while frames may still arrive.
  std::mutex lock;
  std::vector<BITMAPINFOHEADER> headers;
  std::vector<std::vector<uint8_t>> images;
  // A manual-reset event that stays set from the first image on, so it tells that a callback has
  // been entered at least once, not that one is running now.
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> holdMs{0};
  std::atomic<bool> afterShutdown{false}, shutDown{false};
  // Needed just by OnDataCallingShutdown, which calls back into the camera; the two results below
  // hold what those calls returned.
  ZoltcamImplBase* camera = nullptr;
  std::atomic<HRESULT> innerShutdown{S_OK}, innerClose{S_OK};
  ~Seen() { CloseHandle(entered); }
};

// Records one delivery. The image is stored before `frames` goes up, and `frames` before `snaps`,
// so a test that has seen a count of n finds at least n images in the vectors.
void CALLBACK OnData(const void* image, const BITMAPINFOHEADER* header, BOOL snap, void* ctx) {
  auto* seen = static_cast<Seen*>(ctx);
  // Tested before the null-image return, so an end-of-stream call that comes after the stop is
  // caught as well.
  if (seen->shutDown) seen->afterShutdown = true;
  if (!image) {
    ++seen->ends;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(seen->lock);
    seen->headers.push_back(*header);
    const auto* p = static_cast<const uint8_t*>(image);
    // The pixels are copied, so later comparisons do not depend on what becomes of the delivered
    // buffer after the callback returns.
    seen->images.emplace_back(p, p + header->biSizeImage);
  }
  ++seen->frames;
  if (snap) ++seen->snaps;
  SetEvent(seen->entered);
  // Sleeps with the lock already released and `entered` already set: the test can wake up and call
  // Shutdown while this callback is still in progress.
  if (seen->holdMs) Sleep(static_cast<DWORD>(seen->holdMs.load()));
}

// Acts on the first image only: the post-increment yields 0 once, and later images return early.
// Both results are stored before the event is set, so the waiting test reads finished values.
void CALLBACK OnDataCallingShutdown(const void* image, const BITMAPINFOHEADER*, BOOL, void* ctx) {
  auto* seen = static_cast<Seen*>(ctx);
  if (!image || seen->frames++) return;
  seen->innerShutdown = seen->camera->Shutdown();
  seen->innerClose = seen->camera->Close();
  SetEvent(seen->entered);
}

void CALLBACK OnEvent(unsigned code, void* ctx) {
  auto* seen = static_cast<Seen*>(ctx);
  seen->lastEvent = code;
  if (code == ZOLTCAM_EVENT_IMAGE) ++seen->events4;
  if (code == ZOLTCAM_EVENT_STILLIMAGE) ++seen->events5;
}

// Gives each test a fresh camera over a fake transport. The camera is created with new and let go
// through Close, never with delete; a test may call Make again to swap it for one with other model
// flags.
class Streaming : public ::testing::Test {
 protected:
  void SetUp() override { Make(MODELFLAG_CMOS | MODELFLAG_USB30 | MODELFLAG_BITDEPTH12); }
  void TearDown() override {
    if (camera_) camera_->Close();
  }
  void Make(uint32_t flags) {
    // The old camera goes first, because it was given the address of descriptor_, which the next
    // lines overwrite.
    if (camera_) camera_->Close();
    descriptor_ = ModelDescriptor{};
    descriptor_.productName = u"DuskroverT";
    descriptor_.flags = flags;
    descriptor_.maxSpeed = 2;
    descriptor_.previewResolutionCount = descriptor_.stillResolutionCount = 2;
    auto transport = std::make_unique<FakeTransport>(std::vector<FakeTransport::Size>{{64, 40}, {26, 20}});
    // Taken before the move below empties the unique_ptr. The camera owns the transport from then
    // on, so fake_ must not be used once that camera is closed.
    fake_ = transport.get();
    camera_ = new Camera(&descriptor_, u"", true, std::move(transport));
  }
  // With no callback and no window the client fetches frames itself through WaitFrame. The
  // arguments are, in order, data callback, extended callback, buffer provider, their context,
  // event callback, its context, window, window message, and 1 for a held start.
  HRESULT StartPull() {
    return camera_->StartCapture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  }
  HRESULT StartCallback(Seen& seen, ZoltcamDataCallback data = &OnData) {
    return camera_->StartCapture(data, nullptr, nullptr, &seen, nullptr, nullptr, nullptr, 0, 0);
  }
  // The context for the event callback is a separate argument from the data callbacks' context,
  // which stays null here. Images are then fetched with PullImage.
  HRESULT StartEvents(Seen& seen) {
    return camera_->StartCapture(nullptr, nullptr, nullptr, nullptr, &OnEvent, &seen, nullptr, 0, 0);
  }

 public:
  // Waits until `done` or the time is up (long enough for a loaded machine: it returns once `done` holds).
  template <typename Done>
  static bool WaitUntil(Done done, int ms = 30000) {
    // The condition is tested before the clock on each round, so one that already holds succeeds
    // however late it is. This function is public because the StreamThreads test, which has no
    // fixture, calls it too.
    const auto start = Clock::now();
    while (!done()) {
      if (ElapsedMs(start) > ms) return false;
      Sleep(2);
    }
    return true;
  }

 protected:
  // The next live image from the queue at `bits`.
  std::vector<uint8_t> PullNext(int bits, int* w, int* h, HRESULT* hr = nullptr) {
    // Room for the largest preview at 8 bytes a pixel, 64 x 40 x 8 = 20480, plus 64 spare. The
    // largest format pulled, 48-bit, needs 15360 at that size.
    std::vector<uint8_t> out(64 * 40 * 8 + 64, 0);
    HRESULT r = E_FAIL;
    // E_FAIL means that no image is queued yet, so it is polled. Another result, an error
    // included, ends the wait and reaches the caller through `hr`; after a timeout the result is
    // still E_FAIL and the buffer all zero.
    WaitUntil([&] { return (r = camera_->PullImage(out.data(), bits, w, h)) != E_FAIL; });
    if (hr) *hr = r;
    return out;
  }

  ModelDescriptor descriptor_{};
  Camera* camera_ = nullptr;
  // Borrowed from the transport that camera_ owns; Make renews both pointers together.
  FakeTransport* fake_ = nullptr;
};

// The centre pixel of a processed 24-bit image of the synthetic mosaic (red 200, green 120, blue 60).
void ExpectSceneColour(const uint8_t* image, int width, int height, const char* what) {
  // For 26 x 20 the offset is 10 * 80 + 13 * 3 = 839. The scene has red 140 above blue, and the
  // check asks for a lead of just over 40: loose enough for colour processing, yet it fails if red
  // and blue are swapped.
  const uint8_t* p = image + (height / 2) * Stride24(width) + (width / 2) * 3;   // blue, green, red
  EXPECT_GT(p[2], p[0] + 40) << what;
  EXPECT_GT(p[1], 0) << what;
}

TEST_F(Streaming, EachDeliveryModeGivesProcessedFramesOfThePreviewOrRegionSize) {
  // The ways a client gets images: WaitFrame, the data callback, PullImage with an event callback,
  // and PullImage with messages posted to a window.
  enum Mode { kPull, kCallback, kEventCallback, kWindow };
  struct Case {
    Mode mode;
    unsigned x, y, w, h;   // region; all zero: none
    int width, height;
  } cases[] = {
      {kPull, 0, 0, 0, 0, 64, 40},
      {kCallback, 0, 0, 0, 0, 64, 40},
      {kEventCallback, 0, 0, 0, 0, 64, 40},
      {kWindow, 0, 0, 0, 0, 64, 40},
      {kPull, 2, 4, 16, 16, 16, 16},
      {kCallback, 2, 4, 16, 16, 16, 16},
      {kEventCallback, 6, 0, 32, 20, 32, 20},
  };
  // One class serves the window case and is unregistered at the end of the test, after its window
  // is destroyed.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZoltcamStreamingTest";
  RegisterClassW(&wc);
  constexpr UINT kMessage = WM_APP + 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " region " << c.w << "x" << c.h);
    Make(MODELFLAG_CMOS | MODELFLAG_USB30 | MODELFLAG_BITDEPTH12);
    ASSERT_EQ(camera_->put_Roi(c.x, c.y, c.w, c.h), S_OK);
    Seen seen;
    HWND window = nullptr;
    std::vector<std::vector<uint8_t>> images;
    // Size of the delivered image, not of the preview: a 16 x 16 region gives 48 * 16 = 768 bytes,
    // the whole preview 192 * 40 = 7680.
    const size_t bytes = Stride24(c.width) * c.height;
    switch (c.mode) {
      case kPull: {
        ASSERT_EQ(StartPull(), S_OK);
        // One byte less than a full preview, 7679. It is refused in the region case as well, where
        // the image takes just 768 bytes: WaitFrame asks for room for the whole preview whatever
        // the region.
        std::vector<uint8_t> shortBuffer(Stride24(64) * 40 - 1);
        EXPECT_EQ(camera_->WaitFrame(shortBuffer.data(), static_cast<int>(shortBuffer.size()), nullptr), E_FAIL);
        for (int i = 0; i < 3; ++i) {
          // The filler shows how far WaitFrame writes. With the 16 x 16 region, bytes 768 to 7679
          // must still hold 0xAB; without a region the image fills the buffer and the loop below
          // has nothing to check.
          std::vector<uint8_t> out(Stride24(64) * 40, 0xAB);
          ASSERT_EQ(camera_->WaitFrame(out.data(), static_cast<int>(out.size()), nullptr), S_OK);
          for (size_t k = bytes; k < out.size(); ++k) ASSERT_EQ(out[k], 0xAB) << "written beyond the image";
          out.resize(bytes);
          images.push_back(out);
        }
        break;
      }
      case kCallback:
        ASSERT_EQ(StartCallback(seen), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return seen.frames >= 3; }));
        // Stops the deliveries first, so the headers and images can be read below without taking
        // the lock.
        camera_->Shutdown();
        for (const BITMAPINFOHEADER& h : seen.headers) {
          EXPECT_EQ(h.biWidth, c.width);
          EXPECT_EQ(h.biHeight, c.height);
          EXPECT_EQ(h.biBitCount, 24);
          EXPECT_EQ(h.biCompression, 0u);
          EXPECT_EQ(h.biSizeImage, bytes);
        }
        images = seen.images;
        break;
      case kEventCallback:
      case kWindow: {
        if (c.mode == kWindow) {
          // A message-only window is never shown but still receives posted messages. It must be
          // created on this thread, since PeekMessageW only sees messages for windows of the
          // calling thread.
          window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
          ASSERT_NE(window, nullptr);
          ASSERT_EQ(camera_->StartCapture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, window, kMessage, 0),
                    S_OK);
        } else {
          ASSERT_EQ(StartEvents(seen), S_OK);
        }
        int posted = 0;
        const auto start = Clock::now();
        // Polls for at most three seconds; too few images then fail the size check after the
        // switch instead of hanging the test.
        while (images.size() < 3 && ElapsedMs(start) < 3000) {
          MSG msg;
          if (c.mode == kWindow) {
            // Empties the window's queue on each round, counting just the image events that carry
            // the registered message number.
            while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
              if (msg.message == kMessage && msg.wParam == ZOLTCAM_EVENT_IMAGE) ++posted;
          }
          int w = 0, h = 0;
          std::vector<uint8_t> out(bytes);
          // A failed pull means that nothing is queued yet, and the loop tries again after a short
          // sleep.
          if (camera_->PullImage(out.data(), 24, &w, &h) == S_OK) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            images.push_back(out);
          }
          Sleep(2);
        }
        // Must come before DestroyWindow, so that the stream no longer posts to a window that is
        // gone.
        camera_->Shutdown();
        if (c.mode == kWindow) {
          // One message is enough here, because the loop pulls images without waiting for their
          // messages and may end before it has read them all.
          EXPECT_GE(posted, 1) << "image events posted to the window";
          DestroyWindow(window);
        } else {
          EXPECT_GE(seen.events4.load(), 3);
        }
        break;
      }
    }
    ASSERT_GE(images.size(), 3u);
    for (const auto& image : images) {
      ASSERT_EQ(image.size(), bytes);
      ExpectSceneColour(image.data(), c.width, c.height, "delivered image");
      // Exact equality works because the fake transport's scene does not change. The conversion
      // test relies on this too when it compares images pulled from different frames.
      EXPECT_EQ(image, images[0]) << "the same scene gives the same image";
    }
  }
  UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

TEST_F(Streaming, PulledImagesConvertExactlyAtEachBitCount) {
  // 26 x 20: rows of 24-bit and 8-bit images need padding, 32-bit rows do not.
  ASSERT_EQ(camera_->put_eSize(1), S_OK);
  // Used for both runs of this test, the 8-bit one and the 48-bit one after put_Option(12, 1).
  Seen seen;
  ASSERT_EQ(StartEvents(seen), S_OK);
  int w = 0, h = 0;
  // A null buffer asks for the dimensions alone, which lets a client size its buffer before the
  // real pull.
  EXPECT_TRUE(WaitUntil([&] { return camera_->PullImage(nullptr, 24, &w, &h) == S_OK; })) << "the size only";
  EXPECT_EQ(w, 26);
  EXPECT_EQ(h, 20);
  // The three pulls take separate frames. They can be compared pixel by pixel only because the
  // scene is constant.
  const std::vector<uint8_t> rgb = PullNext(24, &w, &h);
  ExpectSceneColour(rgb.data(), 26, 20, "24-bit");
  const std::vector<uint8_t> rgb32 = PullNext(32, &w, &h);
  const std::vector<uint8_t> grey = PullNext(8, &w, &h);
  int r48 = 0;
  // The stream runs with 8-bit channels here, so a 48-bit pull is refused as a wrong argument; the
  // run below turns this round and refuses 24-bit. `r48` merely receives the height.
  EXPECT_EQ(camera_->PullImage(std::vector<uint8_t>(26 * 20 * 8).data(), 48, &w, &r48), E_INVALIDARG);
  const LumaTables& luma = imgproc_luma_tables();
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 26; ++x) {
      // The three formats differ in row length for width 26: 80 bytes at 24-bit, 104 at 32-bit and
      // 28 at 8-bit. Using an unpadded row here would shift every line after the first.
      const uint8_t* p = &rgb[y * Stride24(26) + 3 * x];
      const uint8_t* q = &rgb32[(y * 26 + x) * 4];
      ASSERT_EQ(0, std::memcmp(p, q, 3));
      // The fourth byte of a 32-bit pixel is filled with zero, not with an opaque alpha.
      ASSERT_EQ(q[3], 0);
      // Grey is the sum of one table entry per channel, looked up with the blue, green and red
      // bytes of the 24-bit pixel, then cut to a byte. The test uses the library's own tables so
      // that rounding agrees exactly.
      ASSERT_EQ(grey[y * 28 + x], static_cast<uint8_t>(luma.blue[p[0]] + luma.green[p[1]] + luma.red[p[2]]));
    }
  }
  camera_->Shutdown();

  // 48-bit output: the same image with 16-bit channels.
  ASSERT_EQ(camera_->put_Option(12, 1), S_OK);
  ASSERT_EQ(StartEvents(seen), S_OK);
  HRESULT hr = E_FAIL;
  // The answer is E_INVALIDARG, not E_FAIL, although the stream has only just started: the bit
  // count is refused whether or not an image is queued.
  EXPECT_EQ(camera_->PullImage(std::vector<uint8_t>(26 * 20 * 8).data(), 24, &w, &h), E_INVALIDARG);
  const std::vector<uint8_t> rgb48 = PullNext(48, &w, &h, &hr);
  ASSERT_EQ(hr, S_OK);
  for (int y = 0; y < 20; ++y)
    for (int i = 0; i < 3 * 26; ++i) {
      // Copied out with memcpy because the byte buffer promises no alignment or type for a 16-bit
      // read.
      uint16_t v;
      std::memcpy(&v, &rgb48[y * 26 * 6 + 2 * i], 2);
      // Multiplying by 257 repeats the byte in both halves, so 200 becomes 51400 and 255 becomes
      // 65535, the full range. A 48-bit row of 26 pixels is 156 bytes, a multiple of 4, and needs
      // no padding.
      ASSERT_EQ(v, rgb[y * Stride24(26) + i] * 257);
    }
  camera_->Shutdown();
  EXPECT_EQ(camera_->PullImage(std::vector<uint8_t>(26 * 20 * 8).data(), 48, &w, &h), E_FAIL) << "queues emptied";
}

TEST_F(Streaming, ImageRecordsPassToTheClientAndBackOnce) {
  Seen seen;
  ASSERT_EQ(StartEvents(seen), S_OK);
  QueuedImage record{};
  // Success alone is not enough: the record must also carry an image before the test goes on.
  ASSERT_TRUE(WaitUntil([&] { return camera_->PullImageRecord(&record) == S_OK && record.image; }));
  EXPECT_EQ(record.width, 64);
  ExpectSceneColour(static_cast<const uint8_t*>(record.image), 64, 40, "record");
  EXPECT_EQ(camera_->ReturnImageRecord(&record), S_OK);
  // Handing a record back ends the client's hold on it, so the same record is refused the second
  // time.
  EXPECT_EQ(camera_->ReturnImageRecord(&record), E_INVALIDARG) << "returned twice";
  // Memory the camera never handed out. FreeImageRecord must recognise that and refuse it, rather
  // than release or reuse a foreign pointer.
  uint8_t foreign[16];
  QueuedImage stranger{foreign, 1, 1, false};
  EXPECT_EQ(camera_->FreeImageRecord(&stranger), E_INVALIDARG);
  ASSERT_EQ(camera_->Snap(0), S_OK);
  QueuedImage still{};
  // Stills are pulled with a call of their own, apart from live images, and announced with their
  // own event, counted in events5.
  ASSERT_TRUE(WaitUntil([&] { return camera_->PullStillImageRecord(&still) == S_OK && still.image; }));
  EXPECT_EQ(camera_->FreeImageRecord(&still), S_OK);
  EXPECT_GE(seen.events5.load(), 1);
}

// The argument of Snap is a still resolution index. Index 0 equals the running preview, so a live
// frame can be marked; index 1 needs the sensor switched to 26 x 20 and back; index 2 is out of
// range with two resolutions.
TEST_F(Streaming, SnapMarksTheNextImageOrCapturesAStillAtAnotherResolution) {
  Seen seen;
  EXPECT_EQ(camera_->Snap(0), E_UNEXPECTED) << "not started";
  ASSERT_EQ(StartCallback(seen), S_OK);
  EXPECT_EQ(camera_->Snap(2), E_INVALIDARG);
  ASSERT_EQ(camera_->Snap(0), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return seen.snaps >= 1; }));
  ASSERT_EQ(camera_->Snap(1), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return seen.snaps >= 2; }));
  // Read after the still has arrived, so the two further frames must come from the resumed
  // preview.
  const int before = seen.frames;
  ASSERT_TRUE(WaitUntil([&] { return seen.frames >= before + 2; })) << "streaming resumes after the still";
  camera_->Shutdown();
  std::lock_guard<std::mutex> hold(seen.lock);
  bool found = false;
  for (size_t i = 0; i < seen.headers.size(); ++i) {
    // Width tells the frames apart: preview frames are 64 wide, and just the still of index 1 is
    // 26 wide.
    if (seen.headers[i].biWidth != 26) continue;
    found = true;
    EXPECT_EQ(seen.headers[i].biHeight, 20);
    ExpectSceneColour(seen.images[i].data(), 26, 20, "still");
  }
  EXPECT_TRUE(found) << "a still of the other resolution";
  const auto calls = fake_->Calls();
  // The fake logs each transport call as text, in order. The two switches must be neighbours in
  // that log: no other call may come between the still and the return to the preview.
  const auto at = std::find(calls.begin(), calls.end(), "switch 1 keep");
  ASSERT_NE(at, calls.end());
  ASSERT_NE(at + 1, calls.end());
  EXPECT_EQ(*(at + 1), "switch 0") << "back to the preview without keeping the brightness";
}

TEST_F(Streaming, CaptureStillForAPullClient) {
  IZoltcamStillImage* still = nullptr;
  ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamStillImage, reinterpret_cast<void**>(&still)), S_OK);
  ASSERT_EQ(still->put_eStillSize(1), S_OK);
  // Exactly the padded size, 80 * 20 = 1600 bytes. A capacity of 1599 is refused below, and 1600
  // is accepted.
  std::vector<uint8_t> out(Stride24(26) * 20);
  EXPECT_EQ(camera_->CaptureStill(out.data(), static_cast<int>(out.size()), nullptr), E_FAIL) << "not running";
  ASSERT_EQ(StartPull(), S_OK);
  EXPECT_EQ(camera_->CaptureStill(out.data(), static_cast<int>(out.size()) - 1, nullptr), E_FAIL);
  ASSERT_EQ(camera_->CaptureStill(out.data(), static_cast<int>(out.size()), nullptr), S_OK);
  ExpectSceneColour(out.data(), 26, 20, "still");
  std::vector<uint8_t> frame(Stride24(64) * 40);
  EXPECT_EQ(camera_->WaitFrame(frame.data(), static_cast<int>(frame.size()), nullptr), S_OK) << "streaming resumed";
  // The caller's abort event ends a still whose frame does not come; the failed read stops the stream.
  fake_->stalled = true;
  HANDLE abort = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // CaptureStill blocks the test thread, so the abort has to come from another one. The 100 ms
  // give the still time to reach its read on the stalled transport.
  Win32Thread aborter([&] {
    Sleep(100);
    SetEvent(abort);
  });
  const auto start = Clock::now();
  EXPECT_EQ(camera_->CaptureStill(out.data(), static_cast<int>(out.size()), abort), S_FALSE);
  EXPECT_LT(ElapsedMs(start), 2000) << "the abort event ends the still's read";
  EXPECT_EQ(camera_->CaptureStill(out.data(), static_cast<int>(out.size()), nullptr), E_FAIL) << "stopped";
  // Joined before the handle is closed, because that thread signals the same event.
  aborter.join();
  CloseHandle(abort);
  const auto calls = fake_->Calls();
  // Searches backwards for the most recent call whose text starts with "switch"; rfind with
  // position 0 is a starts-with test.
  const auto last =
      std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) { return c.rfind("switch", 0) == 0; });
  ASSERT_NE(last, calls.rend());
  EXPECT_EQ(*last, "switch 0") << "a failed still returns the sensor to the preview";
}

// Option 11 set to 1 turns trigger mode on. The pauses of 100 ms give an unwanted frame time to
// show up before a count is checked; without them the checks could pass too early.
TEST_F(Streaming, TriggerModeCountsFramesAndATriggerThatNeverComesEndsOnStop) {
  ASSERT_EQ(camera_->put_Option(11, 1), S_OK);
  Seen seen;
  ASSERT_EQ(StartCallback(seen), S_OK);
  Sleep(100);
  EXPECT_EQ(seen.frames.load(), 0) << "no frame without a trigger";
  {
    // The running grab thread uses the script too, so it is replaced under the fake's lock.
    std::lock_guard<std::mutex> hold(fake_->lock);
    fake_->scriptedResults = {kReadFrameDropped};
  }
  // The first read after the trigger is scripted as dropped. A dropped read must not use up one of
  // the three, so four reads give three frames.
  ASSERT_EQ(camera_->Trigger(3), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return seen.frames >= 3; }));
  Sleep(100);
  EXPECT_EQ(seen.frames.load(), 3) << "exactly three, the dropped read given back";
  EXPECT_EQ(camera_->Snap(0), E_UNEXPECTED) << "no snapshots in a trigger mode";

  // No trigger comes now: a region change and a still return promptly, and stopping ends the stream.
  auto start = Clock::now();
  // The grab thread is waiting for a trigger that will not come. The 500 ms limits show that the
  // region change, the stop and the still each interrupt that wait instead of sitting it out.
  EXPECT_EQ(camera_->put_Roi(0, 0, 32, 20), S_OK);
  EXPECT_LT(ElapsedMs(start), 500);
  start = Clock::now();
  EXPECT_EQ(camera_->Shutdown(), S_OK);
  EXPECT_LT(ElapsedMs(start), 500);

  ASSERT_EQ(StartPull(), S_OK);
  // E_PENDING stands for "WaitFrame has not returned yet"; the client thread overwrites it with
  // the real result.
  std::atomic<HRESULT> waited{E_PENDING};
  Win32Thread client([&] {
    std::vector<uint8_t> out(Stride24(64) * 40);
    waited = camera_->WaitFrame(out.data(), static_cast<int>(out.size()), nullptr);
  });
  std::vector<uint8_t> still(Stride24(64) * 40);
  start = Clock::now();
  // A still needs no trigger of its own, even though the live client is left waiting for one.
  EXPECT_EQ(camera_->CaptureStill(still.data(), static_cast<int>(still.size()), nullptr), S_OK);
  EXPECT_LT(ElapsedMs(start), 500) << "the grab thread pauses from its trigger wait";
  Sleep(50);
  EXPECT_EQ(waited.load(), E_PENDING) << "the pull client waits for a trigger";
  start = Clock::now();
  EXPECT_EQ(camera_->Shutdown(), S_OK);
  // Joining must follow Shutdown: the stop is what releases the blocked WaitFrame, with S_FALSE.
  // The other way round, the join would wait for ever.
  client.join();
  EXPECT_LT(ElapsedMs(start), 500);
  EXPECT_EQ(waited.load(), S_FALSE);
}

TEST_F(Streaming, StoppingWaitsForARunningCallbackAndIsRefusedFromInsideOne) {
  Seen seen;
  // The callback signals `entered` and then sleeps 300 ms, so Shutdown begins with most of that
  // time left. The test asks for only 150 ms, which leaves room for a late wake-up.
  seen.holdMs = 300;
  ASSERT_EQ(StartCallback(seen), S_OK);
  ASSERT_EQ(WaitForSingleObject(seen.entered, 3000), WAIT_OBJECT_0);
  const auto start = Clock::now();
  EXPECT_EQ(camera_->Shutdown(), S_OK);
  // Set once Shutdown has returned, so OnData flags just the calls made after the stop was
  // reported complete.
  seen.shutDown = true;
  EXPECT_GE(ElapsedMs(start), 150) << "the callback in progress finished first";
  Sleep(50);
  EXPECT_FALSE(seen.afterShutdown.load()) << "nothing delivered after the stop";

  Seen inner;
  inner.camera = camera_;
  ASSERT_EQ(StartCallback(inner, &OnDataCallingShutdown), S_OK);
  ASSERT_EQ(WaitForSingleObject(inner.entered, 3000), WAIT_OBJECT_0);
  EXPECT_EQ(inner.innerShutdown.load(), E_UNEXPECTED);
  EXPECT_EQ(inner.innerClose.load(), E_UNEXPECTED) << "the object is not deleted under its own thread";
  // The refusal inside the callback left the stream running; the same call from outside still
  // stops it normally.
  EXPECT_EQ(camera_->Shutdown(), S_OK);
}

TEST_F(Streaming, AFailedStreamEndsWithItsReport) {
  struct Case {
    int readResult;
    TransportRect window;   // a board window larger than the frame buffers is refused, not read
    unsigned event;
  } cases[] = {{kReadFrameDeviceGone, {}, ZOLTCAM_EVENT_DISCONNECTED},
               {kReadFrameTimeout, {}, ZOLTCAM_EVENT_ERROR},
               {kReadFrameComplete, {0, 0, 4096, 4096}, ZOLTCAM_EVENT_ERROR}};
  for (const Case& c : cases) {
    Make(MODELFLAG_CMOS | MODELFLAG_USB30);
    // The first two cases fail through the scripted read result. The third keeps successful reads
    // and fails on the oversized 4096 x 4096 window instead. Both are set before the start, while
    // no grab thread is running.
    if (c.readResult != kReadFrameComplete) fake_->scriptedResults = {c.readResult};
    fake_->lyingWindow = c.window;
    Seen seen;
    ASSERT_EQ(camera_->StartCapture(&OnData, nullptr, nullptr, &seen, &OnEvent, &seen, nullptr, 0, 0), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return seen.lastEvent == c.event; })) << c.readResult;
    // Checked right after the event was seen, without another wait: the data callback's one
    // null-image call must already have been made.
    EXPECT_EQ(seen.ends.load(), 1);
    IZoltcamInternal* internal = nullptr;
    ASSERT_EQ(camera_->QueryInterface(IID_IZoltcamInternal, reinterpret_cast<void**>(&internal)), S_OK);
    EXPECT_EQ(internal->get_GrabState(), c.readResult == kReadFrameDeviceGone ? kGrabStateGone : kGrabStateError);
    // No case may read a frame, not even the third, whose window does not fit the buffers.
    EXPECT_EQ(fake_->framesRead.load(), 0u);
    EXPECT_EQ(camera_->Shutdown(), S_OK);
  }
  // Carries on with the camera of the last case. The first start fails in the sensor, the second
  // must succeed on the same object.
  fake_->sensorStarts = false;
  EXPECT_EQ(StartPull(), E_FAIL);
  fake_->sensorStarts = true;
  EXPECT_EQ(StartPull(), S_OK) << "a failed start leaves the camera ready to start again";
}

// A client that brings its own buffers and takes the extended callback, with a raw-frame callback.
struct ClientBuffers {
  std::vector<uint8_t> image = std::vector<uint8_t>(64 * 40 * 8), raw = std::vector<uint8_t>(64 * 40 * 2);
  int tag = 0;
  std::atomic<bool> supply{true};
  std::atomic<int> provided{0}, delivered{0}, rawFrames{0};
  std::mutex lock;
  BITMAPINFOHEADER header{};
  const void *seenImage = nullptr, *seenRaw = nullptr, *seenTag = nullptr;
  DWORD fourcc = 0;
  RECT roi{};
  bool roiGiven = false;
  std::vector<uint8_t> rawAtCallback;
};

// Counts each request, including those it does not serve, so a test can tell that frames still
// come in while nothing is delivered. Leaving the outputs untouched means that no buffer is
// offered.
void CALLBACK Provide(int still, void** image, void** raw, void** tag, void* ctx) {
  auto* c = static_cast<ClientBuffers*>(ctx);
  ++c->provided;
  if (still || !c->supply) return;
  *image = c->image.data();
  *raw = c->raw.data();
  *tag = &c->tag;
}

void CALLBACK DeliveredEx(const void* image, const BITMAPINFOHEADER* header, BOOL, const void* raw, void* tag, BOOL,
                          DWORD fourcc, void* ctx) {
  auto* c = static_cast<ClientBuffers*>(ctx);
  if (!image) return;
  std::lock_guard<std::mutex> hold(c->lock);
  c->header = *header;
  c->seenImage = image, c->seenRaw = raw, c->seenTag = tag, c->fourcc = fourcc;
  // Raised while the lock is held, after the fields are written, so whoever sees the count and
  // then takes the lock finds a complete record.
  ++c->delivered;
}

void CALLBACK RawFrame(const void* raw, const RECT* roi, BOOL, void* ctx) {
  auto* c = static_cast<ClientBuffers*>(ctx);
  std::lock_guard<std::mutex> hold(c->lock);
  c->roiGiven = roi != nullptr;
  if (roi) c->roi = *roi;
  const auto* p = static_cast<const uint8_t*>(raw);
  // Copies 256 bytes, which fits the one test that uses this callback: a 16 x 16 region of
  // one-byte samples. A different region or depth needs another size here.
  c->rawAtCallback.assign(p, p + 16 * 16);
  ++c->rawFrames;
}

// The synthetic mosaic's sample at (x, y) in memory rows (phase 3: G B / R G).
uint8_t MosaicAt(int x, int y) {
  // Equal parity of x and y is green, 120. Otherwise odd rows hold red and even rows blue: (0,0)
  // is 120, (1,0) is 60, (0,1) is 200 and (1,1) is 120.
  return (y & 1) == (x & 1) ? 120 : (y & 1) ? 200 : 60;
}

TEST_F(Streaming, ClientBuffersTheExtendedCallbackAndTheRawFrameOfARegion) {
  ASSERT_EQ(camera_->put_Roi(2, 4, 16, 16), S_OK);
  ClientBuffers client;
  ASSERT_EQ(camera_->put_RawFrameCallback(&RawFrame, &client), S_OK);
  ASSERT_EQ(camera_->StartCapture(nullptr, &DeliveredEx, &Provide, &client, nullptr, nullptr, nullptr, 0, 0), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return client.delivered >= 2; }));
  // From here on the provider offers nothing. A frame that already got its buffer may still
  // arrive, hence the allowance of one above the count read next.
  client.supply = false;
  const int delivered = client.delivered, provided = client.provided;
  ASSERT_TRUE(WaitUntil([&] { return client.provided >= provided + 3; }));
  EXPECT_LE(client.delivered.load(), delivered + 1) << "a provider without a buffer drops the frame";
  camera_->Shutdown();
  std::lock_guard<std::mutex> hold(client.lock);
  EXPECT_EQ(client.seenImage, client.image.data());
  EXPECT_EQ(client.seenRaw, client.raw.data());
  EXPECT_EQ(client.seenTag, &client.tag);
  EXPECT_EQ(client.header.biWidth, 16);
  EXPECT_EQ(client.header.biBitCount, 24);
  EXPECT_EQ(client.fourcc, FourCC('G', 'R', 'B', 'G')) << "an even origin keeps the sensor's phase";
  ExpectSceneColour(client.image.data(), 16, 16, "client buffer");
  ASSERT_TRUE(client.roiGiven);
  // The transport keeps the region as rows 20..36 counted from the bottom; the callback gets H - bottom
  // and H - top, the region's rows in the frame.
  EXPECT_EQ(client.roi.left, 2);
  // With a frame height H of 40, the stored rows 20 and 36 turn into top 40 - 36 = 4 and bottom 40
  // - 20 = 20, matching the region's y of 4 and height of 16.
  EXPECT_EQ(client.roi.top, 4);
  EXPECT_EQ(client.roi.right, 18);
  EXPECT_EQ(client.roi.bottom, 20);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // MosaicAt takes coordinates within the region here. That works because the origin (2, 4) is
      // even in both directions, so the pattern starts on the same colour as in the full frame.
      ASSERT_EQ(client.raw[y * 16 + x], MosaicAt(x, y)) << "the cropped raw copy";
      ASSERT_EQ(client.rawAtCallback[y * 16 + x], MosaicAt(x, y));
    }
}

// Option 4 selects raw output and option 6 the high bit depth. Raw rows have no padding here: 64 *
// 40 is 2560 bytes at one byte a sample and 5120 at two.
TEST_F(Streaming, RawOutputDeliversTheSensorSamplesWithTheirFourcc) {
  struct Case {
    bool high;
    uint16_t bits;
  } cases[] = {{false, 8}, {true, 16}};
  for (const Case& c : cases) {
    Make(MODELFLAG_CMOS | MODELFLAG_USB30 | MODELFLAG_BITDEPTH12);
    ASSERT_EQ(camera_->put_Option(4, 1), S_OK);
    if (c.high) {
      ASSERT_EQ(camera_->put_Option(6, 1), S_OK);
    }
    Seen seen;
    ASSERT_EQ(StartCallback(seen), S_OK);
    EXPECT_EQ(camera_->put_Option(4, 0), E_UNEXPECTED) << "not while started";
    ASSERT_TRUE(WaitUntil([&] { return seen.frames >= 1; }));
    camera_->Shutdown();
    std::lock_guard<std::mutex> hold(seen.lock);
    const BITMAPINFOHEADER& h = seen.headers[0];
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, FourCC('G', 'R', 'B', 'G'));
    ASSERT_EQ(h.biSizeImage, 64u * 40 * (c.high ? 2 : 1));
    const std::vector<uint8_t>& image = seen.images[0];
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) {
        uint16_t v = image[y * 64 + x];
        if (c.high) std::memcpy(&v, &image[2 * (y * 64 + x)], 2);
        // In the high mode the mosaic's 8-bit values appear as 12-bit samples, 16 times as large:
        // red 200 is read as 3200. They sit in the low bits of the 16-bit word, not scaled up to
        // its full range.
        ASSERT_EQ(v, MosaicAt(x, y) * (c.high ? 16 : 1)) << x << "," << y;
      }
  }
}

// Both cases must keep frames flowing. With restartOnSpeed the device is closed and selected
// again, so the log shows one close and two selects; without it there is no close and just the
// first select.
TEST_F(Streaming, SpeedChangesWhileStreamingRestartOnlyBoardsThatNeedIt) {
  for (bool restart : {false, true}) {
    Make(MODELFLAG_CMOS | MODELFLAG_USB30);
    fake_->restartOnSpeed = restart;
    Seen seen;
    ASSERT_EQ(StartCallback(seen), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return seen.frames >= 1; }));
    ASSERT_EQ(camera_->put_Speed(1), S_OK);
    const int before = seen.frames;
    ASSERT_TRUE(WaitUntil([&] { return seen.frames >= before + 2; })) << "frames flow at the new speed";
    EXPECT_EQ(fake_->CountCalls("speed 1"), 1u);
    // Counted before Shutdown, which closes the device as well and would add one.
    EXPECT_EQ(fake_->CountCalls("close"), restart ? 1u : 0u);
    EXPECT_EQ(fake_->CountCalls("select"), restart ? 2u : 1u);
    camera_->Shutdown();
  }
}

// Filled by the two pipeline callbacks below. Each stores its values first and raises its counter
// last, so a test that waits for the counters reads values from a finished call.
struct PipelineHooks {
  std::atomic<int> demosaics{0}, histograms{0};
  std::atomic<DWORD> fourcc{0};
  std::atomic<int> width{0}, height{0}, bits{0}, depth{0};
  std::atomic<unsigned> total{0};
};

void CALLBACK Demosaic(DWORD fourcc, int width, int height, const void*, void* rgb, int bits, void* ctx) {
  auto* h = static_cast<PipelineHooks*>(ctx);
  h->fourcc = fourcc, h->width = width, h->height = height, h->bits = bits;
  // Clears the whole image with padded rows, for 26 x 20 that is 80 * 20 = 1600 bytes. The buffer
  // must be laid out like a 24-bit bitmap for this to fit.
  std::memset(rgb, 0, Stride24(width) * height);   // the client's demosaic replaces the pipeline's
  ++h->demosaics;
}

void CALLBACK DepthHistogram(const unsigned* bins, int depth, void* ctx) {
  auto* h = static_cast<PipelineHooks*>(ctx);
  unsigned total = 0;
  // Each pixel falls into one bin, so the sum over 256 bins is the pixel count, 520 for a 26 x 20
  // image.
  for (int i = 0; i < 256; ++i) total += bins[i];
  h->depth = depth, h->total = total;
  ++h->histograms;
}

TEST_F(Streaming, PipelineCallbacksReachEveryProcessor) {
  PipelineHooks hooks;
  // The callbacks are registered before the resolution changes, so the test covers their transfer
  // to the processor that is built afterwards.
  ASSERT_EQ(camera_->put_DemosaicCallback(&Demosaic, &hooks), S_OK);
  ASSERT_EQ(camera_->put_DepthHistogramCallback(&DepthHistogram, &hooks), S_OK);
  ASSERT_EQ(camera_->put_eSize(1), S_OK) << "a new processor takes the callbacks too";
  Seen seen;
  ASSERT_EQ(StartCallback(seen), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return hooks.demosaics >= 1 && hooks.histograms >= 1 && seen.frames >= 1; }));
  camera_->Shutdown();
  EXPECT_EQ(hooks.fourcc.load(), FourCC('G', 'R', 'B', 'G'));
  EXPECT_EQ(hooks.width.load(), 26);
  EXPECT_EQ(hooks.height.load(), 20);
  EXPECT_EQ(hooks.bits.load(), 8);
  EXPECT_EQ(hooks.depth.load(), 8);
  EXPECT_EQ(hooks.total.load(), 26u * 20) << "the red channel's bins count every pixel";
}

TEST_F(Streaming, AHeldStartDeliversNothingUntilResumedAndFlushEmptiesTheLiveQueue) {
  Seen seen;
  // The last argument, 1, starts the stream on hold. SetDeliveryMode uses the same values later: 0
  // resumes delivery and 1 holds it again.
  ASSERT_EQ(camera_->StartCapture(nullptr, nullptr, nullptr, nullptr, &OnEvent, &seen, nullptr, 0, 1), S_OK);
  Sleep(100);
  EXPECT_EQ(seen.events4.load(), 0);
  EXPECT_EQ(fake_->framesRead.load(), 0u) << "held: the grab thread reads nothing";
  ASSERT_EQ(camera_->SetDeliveryMode(0), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return seen.events4 >= 3; }));
  ASSERT_EQ(camera_->SetDeliveryMode(1), S_OK);
  // Lets a frame that was already under way reach the queue before Flush. If it came in
  // afterwards, the pull below would find an image.
  Sleep(50);
  ASSERT_EQ(camera_->Flush(), S_OK);
  int w = 0, h = 0;
  EXPECT_EQ(camera_->PullImage(nullptr, 24, &w, &h), E_FAIL) << "flushed";
  camera_->Shutdown();
}

TEST(StreamThreads, OptionTwoReachesRunningThreadsAndNewOnes) {
  StreamThreadSet set;
  // Manual reset, so a single SetEvent lets all three threads go.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> inside{0};
  std::atomic<int> startPriority{0};
  // The priority is stored before the thread counts itself in: once `inside` reaches a count, every
  // thread counted has stored its priority, and the last one stored is the last thread's.
  auto body = [&] {
    // Asked on the new thread itself. A thread that the set does not recognise is not counted, and
    // the wait for `inside` then fails.
    const bool mine = set.IsStreamThread();
    startPriority = GetThreadPriority(GetCurrentThread());
    if (mine) ++inside;
    WaitForSingleObject(release, INFINITE);
  };
  StreamThreadStarter start = set.Starter();
  auto a = start(body), b = start(body);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(Streaming::WaitUntil([&] { return inside == 2; }));
  EXPECT_FALSE(set.IsStreamThread()) << "the caller's thread is not one of them";
  set.SetPriority(1);
  EXPECT_EQ(set.PriorityOf(0), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(set.PriorityOf(1), THREAD_PRIORITY_ABOVE_NORMAL);
  // Changed before the third thread is started: that thread has to pick up the stored priority on
  // its own, while the earlier two were changed as they ran.
  set.SetPriority(2);
  auto c = start(body);
  ASSERT_TRUE(Streaming::WaitUntil([&] { return inside == 3; }));
  EXPECT_EQ(startPriority.load(), THREAD_PRIORITY_HIGHEST) << "a new thread starts at the option's priority";
  // The bodies block on this event, so it has to be set before the joins.
  SetEvent(release);
  a->Join(), b->Join(), c->Join();
  EXPECT_EQ(set.runningCount(), 0u);
  CloseHandle(release);
}

std::set<DWORD> ThreadsOfThisProcess() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 e{};
  // Thread32First fails unless the structure's size is filled in beforehand.
  e.dwSize = sizeof e;
  std::set<DWORD> ids;
  // A thread snapshot covers the whole system whatever process id is passed, so the owner is
  // compared for each entry.
  for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(e.th32ThreadID);
  CloseHandle(snap);
  return ids;
}

// The threads running now that were not running at `before`.
std::vector<DWORD> ThreadsStartedSince(const std::set<DWORD>& before) {
  std::vector<DWORD> started;
  for (DWORD id : ThreadsOfThisProcess())
    if (!before.count(id)) started.push_back(id);
  return started;
}

TEST_F(Streaming, TwentyStartsAndStopsLeaveNoThreadBehind) {
  // One start and stop, rotating through the three delivery styles by i % 3. Each waits for a real
  // frame or event, so the threads are known to have run. A failed ASSERT leaves just this lambda,
  // not the test.
  auto cycle = [&](int i) {
    Seen seen;
    std::vector<uint8_t> out(Stride24(64) * 40);
    switch (i % 3) {
      case 0:
        ASSERT_EQ(StartPull(), S_OK);
        ASSERT_EQ(camera_->WaitFrame(out.data(), static_cast<int>(out.size()), nullptr), S_OK);
        break;
      case 1:
        ASSERT_EQ(StartCallback(seen), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return seen.frames >= 1; }));
        break;
      default: ASSERT_EQ(StartEvents(seen), S_OK); ASSERT_TRUE(WaitUntil([&] { return seen.events4 >= 1; }));
    }
    EXPECT_TRUE(CpuLoadMonitor::Running());
    ASSERT_EQ(camera_->Shutdown(), S_OK);
  };
  // A first cycle before the baseline is taken, so threads that the first use brings up and keeps
  // are not mistaken for leftovers.
  cycle(0);
  // Threads are compared by id: the system's own pool workers left by earlier tests may end meanwhile, while a
  // thread a start left running is still there.
  const std::set<DWORD> threads = ThreadsOfThisProcess();
  for (int i = 1; i <= 20; ++i) cycle(i);
  EXPECT_EQ(ThreadsStartedSince(threads).size(), 0u) << "threads left running";
  EXPECT_FALSE(CpuLoadMonitor::Running());
  // One warm-up and twenty counted cycles make 21; each start selects the device once and each
  // stop closes it once.
  EXPECT_EQ(fake_->CountCalls("select"), 21u);
  EXPECT_EQ(fake_->CountCalls("close"), 21u);
}

// The monitor thread is shared by the whole process and must last until the final streaming camera
// has stopped. The first camera ends with Shutdown and the second with Close directly, so both
// ways have to give up their share.
TEST_F(Streaming, TwoCamerasShareOneKeepBusyThread) {
  auto other = std::make_unique<FakeTransport>(std::vector<FakeTransport::Size>{{64, 40}, {26, 20}});
  ZoltcamImplBase* second = new Camera(&descriptor_, u"", true, std::move(other));
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_EQ(second->StartCapture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
  EXPECT_TRUE(CpuLoadMonitor::Running());
  camera_->Shutdown();
  EXPECT_TRUE(CpuLoadMonitor::Running()) << "the other camera still streams";
  second->Close();
  EXPECT_FALSE(CpuLoadMonitor::Running());
}

TEST_F(Streaming, BitDepthAndTriggerModeChangesRestartWithoutReopening) {
  Seen seen;
  ASSERT_EQ(StartCallback(seen), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return seen.frames >= 1; }));
  ASSERT_EQ(camera_->put_Option(6, 1), S_OK);
  const int before = seen.frames;
  ASSERT_TRUE(WaitUntil([&] { return seen.frames >= before + 2; })) << "16-bit frames flow";
  EXPECT_TRUE(fake_->high.load());
  {
    // The stream is still running and OnData may be appending, so the last image is read under the
    // lock.
    std::lock_guard<std::mutex> hold(seen.lock);
    ExpectSceneColour(seen.images.back().data(), 64, 40, "from 12-bit samples");
  }
  ASSERT_EQ(camera_->put_Option(11, 1), S_OK);
  // Setting the value it already has answers S_FALSE and restarts nothing, which the count of
  // starts below confirms.
  EXPECT_EQ(camera_->put_Option(11, 1), S_FALSE);
  EXPECT_EQ(fake_->CountCalls("select"), 1u) << "the device was not reopened";
  // Three starts: the first one, the bit-depth change and the trigger-mode change. The count is
  // polled, as the last start need not have happened when put_Option returns.
  EXPECT_TRUE(WaitUntil([&] { return fake_->CountCalls("start") == 3; })) << "each change started the stream again";
  camera_->Shutdown();
}

}   // namespace

namespace {

// The context is the counter itself, not a Seen; the bins are ignored because the test asks merely
// whether histograms keep coming.
void CALLBACK CountHistogram(const float*, const float*, const float*, const float*, void* ctx) {
  ++*static_cast<std::atomic<int>*>(ctx);
}

// A live histogram (option 5) keeps coming across a bit-depth switch, and the new processor gets the
// steps of a resolution change: the gain is written again (auto exposure stays off here, so that
// only those steps write it).
TEST_F(Streaming, ABitDepthSwitchKeepsTheLiveHistogramAndRewritesTheGain) {
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoAGain(300), S_OK);
  ASSERT_EQ(camera_->put_Option(5, 1), S_OK);
  Seen seen;
  ASSERT_EQ(StartCallback(seen), S_OK);
  std::atomic<int> histograms{0};
  ASSERT_EQ(camera_->GetHistogram(&CountHistogram, &histograms), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return histograms >= 2; }));
  // Takes the lock just long enough to read the size. Holding it on through the switches would
  // block the fake when it records the next gain.
  const size_t gainsBefore = [&] {
    std::lock_guard<std::mutex> hold(fake_->lock);
    return fake_->gains.size();
  }();
  for (int high : {1, 0}) {
    ASSERT_EQ(camera_->put_Option(6, high), S_OK);
    // Read after the switch, and two more are required, so a single histogram left over from
    // before cannot satisfy the wait.
    const int before = histograms;
    EXPECT_TRUE(WaitUntil([&] { return histograms >= before + 2; })) << "histograms after the switch to " << high;
  }
  camera_->Shutdown();
  std::lock_guard<std::mutex> hold(fake_->lock);
  // The switch to the high depth and the one back must each write the gain, which makes at least
  // two more entries, the last still the value set at the top.
  ASSERT_GE(fake_->gains.size(), gainsBefore + 2) << "the gain is written at each switch";
  EXPECT_EQ(fake_->gains.back(), 300);
}

// Settings made before the device is open reach the sensor when streaming brings it up.
TEST_F(Streaming, SettingsMadeWhileClosedReachTheSensorAtTheStart) {
  // The fake starts out open, so it is closed here before the settings are made; the check further
  // down confirms that the setters did not open it.
  fake_->open = false;
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);   // only the start writes
  ASSERT_EQ(camera_->put_ExpoTime(50000), S_OK);
  ASSERT_EQ(camera_->put_ExpoAGain(300), S_OK);
  EXPECT_FALSE(fake_->open.load());
  ASSERT_EQ(StartPull(), S_OK);
  camera_->Shutdown();
  std::lock_guard<std::mutex> hold(fake_->lock);
  ASSERT_FALSE(fake_->exposures.empty());
  // The exposure may be written several times while starting. The first and the last entry are
  // both checked, so neither a default sent first nor one sent at the end goes unnoticed.
  EXPECT_EQ(fake_->exposures.front(), 50000u);
  EXPECT_EQ(fake_->exposures.back(), 50000u);
  // Exactly one entry: the setter wrote nothing while the device was closed, and the start wrote
  // the gain once.
  EXPECT_EQ(fake_->gains, (std::vector<uint16_t>{300}));
}

}   // namespace

// A camera object for the filter's tests: a resolution table with frame rates, exposure and gain with
// their ranges, and streaming through WaitFrame/CaptureStill with numbered frames of the selected size.
#pragma once

#include <atomic>
#include <cstring>

#include "driver/filter/tests/camera_stub.h"
#include "driver/models/table/model_table.h"

// Stands in for a real camera in the filter's tests: settings live in public fields that a test
// can preset or inspect, and frames are made on demand. Create builds the object, put_eSize picks
// a row of the size table, and WaitFrame or CaptureStill fills the caller's buffer with one
// repeated byte. The still-image and internal interfaces are member objects that point back to the
// camera, so they share its state and die with it in Close.
struct FakeSize {
  int width, height;
  unsigned fps;
};
inline constexpr FakeSize kFakeSizes[] = {{1280, 960, 19}, {640, 480, 30}, {64, 48, 0}};
// Guards every lookup in kFakeSizes, so it must change with the table; a larger value would let
// reads run past its end.
inline constexpr unsigned kFakeSizeCount = 3;
inline constexpr DWORD kFakeFramePeriodMs = 12;

class FakeCamera : public CameraStub {
 public:
  // The last camera opened, and counts over all of them.
  static inline std::atomic<FakeCamera*> last{nullptr};
  static inline std::atomic<int> opened{0}, closed{0};

  // The two members only store the pointer and call nothing through it, as the camera is not fully
  // built yet.
  FakeCamera() : still_(this), internal_(this) {
    last = this;
    ++opened;
  }

  // Ignores its arguments, so each id and model yields the same kind of camera. The object lives
  // until Close.
  static void* Create(const char16_t*, const char16_t*, uint8_t, const ModelDescriptor*) { return new FakeCamera; }

  // Casting before the store puts the interface's own address in the void pointer. No reference is
  // added, and both pointers dangle after Close.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IZoltcamStillImage)) return *out = static_cast<IZoltcamStillImage*>(&still_), S_OK;
    if (IsEqualIID(iid, IID_IZoltcamInternal)) return *out = static_cast<IZoltcamInternal*>(&internal_), S_OK;
    return CameraStub::QueryInterface(iid, out);
  }

  // Sizes.
  HRESULT STDMETHODCALLTYPE get_Size(int* w, int* h) override { return Resolution(size, w, h); }
  // A bad index leaves the old size in force. Fill indexes the table unchecked and relies on this,
  // so a test that writes the field directly must stay below 3.
  HRESULT STDMETHODCALLTYPE put_eSize(unsigned i) override {
    return i < kFakeSizeCount ? (size = i, S_OK) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_eSize(unsigned* i) override { return *i = size, S_OK; }
  unsigned STDMETHODCALLTYPE get_ResolutionNumber() override { return kFakeSizeCount; }
  HRESULT STDMETHODCALLTYPE get_Resolution(unsigned i, int* w, int* h) override { return Resolution(i, w, h); }

  // Exposure and gain (244 us .. 2 s, default 94 ms; 100 .. 300 %).
  HRESULT STDMETHODCALLTYPE get_ExpoTime(unsigned* us) override { return *us = expo, S_OK; }
  // Both ends are accepted: 244 is stored, while 243 is refused and the old time kept. The limits
  // must agree with get_ExpTimeRange.
  HRESULT STDMETHODCALLTYPE put_ExpoTime(unsigned us) override {
    if (us < 244 || us > 2000000) return E_INVALIDARG;
    expo = us;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExpTimeRange(unsigned* lo, unsigned* hi, unsigned* def) override {
    *lo = 244, *hi = 2000000, *def = 94000;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AutoExpoEnable(int* on) override { return *on = autoExpo, S_OK; }
  HRESULT STDMETHODCALLTYPE put_AutoExpoEnable(int on) override { return autoExpo = on, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ExpoAGain(unsigned short* g) override { return *g = gain, S_OK; }
  HRESULT STDMETHODCALLTYPE put_ExpoAGain(unsigned short g) override { return gain = g, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ExpoAGainRange(unsigned short* lo, unsigned short* hi, unsigned short* d) override {
    *lo = 100, *hi = 300, *d = 100;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Brightness(int* b) override { return *b = brightness, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Brightness(int b) override { return brightness = b, S_OK; }
  HRESULT STDMETHODCALLTYPE put_HZ(int v) override { return hz = v, S_OK; }
  HRESULT STDMETHODCALLTYPE get_HZ(int* v) override { return antiFlicker ? (*v = hz, S_OK) : E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_VignetEnable(int on) override { return vignet = on, S_OK; }
  unsigned STDMETHODCALLTYPE get_MonoMode() override { return mono ? 0 : 1; }   // 0 for a monochrome camera
  HRESULT STDMETHODCALLTYPE get_Skip(int* v) override { return binSkip ? (*v = 0, S_OK) : E_NOTIMPL; }
  // The missing feature is reported before the null pointer, so calling with null tells whether
  // there is a fan: E_POINTER with one, E_NOTIMPL without.
  HRESULT STDMETHODCALLTYPE get_Fan(int* v) override {
    if (!fan) return E_NOTIMPL;
    return v ? (*v = 1, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_Roi(unsigned* x, unsigned* y, unsigned* w, unsigned* h) override {
    *x = roi[0], *y = roi[1], *w = roi[2], *h = roi[3];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Roi(unsigned x, unsigned y, unsigned w, unsigned h) override {
    roi[0] = x, roi[1] = y, roi[2] = w, roi[3] = h;
    return S_OK;
  }
  unsigned STDMETHODCALLTYPE get_MaxBitDepth() override { return maxBits; }
  HRESULT STDMETHODCALLTYPE get_BitDepth(int* high) override { return *high = highDepth, S_OK; }
  // Counts each call, even one that repeats the current depth, so a test can detect needless
  // switches.
  HRESULT STDMETHODCALLTYPE put_BitDepth(int high) override { return ++bitDepthCalls, highDepth = high, S_OK; }
  HRESULT STDMETHODCALLTYPE put_LatestOnly(int on) override { return latestOnly = on, S_OK; }

  // Streaming.
  HRESULT STDMETHODCALLTYPE StartCapture(ZoltcamDataCallback, ZoltcamDataExCallback, ZoltcamBufferCallback, void*,
                                         ZoltcamStreamEventCallback, void*, HWND, UINT, int) override {
    ++starts;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Shutdown() override { return ++shutdowns, S_OK; }
  // Clears last only if no newer camera has replaced it. No member may be touched after the
  // delete.
  HRESULT STDMETHODCALLTYPE Close() override {
    ++closed;
    if (last == this) last = nullptr;
    delete this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE WaitFrame(void* buffer, int bytes, HANDLE event) override {
    // The event cuts the wait short and uses up no frame number. S_FALSE passes SUCCEEDED, so
    // callers must compare with S_OK to know that a frame came.
    if (WaitForSingleObject(event, kFakeFramePeriodMs) == WAIT_OBJECT_0) return S_FALSE;
    // The size is read after the wait, so a change made meanwhile applies to this frame. The mark
    // is the number modulo 256: frame 256 is filled with 0 again.
    return Fill(buffer, bytes, size, static_cast<BYTE>(frames++));
  }
  HRESULT STDMETHODCALLTYPE CaptureStill(void* buffer, int bytes, HANDLE) override {
    ++stills;
    return Fill(buffer, bytes, stillSize, 0x5A);
  }

  // Atomic because a streaming thread and the test may use them at the same time.
  std::atomic<unsigned> size{0}, stillSize{0};
  std::atomic<unsigned> expo{94000};
  std::atomic<int> autoExpo{1}, gain{100}, brightness{0}, hz{0}, vignet{1}, highDepth{0}, latestOnly{0};
  std::atomic<int> starts{0}, shutdowns{0}, frames{0}, stills{0}, bitDepthCalls{0};
  // Plain fields, unlike those above: set them before another thread uses the camera.
  unsigned maxBits = 12;
  unsigned mono = 0;
  bool binSkip = false, fan = false, antiFlicker = true;
  unsigned roi[4] = {0, 0, 64, 48};

 private:
  static HRESULT Resolution(unsigned i, int* w, int* h) {
    if (i >= kFakeSizeCount) return E_INVALIDARG;
    *w = kFakeSizes[i].width, *h = kFakeSizes[i].height;
    return S_OK;
  }
  static HRESULT Fill(void* buffer, int bytes, unsigned index, BYTE mark) {
    const FakeSize& s = kFakeSizes[index];
    // Bytes of a 24-bit image whose rows are padded to 4 bytes: 640 x 480 gives 1920 x 480 =
    // 921600, and a width of 65 would round 195 up to 196.
    int need = (s.width * 24 + 31) / 32 * 4 * s.height;
    if (bytes < need) return E_INVALIDARG;
    std::memset(buffer, mark, static_cast<size_t>(need));
    return S_OK;
  }

  class Still : public ZoltcamStillImageStub {
   public:
    explicit Still(FakeCamera* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 2; }
    HRESULT STDMETHODCALLTYPE get_StillSize(int* w, int* h) override { return Resolution(owner_->stillSize, w, h); }
    HRESULT STDMETHODCALLTYPE put_eStillSize(unsigned i) override {
      return i < kFakeSizeCount ? (owner_->stillSize = i, S_OK) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_eStillSize(unsigned* i) override { return *i = owner_->stillSize, S_OK; }
    unsigned STDMETHODCALLTYPE get_StillResolutionNumber() override { return kFakeSizeCount; }
    HRESULT STDMETHODCALLTYPE get_StillResolution(unsigned i, int* w, int* h) override { return Resolution(i, w, h); }

   private:
    FakeCamera* owner_;
  } still_;

  class Internal : public ZoltcamInternalStub {
   public:
    explicit Internal(FakeCamera* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 2; }
    // Zero is the answer both for an index outside the table and for the 64 x 48 row.
    unsigned STDMETHODCALLTYPE get_MaxFrameRateOf(unsigned i) override {
      return i < kFakeSizeCount ? kFakeSizes[i].fps : 0;
    }

   private:
    FakeCamera* owner_;
  } internal_;
};

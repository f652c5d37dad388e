// Focus stacking front end: one worker thread that lives as long as the application and runs one fusion
// job at a time. The user interface queues jobs with edf_fuse_files / edf_fuse_frames; the job reports
// progress, consumed frames, errors and its result through EdfProgressProc, which posts them to the
// progress window through the host.
//
// Threads, events, thread priority, window messages and image files are reached through EdfHost, so the
// Win32 side can back them with its own primitives and the tests with the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/image/core/dib.h"

constexpr int EDF_MAX_SOURCES = 512;

enum EdfCommand : int32_t {
  EdfCmdQuit = 0,
  EdfCmdNone = 1,
  EdfCmdFuseFrames = 256,
  EdfCmdFuseFiles = 257,
};

// Methods (low byte of the mode word) and alignments (bits 8-11).
enum EdfMethod : int32_t { EdfMethodSelect = 0, EdfMethodWeighted = 1, EdfMethodFft = 2, EdfMethodStack = 3 };
enum EdfAlign : int32_t { EdfAlignNone = 0, EdfAlignShiftScale = 1, EdfAlignRotate = 2 };
using EdfMode = uint32_t;
inline EdfMode edf_mode(int32_t method, int32_t align) {
  return static_cast<EdfMode>(((align & 0xF) << 8) | (method & 0xFF));
}

struct EdfParams {
  int32_t v[6];
};

// Negative result codes, passed as the code of the progress procedure.
enum EdfError : int32_t {
  EdfErrFftFailed = -1,
  EdfErrNoMemory = -3,
  EdfErrCancelled = -4,
  EdfErrOpenFailed = -8,
  EdfErrSizeMismatch = -9,
  EdfErrNot24Bit = -10,
  EdfErrTooManySources = -11,
};

// Progress codes besides 0..100 and the errors.
constexpr int32_t EdfCodeAllocate = 1000;    // allocate the result block (never posted)
constexpr int32_t EdfCodeFrameUsed = 1001;   // value = index of a frame whose pixels are no longer needed

using EdfProgressFn = void* (*)(uintptr_t value, int32_t width, int32_t height, void* window, int32_t code);

struct EdfCommandBlock {
  int32_t command;
  void* window;
  int32_t width;
  int32_t height;
  EdfMode mode;
  EdfParams params;
  EdfProgressFn progress;
  const void* sources[EDF_MAX_SOURCES];
  uint8_t* output;
  uint64_t count;
};

// The thin thread-and-event layer and the application services the jobs use. (Member names avoid the
// Win32 API names that windows.h turns into macros.)
class EdfEvent {
 public:
  virtual ~EdfEvent() = default;
  virtual void Set() = 0;
  virtual void Wait() = 0;   // auto-reset: one Set releases one Wait
};

class EdfThread {
 public:
  virtual ~EdfThread() = default;
  virtual void Join() = 0;
};

class EdfHost {
 public:
  virtual ~EdfHost() = default;
  virtual std::unique_ptr<EdfEvent> NewEvent(bool signalled) = 0;
  // Null when the thread cannot be created.
  virtual std::unique_ptr<EdfThread> StartThread(void (*body)(void*), void* arg) = 0;
  virtual int ProcessorCount() = 0;
  // Lowers the calling thread's priority below normal and returns what to restore.
  virtual int LowerPriority() = 0;
  virtual void RestorePriority(int saved) = 0;
  virtual bool IsWindow(void* window) = 0;
  virtual void PostProgress(void* window, uintptr_t wparam, intptr_t lparam) = 0;
  // Image files: a packed-DIB block or null; the block is given back with FreeImage.
  virtual PackedDib* OpenImage(const char16_t* path) = 0;
  virtual void FreeImage(PackedDib* image) = 0;
};

// A host backed by the standard library: threads, events and processor count. Windows, messages and
// files are left to a derived class (the defaults drop messages and open nothing).
class EdfStdHost : public EdfHost {
 public:
  std::unique_ptr<EdfEvent> NewEvent(bool signalled) override;
  std::unique_ptr<EdfThread> StartThread(void (*body)(void*), void* arg) override;
  int ProcessorCount() override;
  int LowerPriority() override { return 0; }
  void RestorePriority(int) override {}
  bool IsWindow(void*) override { return false; }
  void PostProgress(void*, uintptr_t, intptr_t) override {}
  PackedDib* OpenImage(const char16_t*) override { return nullptr; }
  void FreeImage(PackedDib* image) override { dib_free(image); }
};

// The host must be set before edf_start and stay alive until edf_stop has returned.
void edf_set_host(EdfHost* host);
EdfHost* edf_host();

void edf_start();
void edf_stop();
void edf_cancel();
void edf_fuse_files(const char16_t* const* paths, size_t count, EdfMode mode, const EdfParams* params, void* window);
void edf_fuse_frames(const uint8_t* const* pixels, size_t count, int32_t width, int32_t height, EdfMode mode,
                     const EdfParams* params, uint8_t* output, void* window);
void* EdfProgressProc(uintptr_t value, int32_t width, int32_t height, void* window, int32_t code);

// Stripe threads of the fusion engine: -1 chooses by the work size (the default), 0, 2 or 4 force a count.
void edf_set_stripe_threads(int count);

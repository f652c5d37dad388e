// The focus-stacking worker: command block, lock, request and idle events, run flag, the queueing
// functions and the two job bodies.
#include "app/focus/engine/edf.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "app/focus/engine/edf_engine.h"
#include "app/processing/cv/processing.h"

namespace {

// Passes fusion jobs from the calling thread to one long-lived worker through a single command
// block. A caller waits for the idle event, fills the block under the lock, raises the run flag
// and sets the request event. The worker copies the block, runs the job, clears the flag and sets
// idle again, so a second caller blocks until the first job has ended. Clearing the run flag is
// the cancel signal, and the job bodies poll it between steps. Progress, errors and results go
// back through the progress procedure stored in the block. edf_start has to succeed before
// anything can be queued.
EdfStdHost g_std_host;
EdfHost* g_host = &g_std_host;

// The idle event works as a token: whoever takes it with Wait may write the block, and the worker
// gives it back with Set when it has finished a command.
struct Worker {
  std::mutex lock;   // the command lock
  std::unique_ptr<EdfEvent> request, idle;
  std::unique_ptr<EdfThread> thread;
  // Raised by the queueing side and cleared by the worker, edf_cancel and edf_stop, so it is
  // atomic and needs no lock.
  std::atomic<int32_t> run{0};
  EdfCommandBlock block{};
  bool started = false;   // edf_start ran and the thread exists
  bool fftw_threads = false;

  // A process that ends without edf_stop still lets the worker leave its loop, so the thread can be
  // joined instead of blocking the exit.
  ~Worker() {
    // edf_stop clears started, so after an orderly stop there is nothing left to join here.
    if (!started) return;
    run.store(0);
    // Taking idle first means the worker has finished its command, so the quit command cannot
    // overwrite one that is still unread.
    idle->Wait();
    {
      std::lock_guard l(lock);
      block.command = EdfCmdQuit;
    }
    request->Set();
    thread->Join();
  }
};
// Defined after g_std_host and therefore destroyed before it, so the standard host still exists
// while the destructor joins the thread.
Worker g_worker;

// --- standard-library host -------------------------------------------------------------------------

class StdEvent : public EdfEvent {
 public:
  explicit StdEvent(bool signalled) : signalled_(signalled) {}
  void Set() override {
    std::lock_guard l(m_);
    // A flag, not a counter: two Sets with no Wait between them release only one Wait.
    signalled_ = true;
    cv_.notify_one();
  }
  void Wait() override {
    std::unique_lock l(m_);
    // The predicate handles a Set that came before the Wait as well as spurious wake-ups.
    cv_.wait(l, [&] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool signalled_;
};

class StdThread : public EdfThread {
 public:
  StdThread(void (*body)(void*), void* arg) : t_(body, arg) {}
  // Destroying a std::thread that is still joinable terminates the process, so the destructor
  // joins if Join was not called.
  ~StdThread() override {
    if (t_.joinable()) t_.join();
  }
  void Join() override {
    if (t_.joinable()) t_.join();
  }

 private:
  std::thread t_;
};

// --- jobs ------------------------------------------------------------------------------------------

struct Job {
  EdfCommandBlock cmd;
  // The mode word packs both choices: 0x0201 gives method 1 here and alignment 2 in align().
  int32_t method() const { return int32_t(cmd.mode & 0xFF); }
  int32_t align() const { return int32_t((cmd.mode >> 8) & 0xF); }
  void Report(uintptr_t value, int32_t w, int32_t h, int32_t code) const {
    cmd.progress(value, w, h, cmd.window, code);
  }
  bool Running() const { return g_worker.run.load() != 0; }
};

// Result block of a file job: a 24-bit packed DIB of 40 + height x stride bytes, or null.
PackedDib* AllocateResult(const Job& job, int32_t width, int32_t height) {
  return static_cast<PackedDib*>(job.cmd.progress(0, width, height, job.cmd.window, EdfCodeAllocate));
}

// Copies the reference header first and then overwrites the geometry, so from the source image
// only the two resolution fields survive.
void FinishHeader(PackedDib* dib, const uint8_t* header, int32_t width, int32_t height) {
  std::memcpy(dib, header, 40);
  dib->biSize = 40;
  dib->biWidth = width;
  dib->biHeight = height;
  dib->biPlanes = 1;
  dib->biBitCount = 24;
  dib->biCompression = kBiRgb;
  dib->biSizeImage = uint32_t(dib_stride(width, 24) * size_t(height));
  dib->biClrUsed = dib->biClrImportant = 0;
}

// Runs the engine pipeline after a successful load; false when an error has been reported.
bool RunEnginePasses(const Job& job, EdfEngine& engine) {
  // Reports the cancellation and returns false, so each check below can return its result
  // directly.
  const auto cancelled = [&] {
    job.Report(0, engine.width(), engine.height(), EdfErrCancelled);
    return false;
  };
  const int32_t method = job.method();
  const int32_t* p = job.cmd.params.v;
  if (!job.Running()) return cancelled();
  job.Report(0, engine.width(), engine.height(), 20);
  // Start of the progress range for the frame loop: 20 without alignment, 30 once alignment has
  // used its share.
  int e = 20;
  if (job.align() != 0) {
    engine.MatchColours();
    if (job.Running()) {
      if (job.align() == 1) {
        engine.AlignFrames();
      } else {
        // The parameter is held to 1..100 and scaled to hundredths of a degree: 5 becomes 50, a
        // first search step of half a degree.
        engine.AlignFramesRotating(std::clamp(p[5], 1, 100) * 10);
      }
    }
    if (!job.Running()) return cancelled();
    job.Report(0, engine.width(), engine.height(), 30);
    e = 30;
  }
  const int32_t count = engine.frames();
  if (count >= 1) engine.ClearAccumulators();
  for (int32_t i = 0; i < count; ++i) {
    if (method == EdfMethodWeighted) {
      engine.FuseFrameWeighted(i);
    } else {
      engine.FuseFrameSelect(i);
    }
    if (!job.Running()) return cancelled();
    // Spreads the frames from e towards 95: with e = 20 and four frames the codes are 20, 38, 57
    // and 76. The division is safe from zero because the loop does not run for an empty count.
    job.Report(0, engine.width(), engine.height(), e + (95 - e) * i / count);
  }
  if (method == EdfMethodWeighted) {
    engine.FinishWeighted(p[0], p[1], p[2]);
  } else if (method == EdfMethodStack) {
    engine.FinishPyramidStack(p[0], p[1], p[2], p[3], p[4]);
  } else {
    // Any method other than weighted or stack ends up here, matching the else branch in the frame
    // loop.
    engine.FinishSelect(p[0], p[1], p[2]);
  }
  if (!job.Running()) return cancelled();
  job.Report(0, engine.width(), engine.height(), 100);
  return true;
}

// Checks that a frame job's sizes can be handled before anything is allocated.
bool FrameSizeOk(int64_t width, int64_t height) {
  // Sizes are capped at INT32_MAX before narrowing so a huge 64-bit value cannot wrap into a small
  // one. A negative padded size means the dimension cannot be handled.
  if (width < 1 || height < 1 || EdfPaddedSize(int32_t(std::min<int64_t>(width, INT32_MAX))) < 0 ||
      EdfPaddedSize(int32_t(std::min<int64_t>(height, INT32_MAX))) < 0)
    return false;
  // The result block and every row offset must fit in 32 bits of a DIB's image size.
  return int64_t(dib_stride(width, 24)) * height <= int64_t(std::numeric_limits<int32_t>::max()) - 40;
}

void edf_job_engine(const Job& job, bool files) {
  const int32_t count = int32_t(job.cmd.count);
  const int32_t method = job.method();
  if (method == EdfMethodStack && count > 256) {
    // Depth cells name frames in 8 bits.
    job.Report(0, 0, 0, EdfErrTooManySources);
    return;
  }
  // Declared outside the try block so the handlers can still read the engine's size for their
  // report.
  auto engine = std::make_unique<EdfEngine>();
  engine->Init(method == EdfMethodStack, job.cmd.progress, job.cmd.window, &g_worker.run);
  try {
    bool loaded;
    if (files) {
      loaded = engine->LoadFiles(reinterpret_cast<const char16_t* const*>(job.cmd.sources), count, g_host);
    } else if (!FrameSizeOk(job.cmd.width, job.cmd.height)) {
      job.Report(0, job.cmd.width, job.cmd.height, EdfErrNoMemory);
      loaded = false;
    } else {
      loaded = engine->LoadFrames(reinterpret_cast<const uint8_t* const*>(job.cmd.sources), count, job.cmd.width,
                                  job.cmd.height);
    }
    if (!loaded) return;
    engine->StartStripeThreads(g_host->ProcessorCount());
    if (!RunEnginePasses(job, *engine)) return;
    const int32_t w = engine->width(), h = engine->height();
    if (files) {
      // The block is requested only after all passes are done, so a cancelled run has none to
      // free. This function owns it until the final report passes the pointer on with code 0.
      PackedDib* dib = AllocateResult(job, w, h);
      if (!dib) return job.Report(0, w, h, EdfErrNoMemory);
      FinishHeader(dib, engine->reference_header(), w, h);
      if (!engine->WriteResult(dib_bits(dib))) {
        dib_free(dib);
        return job.Report(0, w, h, EdfErrNoMemory);
      }
      job.Report(reinterpret_cast<uintptr_t>(dib), w, h, 0);
    } else {
      // Frame jobs write straight into the caller's buffer, which must therefore stay valid until
      // the job has ended.
      if (!engine->WriteResult(job.cmd.output)) return job.Report(0, w, h, EdfErrNoMemory);
      job.Report(reinterpret_cast<uintptr_t>(job.cmd.output), w, h, 0);
    }
  } catch (const EdfNoMemory&) {
    job.Report(0, engine->width(), engine->height(), EdfErrNoMemory);
  } catch (const std::bad_alloc&) {
    job.Report(0, engine->width(), engine->height(), EdfErrNoMemory);
  }
}

// Keeps all images open until the fusion is over, because the pixel pointers point into their
// blocks. Each return has to go through release.
void edf_job_fft_files(const Job& job) {
  const int32_t count = int32_t(job.cmd.count);
  const auto* paths = reinterpret_cast<const char16_t* const*>(job.cmd.sources);
  std::vector<PackedDib*> images(size_t(count), nullptr);
  std::vector<const uint8_t*> pixels(size_t(count), nullptr);
  const auto release = [&] {
    for (PackedDib* d : images)
      if (d) g_host->FreeImage(d);
  };
  int32_t w = 0, h = 0;
  uint8_t header[40] = {};
  for (int32_t i = 0; i < count; ++i) {
    PackedDib* d = images[size_t(i)] = g_host->OpenImage(paths[i]);
    int32_t code = 0;
    uintptr_t value = 0;
    if (!d) {
      code = EdfErrOpenFailed, value = uintptr_t(i);
    } else if (d->biSize != kDibInfoHeaderSize || dib_bit_count(d) != 24) {
      code = EdfErrNot24Bit;
    } else if (i == 0) {
      // The first image sets the size for the rest. The height is taken as an absolute value
      // because a top-down DIB stores it negative.
      w = d->biWidth, h = std::abs(d->biHeight);
      std::memcpy(header, d, 40);
      if (!FrameSizeOk(w, h)) code = EdfErrNoMemory;
    } else if (d->biWidth != w || std::abs(d->biHeight) != h) {
      code = EdfErrSizeMismatch, value = uintptr_t(i);
    }
    // Cancellation is looked at only when the image itself was fine, so a real error is reported
    // in preference.
    if (code == 0 && !job.Running()) code = EdfErrCancelled;
    if (code != 0) {
      job.Report(value, w, h, code);
      return release();
    }
    pixels[size_t(i)] = dib_bits(d);
    job.Report(0, w, h, 10 * (i + 1) / count);
  }
  // Unlike the engine path, the result block exists before the fusion starts, so a failed fusion
  // has to free it.
  PackedDib* dib = AllocateResult(job, w, h);
  if (!dib) {
    job.Report(0, w, h, EdfErrNoMemory);
    return release();
  }
  FinishHeader(dib, header, w, h);
  int ref = 0;
  if (job.cmd.params.v[0]) {
    ref = FindReferenceFrame(pixels.data(), unsigned(count), w, h);
    // The reference goes to the front by a swap: with ref = 3, slot 0 holds source 3 and slot 3
    // holds source 0. ref is passed on because slots no longer equal source indices. images keeps
    // its order, so release is unaffected.
    if (ref > 0) std::swap(pixels[0], pixels[size_t(ref)]);
  }
  if (edf_fuse_fft(pixels.data(), count, w, h, dib_bits(dib), job.cmd.progress, job.cmd.window, 90, &g_worker.run,
                   ref)) {
    job.Report(reinterpret_cast<uintptr_t>(dib), w, h, 0);
  } else {
    dib_free(dib);
  }
  release();
}

void edf_job_fft_frames(const Job& job) {
  const int32_t count = int32_t(job.cmd.count), w = job.cmd.width, h = job.cmd.height;
  if (!FrameSizeOk(w, h)) return job.Report(0, w, h, EdfErrNoMemory);
  const auto* src = reinterpret_cast<const uint8_t* const*>(job.cmd.sources);
  // A private copy of the pointer list, since the reference swap reorders it.
  std::vector<const uint8_t*> pixels(src, src + count);
  int ref = 0;
  if (job.cmd.params.v[0]) {
    ref = FindReferenceFrame(pixels.data(), unsigned(count), w, h);
    if (ref > 0) std::swap(pixels[0], pixels[size_t(ref)]);
  }
  if (edf_fuse_fft(pixels.data(), count, w, h, job.cmd.output, job.cmd.progress, job.cmd.window, 100, &g_worker.run,
                   ref))
    job.Report(reinterpret_cast<uintptr_t>(job.cmd.output), w, h, 0);
}

void edf_job(const EdfCommandBlock& cmd) {
  const Job job{cmd};
  const bool files = cmd.command == EdfCmdFuseFiles;
  // The FFT method bypasses the engine, and its job bodies do not read the alignment bits.
  if (job.method() == EdfMethodFft) {
    try {
      files ? edf_job_fft_files(job) : edf_job_fft_frames(job);
    } catch (const std::bad_alloc&) {
      // For a file job the block holds zero sizes, so this report carries 0 x 0.
      job.Report(0, cmd.width, cmd.height, EdfErrNoMemory);
    }
  } else {
    edf_job_engine(job, files);
  }
}

void edf_worker_proc(void*) {
  // Kept on the heap because the block carries 512 source pointers. Working on a copy means the
  // lock is held only for the copying, not for the whole job.
  auto local = std::make_unique<EdfCommandBlock>();
  for (;;) {
    g_worker.request->Wait();
    {
      std::lock_guard l(g_worker.lock);
      *local = g_worker.block;
    }
    if (local->command == EdfCmdQuit) break;
    if (local->command == EdfCmdFuseFrames || local->command == EdfCmdFuseFiles) {
      const int saved = g_host->LowerPriority();
      edf_job(*local);
      g_host->RestorePriority(saved);
    }
    // Must come before idle is set: from then on a waiting caller may raise the flag for its own
    // command, and a late clear would cancel that job.
    g_worker.run.store(0);
    g_worker.idle->Set();
  }
  // Signalled on the way out too, so a Wait that follows the quit command does not hang.
  g_worker.idle->Set();
}

// Queues a no-op or the quit command once the worker is idle.
void QueueControl(int32_t command) {
  g_worker.idle->Wait();
  {
    std::lock_guard l(g_worker.lock);
    g_worker.block.command = command;
  }
  g_worker.run.store(1);
  g_worker.request->Set();
}

// Blocks the caller while an earlier job is running. The pointer array and the parameters are
// copied, but the pixels or path strings behind the pointers are not and must outlive the job.
void Queue(int32_t command, const void* const* sources, size_t count, int32_t width, int32_t height, EdfMode mode,
           const EdfParams* params, uint8_t* output, void* window) {
  // Checked before the copy because the block has a fixed number of slots: 512 sources pass, 513
  // are refused. The answer is given on the calling thread.
  if (count > size_t(EDF_MAX_SOURCES)) {
    EdfProgressProc(0, 0, 0, window, EdfErrTooManySources);
    return;
  }
  if (!g_worker.started) {
    // Without a worker nothing would ever answer: say so at once.
    EdfProgressProc(0, 0, 0, window, EdfErrNoMemory);
    return;
  }
  g_worker.idle->Wait();
  {
    std::lock_guard l(g_worker.lock);
    EdfCommandBlock& b = g_worker.block;
    b.command = command;
    b.progress = EdfProgressProc;
    b.window = window;
    std::fill(std::begin(b.sources), std::end(b.sources), nullptr);
    std::copy(sources, sources + count, b.sources);
    b.count = count;
    b.mode = mode;
    b.params = params ? *params : EdfParams{};
    // File jobs take their size from the images they open, so size and output are cleared for
    // them.
    b.width = command == EdfCmdFuseFrames ? width : 0;
    b.height = command == EdfCmdFuseFrames ? height : 0;
    b.output = command == EdfCmdFuseFrames ? output : nullptr;
  }
  // Raised before the request is set; otherwise the worker could start, see a zero flag and treat
  // the new job as cancelled.
  g_worker.run.store(1);
  g_worker.request->Set();
}

}   // namespace

std::unique_ptr<EdfEvent> EdfStdHost::NewEvent(bool signalled) {
  return std::make_unique<StdEvent>(signalled);
}

std::unique_ptr<EdfThread> EdfStdHost::StartThread(void (*body)(void*), void* arg) {
  try {
    return std::make_unique<StdThread>(body, arg);
  } catch (const std::system_error&) {
    // A null return is how edf_start learns that no worker exists.
    return nullptr;
  }
}

int EdfStdHost::ProcessorCount() {
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

void edf_set_host(EdfHost* host) {
  g_host = host ? host : &g_std_host;
}
EdfHost* edf_host() {
  return g_host;
}

// Allocation is answered at once on the calling thread with a block or null. Other codes are
// posted without the width and height, and return null.
void* EdfProgressProc(uintptr_t value, int32_t width, int32_t height, void* window, int32_t code) {
  if (code == EdfCodeAllocate) {
    if (width < 1 || height < 1) return nullptr;
    const uint64_t bytes = 40 + uint64_t(dib_stride(width, 24)) * uint64_t(height);
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max())) return nullptr;
    void* block = dib_alloc(size_t(bytes));
    // Only the header is zeroed; the pixel bytes stay unset until the job writes them.
    if (block) std::memset(block, 0, 40);
    return block;
  }
  if (g_host->IsWindow(window)) g_host->PostProgress(window, value, code);
  return nullptr;
}

void edf_start() {
  if (g_worker.started) return;
  const int processors = g_host->ProcessorCount();
  // The flag remembers a successful initialisation, so a repeated start skips it and edf_stop
  // cleans up only what was set up.
  if (processors >= 2 && !g_worker.fftw_threads) {
    g_worker.fftw_threads = fftwf_init_threads() != 0;
    if (g_worker.fftw_threads) fftwf_plan_with_nthreads(processors);
  }
  fftwf_make_planner_thread_safe();
  g_worker.block = EdfCommandBlock{};
  g_worker.block.command = EdfCmdNone;
  // Both events must exist before the thread starts, since the worker waits on request
  // immediately. idle begins signalled so the first Queue does not block.
  g_worker.request = g_host->NewEvent(false);
  g_worker.idle = g_host->NewEvent(true);
  g_worker.run.store(0);
  g_worker.thread = g_host->StartThread(edf_worker_proc, nullptr);
  // If the thread could not be created, started stays false and a later call tries again.
  g_worker.started = g_worker.thread != nullptr;
}

void edf_stop() {
  if (g_worker.started) {
    // Cleared first so a running job leaves early; QueueControl then waits for it to hand back
    // idle.
    g_worker.run.store(0);
    QueueControl(EdfCmdQuit);
    g_worker.thread->Join();
  }
  // The events may go only after the join, because the worker sets idle as its last act.
  g_worker.thread.reset();
  g_worker.request.reset();
  g_worker.idle.reset();
  g_worker.started = false;
  if (g_worker.fftw_threads) fftwf_cleanup_threads();
  g_worker.fftw_threads = false;
}

// The first no-op waits until the running job has handed back idle, and the second until the
// worker has finished the first. On return the job is over, though the second no-op may still be
// in progress.
void edf_cancel() {
  if (!g_worker.started) return;
  g_worker.run.store(0);
  QueueControl(EdfCmdNone);
  QueueControl(EdfCmdNone);
}

void edf_fuse_files(const char16_t* const* paths, size_t count, EdfMode mode, const EdfParams* params, void* window) {
  Queue(EdfCmdFuseFiles, reinterpret_cast<const void* const*>(paths), count, 0, 0, mode, params, nullptr, window);
}

void edf_fuse_frames(const uint8_t* const* pixels, size_t count, int32_t width, int32_t height, EdfMode mode,
                     const EdfParams* params, uint8_t* output, void* window) {
  Queue(EdfCmdFuseFrames, reinterpret_cast<const void* const*>(pixels), count, width, height, mode, params, output,
        window);
}

// Job contexts: one heap object per long job (stitching, HDR fusion) shared by the command that starts
// it, the worker thread and the progress dialog; the main frame gets it back with the job's completion
// message. Whoever lets go last deletes it, on the user-interface thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"

class CWnd;

// The polymorphic base of every job context: a reference count changed only atomically.
class usys_smartptr_mtbase {
 public:
  virtual ~usys_smartptr_mtbase() = default;
  void AddRef() { refcount.fetch_add(1); }
  void Release() {
    if (refcount.fetch_sub(1) == 1) delete this;
  }
  int32_t RefCount() const { return refcount.load(); }

 private:
  std::atomic<int32_t> refcount{0};
};

// Holds one reference to a context (or none for null).
class usys_smartptr {
 public:
  usys_smartptr() = default;
  explicit usys_smartptr(usys_smartptr_mtbase* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  usys_smartptr(const usys_smartptr& o) : usys_smartptr(o.p_) {}
  usys_smartptr& operator=(const usys_smartptr& o) {
    if (o.p_) o.p_->AddRef();
    if (p_) p_->Release();
    p_ = o.p_;
    return *this;
  }
  ~usys_smartptr() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  usys_smartptr_mtbase* get() const { return p_; }

 private:
  usys_smartptr_mtbase* p_ = nullptr;
};

class ProcessContextBase : public usys_smartptr_mtbase {
 public:
  ProcessContextBase();
  ~ProcessContextBase() override;
  HANDLE thread = nullptr;
  std::atomic<int32_t> cancel{0};
  PackedDib* result = nullptr;   // handed to a new image window by the completion handler
  HWND progressWnd = nullptr;    // stored by the progress dialog before the worker runs
  UINT doneMessage = 0;          // posted with the context to notifyWnd when the worker ends
  HWND notifyWnd = nullptr;
  // Runs on the worker thread: writes result (null when there is none).
  virtual void Work() = 0;
};

// The ten stitching options in the order the pipeline's callers keep them.
struct StitchOptions {
  int32_t direction = 0, matchconf = 65, confthresh = 100, matchstrength = 25, blendstrength = 5, wraptype = 1,
          featuretype = 0, seamfinder = 2, exposure = 2, bundle = 0;
};

class StitchContextBase : public ProcessContextBase {
 public:
  explicit StitchContextBase(const StitchOptions& o) : options(o) {}
  StitchOptions options;

 protected:
  // Runs the pipeline over the images with the context's progress window and cancel flag.
  void Stitch(const PackedDib* const* images, unsigned count);
};

// Stitching of image copies (open images, video frames): the copies are owned and freed here.
class StitchImageVideoContext : public StitchContextBase {
 public:
  StitchImageVideoContext(const StitchOptions& o, std::vector<PackedDib*>&& taken);
  ~StitchImageVideoContext() override;
  void Work() override;
  std::vector<PackedDib*> images;
};

// Stitching of image files: loaded on the worker; files that do not open as 24-bit images are skipped.
class StitchFileContext : public StitchContextBase {
 public:
  StitchFileContext(const StitchOptions& o, const std::vector<std::u16string>& paths)
      : StitchContextBase(o), names(paths) {}
  ~StitchFileContext() override;
  void LoadImages();
  void Work() override;
  std::vector<std::u16string> names;
  std::vector<PackedDib*> images;
};

// HDR fusion of image files; error 1: a file is no 24-bit image, 2: a file differs in size.
class HdrFileContext : public ProcessContextBase {
 public:
  explicit HdrFileContext(const std::vector<std::u16string>& paths) : names(paths) {}
  ~HdrFileContext() override;
  bool LoadImages();
  void Work() override;
  std::vector<std::u16string> names;
  std::vector<PackedDib*> images;
  int32_t error = 0;
};

namespace zv::jobs {

// Image files for the loaders, through the program's codec library (job_files.cpp).
PackedDib* OpenImage(const std::u16string& path);
void FreeImage(PackedDib* image);

// How the loaders open image files and give them back. The application sets the codec library's
// entries at start-up (the focus-stacking worker's host opens files the same way); until then no file
// opens and blocks are freed with dib_free.
struct ImageFiles {
  PackedDib* (*open)(const char16_t* path) = nullptr;
  void (*free)(PackedDib* image) = nullptr;
};
void SetImageFiles(const ImageFiles& files);

// How many job contexts exist now (each is deleted when its last holder lets go).
int LiveJobContexts();

// Posts WM_SCOPE_PROGRESS to a window that still exists.
void PostProgress(HWND window, int percent);

// The road of a job: a reference for the worker, the worker created suspended, the progress dialog
// (which resumes it) run modally over parent. False when the worker could not be started (both
// references dropped; the caller reports it). The context must hold the caller's reference.
bool RunJob(ProcessContextBase* context, CWnd* parent);

// How the worker thread is created, suspended (null: CreateThread); tests hand their own to see a
// refused start and keep it alive while set.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  virtual HANDLE Start(LPTHREAD_START_ROUTINE body, void* arg) = 0;
};
void SetThreadStarter(ThreadStarter* starter);

}   // namespace zv::jobs

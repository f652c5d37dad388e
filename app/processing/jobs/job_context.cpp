/*
 * Runs a job on a worker thread while a modal dialog shows its progress. RunJob creates the thread
 * suspended, the dialog stores its window in the context and resumes it, and Worker calls the
 * context's Work, then posts 101 to close the dialog and the completion message to notifyWnd. The
 * context carries everything the threads share: the cancel flag, the result and the window
 * handles. The handles and doneMessage must be set before the worker is resumed, because it reads
 * them without a lock.
 */
#include "app/processing/jobs/job_context.h"

#include "app/common/scope_messages.h"
#include "app/processing/cv/processing.h"
#include "app/processing/jobs/progress_dlg.h"

namespace zv::jobs {
namespace {

HANDLE StartSuspended(LPTHREAD_START_ROUTINE body, void* arg) {
  return ::CreateThread(nullptr, 0, body, arg, CREATE_SUSPENDED, nullptr);
}
ThreadStarter* g_starter = nullptr;
std::atomic<int> g_live{0};

DWORD WINAPI Worker(void* arg) {
  auto* context = static_cast<ProcessContextBase*>(arg);
  context->Work();
  // 101 lies above every real percentage and tells the dialog to close; it goes out before the
  // completion message.
  PostProgress(context->progressWnd, 101);
  // The worker's reference travels with the completion message; without a receiver it is dropped
  // here instead (the post cannot fail on a live window, so the receiver always frees it).
  if (context->notifyWnd == nullptr ||
      !::PostMessageW(context->notifyWnd, context->doneMessage, reinterpret_cast<WPARAM>(context), 0))
    context->Release();
  return 0;
}

void StitchProgress(void* context, int percent) {
  PostProgress(static_cast<StitchContextBase*>(context)->progressWnd, percent);
}
bool StitchCancelled(void* context) {
  // The cast must name StitchContextBase, the type of the pointer that Stitch passes as this.
  return static_cast<StitchContextBase*>(context)->cancel.load() != 0;
}

bool Usable24(const PackedDib* d) {
  // A top-down bitmap, stored with a negative biHeight, is rejected as well.
  return d != nullptr && d->biBitCount == 24 && d->biWidth > 0 && d->biHeight > 0;
}

}   // namespace

int LiveJobContexts() {
  return g_live.load();
}

void PostProgress(HWND window, int percent) {
  // Posting rather than sending keeps the worker from waiting on the user-interface thread.
  if (window != nullptr && ::IsWindow(window)) ::PostMessageW(window, WM_SCOPE_PROGRESS, percent, 0);
}

void SetThreadStarter(ThreadStarter* starter) {
  g_starter = starter;
}

bool RunJob(ProcessContextBase* context, CWnd* parent) {
  // With the caller's reference counted as 1, this makes 2, and the dialog holds a third while it
  // exists.
  context->AddRef();   // the worker's
  context->thread = g_starter != nullptr ? g_starter->Start(&Worker, context) : StartSuspended(&Worker, context);
  if (context->thread == nullptr) {
    context->Release();
    return false;
  }
  {
    CProgressDlg dialog(usys_smartptr(context), parent);
    dialog.DoModal();
  }
  // A dialog that could not be shown never resumed the worker: the job then runs without it rather
  // than staying suspended for ever.
  if (context->progressWnd == nullptr) {
    ::ResumeThread(context->thread);
    ::WaitForSingleObject(context->thread, INFINITE);
  }
  return true;
}

}   // namespace zv::jobs

ProcessContextBase::ProcessContextBase() {
  ++zv::jobs::g_live;
}

ProcessContextBase::~ProcessContextBase() {
  --zv::jobs::g_live;
  if (thread != nullptr) ::CloseHandle(thread);
}

void StitchContextBase::Stitch(const PackedDib* const* images, unsigned count) {
  const StitchCallbacks callbacks{&zv::jobs::StitchProgress, &zv::jobs::StitchCancelled, this};
  const StitchOptions& o = options;
  result = StitchImages(o.wraptype, o.featuretype, o.seamfinder, o.exposure, o.bundle, o.matchconf, o.confthresh,
                        o.blendstrength, o.matchstrength, images, count, o.direction, 0, &callbacks);
}

StitchImageVideoContext::StitchImageVideoContext(const StitchOptions& o, std::vector<PackedDib*>&& taken)
    : StitchContextBase(o), images(std::move(taken)) {
  taken.clear();
}

StitchImageVideoContext::~StitchImageVideoContext() {
  for (PackedDib* d : images) dib_free(d);
}

void StitchImageVideoContext::Work() {
  if (images.size() >= 2) Stitch(images.data(), static_cast<unsigned>(images.size()));
}

StitchFileContext::~StitchFileContext() {
  // These images came from OpenImage, so they go back through FreeImage, which uses the matching
  // codec entry; the copies above are freed with dib_free.
  for (PackedDib* d : images) zv::jobs::FreeImage(d);
}

void StitchFileContext::LoadImages() {
  for (const std::u16string& name : names) {
    PackedDib* d = zv::jobs::OpenImage(name);
    if (d == nullptr) continue;
    if (!zv::jobs::Usable24(d)) {
      zv::jobs::FreeImage(d);
      continue;
    }
    images.push_back(d);
  }
}

void StitchFileContext::Work() {
  LoadImages();
  // With fewer than two usable files result stays null, which TakeJobResult reports as a failure
  // unless the job was cancelled.
  if (images.size() >= 2) Stitch(images.data(), static_cast<unsigned>(images.size()));
}

HdrFileContext::~HdrFileContext() {
  for (PackedDib* d : images) zv::jobs::FreeImage(d);
}

bool HdrFileContext::LoadImages() {
  for (size_t i = 0; i < names.size(); ++i) {
    if (cancel.load() != 0) return false;
    PackedDib* d = zv::jobs::OpenImage(names[i]);
    // A file that does not open is skipped, while one that opens in the wrong format ends the job
    // with error 1.
    if (d == nullptr) continue;
    if (!zv::jobs::Usable24(d)) {
      zv::jobs::FreeImage(d);
      error = 1;
      return false;
    }
    // The first accepted image sets the size: after a 640x480 picture, an 800x600 one gives error
    // 2. Images already loaded are freed by the destructor.
    if (!images.empty() && (d->biWidth != images[0]->biWidth || d->biHeight != images[0]->biHeight)) {
      zv::jobs::FreeImage(d);
      error = 2;
      return false;
    }
    // Counts files before this one: the second of four posts 1 * 100 / 4 = 25.
    zv::jobs::PostProgress(progressWnd, static_cast<int>(i * 100 / names.size()));
    images.push_back(d);
  }
  return true;
}

void HdrFileContext::Work() {
  if (LoadImages() && images.size() >= 2) result = MergeHdr(images.data(), static_cast<unsigned>(images.size()));
}

/*
 * Gives the focus-stacking engine its events, threads, priorities, window messages and image files
 * from Win32 and the codec library. The single host object has no fields; what it hands out is
 * owned by the caller. InstallWin32JobFiles routes the jobs' image calls through the same object,
 * so both users open and free images by the same library entries.
 */
#include "app/shell/startup/edf_host_win.h"

#include <windows.h>

#include "app/common/scope_messages.h"
#include "app/processing/jobs/job_context.h"
#include "app/shell/startup/program_libraries.h"

namespace zv {

namespace {

class WinEvent : public EdfEvent {
 public:
  // An auto-reset event: a signal releases one waiting thread and is then used up, and several Set
  // calls before a Wait count as one.
  explicit WinEvent(bool signalled) : event_(CreateEventW(nullptr, FALSE, signalled, nullptr)) {}
  ~WinEvent() override {
    if (event_ != nullptr) CloseHandle(event_);
  }
  void Set() override { SetEvent(event_); }
  void Wait() override { WaitForSingleObject(event_, INFINITE); }
  bool ok() const { return event_ != nullptr; }

 private:
  HANDLE event_;
};

struct ThreadStart {
  void (*body)(void*);
  void* arg;
};

DWORD WINAPI ThreadMain(void* p) {
  // The record is copied and freed before the body runs, so the body owns nothing but its own
  // argument.
  const ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.body(start.arg);
  return 0;
}

class WinThread : public EdfThread {
 public:
  explicit WinThread(HANDLE thread) : thread_(thread) {}
  // Closing the handle neither stops the thread nor waits for it; an owner that needs it finished
  // calls Join first.
  ~WinThread() override { CloseHandle(thread_); }
  void Join() override { WaitForSingleObject(thread_, INFINITE); }

 private:
  HANDLE thread_;
};

class WinEdfHost : public EdfHost {
 public:
  std::unique_ptr<EdfEvent> NewEvent(bool signalled) override {
    auto event = std::make_unique<WinEvent>(signalled);
    if (!event->ok()) return nullptr;
    return event;
  }
  std::unique_ptr<EdfThread> StartThread(void (*body)(void*), void* arg) override {
    auto* start = new ThreadStart{body, arg};
    HANDLE thread = CreateThread(nullptr, 0, ThreadMain, start, 0, nullptr);
    if (thread == nullptr) {
      // ThreadMain frees the record only if a thread starts, so a failed start frees it here.
      delete start;
      return nullptr;
    }
    return std::make_unique<WinThread>(thread);
  }
  int ProcessorCount() override {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
  }
  int LowerPriority() override {
    // Both priority calls act on the calling thread, so the saved value must be restored from the
    // same thread.
    const int saved = GetThreadPriority(GetCurrentThread());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    return saved;
  }
  void RestorePriority(int saved) override { SetThreadPriority(GetCurrentThread(), saved); }
  // Without the leading :: the name would find this member and call itself.
  bool IsWindow(void* window) override { return window != nullptr && ::IsWindow(static_cast<HWND>(window)); }
  void PostProgress(void* window, uintptr_t wparam, intptr_t lparam) override {
    PostMessageW(static_cast<HWND>(window), WM_SCOPE_EDFPROGRESS, wparam, lparam);
  }
  PackedDib* OpenImage(const char16_t* path) override {
    if (g_Libs.PictIO_Open == nullptr) return nullptr;
    ImageFileInfo info{};
    return static_cast<PackedDib*>(g_Libs.PictIO_Open(reinterpret_cast<const WCHAR*>(path), &info));
  }
  void FreeImage(PackedDib* image) override {
    if (image != nullptr && g_Libs.PictIO_Free != nullptr) g_Libs.PictIO_Free(image);
  }
};

}   // namespace

EdfHost* Win32EdfHost() {
  static WinEdfHost host;
  return &host;
}

void InstallWin32JobFiles() {
  jobs::SetImageFiles({[](const char16_t* path) { return Win32EdfHost()->OpenImage(path); },
                       [](PackedDib* image) { Win32EdfHost()->FreeImage(image); }});
}

}   // namespace zv

// Win32 threads of a streaming camera: the grab and callback threads come from CreateThread (they call
// into Win32 and the transport), run at the priority of option 2, and can be re-prioritised while they
// run. CpuLoadMonitor is the process-wide keep-busy thread that runs while any camera streams.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/core/streaming/grab_stream.h"

// Exported by kernel32 but not declared by the winelib headers.
extern "C" BOOL WINAPI GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user);

// Option 2's values: 0 normal, 1 above normal, 2 highest.
inline int StreamThreadPriority(unsigned option) {
  return option == 2 ? THREAD_PRIORITY_HIGHEST : option == 1 ? THREAD_PRIORITY_ABOVE_NORMAL : THREAD_PRIORITY_NORMAL;
}

// The live threads of one camera: started through Starter(), each applies the current priority when it
// starts, and SetPriority changes the running ones.
class StreamThreadSet {
 public:
  StreamThreadStarter Starter() {
    return [this](std::function<void()> body) -> std::unique_ptr<StreamThread> {
      auto thread = std::make_unique<Thread>(this, std::move(body));
      return thread->handle ? std::move(thread) : nullptr;
    };
  }
  void SetPriority(unsigned option) {
    priority_ = option;
    std::lock_guard<std::mutex> hold(lock_);
    for (const Running& r : running_) SetThreadPriority(r.handle, StreamThreadPriority(option));
  }
  // True on one of this set's threads (a callback running on the grab or callback thread).
  bool IsStreamThread() {
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(running_.begin(), running_.end(), [&](const Running& r) { return r.id == self; });
  }
  int PriorityOf(size_t i) {
    std::lock_guard<std::mutex> hold(lock_);
    return i < running_.size() ? GetThreadPriority(running_[i].handle) : THREAD_PRIORITY_ERROR_RETURN;
  }
  size_t runningCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return running_.size();
  }

 private:
  struct Thread : StreamThread {
    StreamThreadSet* set;
    std::function<void()> body;
    HANDLE handle = nullptr;
    Thread(StreamThreadSet* s, std::function<void()> b) : set(s), body(std::move(b)) {
      DWORD id = 0;
      handle = CreateThread(nullptr, 0, &Run, this, CREATE_SUSPENDED, &id);
      if (!handle) return;
      {
        std::lock_guard<std::mutex> hold(set->lock_);
        set->running_.push_back({handle, id});
      }
      ResumeThread(handle);
    }
    static DWORD WINAPI Run(void* self) {
      auto* t = static_cast<Thread*>(self);
      if (const unsigned p = t->set->priority_) SetThreadPriority(GetCurrentThread(), StreamThreadPriority(p));
      t->body();
      return 0;
    }
    void Join() override {
      if (!handle) return;
      WaitForSingleObject(handle, INFINITE);
      {
        std::lock_guard<std::mutex> hold(set->lock_);
        auto& v = set->running_;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Running& r) { return r.handle == handle; }), v.end());
      }
      CloseHandle(handle);
      handle = nullptr;
    }
    ~Thread() override { Join(); }
  };
  struct Running {
    HANDLE handle;
    DWORD id;
  };
  std::atomic<unsigned> priority_{0};
  std::mutex lock_;
  std::vector<Running> running_;
};

// One idle-priority thread per process while any camera streams: it samples the system times into a
// ring of 10 and spins for 10 ms whenever the load over the ring is below 18 % (or the ring is not
// full yet), else sleeps 10 ms, so that a nearly idle machine keeps one processor out of its deep
// sleep states while frames arrive.
class CpuLoadMonitor {
 public:
  static void AddRef() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.count++ == 0) {
      s.run = true;
      s.thread = CreateThread(nullptr, 0, &Run, nullptr, 0, nullptr);
      if (s.thread) SetThreadPriority(s.thread, THREAD_PRIORITY_IDLE);
    }
  }
  static void Release() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.count == 0 || --s.count != 0) return;
    s.run = false;
    if (s.thread) {
      WaitForSingleObject(s.thread, INFINITE);
      CloseHandle(s.thread);
      s.thread = nullptr;
    }
  }
  static bool Running() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.thread != nullptr;
  }
  // Load in percent between two samples of (kernel, user, idle) times; kernel time includes idle time.
  static int LoadPercent(const ULONGLONG from[3], const ULONGLONG to[3]) {
    const ULONGLONG total = (to[0] - from[0]) + (to[1] - from[1]);
    if (total == 0) return 0;
    const ULONGLONG idle = to[2] - from[2];
    return static_cast<int>((total - std::min(idle, total)) * 100 / total);
  }

 private:
  struct State {
    std::mutex lock;
    unsigned count = 0;
    std::atomic<bool> run{false};
    HANDLE thread = nullptr;
  };
  static State& state() {
    static State s;
    return s;
  }
  static ULONGLONG Ticks(const FILETIME& t) { return static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }
  static void Spin(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms && state().run) {
    }
  }
  static DWORD WINAPI Run(void*) {
    constexpr int kRing = 10;
    ULONGLONG ring[kRing][3] = {};
    int filled = 0, next = 0;
    while (state().run) {
      FILETIME idle, kernel, user;
      if (GetSystemTimes(&idle, &kernel, &user)) {
        ring[next][0] = Ticks(kernel), ring[next][1] = Ticks(user), ring[next][2] = Ticks(idle);
        next = (next + 1) % kRing;
        filled = std::min(filled + 1, kRing);
      }
      // With a full ring, `next` is the oldest sample and the one before it the newest.
      if (filled == kRing && LoadPercent(ring[next], ring[(next + kRing - 1) % kRing]) >= 18)
        Sleep(10);
      else
        Spin(10);
    }
    return 0;
  }
};

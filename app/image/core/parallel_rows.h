// Splits a loop over image rows across threads for large images. Pure computation only: the
// workers never call Win32.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

// The cores this process may run on: its affinity mask where the system has one (a process pinned to
// one core gets one worker), else the machine's count; at least 1.
inline unsigned dib_worker_threads() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// Calls body(first, last) on disjoint row ranges covering [0, rows). Images below about a million
// bytes of work stay on the calling thread, where the start-up cost of threads would dominate. The rows
// are handed out in small slices as threads become free, so a core busy with something else delays
// only the slices it holds, not a fixed share of the image.
template <typename Body>
void dib_parallel_rows(int rows, size_t bytes_of_work, Body&& body) {
  constexpr size_t kMinWorkPerThread = size_t{1} << 20;
  const unsigned hw = dib_worker_threads();
  const size_t by_work = std::max<size_t>(1, bytes_of_work / kMinWorkPerThread);
  const int threads = static_cast<int>(std::min<size_t>({hw, by_work, static_cast<size_t>(std::max(rows, 1)), 16}));
  if (threads <= 1) {
    body(0, rows);
    return;
  }
  const int slice = std::max(1, rows / (threads * 16));
  std::atomic<int> next{0};
  auto worker = [&] {
    for (;;) {
      const int first = next.fetch_add(slice, std::memory_order_relaxed);
      if (first >= rows) return;
      body(first, std::min(rows, first + slice));
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (int t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(worker);
    } catch (...) {
      break;   // no more threads to be had: the ones running (and this one) share the rows
    }
  }
  worker();
  for (auto& w : workers) w.join();
}

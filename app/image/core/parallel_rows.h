// Splits a loop over image rows across threads for large images. Pure computation only: the
// workers never call Win32.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// Calls body(first, last) on disjoint row ranges covering [0, rows). Images below about a million
// bytes of work stay on the calling thread, where the start-up cost of threads would dominate.
template <typename Body>
void dib_parallel_rows(int rows, size_t bytes_of_work, Body&& body) {
  constexpr size_t kMinWorkPerThread = size_t{1} << 20;
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const size_t by_work = std::max<size_t>(1, bytes_of_work / kMinWorkPerThread);
  const int threads = static_cast<int>(std::min<size_t>({hw, by_work, static_cast<size_t>(std::max(rows, 1)), 16}));
  if (threads <= 1) {
    body(0, rows);
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  const int chunk = (rows + threads - 1) / threads;
  for (int t = 1; t < threads; ++t) {
    const int first = t * chunk, last = std::min(rows, first + chunk);
    if (first >= last) break;
    try {
      workers.emplace_back([&body, first, last] { body(first, last); });
    } catch (...) {
      body(first, last);   // no thread to be had: do this share here
    }
  }
  body(0, std::min(rows, chunk));
  for (auto& w : workers) w.join();
}

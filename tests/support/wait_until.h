// A wait for a state another thread brings about (a frame count, a failure reported, a thread ended), for tests
// with no window messages to handle: it returns as soon as the state holds, and the deadline is generous, since
// a loaded machine may run many times slower than an idle one.
#pragma once

#include <chrono>
#include <thread>

namespace zv::test {

// Polls `done()` every few milliseconds; false when `timeout_ms` passed first.
template <class Pred>
bool WaitUntil(Pred done, int timeout_ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}   // namespace zv::test

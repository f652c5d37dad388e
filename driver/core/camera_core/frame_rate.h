// `CFrameRate`: the camera's frame-rate meter and limiter. The callback thread asks `CheckLimit` once
// per live frame whether to deliver it; `GetRate` reads the measured rate. Times are milliseconds of a
// 32-bit tick counter that may wrap.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CFrameRate {
 public:
  using TickSource = uint32_t (*)();
  // `tick` gives the current time in milliseconds (a steady clock by default).
  explicit CFrameRate(TickSource tick = nullptr);

  // Frames per second; 0 removes the limit.
  void SetLimit(uint32_t fps);
  uint32_t Limit() const;
  // Restarts the meter (streaming starts, trigger mode changes).
  void Reset();
  // 1 to deliver the current frame, 0 to drop it; counts the frame either way.
  int CheckLimit();
  int CheckLimit(uint32_t now);
  // Frames and milliseconds over the measured span, and all frames since the reset; each may be null.
  void GetRate(unsigned* frames, unsigned* milliseconds, unsigned* total);
  void GetRate(uint32_t now, unsigned* frames, unsigned* milliseconds, unsigned* total);

  // While suspended (count above 0) every frame is delivered. Resume never goes below 0.
  void Suspend();
  void Resume();
  unsigned SuspendCount() const { return suspend_.load(); }

 private:
  static constexpr int kRingSize = 20;
  static constexpr uint32_t kSampleSpacingMs = 3000;
  struct Sample {
    uint32_t tick, frames;
  };
  void AddSample(uint32_t now);

  TickSource tick_;
  std::atomic<unsigned> suspend_{0};
  mutable std::mutex lock_;
  uint32_t limit_ = 0;
  // Limiter: time since its start in milliseconds times the limit, so one frame interval is exactly
  // 1000 units; a frame is delivered when its time has reached `nextDue_`.
  bool limiterStarted_ = false;
  uint32_t lastTick_ = 0;
  uint64_t elapsedScaled_ = 0;
  uint64_t nextDue_ = 0;
  // Meter.
  uint32_t firstTick_ = 0;
  bool haveFirst_ = false;
  uint32_t frames_ = 0;
  Sample ring_[kRingSize] = {};
  int oldest_ = 0, next_ = 0, held_ = 0;
};

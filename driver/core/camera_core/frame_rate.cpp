/*
 * Measures the frame rate and decides which frames to deliver under a limit. Each CheckLimit call
 * first feeds the meter, then asks the limiter, so dropped frames count in the measured rate too.
 * The meter and limiter share the lock but keep separate state: Reset clears only the meter,
 * SetLimit restarts only the limiter.
 */
#include "driver/core/camera_core/frame_rate.h"

#include <chrono>

namespace {

uint32_t SteadyTick() {
  using namespace std::chrono;
  // The cut to 32 bits wraps after about 49.7 days; elapsed times stay right because they are
  // taken as unsigned differences.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}   // namespace

CFrameRate::CFrameRate(TickSource tick) : tick_(tick ? tick : &SteadyTick) {}

void CFrameRate::SetLimit(uint32_t fps) {
  std::lock_guard<std::mutex> guard(lock_);
  limit_ = fps;
  limiterStarted_ = false;
}

uint32_t CFrameRate::Limit() const {
  std::lock_guard<std::mutex> guard(lock_);
  return limit_;
}

void CFrameRate::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  haveFirst_ = false;
  firstTick_ = 0;
  frames_ = 0;
  oldest_ = next_;
  held_ = 0;
}

void CFrameRate::Suspend() {
  ++suspend_;
}

void CFrameRate::Resume() {
  unsigned count = suspend_.load();
  // A failed exchange reloads count, so the zero test is repeated and parallel calls cannot push
  // the counter below 0.
  while (count > 0 && !suspend_.compare_exchange_weak(count, count - 1)) {
  }
}

void CFrameRate::AddSample(uint32_t now) {
  if (!haveFirst_) {
    haveFirst_ = true;
    firstTick_ = now;
  }
  ++frames_;
  if (held_ > 0) {
    const Sample& newest = ring_[(next_ + kRingSize - 1) % kRingSize];
    // The frame is already counted in frames_, so skipping the sample loses nothing: the next
    // stored one carries the full total.
    if (static_cast<uint32_t>(now - newest.tick) <= kSampleSpacingMs) return;
  }
  ring_[next_] = {now, frames_};
  next_ = (next_ + 1) % kRingSize;
  if (held_ < kRingSize)
    ++held_;
  else
    oldest_ = (oldest_ + 1) % kRingSize;
}

int CFrameRate::CheckLimit() {
  return CheckLimit(tick_());
}

int CFrameRate::CheckLimit(uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  AddSample(now);
  if (suspend_.load() != 0 || limit_ == 0) return 1;
  // Deliveries are spaced one interval (1000 / limit ms) apart on average and never come faster: a
  // frame that arrives late keeps the schedule (the next one may follow sooner), but lateness never
  // builds up a credit of several frames, so the delivered rate never exceeds the limit.
  if (!limiterStarted_) {
    limiterStarted_ = true;
    lastTick_ = now;
    elapsedScaled_ = 0;
    nextDue_ = 1000;
    return 1;
  }
  // At a limit of 25, frames every 33 ms add 825 units each: after the first delivery, 825 is
  // dropped, then 1650 and 2475 pass against 1000 and 2000.
  elapsedScaled_ += static_cast<uint64_t>(static_cast<uint32_t>(now - lastTick_)) * limit_;
  lastTick_ = now;
  if (elapsedScaled_ < nextDue_) return 0;
  nextDue_ += 1000;
  if (nextDue_ < elapsedScaled_) nextDue_ = elapsedScaled_;
  return 1;
}

void CFrameRate::GetRate(unsigned* frames, unsigned* milliseconds, unsigned* total) {
  GetRate(tick_(), frames, milliseconds, total);
}

void CFrameRate::GetRate(uint32_t now, unsigned* frames, unsigned* milliseconds, unsigned* total) {
  std::lock_guard<std::mutex> guard(lock_);
  if (total) *total = frames_;
  unsigned f, ms;
  // Until two samples exist, the rate runs from the first frame to now. After that it covers the
  // span between the oldest and newest samples and changes only when a sample is stored.
  if (held_ <= 1) {
    f = frames_;
    ms = haveFirst_ ? now - firstTick_ : 0;
  } else {
    const Sample& oldest = ring_[oldest_];
    const Sample& newest = ring_[(next_ + kRingSize - 1) % kRingSize];
    f = newest.frames - oldest.frames;
    ms = newest.tick - oldest.tick;
  }
  if (frames) *frames = f;
  if (milliseconds) *milliseconds = ms;
}

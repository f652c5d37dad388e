// The time of the USB transports: the waits of a board's bring-up, of its sequences and of error
// recovery, and the time-outs of polls. The steady clock sleeps for real; a manual clock moves only
// when waited on, so tests and fuzz targets run a whole bring-up at once and can see the waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class TransportClock {
 public:
  virtual ~TransportClock() = default;
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

class SteadyTransportClock final : public TransportClock {
 public:
  uint32_t NowMs() override {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  static SteadyTransportClock& Instance() {
    static SteadyTransportClock clock;
    return clock;
  }
};

// Starts at 1 ms (0 is the transports' "never"); each wait moves it on by the time waited.
class ManualTransportClock final : public TransportClock {
 public:
  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t ms) override {
    now_ += ms;
    slept_ += ms;
  }
  void Advance(uint32_t ms) { now_ += ms; }
  uint64_t SleptMs() const { return slept_.load(); }

 private:
  std::atomic<uint32_t> now_{1};
  std::atomic<uint64_t> slept_{0};
};

/*
 * Turns the exposure between microseconds and five text fields, checks the sequence count, and
 * runs the state machine behind the trigger buttons. Start sets the shared state and asks the
 * camera for frames; OnFrame then moves the state on for each arriving frame, and Stop ends the
 * run early. Both work on the mode and state passed by reference, so other readers of those
 * variables see each change. Frames reach the section through one registered handler.
 */
#include "app/camera/pane/rules/trigger_rules.h"

uint8_t g_TriggerMode = 0;
int32_t g_TriggerState = 0;

namespace zv::trigger {
namespace {

constexpr uint64_t kHour = 3600000000ull, kMinute = 60000000ull, kSecond = 1000000ull;

std::u16string Decimal(uint64_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Not owned: whoever registers a handler must clear it before destroying it.
FrameHandler* g_handler = nullptr;

}   // namespace

// Each remainder feeds the next smaller unit: 3723004005 us gives 1 h, 2 min, 3 s, 4 ms and 5 us.
FieldTexts ShowTriggerExposure(uint64_t t, uint64_t max_exposure) {
  FieldTexts f;
  if (max_exposure >= kHour) f[kHours] = Decimal(t / kHour);
  if (max_exposure >= kMinute) f[kMinutes] = Decimal(t % kHour / kMinute);
  const uint64_t r = t % kHour % kMinute;
  f[kSeconds] = Decimal(r / kSecond);
  f[kMilliseconds] = Decimal(r % kSecond / 1000);
  f[kMicroseconds] = Decimal(r % 1000);
  return f;
}

ExposureRead ReadTriggerExposure(const FieldTexts& fields, uint64_t min_exposure, uint64_t max_exposure) {
  // This order decides only which of several bad fields is reported; the sum does not depend on
  // it.
  static const int kOrder[] = {kMicroseconds, kMilliseconds, kHours, kMinutes, kSeconds};
  // Indexed by Field, not by position in kOrder.
  static const uint64_t kUnit[] = {kHour, kMinute, kSecond, 1000, 1};
  ExposureRead r;
  uint64_t total = 0;
  for (int field : kOrder) {
    const std::u16string& text = fields[field];
    // Nine digits at most keep the sum inside 64 bits: 999999999 hours is about 3.6e18 us, and the
    // other fields add little to that.
    if (text.size() > 9) {
      r.status = ExposureRead::kInvalid;
      r.field = field;
      return r;
    }
    uint64_t v = 0;
    for (char16_t c : text) {
      if (c < u'0' || c > u'9') {
        r.status = ExposureRead::kInvalid;
        r.field = field;
        return r;
      }
      v = v * 10 + static_cast<uint64_t>(c - u'0');
    }
    total += v * kUnit[field];
  }
  if (total < min_exposure || total > max_exposure) {
    r.status = ExposureRead::kOutOfRange;
    return r;
  }
  r.microseconds = total;
  return r;
}

CountRead ReadSequenceCount(const std::u16string& text) {
  CountRead r;
  if (text.empty() || text.size() > 9) {
    r.status = CountRead::kNotNumber;
    return r;
  }
  uint64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') {
      r.status = CountRead::kNotNumber;
      return r;
    }
    v = v * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (v == 0 || v > kMaxSequence) {
    r.status = CountRead::kOutOfRange;
    return r;
  }
  r.count = static_cast<unsigned>(v);
  return r;
}

// An unknown run returns 0 before the state or the camera is touched. Otherwise the state is set
// first, because BeforeTrigger acts on it.
unsigned TriggerRuns::Start(int32_t run, unsigned count) {
  unsigned frames = 1;
  switch (run) {
    case kSingle: break;
    case kLoop:
    case kRecording: frames = single_ ? 1 : kContinuous; break;
    case kSequence:
      count_ = count;
      frames_ = 0;
      frames = single_ ? 1 : count;
      break;
    default: return 0;
  }
  // An external trigger is armed (state 1) for the count whatever run started it.
  state_ = mode_ == kExternal ? kSingle : run;
  camera_.BeforeTrigger();
  camera_.Trigger(frames);
  return frames;
}

// The ended state is taken before it is reset, so the caller knows which button to restore.
RunEvent TriggerRuns::Stop() {
  RunEvent e;
  e.ended = true;
  e.ended_state = state_;
  camera_.Trigger(0);
  state_ = kIdle;
  return e;
}

RunEvent TriggerRuns::OnFrame() {
  RunEvent e;
  if (mode_ == kExternal) {
    // Equality makes the refresh fire on the frame that reaches the count, not on those after it.
    // With a count of 0 frames are not counted.
    if (count_ != 0 && ++frames_ == count_) e.frame_rate_text = true;
    return e;
  }
  if (mode_ != kSoftware) return e;
  switch (state_) {
    case kSingle:
      state_ = kIdle;
      e.ended = true;
      e.ended_state = kSingle;
      return e;
    case kSequence:
      if (++frames_ >= count_) {
        state_ = kIdle;
        e.ended = true;
        e.ended_state = kSequence;
        e.sequence_complete = true;
        return e;
      }
      // An unfinished sequence needs its next frame requested just as a loop does.
      [[fallthrough]];
    case kLoop:
    case kRecording:
      // Other models were given their full number of frames by Start.
      if (single_) camera_.Trigger(1);
      return e;
    default: return e;
  }
}

void SetFrameHandler(FrameHandler* handler) {
  g_handler = handler;
}

void OnTriggerFrame() {
  if (g_handler != nullptr) g_handler->OnFrame();
}

}   // namespace zv::trigger

// Auto exposure (a bracketing search on the AE rectangle's brightness) and anti-flicker rounding.
#include <algorithm>
#include <cstdlib>

#include "driver/core/pipeline/imgproc_internal.h"

namespace {

// Mean brightness 0..255 of the AE rectangle, or -1 when there is nothing to measure.
template <typename T>
int measure(ImgProcContext* ctx, const T* raw, const int32_t* roi) {
  // The rectangle is copied because it is shifted and clipped below; the one in the context must
  // stay as set.
  ImgProcRect r = ctx->ae_rect;
  int w = ctx->proc_width, h = ctx->proc_height;
  if (ctx->input_kind == 2) w = ctx->out_width, h = ctx->out_height;
  if (roi) {
    // roi holds left, top, right, bottom. A rectangle that is not wholly inside it yields -1, and
    // the caller then leaves exposure alone instead of metering a part.
    if (r.left < roi[0] || r.top < roi[1] || r.right > roi[2] || r.bottom > roi[3]) return -1;
    r.left -= roi[0], r.right -= roi[0], r.top -= roi[1], r.bottom -= roi[1];
    w = roi[2] - roi[0], h = roi[3] - roi[1];
  }
  // Right and bottom are exclusive in the loops, so limiting them to w - 1 and h - 1 leaves the
  // last column and row unmeasured.
  r.left = std::max(r.left, 0), r.right = std::min(r.right, w - 1);
  r.top = std::max(r.top, 0), r.bottom = std::min(r.bottom, h - 1);
  if (r.left >= r.right || r.top >= r.bottom) return -1;
  uint64_t sum = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    // Rows lie bottom-up in memory: image row 0 is the last one stored. Rows here have no padding.
    const T* row = raw + static_cast<size_t>(h - 1 - y) * w;
    for (int x = r.left; x < r.right; ++x) sum += row[x];
  }
  const uint64_t pixels = static_cast<uint64_t>(r.right - r.left) * (r.bottom - r.top);
  uint64_t e;
  if (ctx->input_kind == 2) {
    e = (sum * 3 / 2) / pixels;
  } else {
    e = sum / pixels;
    // Brings deeper samples to the 8-bit scale of the target: a 12-bit mean of 2048 becomes 2048
    // >> 4 = 128.
    if (sizeof(T) == 2) e >>= std::max(ctx->bit_depth - 8, 0);
  }
  return static_cast<int>(std::min<uint64_t>(e, 255));
}

// One step of the search. State 0 holds no measurement, state 1 holds point one, and state 2 holds
// a bracket with point one below the target and point two at or above it. The references write
// straight into the context, so the caller must hold ProcLock while run() works.
struct AeStep {
  ImgProcContext* ctx;
  ImgProcContext::AeState& a;
  int t;
  int target;
  bool gain_allowed;
  uint32_t& time;
  uint16_t& gain;

  void reset_to_minimum() {
    time = ctx->expo_range.min;
    if (gain_allowed) gain = ctx->ae_gain_min;
  }
  void set_point_one() {
    a.b1 = t, a.t1 = static_cast<int32_t>(time);
    if (gain_allowed) a.g1 = gain;
  }
  void set_point_two() {
    a.b2 = t, a.t2 = static_cast<int32_t>(time);
    if (gain_allowed) a.g2 = gain;
  }

  // Tells whether the new brightness fits the stored points. A misfit means the scene has changed,
  // and run() then drops the old points.
  bool consistent() const {
    if (a.state == 1) {
      // After a point above the target the exposure was lowered, so the image must not get
      // brighter; the second test is the mirror case.
      if (a.b1 > target && t > a.b1) return false;
      if (a.b1 <= target && t < a.b1) return false;
      return true;
    }
    if (a.b2 < target || a.b1 > target || t < a.b1 || t > a.b2) return false;
    // At the same exposure as a stored point, brightness may drift by 2 at most.
    const bool at1 = static_cast<int32_t>(time) == a.t1 && (!gain_allowed || gain == a.g1);
    if (at1 && std::abs(t - a.b1) > 2) return false;
    const bool at2 = static_cast<int32_t>(time) == a.t2 && (!gain_allowed || gain == a.g2);
    if (at2 && std::abs(t - a.b2) > 2) return false;
    // Point one must not have the larger exposure: gain decides, and time decides when the gains
    // are equal.
    if (gain_allowed ? (a.g1 > a.g2 || (a.g1 == a.g2 && a.t1 > a.t2)) : a.t1 > a.t2) return false;
    const int d = std::abs(t - a.last);
    if (d > 0) {
      // Progress must be at least a tenth of the remaining distance: moving 2 with 30 to go gives
      // 0.067 and fails. run() has already returned for distances under 5, so the divisor is never
      // 0.
      if (static_cast<double>(d) / std::abs(t - target) < 0.1) return false;
    } else if (t > 230) {
      return false;
    }
    return true;
  }

  void compute_and_apply() {
    int64_t T, G;
    if (a.state == 2) {
      // Near saturation b2 says little about the true brightness, so step to a quarter of the time
      // span and half of the gain span instead of interpolating.
      if (a.b2 > 230) {
        T = a.t1 + (int64_t{a.t2} - a.t1) / 4;
        G = (int64_t{a.g1} + a.g2) / 2;
      } else {
        const int64_t den = a.b2 - a.b1;
        // Linear interpolation: 1000 us at 80 and 3000 us at 160 with target 120 give 3000 + 2000
        // x (-40) / 80 = 2000 us.
        T = den ? a.t2 + (int64_t{a.t2} - a.t1) * (target - a.b2) / den : a.t2;
        G = den ? a.g2 + (int64_t{a.g2} - a.g1) * (target - a.b2) / den : a.g2;
      }
    } else {
      // With one point, brightness is taken as proportional to exposure: 60 against target 120
      // doubles it. The limits cap a single step at tenfold.
      const double r = std::clamp(static_cast<double>(target) / std::max(a.b1, 1), 0.1, 10.0);
      T = static_cast<int64_t>(a.t1 * r);
      G = static_cast<int64_t>(a.g1 * r);
    }
    // Brightening lengthens time first and raises gain only at the time limit; darkening lowers
    // gain first. This keeps gain as low as possible.
    if (t < target) {
      if (time < ctx->ae_time_max) {
        time = T <= ctx->ae_time_max ? static_cast<uint32_t>(std::max<int64_t>(T, 0)) : ctx->ae_time_max;
      } else if (gain_allowed && gain < ctx->ae_gain_max) {
        gain = G <= ctx->ae_gain_max ? static_cast<uint16_t>(std::max<int64_t>(G, 0)) : ctx->ae_gain_max;
      }
    } else {
      if (gain_allowed && gain > ctx->ae_gain_min) {
        gain = G >= ctx->ae_gain_min ? static_cast<uint16_t>(std::min<int64_t>(G, 0xFFFF)) : ctx->ae_gain_min;
      } else {
        time = static_cast<uint32_t>(std::clamp<int64_t>(T, 0, UINT32_MAX));
      }
    }
    time = std::clamp(time, ctx->ae_time_min, ctx->ae_time_max);
    if (gain_allowed) {
      gain = std::clamp(gain, ctx->ae_gain_min, ctx->ae_gain_max);
      // Gain above the minimum is allowed only while time is at its maximum.
      if (time < ctx->ae_time_max) gain = ctx->ae_gain_min;
    }
  }

  void run() {
    if (t > 230 && a.state == 0) {
      reset_to_minimum();
      return;
    }
    if (time > ctx->expo_range.max) {
      time = ctx->expo_range.max, a.state = 0;
      return;
    }
    if (gain_allowed && gain > ctx->ae_gain_max) {
      gain = ctx->ae_gain_max, a.state = 0;
      return;
    }
    // Acts on every third measurement. Setting counter to 0 therefore skips two, and setting it to
    // 2 makes the next one count.
    if (++a.counter % 3 != 0) return;
    if (std::abs(t - target) < 5) {
      a.state = 0;
      return;
    }
    switch (a.state) {
      case 0:
        set_point_one();
        a.state = 1;
        break;
      case 1:
        if (!consistent()) {
          if (t > 230) {
            reset_to_minimum(), a.state = 0;
          } else {
            set_point_one();
          }
          return;
        }
        // The target was crossed from above: the old point becomes the upper end and the new
        // measurement the lower one.
        if (t < target && a.b1 > target) {
          a.b2 = a.b1, a.t2 = a.t1, a.g2 = a.g1;
          a.state = 2, a.last = t;
          set_point_one();
        } else if (t >= target && a.b1 < target) {
          set_point_two();
          a.state = 2, a.last = t;
        } else {
          set_point_one();
        }
        break;
      default:
        if (!consistent()) {
          if (t > 230) {
            reset_to_minimum(), a.state = 0;
          } else {
            set_point_one(), a.state = 1;
          }
          return;
        }
        // Replaces the end on the measurement's own side, so the bracket shrinks but still
        // encloses the target.
        if (t < target)
          set_point_one();
        else
          set_point_two();
        a.last = t;
        break;
    }
    compute_and_apply();
  }
};

template <typename T>
void run_auto_exposure(ImgProcContext* ctx, const T* raw, const int32_t* roi) {
  if (!ctx || !raw || !ctx->s.ae_enable) return;
  const int e = measure(ctx, raw, roi);
  if (e < 0) return;
  bool report = false;
  uint32_t time;
  uint16_t gain;
  {
    std::lock_guard<std::mutex> lock(ctx->ProcLock);
    const int32_t before = ctx->ae.state;
    AeStep step{ctx,
                ctx->ae,
                e == 0 ? 1 : e,
                ctx->s.ae_target,
                (ctx->s.option_bits & kOptionGainLocked) == 0,
                ctx->s.expo_time,
                ctx->s.expo_gain};
    step.run();
    time = ctx->s.expo_time, gain = ctx->s.expo_gain;
    // The counter restarts so that two frames pass before the effect of the new exposure is
    // judged.
    if (time != ctx->reported_time || gain != ctx->reported_gain) {
      ctx->ae.counter = 0;
      ctx->reported_time = time, ctx->reported_gain = gain;
      report = true;
    } else if (before != 0 && ctx->ae.state == 0) {
      // The search ended without a change of exposure, so there is nothing to wait for.
      ctx->ae.counter = 2;
    }
  }
  // Called after ProcLock is released: a handler may call imgproc_put_expo_time, which takes the
  // same non-recursive mutex.
  if (report && ctx->events) ctx->events->on_exposure(time, gain);
}

}   // namespace

void imgproc_run_auto_exposure8(ImgProcContext* ctx, const uint8_t* raw, const int32_t* roi) {
  run_auto_exposure(ctx, raw, roi);
}
void imgproc_run_auto_exposure16(ImgProcContext* ctx, const uint16_t* raw, const int32_t* roi) {
  run_auto_exposure(ctx, raw, roi);
}

uint32_t imgproc_round_exposure_to_mains(ImgProcContext* ctx, uint32_t us) {
  // Rounding applies to manual exposure only; hz 2 turns it off.
  if (!ctx || !ctx->hz_supported || ctx->s.ae_enable || ctx->s.hz == 2) return us;
  // Half-periods in units of 1/3 microsecond keep 60 Hz exact: P = 25,000 / 3 or 30,000 / 3.
  const uint64_t p3 = ctx->s.hz == 0 ? 25000 : 30000;
  const uint64_t t3 = uint64_t{us} * 3;
  // For hz 0, 12,000 us gives (72,000 + 25,000) / 50,000 = 1 half-period, returned as 8333 us.
  // Shorter times that round to 0 are raised to one half-period below.
  uint64_t n = (2 * t3 + p3) / (2 * p3);   // nearest, half rounds up
  if (n == 0) return static_cast<uint32_t>(p3 / 3);
  if (n * p3 / 3 > ctx->expo_range.max) --n;
  if (n == 0) return static_cast<uint32_t>(p3 / 3);
  return static_cast<uint32_t>(n * p3 / 3);
}

// ImgProcContext: creation, settings (record and store), rectangles and the worker thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "driver/core/pipeline/imgproc_internal.h"

using namespace zv::pipeline;

// The flag stays set until a wait takes it, so a signal given before the wait is not lost. Several
// signals before one wait count as one.
void AutoResetEvent::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers spurious wake-ups and a signal that came before the wait.
  cv_.wait(lock, [this] { return signalled_; });
  signalled_ = false;
}

namespace {

// Default thread backend. The handle is a heap-allocated std::thread that join() deletes, so each
// handle may be joined only once.
class StdThreads final : public ImgProcThreads {
 public:
  void* start(void (*body)(void*), void* arg) override {
    try {
      return new std::thread(body, arg);
    } catch (...) {
      // std::thread throws when no thread can be created; null tells create() to go on without a
      // worker.
      return nullptr;
    }
  }
  void join(void* handle) override {
    auto* t = static_cast<std::thread*>(handle);
    t->join();
    delete t;
  }
};

StdThreads g_std_threads;
std::atomic<ImgProcThreads*> g_threads{&g_std_threads};
// 0 or less means the hardware is asked.
std::atomic<int> g_processor_count{0};

// Stored rectangles are fractions of the image in units of 1/10,000,000, so they hold for any
// image size. The default runs from 0.4 to 0.6 on both axes.
constexpr int32_t kNorm = 10000000;
constexpr int32_t kDefaultRectNorm[4] = {4000000, 4000000, 6000000, 6000000};

// Handshake with the image thread: the worker_ fields must be filled in before start_event is set,
// and done_event reports the rows finished. Each wake-up handles one job.
void worker_body(void* arg) {
  auto* ctx = static_cast<ImgProcContext*>(arg);
  while (ctx->run) {
    ctx->start_event.wait();
    // run is tested again after the wait, because destroy() wakes the worker with no job to do.
    if (ctx->run)
      process_half(ctx, ctx->worker_rows, ctx->worker_width, ctx->worker_first_row, ctx->worker_row_count,
                   ctx->worker_grey != 0, 1);
    ctx->done_event.set();
  }
}

int processor_count() {
  const int pinned = g_processor_count.load();
  if (pinned > 0) return pinned;
  // hardware_concurrency() may return 0 when the count is unknown.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// On a width of 1920, 4,000,000 becomes 768, while 10,000,000 becomes 1920 and is cut to 1919.
// Reversed edges are swapped, so left <= right and top <= bottom hold afterwards.
void rect_from_norm(const int32_t norm[4], int w, int h, ImgProcRect* r) {
  auto conv = [](int32_t v, int size) { return std::clamp(imgproc_mul_div(v, size, kNorm), 0, size - 1); };
  r->left = conv(norm[0], w), r->top = conv(norm[1], h), r->right = conv(norm[2], w), r->bottom = conv(norm[3], h);
  if (r->left > r->right) std::swap(r->left, r->right);
  if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

void rect_to_norm(const ImgProcRect& r, int w, int h, int32_t norm[4]) {
  norm[0] = imgproc_mul_div(r.left, kNorm, w), norm[1] = imgproc_mul_div(r.top, kNorm, h);
  norm[2] = imgproc_mul_div(r.right, kNorm, w), norm[3] = imgproc_mul_div(r.bottom, kNorm, h);
}

// Derives rectangles, gains and lookup tables from ctx->s. Pass gains_from_record as false when
// wb_gains has already been filled directly, as load_from_store() does; otherwise the record's
// fields would overwrite it.
void apply_settings(ImgProcContext* ctx, bool gains_from_record) {
  ImgProcSettings& s = ctx->s;
  rect_from_norm(s.ae_rect_norm, ctx->proc_width, ctx->proc_height, &ctx->ae_rect);
  rect_from_norm(s.awb_rect_norm, ctx->proc_width, ctx->proc_height, &ctx->awb_rect);
  if (ctx->wb_temp_tint_mode) {
    imgproc_temp_tint_to_gains(s.wb_temp, s.wb_tint, &ctx->wb_gains);
  } else if (gains_from_record) {
    // Outside temperature mode the record reuses its two fields: red in the low 16 bits of
    // wb_temp, green in the high 16 bits, blue in wb_tint.
    ctx->wb_gains = {s.wb_temp & 0xFFFF, (s.wb_temp >> 16) & 0xFFFF, s.wb_tint};
  }
  if (!ctx->wb_temp_tint_mode) {
    ctx->wb_gains.red = std::clamp(ctx->wb_gains.red, 0, 256);
    ctx->wb_gains.green = std::clamp(ctx->wb_gains.green, 0, 256);
    ctx->wb_gains.blue = std::clamp(ctx->wb_gains.blue, 0, 256);
  }
  rebuild_levels(ctx);
  rebuild_wb_tables(ctx);
  rebuild_color_matrix(ctx);
  rebuild_tone(ctx);
  if (s.vignet_enable) rebuild_vignette(ctx);
}

// Reads settings with a fallback: a missing store or name gives the default, and a stored value
// out of range is moved to the nearest limit.
struct StoreReader {
  ImgProcSettingsStore* store;
  int32_t signed_value(const char* name, int32_t lo, int32_t hi, int32_t def) const {
    const auto v = store ? store->read_dword(name) : std::nullopt;
    // The stored 32 bits are read as two's complement, so 0xFFFFFFF6 is -10.
    return v ? std::clamp(static_cast<int32_t>(*v), lo, hi) : def;
  }
  uint32_t unsigned_value(const char* name, uint32_t lo, uint32_t hi, uint32_t def) const {
    const auto v = store ? store->read_dword(name) : std::nullopt;
    return v ? std::clamp(*v, lo, hi) : def;
  }
};

void load_from_store(ImgProcContext* ctx) {
  ImgProcSettings& s = ctx->s;
  const StoreReader r{ctx->store};
  s.ae_enable = static_cast<uint32_t>(r.signed_value("AutoExposureEnable", 0, 1, ctx->wb_temp_tint_mode ? 1 : 0));
  s.ae_target = static_cast<uint8_t>(r.unsigned_value("AutoExposureTarget", 16, 220, 120));
  s.expo_time = r.unsigned_value("ExposureTime", ctx->expo_range.min, ctx->expo_range.max, ctx->expo_range.def);
  s.expo_gain = static_cast<uint16_t>(
      r.unsigned_value("ExposureAGain", ctx->gain_range.min, ctx->gain_range.max, ctx->gain_range.def));
  if (ctx->is_color) {
    if (ctx->wb_temp_tint_mode) {
      s.wb_temp = static_cast<int32_t>(r.unsigned_value("WhiteBalanceTemp", 2000, 15000, 6503));
      s.wb_tint = static_cast<int32_t>(r.unsigned_value("WhiteBalanceTint", 200, 2500, 1000));
    } else {
      // Gains are stored as -128..128 around zero but used as 0..256, so the default 0 becomes
      // 128.
      ctx->wb_gains.red = r.signed_value("WBGainR", -128, 128, 0) + 128;
      ctx->wb_gains.green = r.signed_value("WBGainG", -128, 128, 0) + 128;
      ctx->wb_gains.blue = r.signed_value("WBGainB", -128, 128, 0) + 128;
    }
    s.hue = r.signed_value("Hue", -180, 180, 0);
    s.saturation = r.signed_value("Saturation", 0, 255, 128);
    s.brightness = r.signed_value("Brightness", -64, 64, 0);
    s.mono_enable = static_cast<uint32_t>(r.signed_value("MonochromeEnable", 0, 1, 0));
  } else {
    // Without colour, the stored colour values are ignored and monochrome is forced on.
    s.wb_temp = 6503, s.wb_tint = 1000, s.hue = 0, s.saturation = 128, s.brightness = 0, s.mono_enable = 1;
  }
  s.contrast = r.signed_value("Contrast", -100, 100, 0);
  s.gamma = r.signed_value("Gamma", 20, 180, 100);
  s.mirror = static_cast<int32_t>(r.unsigned_value("MirrorDirection", 0, 5, 0));
  static const char* const kAe[4] = {"AERectLeft", "AERectTop", "AERectRight", "AERectBottom"};
  static const char* const kAwb[4] = {"AWBRectLeft", "AWBRectTop", "AWBRectRight", "AWBRectBottom"};
  for (int i = 0; i < 4; ++i) s.ae_rect_norm[i] = r.signed_value(kAe[i], 0, kNorm, kDefaultRectNorm[i]);
  for (int i = 0; i < 4; ++i) s.awb_rect_norm[i] = r.signed_value(kAwb[i], 0, kNorm, kDefaultRectNorm[i]);
  if (ctx->hz_supported) s.hz = static_cast<int32_t>(r.unsigned_value("HZ50", 0, 2, static_cast<uint32_t>(s.hz)));
  auto bit = [&](const char* name, uint32_t mask) {
    // The default is the bit's present state, so an absent name leaves the option unchanged.
    const uint32_t v = r.unsigned_value(name, 0, 1, (s.option_bits & mask) ? 1 : 0);
    s.option_bits = v ? (s.option_bits | mask) : (s.option_bits & ~mask);
  };
  bit("Negative", kOptionNegative);
  bit("AGain", kOptionGainLocked);
  if (ctx->bitdepth_supported) bit(ctx->usb3 ? "BitDepth30" : "BitDepth20", kOptionHighDepth);
  // Marks the loaded exposure as already reported, so the first auto exposure run does not
  // announce it as a change.
  ctx->reported_time = s.expo_time;
  ctx->reported_gain = s.expo_gain;
  apply_settings(ctx, false);
}

// Sets up in a fixed order: defaults, tables, then the record or the store, and the worker last.
// Returns null for a non-positive size or when memory runs out.
ImgProcContext* create(const ImgProcCameraInfo& info, ImgProcSettingsStore* store, const ImgProcSettings* settings,
                       bool sixteen) {
  if (info.out_width <= 0 || info.out_height <= 0 || info.proc_width <= 0 || info.proc_height <= 0) return nullptr;
  ImgProcContext* ctx = new (std::nothrow) ImgProcContext;
  if (!ctx) return nullptr;
  try {
    ctx->sixteen = sixteen;
    ctx->input_kind = info.input_kind;
    ctx->usb3 = info.usb3, ctx->is_color = info.is_color, ctx->hz_supported = info.hz_supported;
    ctx->bitdepth_supported = sixteen || info.bitdepth_supported;
    ctx->wb_temp_tint_mode = info.wb_temp_tint_mode;
    ctx->s.process_flags = 0x3F;
    ctx->store = store;
    ctx->out_width = info.out_width, ctx->out_height = info.out_height;
    ctx->proc_width = info.proc_width, ctx->proc_height = info.proc_height;
    ctx->bit_depth = sixteen ? 12 : 8;
    // Sized for the larger of the two image formats, so the buffer can hold either one.
    const size_t work = std::max(imgproc_row_stride(info.proc_width) * info.proc_height,
                                 imgproc_row_stride(info.out_width) * info.out_height);
    if (sixteen) {
      ctx->resample16.assign(work, 0);
    } else if (info.out_width != info.proc_width || info.out_height != info.proc_height) {
      ctx->resample8.assign(work, 0);
    }
    ImgProcSettings& s = ctx->s;
    s.vignet_amount = 0, s.vignet_midpoint = 0.125;
    // On a width of 1920 this gives 768 to 1152, the same area as the normalised default.
    auto central_fifth = [&](ImgProcRect* r) {
      r->left = 2 * info.proc_width / 5, r->right = r->left + info.proc_width / 5;
      r->top = 2 * info.proc_height / 5, r->bottom = r->top + info.proc_height / 5;
    };
    central_fifth(&ctx->ae_rect), central_fifth(&ctx->awb_rect);
    std::memcpy(s.ae_rect_norm, kDefaultRectNorm, sizeof kDefaultRectNorm);
    std::memcpy(s.awb_rect_norm, kDefaultRectNorm, sizeof kDefaultRectNorm);
    s.hue = 0, s.saturation = 128, s.brightness = 0, s.contrast = 0, s.gamma = 100, s.mono_enable = 0, s.mirror = 0;
    for (int i = 0; i < 4; ++i) s.level_low[i] = 0, s.level_high[i] = 255;
    s.ae_target = 120;
    ctx->gain_range = info.gain, ctx->expo_range = info.expo;
    s.expo_gain = info.gain.def, s.expo_time = info.expo.def;
    ctx->reported_gain = info.gain.def, ctx->reported_time = info.expo.def;
    ctx->ae_gain_min = info.gain.min, ctx->ae_gain_max = info.gain.max;
    ctx->ae_time_min = info.expo.min, ctx->ae_time_max = info.expo.max;
    s.wb_temp = 6503, s.wb_tint = 1000, s.hz = 2;
    s.ae_enable = info.wb_temp_tint_mode ? 1 : 0;

    const size_t n = ctx->table_size();
    // White balance starts as an identity table: each sample maps to itself.
    for (auto& t : ctx->wb_tables) {
      t.resize(n);
      for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint16_t>(i);
    }
    const double luma_k[3] = {0.299, 0.587, 0.114};
    for (int c = 0; c < 3; ++c) {
      ctx->luma[c].resize(n);
      for (size_t i = 0; i < n; ++i) ctx->luma[c][i] = static_cast<double>(i) * luma_k[c];
    }
    // The rebuild functions index into these tables without resizing them, so they must have their
    // full size first.
    for (auto& t : ctx->matrix_tables) t.assign(n, 0);
    ctx->tone.assign(n, 0);
    for (auto& t : ctx->levels) t.assign(n, 0);
    ctx->distance_map.assign(static_cast<size_t>(info.proc_width) * info.proc_height, 0);
    rebuild_color_matrix(ctx);
    rebuild_tone(ctx);
    rebuild_levels(ctx);
    // A given record takes precedence and the store is not read, though it is kept for saving
    // later.
    if (settings) {
      if (sixteen)
        imgproc_set_settings16(ctx, settings);
      else
        imgproc_set_settings8(ctx, settings);
    } else {
      load_from_store(ctx);
    }
  } catch (const std::bad_alloc&) {
    // Deletes directly instead of calling destroy(), which would write half-initialised settings
    // to the store. No worker exists yet, so there is none to join.
    delete ctx;
    return nullptr;
  }
  // The worker comes last, once every table it reads exists.
  if (processor_count() >= 4) {
    // run must be true before the thread starts, because its loop tests it at once and would
    // otherwise exit.
    ctx->run = true;
    ctx->thread = g_threads.load()->start(worker_body, ctx);
    if (ctx->thread)
      ctx->s.process_flags |= 0xC0;
    else
      ctx->run = false;
  }
  return ctx;
}

// Stops the worker, saves the settings, then frees the context. The store is written here, so it
// must outlive the context.
void destroy(ImgProcContext* ctx) {
  if (!ctx) return;
  if (ctx->thread) {
    // Cleared before the events are set, so the woken worker sees false, skips the job and leaves
    // its loop.
    ctx->run = false;
    ctx->start_event.set();
    ctx->done_event.set();
    // The handle must go back to the backend that made it, so the backend must not be swapped
    // while a context has a worker.
    g_threads.load()->join(ctx->thread);
    ctx->thread = nullptr;
  }
  imgproc_save_settings8(ctx);
  delete ctx;
}

// Cleans a copy of the record, stores it and rebuilds what depends on it. The caller's record is
// not changed, and out-of-range values are corrected rather than refused.
int set_settings(ImgProcContext* ctx, const ImgProcSettings* rec) {
  if (!ctx || !rec) return 0;
  ImgProcSettings s = *rec;
  // Whether a worker exists is a fact of this context, so that flag comes from ctx->thread and not
  // from the record.
  s.process_flags =
      static_cast<uint8_t>((s.process_flags & ~kFlagWorkerExists) | (ctx->thread ? kFlagWorkerExists : 0));
  s.ae_target = static_cast<uint8_t>(std::clamp<int>(s.ae_target, 16, 220));
  if (ctx->is_color) {
    s.hue = std::clamp(s.hue, -180, 180);
    s.saturation = std::clamp(s.saturation, 0, 255);
    s.brightness = std::clamp(s.brightness, -64, 64);
    if (ctx->wb_temp_tint_mode) {
      s.wb_temp = std::clamp(s.wb_temp, 2000, 15000);
      s.wb_tint = std::clamp(s.wb_tint, 200, 2500);
    }
  } else {
    s.hue = 0, s.saturation = 128, s.brightness = 0, s.mono_enable = 1, s.wb_temp = 6503, s.wb_tint = 1000;
  }
  s.contrast = std::clamp(s.contrast, -100, 100);
  s.gamma = std::clamp(s.gamma, 20, 180);
  // NaN compares false with both limits and would pass through clamp, so it is replaced first.
  s.vignet_amount = std::isnan(s.vignet_amount) ? 0 : std::clamp(s.vignet_amount, -100.0, 100.0);
  s.vignet_midpoint = std::isnan(s.vignet_midpoint) ? 0.125 : std::clamp(s.vignet_midpoint, 0.0, 0.25);
  // A record can come from a stored parameter group: keep exposure and gain within the model's ranges.
  s.expo_time = std::clamp(s.expo_time, ctx->expo_range.min, ctx->expo_range.max);
  s.expo_gain = std::clamp(s.expo_gain, ctx->gain_range.min, ctx->gain_range.max);
  for (int i = 0; i < 4; ++i) {
    if (s.level_low[i] >= s.level_high[i]) s.level_low[i] = 0, s.level_high[i] = 255;
  }
  {
    // Auto exposure reads and writes ctx->s under the same lock, so it can't see a half-copied
    // record.
    std::lock_guard<std::mutex> lock(ctx->ProcLock);
    ctx->s = s;
  }
  apply_settings(ctx, true);
  return 1;
}

// Writes the settings under the names load_from_store() reads. Levels and vignette settings are
// not written. Having no store counts as success.
int save_settings(ImgProcContext* ctx) {
  if (!ctx) return 0;
  ImgProcSettingsStore* st = ctx->store;
  if (!st) return 1;
  ImgProcSettings& s = ctx->s;
  // The setters change only the pixel rectangles, so the normalised ones are refreshed before
  // writing.
  rect_to_norm(ctx->ae_rect, ctx->proc_width, ctx->proc_height, s.ae_rect_norm);
  rect_to_norm(ctx->awb_rect, ctx->proc_width, ctx->proc_height, s.awb_rect_norm);
  // Negative values are written as 32-bit two's complement, which signed_value() turns back: -10
  // is stored as 4294967286.
  auto put = [&](const char* name, int64_t v) { st->write_dword(name, static_cast<uint32_t>(v)); };
  put("AutoExposureEnable", s.ae_enable);
  put("AutoExposureTarget", s.ae_target);
  put("ExposureTime", s.expo_time);
  put("ExposureAGain", s.expo_gain);
  if (ctx->is_color) {
    if (ctx->wb_temp_tint_mode) {
      put("WhiteBalanceTemp", s.wb_temp);
      put("WhiteBalanceTint", s.wb_tint);
    } else {
      put("WBGainR", ctx->wb_gains.red - 128);
      put("WBGainG", ctx->wb_gains.green - 128);
      put("WBGainB", ctx->wb_gains.blue - 128);
    }
    put("Hue", s.hue);
    put("Saturation", s.saturation);
    put("Brightness", s.brightness);
  }
  put("Contrast", s.contrast);
  put("Gamma", s.gamma);
  if (ctx->is_color) put("MonochromeEnable", s.mono_enable);
  put("MirrorDirection", s.mirror);
  static const char* const kNames[8] = {"AERectLeft",  "AERectTop",  "AERectRight",  "AERectBottom",
                                        "AWBRectLeft", "AWBRectTop", "AWBRectRight", "AWBRectBottom"};
  for (int i = 0; i < 4; ++i) put(kNames[i], s.ae_rect_norm[i]);
  for (int i = 0; i < 4; ++i) put(kNames[4 + i], s.awb_rect_norm[i]);
  if (ctx->hz_supported) put("HZ50", s.hz);
  put("Negative", (s.option_bits & kOptionNegative) ? 1 : 0);
  put("AGain", (s.option_bits & kOptionGainLocked) ? 1 : 0);
  // The name depends on usb3 and must be chosen as in load_from_store(), or the option would not
  // be found again.
  if (ctx->bitdepth_supported) put(ctx->usb3 ? "BitDepth30" : "BitDepth20", (s.option_bits & kOptionHighDepth) ? 1 : 0);
  return 1;
}

// Takes output pixels and stores processing pixels. The right and bottom edges must stay below the
// output size, and empty or reversed rectangles return 0 with nothing changed.
int put_rect(ImgProcContext* ctx, int32_t l, int32_t t, int32_t r, int32_t b, bool ae, bool awb) {
  if (!ctx) return 0;
  if (!(0 <= l && l < r && r < ctx->out_width && 0 <= t && t < b && b < ctx->out_height)) return 0;
  // With output width 960 and processing width 1920, 100 becomes 200. The product is formed in 64
  // bits so it can't overflow.
  auto sx = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * ctx->proc_width / ctx->out_width); };
  auto sy = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * ctx->proc_height / ctx->out_height); };
  const ImgProcRect rect{sx(l), sy(t), sx(r), sy(b)};
  if (ae) ctx->ae_rect = rect;
  if (awb) ctx->awb_rect = rect;
  return 1;
}

// Converts back to output pixels. Both directions round down, so a value can return slightly
// smaller: with output 1920 and processing 640, 100 is stored as 33 and read back as 99.
int get_rect(const ImgProcContext* ctx, const ImgProcRect& r, int32_t out[4]) {
  if (!ctx || !out) return 0;
  auto sx = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * ctx->out_width / ctx->proc_width); };
  auto sy = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * ctx->out_height / ctx->proc_height); };
  out[0] = sx(r.left), out[1] = sy(r.top), out[2] = sx(r.right), out[3] = sy(r.bottom);
  return 1;
}

}   // namespace

// Null restores the default backend. Call it before contexts are created, because destroy() joins
// through whichever backend is set at that time.
void imgproc_set_thread_backend(ImgProcThreads* threads) {
  g_threads = threads ? threads : &g_std_threads;
}
// create() reads the count: 4 or more starts a worker, and 0 or less returns to the hardware's own
// figure. Existing contexts are not affected.
void imgproc_set_processor_count(int count) {
  g_processor_count = count;
}

// Computes a x b / c with a 64-bit product: 7 x 1 / 2 gives 4 and -7 x 1 / 2 gives -4. Division by
// zero and results beyond 32 bits return -1, which is also a possible true result, so callers
// can't tell these apart.
int32_t imgproc_mul_div(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  const int64_t half = (c < 0 ? -int64_t{c} : int64_t{c}) / 2;
  // Round half away from zero.
  const bool negative = (p < 0) != (c < 0);
  // Works on magnitudes and puts the sign back at the end, because integer division truncates
  // toward zero.
  const int64_t num = p < 0 ? -p : p;
  const int64_t den = c < 0 ? -int64_t{c} : int64_t{c};
  int64_t q = (num + half) / den;
  if (negative) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

const LumaTables& imgproc_luma_tables() {
  // Built once on first use; the language makes this initialisation safe when several threads
  // arrive together.
  static const LumaTables tables = [] {
    LumaTables t{};
    for (int i = 0; i < 256; ++i) {
      // Each weight is cut to a whole number on its own, so the three entries for 255 add up to 76
      // + 149 + 29 = 254.
      t.red[i] = static_cast<uint8_t>(i * 0.299);
      t.green[i] = static_cast<uint8_t>(i * 0.587);
      t.blue[i] = static_cast<uint8_t>(i * 0.114);
    }
    return t;
  }();
  return tables;
}

ImgProcContext* imgproc_create8(const ImgProcCameraInfo& info, ImgProcSettingsStore* store,
                                const ImgProcSettings* settings) {
  return create(info, store, settings, false);
}
ImgProcContext* imgproc_create16(const ImgProcCameraInfo& info, ImgProcSettingsStore* store,
                                 const ImgProcSettings* settings) {
  return create(info, store, settings, true);
}
void imgproc_destroy8(ImgProcContext* ctx) {
  destroy(ctx);
}
void imgproc_destroy16(ImgProcContext* ctx) {
  destroy(ctx);
}

int imgproc_get_settings(ImgProcContext* ctx, ImgProcSettings* out) {
  if (!ctx || !out) return 0;
  *out = ctx->s;
  // The rectangles in force replace the record's copies, which may be older than the last
  // rectangle setter.
  rect_to_norm(ctx->ae_rect, ctx->proc_width, ctx->proc_height, out->ae_rect_norm);
  rect_to_norm(ctx->awb_rect, ctx->proc_width, ctx->proc_height, out->awb_rect_norm);
  if (!ctx->wb_temp_tint_mode) {
    // Packs the gains the way apply_settings() unpacks them, so a record read here can be set
    // again: red 128 and green 130 give 128 + 130 x 65536 = 8519808.
    out->wb_temp = (ctx->wb_gains.red & 0xFFFF) | (ctx->wb_gains.green << 16);
    out->wb_tint = ctx->wb_gains.blue;
  }
  return 1;
}
int imgproc_set_settings8(ImgProcContext* ctx, const ImgProcSettings* settings) {
  return set_settings(ctx, settings);
}
int imgproc_set_settings16(ImgProcContext* ctx, const ImgProcSettings* settings) {
  return set_settings(ctx, settings);
}
int imgproc_save_settings8(ImgProcContext* ctx) {
  return save_settings(ctx);
}
int imgproc_save_settings16(ImgProcContext* ctx) {
  return save_settings(ctx);
}

int imgproc_put_auto_expo_target(ImgProcContext* ctx, int target) {
  if (!ctx) return 0;
  target = std::clamp(target, 16, 220);
  std::lock_guard<std::mutex> lock(ctx->ProcLock);
  if (target != ctx->s.ae_target) {
    // A counter of 2 lets the next measurement act at once. Setting the same target again leaves a
    // running search alone.
    ctx->ae.counter = 2, ctx->ae.state = 0;
    ctx->s.ae_target = static_cast<uint8_t>(target);
  }
  return 1;
}

int imgproc_put_expo_time(ImgProcContext* ctx, uint32_t us) {
  if (!ctx) return 0;
  us = std::clamp(us, ctx->expo_range.min, ctx->expo_range.max);
  std::lock_guard<std::mutex> lock(ctx->ProcLock);
  // Updating reported_time as well keeps auto exposure from announcing the caller's own value as a
  // change.
  ctx->s.expo_time = us, ctx->reported_time = us;
  // Old search points belong to the previous exposure, so the search starts afresh after two
  // skipped measurements.
  ctx->ae.counter = 0, ctx->ae.state = 0;
  return 1;
}

int imgproc_put_expo_gain(ImgProcContext* ctx, uint32_t percent) {
  if (!ctx) return 0;
  // The limit is applied before the cast, so a large request such as 65636 ends at the maximum
  // instead of wrapping to 100.
  const auto g = static_cast<uint16_t>(std::clamp<uint32_t>(percent, ctx->gain_range.min, ctx->gain_range.max));
  std::lock_guard<std::mutex> lock(ctx->ProcLock);
  ctx->s.expo_gain = g, ctx->reported_gain = g;
  ctx->ae.counter = 0, ctx->ae.state = 0;
  return 1;
}

int imgproc_put_ae_rect(ImgProcContext* ctx, int32_t l, int32_t t, int32_t r, int32_t b) {
  return put_rect(ctx, l, t, r, b, true, false);
}
int imgproc_put_awb_rect(ImgProcContext* ctx, int32_t l, int32_t t, int32_t r, int32_t b) {
  return put_rect(ctx, l, t, r, b, false, true);
}
int imgproc_put_ae_awb_rect(ImgProcContext* ctx, int32_t l, int32_t t, int32_t r, int32_t b) {
  return put_rect(ctx, l, t, r, b, true, true);
}
int imgproc_get_ae_rect(ImgProcContext* ctx, int32_t out[4]) {
  // The null test must come first, since ctx->ae_rect is already formed for the call.
  return ctx ? get_rect(ctx, ctx->ae_rect, out) : 0;
}
int imgproc_get_awb_rect(ImgProcContext* ctx, int32_t out[4]) {
  return ctx ? get_rect(ctx, ctx->awb_rect, out) : 0;
}

// A null pointer skips that channel; each other buffer must have room for a whole channel
// histogram. The lock is held across all four copies, so they come from the same state.
int imgproc_get_histogram(ImgProcContext* ctx, float* grey, float* red, float* green, float* blue) {
  if (!ctx) return 0;
  std::lock_guard<std::mutex> lock(ctx->HistogramLock);
  float* dst[4] = {grey, red, green, blue};
  for (int c = 0; c < 4; ++c)
    if (dst[c]) std::memcpy(dst[c], ctx->histogram[c], sizeof ctx->histogram[c]);
  return 1;
}

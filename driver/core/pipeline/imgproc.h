// The driver's image processor: turns raw sensor frames into 24-bit images.
//
// A plain module of `imgproc_` functions around one `ImgProcContext` per open camera. It knows nothing
// of COM, USB or the registry: settings live behind `ImgProcSettingsStore`, the camera object hears of
// exposure, white-balance and histogram results through `ImgProcEvents`, and the worker thread is
// started through `ImgProcThreads` so the driver can supply its own thread primitive.
//
// The context exists in two forms: the 8-bit form (byte samples, 256-entry tables) and the 16-bit form
// (12-bit samples in 16-bit words, 65,536-entry tables, 8-bit output). Images are laid out like a
// bottom-up 24-bit DIB: blue, green, red, rows padded to a multiple of 4 elements.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Settings storage (the driver backs it with the camera's registry key). Values are 32-bit words; a
// missing value, one of another type or an unreadable store answers nothing.
class ImgProcSettingsStore {
 public:
  virtual ~ImgProcSettingsStore() = default;
  virtual std::optional<uint32_t> read_dword(const char* name) = 0;
  virtual void write_dword(const char* name, uint32_t value) = 0;
};

// What the camera object hears from the pipeline. Calls come on the grab or callback thread.
class ImgProcEvents {
 public:
  virtual ~ImgProcEvents() = default;
  virtual void on_exposure(uint32_t expo_time_us, uint16_t gain_percent) = 0;
  virtual void on_temp_tint(int32_t temp, int32_t tint) = 0;
  virtual void on_wb_gains(const int32_t gains[3]) = 0;   // -128..128, red, green, blue
  virtual void on_histogram(const float* grey, const float* red, const float* green, const float* blue) = 0;
};

// Thread seam for the worker. The default starts a std::thread; a driver that needs Win32 threads
// installs its own with `imgproc_set_thread_backend`.
class ImgProcThreads {
 public:
  virtual ~ImgProcThreads() = default;
  virtual void* start(void (*body)(void*), void* arg) = 0;   // null on failure
  virtual void join(void* handle) = 0;
};
void imgproc_set_thread_backend(ImgProcThreads* threads);   // null restores the default
// Processor count used at creation; 0 asks the system (tests pin it).
void imgproc_set_processor_count(int count);

// Dark-field correction of the output image (owned by the camera's corrector, not by the context).
class ImgProcDarkField {
 public:
  virtual ~ImgProcDarkField() = default;
  virtual bool ready_for(int width, int height) = 0;
  virtual void apply(uint8_t* image, int width, int height) = 0;
};

using ImgProcDemosaicCallback = void (*)(uint32_t fourcc, int width, int height, const void* raw, void* rgb,
                                         int bit_depth, void* user);
using ImgProcDepthHistogramCallback = void (*)(const uint32_t* bins, int bit_depth, void* user);

struct ImgProcSettings {
  uint8_t process_flags;
  uint8_t ae_target;
  uint16_t expo_gain;
  uint32_t ae_enable;
  uint32_t expo_time;
  int32_t hue;
  int32_t saturation;
  int32_t brightness;
  int32_t contrast;
  int32_t gamma;
  uint32_t mono_enable;
  int32_t mirror;
  int32_t wb_temp;
  int32_t wb_tint;
  uint8_t level_low[4];
  uint8_t level_high[4];
  int32_t ae_rect_norm[4];
  int32_t awb_rect_norm[4];
  uint32_t vignet_enable;
  double vignet_amount;
  double vignet_midpoint;
  int32_t hz;
  uint32_t option_bits;
};

enum : uint8_t {
  kFlagWhiteBalance = 0x01,
  kFlagOutputCurve = 0x02,
  kFlagRawTable = 0x04,
  kFlagColorTone = 0x08,
  kFlagWorkerExists = 0x40,
  kFlagUseWorker = 0x80,
};
enum : uint32_t { kOptionNegative = 1, kOptionHighDepth = 2, kOptionGainLocked = 4 };

struct ImgProcRect {
  int32_t left, top, right, bottom;
};
struct WbGains {
  int32_t red, green, blue;
};
struct ImgProcRange16 {
  uint16_t min, max, def;
};
struct ImgProcRange32 {
  uint32_t min, max, def;
};

// Fixed facts about the camera, given at creation.
struct ImgProcCameraInfo {
  int32_t input_kind = 0;   // 0 sensor samples, 2 colour CCD board frames
  int out_width = 0, out_height = 0, proc_width = 0, proc_height = 0;
  ImgProcRange16 gain{100, 500, 100};
  ImgProcRange32 expo{1, 2000000, 10000};
  bool wb_temp_tint_mode = true;
  bool is_color = true;
  bool hz_supported = true;
  bool bitdepth_supported = false;
  bool usb3 = true;
};

class AutoResetEvent {
 public:
  void set();
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

struct ImgProcContext {
  ImgProcSettings s{};

  // Worker.
  std::atomic<bool> run{false};
  void* thread = nullptr;
  AutoResetEvent start_event, done_event;
  void* worker_rows = nullptr;   // first row of the worker's half (8- or 16-bit samples)
  int worker_row_count = 0;
  int worker_grey = 0;
  int worker_width = 0;
  int worker_first_row = 0;
  // Frame-wide inputs of the halves when the demosaic runs row by row inside them.
  const void* frame_raw = nullptr;   // raw frame to demosaic, or null when it is already done
  int frame_height = 0;
  uint8_t* frame_reduce_out = nullptr;   // 16-bit form: 8-bit output written chunk by chunk, or null
  bool frame_streamed = false;           // white balance and border fill run chunk by chunk too

  bool sixteen = false;
  uint8_t bit_depth = 8;
  int32_t input_kind = 0;
  bool usb3 = false, is_color = true, hz_supported = false, bitdepth_supported = false, wb_temp_tint_mode = true;
  uint32_t bayer_phase = 0;
  uint32_t demosaic_method = 0;
  ImgProcSettingsStore* store = nullptr;
  int out_width = 0, out_height = 0, proc_width = 0, proc_height = 0;
  ImgProcDarkField* dark_field = nullptr;

  const uint16_t* raw_table = nullptr;      // N entries (installed by the camera)
  const uint16_t* output_curve = nullptr;   // N entries

  double sensor_matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool sensor_matrix_set = false;
  uint32_t onepush_request = 0;
  const int32_t* roi = nullptr;
  ImgProcRect ae_rect{}, awb_rect{};
  uint32_t blink_counter = 0;
  int32_t blink_enable = 0;
  WbGains wb_gains{256, 256, 256}, sensor_wb_gains{256, 256, 256};
  uint32_t wb_table_active = 0;

  uint16_t reported_gain = 0;
  ImgProcRange16 gain_range{};
  uint16_t ae_gain_min = 0, ae_gain_max = 0;
  ImgProcRange32 expo_range{};
  uint32_t ae_time_min = 0, ae_time_max = 0;
  uint32_t reported_time = 0;

  struct AeState {
    uint32_t counter = 0;
    int32_t state = 0;
    int32_t b1 = 0, b2 = 0;
    int32_t t1 = 0, t2 = 0;
    int32_t g1 = 0, g2 = 0;
    int32_t last = 0;
  } ae;

  std::mutex ProcLock, HistogramLock;
  uint32_t histogram_request = 0;
  uint32_t frame_histogram = 0;

  ImgProcEvents* events = nullptr;
  ImgProcDemosaicCallback demosaic_callback = nullptr;
  void* demosaic_user = nullptr;
  ImgProcDepthHistogramCallback depth_histogram_callback = nullptr;
  void* depth_histogram_user = nullptr;

  std::vector<int32_t> distance_map;
  std::vector<uint8_t> resample8;
  std::vector<uint16_t> resample16;
  std::vector<double> radial_table;

  double hs_matrix[3][3] = {};
  int32_t color_matrix[3][3] = {};

  float histogram[4][256] = {};      // grey, red, green, blue
  uint32_t counts[2][4][256] = {};   // bank 0 calling thread, bank 1 worker

  std::vector<int32_t> matrix_tables[9];
  std::vector<uint16_t> wb_tables[3];   // red, green, blue
  std::vector<uint16_t> tone;
  std::vector<uint16_t> levels[4];   // 0 blue, 1 green, 2 red, 3 grey
  std::vector<double> luma[3];

  // Work images of the homogeneity method, allocated at first use and reused. The vector forms of
  // its steps form them row by row in the cache and leave them out of these images unless
  // `homog_work_images` asks for them (the comparison of the forms with the plain steps does); the
  // plain steps always fill them.
  bool homog_work_images = false;
  std::vector<uint8_t> homog_images8[4];
  std::vector<uint16_t> homog_images16[4];
  std::vector<int32_t> homog_maps[6];
  // When set, the homogeneity method hands on each run of rows y0 .. y1 - 1 of its image as soon as
  // they are final, in order from row 0, while they are still in the cache (the rows it never hands
  // on are final when it returns).
  void (*homog_rows_final)(void* user, int y0, int y1) = nullptr;
  void* homog_rows_user = nullptr;

  size_t table_size() const { return sixteen ? 65536 : 256; }
  int max_value() const { return sixteen ? (1 << bit_depth) - 1 : 255; }
};

// Sample counts of a 24-bit row: ((24 x width + 31) / 32) x 4.
inline size_t imgproc_row_stride(int width) {
  return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
}
// Win32-style rounding multiply-divide: -1 on a zero divisor or overflow.
int32_t imgproc_mul_div(int32_t a, int32_t b, int32_t c);

// Luma tables shared by the camera's grey output: trunc(i x 0.299), trunc(i x 0.587), trunc(i x 0.114).
struct LumaTables {
  uint8_t red[256], green[256], blue[256];
};
const LumaTables& imgproc_luma_tables();

// Context.
ImgProcContext* imgproc_create8(const ImgProcCameraInfo& info, ImgProcSettingsStore* store,
                                const ImgProcSettings* settings);
ImgProcContext* imgproc_create16(const ImgProcCameraInfo& info, ImgProcSettingsStore* store,
                                 const ImgProcSettings* settings);
void imgproc_destroy8(ImgProcContext* ctx);
void imgproc_destroy16(ImgProcContext* ctx);
int imgproc_get_settings(ImgProcContext* ctx, ImgProcSettings* out);
int imgproc_set_settings8(ImgProcContext* ctx, const ImgProcSettings* settings);
int imgproc_set_settings16(ImgProcContext* ctx, const ImgProcSettings* settings);
int imgproc_save_settings8(ImgProcContext* ctx);
int imgproc_save_settings16(ImgProcContext* ctx);
int imgproc_put_auto_expo_target(ImgProcContext* ctx, int target);
int imgproc_put_expo_time(ImgProcContext* ctx, uint32_t us);
int imgproc_put_expo_gain(ImgProcContext* ctx, uint32_t percent);
int imgproc_put_ae_rect(ImgProcContext* ctx, int32_t left, int32_t top, int32_t right, int32_t bottom);
int imgproc_put_awb_rect(ImgProcContext* ctx, int32_t left, int32_t top, int32_t right, int32_t bottom);
int imgproc_put_ae_awb_rect(ImgProcContext* ctx, int32_t left, int32_t top, int32_t right, int32_t bottom);
int imgproc_get_ae_rect(ImgProcContext* ctx, int32_t out[4]);
int imgproc_get_awb_rect(ImgProcContext* ctx, int32_t out[4]);
int imgproc_get_histogram(ImgProcContext* ctx, float* grey, float* red, float* green, float* blue);

// White balance.
void imgproc_planck_rgb(double temp, double rgb[3]);
void imgproc_temp_tint_to_gains(int32_t temp, int32_t tint, WbGains* out);
void imgproc_gains_to_temp_tint(const WbGains& gains, int32_t* temp, int32_t* tint);
int imgproc_put_temp_tint8(ImgProcContext* ctx, int32_t temp, int32_t tint);
int imgproc_put_temp_tint16(ImgProcContext* ctx, int32_t temp, int32_t tint);
int imgproc_put_wb_gain8(ImgProcContext* ctx, const int32_t gains[3]);
int imgproc_put_wb_gain16(ImgProcContext* ctx, const int32_t gains[3]);
int imgproc_update_wb_lut8(ImgProcContext* ctx);
int imgproc_update_wb_lut16(ImgProcContext* ctx);

// Colour and tone.
int imgproc_put_hue_sat_bright8(ImgProcContext* ctx, int32_t hue, int32_t saturation, int32_t brightness);
int imgproc_put_hue_sat_bright16(ImgProcContext* ctx, int32_t hue, int32_t saturation, int32_t brightness);
int imgproc_put_contrast_gamma8(ImgProcContext* ctx, int32_t contrast, int32_t gamma);
int imgproc_put_contrast_gamma16(ImgProcContext* ctx, int32_t contrast, int32_t gamma);
int imgproc_put_levels8(ImgProcContext* ctx, const uint8_t low[4], const uint8_t high[4]);
int imgproc_put_levels16(ImgProcContext* ctx, const uint8_t low[4], const uint8_t high[4]);
int imgproc_update_color_matrix8(ImgProcContext* ctx);
int imgproc_update_color_matrix16(ImgProcContext* ctx);

// Vignetting, defect pixels, histograms.
struct ImgProcDefect {
  int32_t x, y, interior;
};
int imgproc_put_vignette(ImgProcContext* ctx, double amount, double midpoint);
int imgproc_put_vignette_enable(ImgProcContext* ctx, bool enable);
void imgproc_build_vignette_table(ImgProcContext* ctx, int width, int height, std::vector<int32_t>* map,
                                  std::vector<double>* table, double amount, double midpoint);
void imgproc_fix_defect_pixels8(ImgProcContext* ctx, int count, const ImgProcDefect* entries, int width, int height,
                                uint8_t* raw, const int32_t* roi);
void imgproc_fix_defect_pixels16(ImgProcContext* ctx, int count, const ImgProcDefect* entries, int width, int height,
                                 uint16_t* raw, const int32_t* roi);

// Auto exposure and anti-flicker.
void imgproc_run_auto_exposure8(ImgProcContext* ctx, const uint8_t* raw, const int32_t* roi);
void imgproc_run_auto_exposure16(ImgProcContext* ctx, const uint16_t* raw, const int32_t* roi);
uint32_t imgproc_round_exposure_to_mains(ImgProcContext* ctx, uint32_t us);

// Pipelines.
uint32_t imgproc_bayer_fourcc(uint32_t phase);   // "GBRG", "RGGB", "BGGR", "GRBG"
uint32_t imgproc_bayer_phase_at(uint32_t phase, int x, int y);
void imgproc_process_raw8(ImgProcContext* ctx, uint8_t* raw, uint8_t* out, const int32_t* roi);
void imgproc_process_raw16(ImgProcContext* ctx, uint16_t* raw, uint8_t* out, const int32_t* roi);
void imgproc_process_mono8(ImgProcContext* ctx, uint8_t* raw, uint8_t* out, const int32_t* roi);
void imgproc_process_mono16(ImgProcContext* ctx, uint16_t* raw, uint8_t* out, const int32_t* roi);
int imgproc_process_still8(ImgProcContext* ctx, uint8_t* raw, uint8_t* out, int out_width, int out_height,
                           int still_width, int still_height);
int imgproc_process_still16(ImgProcContext* ctx, uint16_t* raw, uint8_t* out, int out_width, int out_height,
                            int still_width, int still_height);

// Image-forming kernels (phase, size, raw frame in, 24-bit image out).
void imgproc_demosaic_border8(uint32_t phase, const uint8_t* raw, uint8_t* out, int w, int h, int bit_depth);
void imgproc_demosaic_border16(uint32_t phase, const uint16_t* raw, uint16_t* out, int w, int h, int bit_depth);
void imgproc_demosaic_bilinear8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* out, int bit_depth);
void imgproc_demosaic_bilinear16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* out, int bit_depth);
void imgproc_demosaic_vng8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* out, int bit_depth);
void imgproc_demosaic_vng16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* out, int bit_depth);
void imgproc_demosaic_edge8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* out, int bit_depth);
void imgproc_demosaic_edge16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* out, int bit_depth);
void imgproc_demosaic_homogeneity8(ImgProcContext* ctx, int w, int h, const uint8_t* raw, uint8_t* out);
void imgproc_demosaic_homogeneity16(ImgProcContext* ctx, int w, int h, const uint16_t* raw, uint16_t* out);
// The homogeneity method's steps, each on the interior of a W x H image: directional candidates,
// YCbCr forms, thresholds (maps of W x H elements), homogeneity counts, median refinement in place.
void imgproc_directional_interp8(uint32_t phase, int w, int h, const uint8_t* raw, uint8_t* cand_h, uint8_t* cand_v,
                                 int bit_depth);
void imgproc_directional_interp16(uint32_t phase, int w, int h, const uint16_t* raw, uint16_t* cand_h, uint16_t* cand_v,
                                  int bit_depth);
void imgproc_ycbcr_image8(int w, int h, const uint8_t* rgb, uint8_t* ycc, int bit_depth);
void imgproc_ycbcr_image16(int w, int h, const uint16_t* rgb, uint16_t* ycc, int bit_depth);
void imgproc_homogeneity_thresholds8(int w, int h, const uint8_t* ycc_h, const uint8_t* ycc_v, int32_t* ey,
                                     int32_t* ec);
void imgproc_homogeneity_thresholds16(int w, int h, const uint16_t* ycc_h, const uint16_t* ycc_v, int32_t* ey,
                                      int32_t* ec);
void imgproc_homogeneity_maps8(int w, int h, const uint8_t* ycc_h, const uint8_t* ycc_v, const int32_t* ey,
                               const int32_t* ec, int32_t* hom_h, int32_t* hom_v);
void imgproc_homogeneity_maps16(int w, int h, const uint16_t* ycc_h, const uint16_t* ycc_v, const int32_t* ey,
                                const int32_t* ec, int32_t* hom_h, int32_t* hom_v);
void imgproc_median_refine8(int w, int h, uint8_t* image, int bit_depth);
void imgproc_median_refine16(int w, int h, uint16_t* image, int bit_depth);
void imgproc_rgb_to_ycbcr8(int r, int g, int b, int* y, int* cb, int* cr, int bit_depth);
void imgproc_rgb_to_ycbcr16(int r, int g, int b, int* y, int* cb, int* cr, int bit_depth);
void imgproc_mirror_horizontal8(int w, int h, uint8_t* image);
void imgproc_mirror_horizontal16(int w, int h, uint16_t* image);
void imgproc_flip_vertical8(int w, int h, uint8_t* image);
void imgproc_flip_vertical16(int w, int h, uint16_t* image);
void imgproc_expand_grey8(ImgProcContext* ctx, int w, int h, const uint8_t* raw, uint8_t* out);
void imgproc_expand_grey16(ImgProcContext* ctx, int w, int h, const uint16_t* raw, uint16_t* out);
void imgproc_reduce_depth(const uint16_t* in, uint8_t* out, size_t count, int bit_depth);
void imgproc_resample(int out_width, int out_height, int proc_width, int proc_height, uint8_t* out, uint8_t* work);
